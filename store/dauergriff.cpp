/*
 * Caches one descriptor per path and flags under a mutex, checking it against the path's present
 * file on each call.
 */
#include "store/dauergriff.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace kelvo::store {

int dauergriff(const std::filesystem::path& pfad, int flags) {
    static std::mutex m;
    static std::map<std::pair<std::string, int>, int> offen;
    const std::lock_guard l(m);
    struct stat st {};
    if (::stat(pfad.c_str(), &st) != 0) return -1;
    int& fd = offen[{pfad.native(), flags}];
    struct stat da {};
    // A new entry starts at 0 and a failed open leaves -1, so both lead to an open here.
    if (fd <= 0 || ::fstat(fd, &da) != 0 || da.st_ino != st.st_ino || da.st_dev != st.st_dev)
        fd = ::open(pfad.c_str(), flags | O_CLOEXEC);
    return fd;
}

}  // namespace kelvo::store
