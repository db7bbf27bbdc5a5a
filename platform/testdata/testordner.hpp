#pragma once

// Test helper: a temporary folder removed with everything in it, a guard
// that restores environment variables, and writing and reading a file whole.

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace kelvo::platform::test {

class Testordner {
  public:
    Testordner() {
        std::string muster =
            (std::filesystem::temp_directory_path() / "kelvo-test.XXXXXX").string();
        // Without a folder the test would write relative to its working
        // directory, which may be the source tree.
        if (::mkdtemp(muster.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "Testordner " + muster);
        pfad_ = muster;
    }
    ~Testordner() {
        std::error_code fehler;
        std::filesystem::remove_all(pfad_, fehler);
    }
    Testordner(const Testordner&) = delete;
    Testordner& operator=(const Testordner&) = delete;

    [[nodiscard]] const std::filesystem::path& pfad() const { return pfad_; }
    [[nodiscard]] std::filesystem::path operator/(const std::filesystem::path& teil) const {
        return pfad_ / teil;
    }

  private:
    std::filesystem::path pfad_;
};

class Umgebung {
  public:
    Umgebung() = default;
    ~Umgebung() {
        for (const auto& [name, wert] : alt_) {
            if (wert) {
                ::setenv(name.c_str(), wert->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    Umgebung(const Umgebung&) = delete;
    Umgebung& operator=(const Umgebung&) = delete;

    // Sets the variable, or removes it for none.
    void setzen(const std::string& name, const std::optional<std::string>& wert) {
        if (!alt_.contains(name)) {
            const char* bisher = std::getenv(name.c_str());
            alt_[name] = bisher ? std::optional<std::string>(bisher) : std::nullopt;
        }
        if (wert) {
            ::setenv(name.c_str(), wert->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }

  private:
    std::map<std::string, std::optional<std::string>> alt_;
};

// Writes the bytes, making the folders above the file first.
inline void datei_schreiben(const std::filesystem::path& datei, std::string_view inhalt) {
    std::filesystem::create_directories(datei.parent_path());
    std::ofstream(datei, std::ios::binary) << inhalt;
}

// The file's bytes; empty when it cannot be read.
inline std::string dateiinhalt(const std::filesystem::path& datei) {
    std::ifstream ein(datei, std::ios::binary);
    return {std::istreambuf_iterator<char>(ein), {}};
}

}  // namespace kelvo::platform::test
