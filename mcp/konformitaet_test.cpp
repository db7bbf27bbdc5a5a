// The MCP project's conformance suite against the server core.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "mcp/server.hpp"
#include "mcp/testdata/testquelle.hpp"
#include "platform/testdata/begleitprozess.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::mcp {
namespace {

namespace fs = std::filesystem;

const std::string kSchluessel = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Without KELVO_SOURCE_DIR the paths start at the parent of the working directory, so a run from
// elsewhere has to set the variable.
fs::path quelle() {
    const char* q = std::getenv("KELVO_SOURCE_DIR");
    return q ? q : "..";
}

// The suite's exit status for one scenario; its report goes to `ordner`.
int szenario(const std::string& url, const std::string& name, const fs::path& ordner,
             const std::string& zusatz = "") {
    const auto programm =
        quelle() / "third_party/node_modules/@modelcontextprotocol/conformance/dist/index.js";
    // The shell opens the log file before node starts, so `ordner` must already exist. Paths and
    // URL are put in single quotes here; `zusatz` goes in as it stands, so its caller brings the
    // quotes it needs.
    const std::string befehl = "node '" + programm.string() + "' server --url '" + url +
                               "' --scenario " + name + " -o '" + ordner.string() + "' " + zusatz +
                               " >'" + (ordner / (name + ".log")).string() + "' 2>&1";
    const int status = std::system(befehl.c_str());
    // std::system returns a wait status, not an exit code. If the shell did not exit normally the
    // result is 128, which the comparisons with 0 below count as a failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// The checks of every checks.json below `ordner`, by id.
std::map<std::string, std::string> pruefungen(const fs::path& ordner) {
    std::map<std::string, std::string> aus;
    for (const auto& e : fs::recursive_directory_iterator(ordner)) {
        if (e.path().filename() != "checks.json") continue;
        std::ifstream ein(e.path());
        // Parsing without exceptions turns a broken file into a discarded value, which is no array
        // and is skipped; its checks are then absent from the map.
        auto j = nlohmann::json::parse(ein, nullptr, false);
        if (!j.is_array()) continue;
        for (const auto& c : j) aus[c.value("id", "")] = c.value("status", "");
    }
    return aus;
}

std::string protokoll(const fs::path& datei) {
    std::ifstream ein(datei);
    return {std::istreambuf_iterator<char>(ein), {}};
}

TEST(McpKonformitaet, DieSzenarienDesServerkerns) {
    auto h = mcp_server_starten({asio::ip::make_address("127.0.0.1"), 0}, kSchluessel,
                                std::make_shared<test::Testquelle>());
    ASSERT_TRUE(h) << h.error();
    const auto port = std::to_string(h->adresse().port());
    // The relay gets the server's port and key as arguments, and its first line becomes the port
    // in the URL below, so an empty line has to end the test here.
    platform::test::Begleitprozess relais(
        {"node", (quelle() / "mcp/testdata/kopf_relais.mjs").string(), port, kSchluessel}, false);
    ASSERT_FALSE(relais.erste_zeile().empty());
    const std::string ueber_relais = "http://127.0.0.1:" + relais.erste_zeile() + "/mcp";
    platform::test::Testordner t;

    for (const char* name : {"server-initialize", "ping", "tools-list"})
        EXPECT_EQ(szenario(ueber_relais, name, t.pfad()), 0)
            << name << "\n"
            << protokoll(t.pfad() / (std::string(name) + ".log"));

    // Straight to the server: a foreign Host is refused; localhost as Origin is refused too,
    // which the baseline names.
    const fs::path direkt = t.pfad() / "direkt";
    // A folder of its own keeps the checks of the three scenarios above out of `pruefungen`, and
    // it must exist before the shell redirects the log into it.
    fs::create_directories(direkt);
    EXPECT_EQ(szenario("http://127.0.0.1:" + port + "/mcp", "dns-rebinding-protection", direkt,
                       "--expected-failures '" +
                           (quelle() / "mcp/testdata/konformitaet_erwartet.yaml").string() + "'"),
              0)
        << protokoll(direkt / "dns-rebinding-protection.log");
    const auto p = pruefungen(direkt);
    EXPECT_EQ(p.count("localhost-host-rebinding-rejected")
                  ? p.at("localhost-host-rebinding-rejected")
                  : "",
              "SUCCESS");
    // The exit status of 0 above does not show how this one check ended, so its expected failure
    // is pinned here.
    EXPECT_EQ(p.count("localhost-host-valid-accepted") ? p.at("localhost-host-valid-accepted") : "",
              "FAILURE");
}

}  // namespace
}  // namespace kelvo::mcp
