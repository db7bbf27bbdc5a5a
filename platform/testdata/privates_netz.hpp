#pragma once

// Test helper: runs one test again inside its own user and network namespace
// (`unshare --user --map-root-user --net`, with `--mount` when files are bound
// over system ones). Inside, `lo` is up and may carry further addresses, so a
// server there can take a public-looking address or port 443 without root.
//
//   if (!platform::test::im_privaten_netz())
//       return platform::test::privat_ausfuehren({.adressen = {"100.128.0.1/32"}});
//   ... the test itself, inside ...
//
// What the inner run needs from outside (files to bind, a folder in the environment) is made
// in that branch before the call, and lives until the inner run has ended.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::platform::test {

inline constexpr const char* kKeinPrivatesNetz =
    "Ohne unprivilegierte Benutzer-Namensräume (unshare --user --net) lässt sich kein privates "
    "Netz aufbauen.";

struct PrivatesNetz {
    // Further addresses of `lo`, such as "100.128.0.1/32".
    std::vector<std::string> adressen{};
    // Files bound over others (source, target), such as a hosts file over /etc/hosts; these
    // need an own mount table.
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> einbinden{};
    // Environment of the inner run.
    std::vector<std::pair<std::string, std::string>> umgebung{};
};

// True in the inner run.
inline bool im_privaten_netz() { return std::getenv("KELVO_PRIVATES_NETZ") != nullptr; }

// Runs the current test in a new namespace; its exit status, or none when this machine
// gives no unprivileged namespaces.
inline std::optional<int> privat_wiederholen(const PrivatesNetz& netz) {
    const bool mount = !netz.einbinden.empty();
    const std::string unshare =
        std::string("unshare --user --map-root-user --net") + (mount ? " --mount" : "");
    if (std::system((unshare + " true >/dev/null 2>&1").c_str()) != 0) return std::nullopt;
    const auto zitat = [](const std::string& s) {
        std::string aus = "'";
        for (const char c : s) aus += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return aus + "'";
    };
    std::string innen = "ip link set lo up";
    for (const auto& a : netz.adressen) innen += " && ip addr add " + a + " dev lo";
    for (const auto& [quelle, ziel] : netz.einbinden)
        innen += " && mount --bind " + zitat(quelle.string()) + " " + zitat(ziel.string());
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    innen += " && exec " + zitat(std::filesystem::read_symlink("/proc/self/exe").string()) +
             " --gtest_filter=" + zitat(std::string(info->test_suite_name()) + "." + info->name());
    std::string befehl = "KELVO_PRIVATES_NETZ=1";
    for (const auto& [name, wert] : netz.umgebung) befehl += " " + name + "=" + zitat(wert);
    befehl += " " + unshare + " sh -c " + zitat(innen);
    const int status = std::system(befehl.c_str());
    if (!WIFEXITED(status)) return 128;
    return WEXITSTATUS(status);
}

// Where this machine gives no unprivileged namespaces: the test is skipped, or fails where the
// machines it runs on are known to give them.
enum class OhneNamensraum { ueberspringen, scheitern };

// In the outer run: runs the current test again inside `netz` and reports the inner run's
// outcome here; the outer test then returns.
inline void privat_ausfuehren(const PrivatesNetz& netz,
                              OhneNamensraum ohne = OhneNamensraum::ueberspringen) {
    const auto status = privat_wiederholen(netz);
    if (!status && ohne == OhneNamensraum::scheitern) {
        ADD_FAILURE() << kKeinPrivatesNetz;
        return;
    }
    if (!status) GTEST_SKIP() << kKeinPrivatesNetz;
    EXPECT_EQ(*status, 0) << "Der Lauf im privaten Netz ist gescheitert.";
}

}  // namespace kelvo::platform::test
