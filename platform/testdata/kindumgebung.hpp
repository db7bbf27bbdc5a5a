#pragma once

// Test helper: the environment of a child program, built before fork, and a
// run of this test program as such a child. After
// fork in a process with threads only async-signal-safe calls are sound; a
// setenv or an allocation there can wait forever on a lock that another
// thread held at the fork.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace kelvo::platform::test {

class Kindumgebung {
  public:
    // This process's environment, with `setzen` set and `entfernen` removed.
    explicit Kindumgebung(const std::vector<std::pair<std::string, std::string>>& setzen,
                          const std::vector<std::string>& entfernen = {}) {
        auto betroffen = [&](std::string_view eintrag) {
            const auto name = eintrag.substr(0, eintrag.find('='));
            return std::ranges::find(entfernen, name) != entfernen.end() ||
                   std::ranges::any_of(setzen, [&](const auto& s) { return s.first == name; });
        };
        for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
            if (!betroffen(*e)) eintraege_.emplace_back(*e);
        }
        for (const auto& [name, wert] : setzen) eintraege_.push_back(name + "=" + wert);
        for (auto& e : eintraege_) zeiger_.push_back(e.data());
        zeiger_.push_back(nullptr);
    }
    Kindumgebung(const Kindumgebung&) = delete;
    Kindumgebung& operator=(const Kindumgebung&) = delete;

    [[nodiscard]] char* const* envp() const { return zeiger_.data(); }

  private:
    std::vector<std::string> eintraege_;
    std::vector<char*> zeiger_;
};

// This test program started again as a child with the gtest filter `filter` ("--gtest_filter=…")
// in `umgebung`; the child's pid, for a caller that acts on it before it waits.
inline pid_t test_als_kind_starten(const char* filter, const Kindumgebung& umgebung) {
    const pid_t kind = ::fork();
    if (kind == 0) {
        ::execle("/proc/self/exe", "kind", filter, static_cast<char*>(nullptr), umgebung.envp());
        std::_Exit(127);
    }
    return kind;
}

// The same, waited for; its wait status, -1 when it could not be waited for.
inline int test_als_kind(const char* filter, const Kindumgebung& umgebung) {
    const pid_t kind = test_als_kind_starten(filter, umgebung);
    int status = 0;
    return kind > 0 && ::waitpid(kind, &status, 0) == kind ? status : -1;
}

}  // namespace kelvo::platform::test
