#pragma once

// Test helper: the POSIX record locks this process holds on one file, as
// /proc/locks lists them ("READ 1073741826 1073741826" and the like). A
// descriptor of the file closed anywhere in the process drops all of them.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kelvo::platform::test {

// A shared lock on one byte, as SQLite takes them; false when refused.
inline bool lesesperre_setzen(int fd, off_t stelle) {
    struct flock sperre {};
    sperre.l_type = F_RDLCK;
    sperre.l_whence = SEEK_SET;
    sperre.l_start = stelle;
    sperre.l_len = 1;
    return ::fcntl(fd, F_SETLK, &sperre) == 0;
}

namespace detail {

inline std::vector<std::string> posix_sperren_einmal(const std::filesystem::path& datei) {
    std::vector<std::string> aus;
    struct stat info {};
    if (::stat(datei.c_str(), &info) != 0) return aus;
    const std::string pid = std::to_string(::getpid());
    std::ifstream locks("/proc/locks");
    std::string zeile;
    while (std::getline(locks, zeile)) {
        // "1: POSIX  ADVISORY  READ 4711 08:02:1234 128 128"; a waiting lock
        // has "->" after the number.
        std::istringstream felder(zeile);
        std::string nummer, klasse, art, zugriff, prozess, geraet, von, bis;
        felder >> nummer >> klasse;
        if (klasse == "->") felder >> klasse;
        felder >> art >> zugriff >> prozess >> geraet >> von >> bis;
        if (klasse != "POSIX" || prozess != pid) continue;
        const auto doppelpunkt = geraet.rfind(':');
        if (doppelpunkt == std::string::npos) continue;
        if (geraet.substr(doppelpunkt + 1) != std::to_string(info.st_ino)) continue;
        aus.push_back(zugriff + " " + von + " " + bis);
    }
    std::sort(aus.begin(), aus.end());
    return aus;
}

}  // namespace detail

// /proc/locks is not read in one piece: while other processes take and drop
// locks, a read can list one twice or skip one. Two equal reads in a row are
// taken, without repeats.
inline std::vector<std::string> posix_sperren(const std::filesystem::path& datei) {
    auto aus = detail::posix_sperren_einmal(datei);
    for (int versuch = 0; versuch < 50; ++versuch) {
        auto noch = detail::posix_sperren_einmal(datei);
        if (noch == aus) break;
        aus = std::move(noch);
    }
    aus.erase(std::unique(aus.begin(), aus.end()), aus.end());
    return aus;
}

}  // namespace kelvo::platform::test
