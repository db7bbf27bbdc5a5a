#include "mitarbeiter/kontext/gedaechtnis.hpp"

#include <charconv>

namespace kelvo::kontext {

namespace {

constexpr std::string_view kThemen =
    "CREATE TABLE IF NOT EXISTS gedaechtnis_themen (id INTEGER PRIMARY KEY, titel TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS gespraech_themen (gespraech INTEGER PRIMARY KEY, thema INTEGER NOT "
    "NULL);"
    "INSERT OR IGNORE INTO gedaechtnis_themen(id,titel) SELECT id,titel FROM gespraeche;"
    "INSERT OR IGNORE INTO gespraech_themen SELECT id,id FROM gespraeche;";

constexpr std::string_view kOrdnung =
    "CREATE TABLE IF NOT EXISTS gedaechtnis_kreise (id INTEGER PRIMARY KEY, titel TEXT NOT NULL "
    "UNIQUE, eigentuemer TEXT NOT NULL);"
    "INSERT OR IGNORE INTO meta(id,wert) "
    "VALUES('gedaechtnisEigentuemer',lower(hex(randomblob(16))));"
    "INSERT OR IGNORE INTO gedaechtnis_kreise SELECT 1,'Persönlich',wert FROM meta WHERE "
    "id='gedaechtnisEigentuemer';"
    "CREATE TABLE IF NOT EXISTS gedaechtnis_ordnung (erinnerung INTEGER PRIMARY KEY, art TEXT NOT "
    "NULL, zustand TEXT NOT NULL DEFAULT 'aktiv');"
    "CREATE TABLE IF NOT EXISTS gedaechtnis_ordnung_verlauf (id INTEGER PRIMARY KEY, erinnerung "
    "INTEGER NOT NULL, art TEXT NOT NULL, zustand TEXT NOT NULL, quelle TEXT NOT NULL, zeit "
    "INTEGER "
    "NOT NULL);";

constexpr std::string_view kPflege =
    "CREATE TABLE IF NOT EXISTS gedaechtnis_aufbewahrung (thema INTEGER PRIMARY KEY, aktiv INTEGER "
    "NOT NULL, tage INTEGER NOT NULL);";

Ergebnis<void> stapel(store::Verbindung& v, std::string_view sql) {
    if (auto r = v.stapel(sql); !r) return std::unexpected(r.error().text());
    return {};
}

}  // namespace

Ergebnis<void> spalte_ergaenzen(store::Verbindung& v, std::string_view tabelle,
                                std::string_view spalte, std::string_view definition) {
    // Table names are our own constants, never outside input.
    auto a = v.vorbereiten_einmalig("PRAGMA table_info(" + std::string(tabelle) + ")");
    if (!a) return std::unexpected(a.error().text());
    auto namen = a->alle([](const store::Zeile& z) { return z.text(1); });
    if (!namen) return std::unexpected(namen.error().text());
    for (const auto& n : *namen)
        if (n == spalte) return {};
    return stapel(v, "ALTER TABLE " + std::string(tabelle) + " ADD COLUMN " + std::string(spalte) +
                         " " + std::string(definition));
}

namespace {

// Databases made while `wissen.kreis` was NOT NULL: the table is rebuilt
// with the same columns in the same order, the circle column nullable.
Ergebnis<void> wissen_kreis_offen(store::Verbindung& v) {
    constexpr std::string_view kAlt = "kreis INTEGER NOT NULL DEFAULT 1";
    auto a = v.vorbereiten_einmalig(
        "SELECT sql FROM sqlite_master WHERE type='table' AND name='wissen'");
    if (!a) return std::unexpected(a.error().text());
    auto sql = a->erste([](const store::Zeile& z) { return z.text(0); });
    if (!sql) return std::unexpected(sql.error().text());
    if (!*sql) return {};
    auto text = std::move(**sql);
    const auto pos = text.find(kAlt);
    if (pos == std::string::npos) return {};
    text.replace(pos, kAlt.size(), "kreis INTEGER DEFAULT 1");
    const auto name = text.find("wissen");
    if (name == std::string::npos) return {};
    text.replace(name, 6, "wissen_neu");
    return stapel(v, text +
                         ";INSERT INTO wissen_neu SELECT * FROM wissen;DROP TABLE wissen;"
                         "ALTER TABLE wissen_neu RENAME TO wissen;");
}

}  // namespace

Ergebnis<void> gedaechtnis_schema(store::Verbindung& v) {
    if (auto r = stapel(v, kThemen); !r) return r;
    if (auto r = spalte_ergaenzen(v, "wissen", "gespraech", "INTEGER NOT NULL DEFAULT 0"); !r)
        return r;
    if (auto r = spalte_ergaenzen(v, "nachrichten", "arbeit", "INTEGER NOT NULL DEFAULT 0"); !r)
        return r;
    if (auto r = stapel(v, kOrdnung); !r) return r;
    if (auto r = spalte_ergaenzen(v, "gedaechtnis_themen", "kreis", "INTEGER NOT NULL DEFAULT 1");
        !r)
        return r;
    // An entry of a conversation without a circle keeps NULL there.
    if (auto r = spalte_ergaenzen(v, "wissen", "kreis", "INTEGER DEFAULT 1"); !r) return r;
    if (auto r = wissen_kreis_offen(v); !r) return r;
    return stapel(v, kPflege);
}

Ergebnis<std::int64_t> gespraech_kreis(store::Verbindung& v, std::int64_t gespraech) {
    auto a = v.vorbereiten(
        "SELECT t.kreis FROM gedaechtnis_themen t JOIN gespraech_themen g ON g.thema=t.id JOIN "
        "gedaechtnis_kreise k ON k.id=t.kreis WHERE g.gespraech=? AND k.eigentuemer=(SELECT wert "
        "FROM meta WHERE id='gedaechtnisEigentuemer')");
    if (!a) return std::unexpected(std::string(kFremderKreis));
    a->binden(gespraech);
    auto r = a->erste([](const store::Zeile& z) { return z.i64(0); });
    if (!r || !*r) return std::unexpected(std::string(kFremderKreis));
    return **r;
}

Ergebnis<void> gespraech_thema_anlegen(store::Verbindung& v, std::int64_t gespraech,
                                       std::string_view titel) {
    if (auto r = v.ausfuehren("INSERT INTO gedaechtnis_themen(titel) VALUES(?)", titel); !r)
        return std::unexpected(r.error().text());
    if (auto r =
            v.ausfuehren("INSERT INTO gespraech_themen VALUES(?,?)", gespraech, v.letzte_rowid());
        !r)
        return std::unexpected(r.error().text());
    return {};
}

Ergebnis<void> gespraech_im_thema_verknuepfen(store::Verbindung& v, std::int64_t neues,
                                              std::int64_t gespraech) {
    auto r = v.ausfuehren(
        "INSERT INTO gespraech_themen SELECT ?1,thema FROM gespraech_themen WHERE gespraech=?2",
        neues, gespraech);
    if (!r) return std::unexpected(r.error().text());
    if (*r == 0) return std::unexpected(std::string(kFremderKreis));
    return {};
}

Ergebnis<std::int64_t> gedaechtnis_revision_lesen(store::Verbindung& v) {
    auto a = v.vorbereiten("SELECT wert FROM meta WHERE id='gedaechtnisRevision'");
    if (!a) return std::unexpected(a.error().text());
    auto r = a->erste([](const store::Zeile& z) { return z.text(0); });
    if (!r) return std::unexpected(r.error().text());
    if (!*r) return 0;
    const std::string& t = **r;
    std::int64_t n = 0;
    const char* anfang = t.data() + (!t.empty() && t[0] == '+' ? 1 : 0);
    auto [p, ec] = std::from_chars(anfang, t.data() + t.size(), n);
    if (ec != std::errc() || p != t.data() + t.size() || anfang == t.data() + t.size()) return 0;
    return n;
}

}  // namespace kelvo::kontext
