#pragma once

// Test helper: a written file handed to independent readers (Python's zipfile, python-docx,
// openpyxl) through testdata/zuruecklesen.py, and what they saw as JSON.

#include <sys/wait.h>

#include <cstdlib>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/testdata/testordner.hpp"

namespace kelvo::app::test {

// The failure's text, or empty for a success.
template <class T>
std::string fehler_von(const std::expected<T, std::string>& r) {
    return r ? std::string() : r.error();
}

struct Befehlsausgabe {
    int status = -1;
    std::string ausgabe;
};

// Runs the command through the shell with its output (both streams) into a file of `ordner`.
inline Befehlsausgabe befehl_ausfuehren(const platform::test::Testordner& ordner,
                                        const std::string& befehl) {
    const auto log = ordner / "befehl.log";
    const int r = std::system((befehl + " >'" + log.string() + "' 2>&1").c_str());
    return {WIFEXITED(r) ? WEXITSTATUS(r) : -1, platform::test::dateiinhalt(log)};
}

// Writes `bytes` as `name` into `ordner` and reads it back with `art` (zip, docx, xlsx).
inline nlohmann::json zuruecklesen(const platform::test::Testordner& ordner, std::string_view art,
                                   std::string_view name, std::string_view bytes) {
    const auto datei = ordner / std::string(name);
    platform::test::datei_schreiben(datei, bytes);
    const char* quelle = std::getenv("KELVO_SOURCE_DIR");
    const std::string skript =
        std::string(quelle ? quelle : "..") + "/app/arbeitsunterlagen/testdata/zuruecklesen.py";
    auto a = befehl_ausfuehren(ordner, "/usr/bin/python3 '" + skript + "' " + std::string(art) +
                                           " '" + datei.string() + "'");
    EXPECT_EQ(a.status, 0) << a.ausgabe;
    return nlohmann::json::parse(a.ausgabe, nullptr, false);
}

}  // namespace kelvo::app::test
