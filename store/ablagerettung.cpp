#include "store/ablagerettung.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/datenverzeichnis.hpp"
#include "store/mail/fts_suche.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/sqlite.hpp"
#include "store/store.hpp"

namespace kelvo::store {

namespace {

namespace fs = std::filesystem;

struct Rettungstabelle {
    std::string_view tabelle;
    std::string_view name;  // German, for the notice
    std::string_view bedingung = {};
};

// What this computer alone held (queued orders, local notes and tasks, the user's marks and
// tallies) and what connects the accounts again, parents before children. Mail, folders and
// sync states are left: a copy would make the servers' next pass skip what they still hold.
constexpr std::array kTabellen{
    // The full-text back-fill's mark counts rows of the damaged file; the fresh file has an
    // identity and a log of its own.
    Rettungstabelle{"meta", "Einstellungen",
                    "key NOT IN ('volltext_aufbau', 'ablage_kennung', 'protokollstand')"},
    Rettungstabelle{"accounts", "Konten"},
    Rettungstabelle{"account_settings", "Kontoeinstellungen"},
    Rettungstabelle{"outbox", "wartende Sendungen und Entwürfe"},
    Rettungstabelle{"notizen", "Notizen"},
    Rettungstabelle{"aufgaben", "Aufgaben"},
    Rettungstabelle{"termine", "Termine"},
    Rettungstabelle{"kontakte", "Kontakte"},
    Rettungstabelle{"kontakt_adressen", "Kontakte"},
    Rettungstabelle{"anreden", "Anreden"},
    Rettungstabelle{"folder_settings", "Ordnereinstellungen"},
    Rettungstabelle{"eigene_adressen", "eigene Adressen"},
    Rettungstabelle{"gesendet_an", "bekannte Empfänger"},
    Rettungstabelle{"adressen_bekannt", "bekannte Adressen"},
    Rettungstabelle{"kategorien_bekannt", "Kategorien"},
    Rettungstabelle{"assist_ergebnis", "Ergebnisse des Assistenten"},
    Rettungstabelle{"llm_verbrauch", "Tokenverbrauch"},
};

// Rows looked for one by one past the last one a walk reached, before a damaged leaf's
// neighbours are given up.
constexpr std::int64_t kSuchweite = 4096;

std::expected<std::vector<std::string>, StoreError> spalten(Verbindung& v, std::string_view schema,
                                                            std::string_view tabelle) {
    auto a = v.vorbereiten_einmalig("SELECT name FROM pragma_table_info(?1, ?2)");
    if (!a) return std::unexpected(std::move(a.error()));
    return a->binden(tabelle, schema).alle([](const Zeile& z) { return z.text(0); });
}

std::string liste(const std::vector<std::string>& namen) {
    std::string s;
    for (const auto& n : namen) {
        if (!s.empty()) s += ", ";
        s += '"' + n + '"';
    }
    return s;
}

// Copies one table; false when some of it could not be read.
// The table's root page in the damaged file and the pages the file still has; none when its
// schema cannot be read (or it has no such table).
struct Wurzel {
    std::int64_t seite = 0;
    std::int64_t seiten_da = 0;
};
std::expected<std::optional<Wurzel>, StoreError> wurzel(Verbindung& v, const fs::path& datei,
                                                        std::string_view tabelle) {
    auto a = v.vorbereiten_einmalig(
        "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM main.sqlite_schema WHERE "
        "type = 'table' AND name = ?1");
    if (!a) return std::unexpected(std::move(a.error()));
    std::error_code f;
    const auto groesse = static_cast<std::int64_t>(fs::file_size(datei, f));
    return a->binden(tabelle).erste([&](const Zeile& z) -> std::expected<Wurzel, StoreError> {
        auto seite = z.i64(0);
        auto seitengroesse = z.i64(1);
        if (!seite || !seitengroesse) return std::unexpected(StoreError::db("Schema"));
        return Wurzel{*seite, *seitengroesse > 0 && !f ? groesse / *seitengroesse : 0};
    });
}

bool tabelle_kopieren(Verbindung& v, const fs::path& datei, const Rettungstabelle& t) {
    // The schema must be readable to tell a table missing from one that is lost; a table
    // whose root page lies past the file's end reads as empty.
    auto w = wurzel(v, datei, t.tabelle);
    if (!w) return false;
    // A table the damaged file's version did not have yet: nothing to carry.
    if (!*w) return true;
    if ((*w)->seite > (*w)->seiten_da) return false;
    auto neu = spalten(v, "neu", t.tabelle);
    auto alt = spalten(v, "main", t.tabelle);
    if (!neu || !alt || alt->empty()) return false;
    std::vector<std::string> gemeinsam;
    for (const auto& s : *neu)
        if (std::ranges::find(*alt, s) != alt->end()) gemeinsam.push_back(s);
    if (gemeinsam.empty()) return true;
    const std::string sp = liste(gemeinsam);
    const std::string wo = t.bedingung.empty() ? std::string() : " AND " + std::string(t.bedingung);
    const std::string ganz = "INSERT OR REPLACE INTO neu.\"" + std::string(t.tabelle) + "\" (" +
                             sp + ") SELECT " + sp + " FROM main.\"" + std::string(t.tabelle) +
                             "\" WHERE 1" + wo;
    if (v.stapel("SAVEPOINT rettung") && v.stapel(ganz) && v.stapel("RELEASE rettung")) return true;
    if (v.in_transaktion()) {
        (void)v.stapel("ROLLBACK TO rettung");
        (void)v.stapel("RELEASE rettung");
    }
    // Row by row: the rows before the damaged page along the walk, then each one after it that
    // a lookup from the root still reaches.
    std::vector<std::int64_t> reihen;
    if (auto a = v.vorbereiten_einmalig("SELECT rowid FROM main.\"" + std::string(t.tabelle) +
                                        "\" ORDER BY rowid")) {
        for (;;) {
            auto s = a->schritt();
            if (!s || !*s) break;
            if (auto r = a->zeile().i64(0)) reihen.push_back(*r);
        }
    }
    auto einzeln = v.vorbereiten_einmalig(ganz + " AND rowid = ?1");
    if (!einzeln) return false;
    for (const auto r : reihen) (void)einzeln->binden(r).ausfuehren();
    const std::int64_t ab = reihen.empty() ? 1 : reihen.back() + 1;
    for (std::int64_t r = ab; r < ab + kSuchweite; ++r) (void)einzeln->binden(r).ausfuehren();
    return false;
}

}  // namespace

std::expected<void, StoreError> datenbank_beiseitelegen(const fs::path& datei,
                                                        const fs::path& ziel) {
    if (auto r = platform::datenverzeichnis_anlegen(ziel.parent_path()); !r)
        return std::unexpected(StoreError::db(r.error().text(), SQLITE_CANTOPEN));
    // The log and its index go with the file: without them its last commits would be lost.
    for (const std::string_view endung : {"", "-wal", "-shm"}) {
        const fs::path von = datei.string() + std::string(endung);
        std::error_code f;
        if (!fs::exists(von, f)) continue;
        fs::rename(von, ziel.string() + std::string(endung), f);
        if (f && endung.empty())
            return std::unexpected(StoreError::db(f.message(), SQLITE_CANTOPEN));
    }
    return {};
}

fs::path beiseite_ordner(const fs::path& datenordner) { return datenordner / "beschaedigt"; }

fs::path beiseite_ziel(const fs::path& datenordner, std::string_view name, std::int64_t jetzt_ms,
                       std::string_view anlass) {
    return beiseite_ordner(datenordner) /
           (std::string(name) + "-" + std::to_string(jetzt_ms) + std::string(anlass) + ".db");
}

std::expected<Ablagerettung, StoreError> ablage_beiseitelegen(const fs::path& datenordner,
                                                              std::int64_t jetzt_ms) {
    Ablagerettung rettung;
    rettung.beiseite = beiseite_ziel(datenordner, "tarvex", jetzt_ms);
    const fs::path datei = datenordner / "tarvex.db";
    if (auto r = datenbank_beiseitelegen(datei, rettung.beiseite); !r)
        return std::unexpected(std::move(r.error()));
    {
        auto frisch = store_oeffnen(datei);
        if (!frisch) return std::unexpected(std::move(frisch.error()));
    }
    // A connection for each table: once a read met the damage, SQLite answers every later
    // statement of that connection with it.
    const auto verbinden = [&]() -> std::optional<Verbindung> {
        auto v = Verbindung::oeffnen(store_datei_uri(rettung.beiseite) + "?mode=ro",
                                     Oeffnungsart{.rettung = true});
        // A file shorter than its header says is refused whole unless the schema may be
        // written (nothing here writes it); then the pages still there can be read.
        if (!v || !v->stapel("PRAGMA writable_schema = ON")) return std::nullopt;
        // Preparing the ATTACH reads the damaged file's schema.
        if (!v->ausfuehren("ATTACH DATABASE ?1 AS neu", datei.string())) return std::nullopt;
        // Triggers of the fresh tables compute with the store's own functions.
        (void)v->textfunktion_anmelden("kelvo_mail_uid", store_mail_uid);
        (void)detail::fts_funktionen_anmelden(*v);
        return std::move(*v);
    };
    bool konten = true;
    for (const auto& t : kTabellen) {
        // Where the schema cannot be read, nothing of the file can, and the fresh store stays
        // empty.
        auto v = verbinden();
        if (v && tabelle_kopieren(*v, rettung.beiseite, t)) continue;
        if (t.tabelle == "accounts" || t.tabelle == "account_settings") konten = false;
        if (std::ranges::find(rettung.verloren, t.name) == rettung.verloren.end())
            rettung.verloren.emplace_back(t.name);
    }
    rettung.konten_gelesen = konten;
    return rettung;
}

}  // namespace kelvo::store
