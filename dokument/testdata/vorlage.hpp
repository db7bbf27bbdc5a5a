/*
 * Locates the fixture folder, from a compile-time path if one is defined and otherwise below
 * KELVO_SOURCE_DIR or the working directory, and loads fixtures as bytes.
 */
#pragma once

// The committed fixtures of this folder (written by vorlagen_bauen.py).

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kelvo::dokument::testdaten {

inline std::string vorlagenordner() {
#ifdef KELVO_DOKUMENT_TESTDATEN
    return KELVO_DOKUMENT_TESTDATEN;
#else
    const char* quelle = std::getenv("KELVO_SOURCE_DIR");
    return std::string(quelle ? quelle : ".") + "/dokument/testdata";
#endif
}

// A file that cannot be opened yields an empty vector, not an error.
inline std::vector<std::uint8_t> vorlage(const std::string& name) {
    std::ifstream in(vorlagenordner() + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace kelvo::dokument::testdaten
