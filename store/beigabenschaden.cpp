#include "store/beigabenschaden.hpp"

#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "store/ablageschaden.hpp"

namespace kelvo::store::detail {

namespace {

struct Beigabe {
    std::string schema;
    std::string datei;
};

// The attached files on disk (0 is main, 1 temp; an attachment in memory has no file).
std::vector<Beigabe> beigaben(sqlite3* db) {
    std::vector<Beigabe> liste;
    for (int i = 2; const char* name = sqlite3_db_name(db, i); ++i) {
        const char* datei = sqlite3_db_filename(db, name);
        if (datei && *datei) liste.push_back({name, datei});
    }
    return liste;
}

// The schema's name quoted; names are the program's own attachments all the same.
std::string bezeichner(std::string_view name) {
    std::string q = "\"";
    for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

// The first column of the first row; the statement's result code. Straight on the handle:
// a failure here must not be reported as damage a second time.
int erster_wert(sqlite3* db, const std::string& sql, std::string& wert) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(s);
        const auto* t = rc == SQLITE_ROW ? sqlite3_column_text(s, 0) : nullptr;
        wert = t ? reinterpret_cast<const char*>(t) : "";
    }
    sqlite3_finalize(s);
    return rc;
}

bool schadenscode(int rc) {
    const int c = rc & 0xff;
    return c == SQLITE_CORRUPT || c == SQLITE_NOTADB;
}

bool haelt_virtuelle_tabellen(sqlite3* db, std::string_view schema) {
    std::string n;
    return erster_wert(db,
                       "SELECT count(*) FROM " + bezeichner(schema) +
                           ".sqlite_master WHERE sql LIKE 'CREATE VIRTUAL TABLE%'",
                       n) == SQLITE_ROW &&
           n != "0";
}

bool pruefung_findet_schaden(sqlite3* db, std::string_view schema) {
    std::string ergebnis;
    const int rc = erster_wert(db, "PRAGMA " + bezeichner(schema) + ".quick_check(1)", ergebnis);
    return rc == SQLITE_ROW ? ergebnis != "ok" : schadenscode(rc);
}

}  // namespace

bool beigabe_verschoben(sqlite3* db, std::string_view schema) {
    int verschoben = 0;
    const std::string name(schema);
    if (sqlite3_file_control(db, name.c_str(), SQLITE_FCNTL_HAS_MOVED, &verschoben) != SQLITE_OK)
        return false;
    return verschoben != 0;
}

bool beigabenschaden_melden(sqlite3* db, int rc) {
    const auto liste = beigaben(db);
    if (liste.empty()) return false;
    // A damaged attachment not yet let go of: checking it again at every error would cost a
    // read of the whole file each time.
    for (const auto& b : liste) {
        if (beigabe_verschoben(db, b.schema)) return true;
        if (const auto k = dateikennung(b.datei); k && ablageschaden_bekannt(*k)) return true;
    }
    const Beigabe* schuldig = nullptr;
    if (rc == SQLITE_CORRUPT_VTAB && !haelt_virtuelle_tabellen(db, "main")) {
        std::vector<const Beigabe*> mit;
        for (const auto& b : liste)
            if (haelt_virtuelle_tabellen(db, b.schema)) mit.push_back(&b);
        if (mit.size() == 1) schuldig = mit.front();
    }
    for (const auto& b : liste) {
        if (schuldig) break;
        if (pruefung_findet_schaden(db, b.schema)) schuldig = &b;
    }
    if (!schuldig) return false;
    const auto k = dateikennung(schuldig->datei);
    if (k) ablageschaden_melden(schuldig->datei, *k);
    return true;
}

}  // namespace kelvo::store::detail
