#pragma once

// Test helper: the occurrences python3-icalendar with python3-recurring-ical-events compute
// from one calendar resource (serien_orakel.py beside this file), the other program the series
// tests compare Kelvo with.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "platform/testdata/befehlsausgabe.hpp"

namespace kelvo::jmap::test {

using Vorkommen = std::tuple<std::int64_t, std::int64_t, std::string>;  // start, end, title

// The standard output of a shell command; a failure throws with what it wrote.
inline std::string ausfuehren(const std::string& befehl) {
    return platform::test::befehlsausgabe(befehl);
}

// The occurrences of the resource `text` in [von, bis), in time order.
inline std::vector<Vorkommen> orakel(const std::filesystem::path& ordner, const std::string& text,
                                     std::int64_t von, std::int64_t bis) {
    const auto datei = ordner / "orakel.ics";
    std::ofstream(datei, std::ios::binary) << text;
    const char* quelle = std::getenv("KELVO_SOURCE_DIR");
    std::istringstream zeilen(ausfuehren("/usr/bin/python3 '" + std::string(quelle ? quelle : ".") +
                                         "/standards/jmap/testdata/serien_orakel.py' '" +
                                         datei.string() + "' " + std::to_string(von) + " " +
                                         std::to_string(bis)));
    std::vector<Vorkommen> aus;
    for (std::string z; std::getline(zeilen, z);) {
        const auto a = z.find('\t');
        const auto b = z.find('\t', a + 1);
        aus.emplace_back(std::stoll(z.substr(0, a)), std::stoll(z.substr(a + 1, b - a - 1)),
                         z.substr(b + 1));
    }
    return aus;
}

}  // namespace kelvo::jmap::test
