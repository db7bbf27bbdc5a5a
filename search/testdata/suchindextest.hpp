/*
 * Surrounds an index test with repeatable input and a directory that lives as long as its owner
 * object. Declare the TempOrdner before the index opened in it: locals are destroyed in reverse
 * order, so the tree is removed only once the index is gone.
 */
#pragma once

// For the search index tests: a temporary folder, mails and random vectors to file, files read
// and written, an index opened at a folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "search/suchindex.hpp"

namespace kelvo::search::suchtest {

namespace fs = std::filesystem;

class TempOrdner {
  public:
    TempOrdner() {
        std::string muster = (fs::temp_directory_path() / "kelvo-suchindex-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X, so it needs a buffer it may change.
        pfad_ = ::mkdtemp(muster.data());
    }
    ~TempOrdner() {
        std::error_code ec;
        fs::remove_all(pfad_, ec);
    }
    [[nodiscard]] const fs::path& pfad() const { return pfad_; }

  private:
    fs::path pfad_;
};

inline Vektoreinstellungen mit_breite(std::size_t breite) {
    Vektoreinstellungen e;
    e.breite = breite;
    return e;
}

inline Suchdokument mail(std::string key, std::string subject = "Rechnung",
                         std::string body = "Hallo") {
    Suchdokument d;
    // Must be read before the key is moved away below. "konto/7" gives "konto"; a key without a
    // slash is its own account, as find then answers npos.
    d.account = key.substr(0, key.find('/'));
    d.key = std::move(key);
    d.subject = std::move(subject);
    d.body = std::move(body);
    d.sender = "Erika Muster <erika@example.com>";
    d.received_at = 1'700'000'000'000;
    return d;
}

// The distribution is new for each call, so the vector depends only on the generator's state and
// the width.
inline std::vector<float> zufallsvektor(std::mt19937& gen, std::size_t breite) {
    std::normal_distribution<float> verteilung;
    std::vector<float> v(breite);
    for (auto& x : v) x = verteilung(gen);
    return v;
}

// A file that cannot be opened reads as empty.
inline std::string datei_lesen(const fs::path& pfad) {
    std::ifstream in(pfad, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void datei_schreiben(const fs::path& pfad, std::string_view text) {
    std::ofstream out(pfad, std::ios::binary | std::ios::trunc);
    out << text;
}

inline Suchindex oeffnen(const fs::path& ordner, std::size_t breite = 8) {
    auto index = suchindex_am_ordner_oeffnen(ordner, mit_breite(breite));
    EXPECT_TRUE(index.has_value()) << index.error().text();
    return std::move(*index);
}

}  // namespace kelvo::search::suchtest
