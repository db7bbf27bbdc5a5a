#pragma once

// Damage as users meet it after a crash, a full disk or a restored backup, done to a stopped
// database file: one page of a table overwritten with zeros, the first page zeroed, the file
// cut to half.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "store/sqlite.hpp"

namespace kelvo::store::test {

inline std::string dateiinhalt(const std::filesystem::path& datei) {
    std::ifstream in(datei, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void seite_ueberschreiben(const std::filesystem::path& datei, std::int64_t seite,
                                 std::int64_t groesse) {
    std::fstream f(datei, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(f) << datei;
    f.seekp((seite - 1) * groesse);
    const std::string nullen(static_cast<std::size_t>(groesse), '\0');
    f.write(nullen.data(), static_cast<std::streamsize>(nullen.size()));
}

// Zeros the first leaf page of `tabelle` (as SQLite's dbstat finds it); the file has no log.
inline void tabellenseite_nullen(const std::filesystem::path& datei, const std::string& tabelle) {
    std::int64_t seite = 0;
    std::int64_t groesse = 0;
    {
        auto v = Verbindung::oeffnen(datei);
        ASSERT_TRUE(v);
        auto a = v->vorbereiten_einmalig(
            "SELECT pageno, (SELECT page_size FROM pragma_page_size()) FROM dbstat WHERE name = "
            "?1 AND pagetype = 'leaf' ORDER BY pageno LIMIT 1");
        ASSERT_TRUE(a);
        auto z = a->binden(tabelle).erste(
            [](const Zeile& r) -> std::expected<std::pair<std::int64_t, std::int64_t>, StoreError> {
                auto p = r.i64(0);
                auto g = r.i64(1);
                if (!p || !g) return std::unexpected(StoreError::db("dbstat"));
                return std::pair{*p, *g};
            });
        ASSERT_TRUE(z && *z) << tabelle << " hat keine Blattseite";
        seite = (*z)->first;
        groesse = (*z)->second;
    }
    ASSERT_FALSE(std::filesystem::exists(datei.string() + "-wal") &&
                 std::filesystem::file_size(datei.string() + "-wal") > 0);
    seite_ueberschreiben(datei, seite, groesse);
}

inline void erste_seite_nullen(const std::filesystem::path& datei) {
    seite_ueberschreiben(datei, 1, 4096);
}

inline void halbieren(const std::filesystem::path& datei) {
    std::filesystem::resize_file(datei, std::filesystem::file_size(datei) / 2);
}

}  // namespace kelvo::store::test
