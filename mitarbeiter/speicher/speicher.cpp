#include "mitarbeiter/speicher/speicher.hpp"

#include "mitarbeiter/speicher/kel_server/kel_laeufe.hpp"

#include <array>
#include <limits>
#include <utility>

#include "core/json.hpp"
#include "core/sha256.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/speicher/evaluation/evaluation.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/speicher/einstellungen/uebersichtsausblendungen.hpp"
#include "platform/datenverzeichnis.hpp"

namespace kelvo::mitarbeiter {

namespace fs = std::filesystem;
using store::Transaktion;
using store::Verbindung;
using store::Zeile;

namespace {

constexpr std::string_view kBasis =
    "CREATE TABLE IF NOT EXISTS meta (id TEXT PRIMARY KEY, wert TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS nachrichten (id INTEGER PRIMARY KEY, rolle TEXT NOT NULL, text "
    "TEXT "
    "NOT NULL, zeit INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS wissen (id INTEGER PRIMARY KEY, art TEXT NOT NULL, text TEXT NOT "
    "NULL, quelle TEXT NOT NULL, zeit INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS gesehen (art TEXT NOT NULL, konto TEXT NOT NULL, id TEXT NOT NULL, "
    "PRIMARY KEY (art, konto, id));"
    "CREATE TABLE IF NOT EXISTS arbeit (id INTEGER PRIMARY KEY, art TEXT NOT NULL, inhalt TEXT NOT "
    "NULL, status TEXT NOT NULL DEFAULT 'wartet', zeit INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS aktionen (id INTEGER PRIMARY KEY, arbeit INTEGER NOT NULL, "
    "werkzeug "
    "TEXT NOT NULL, argumente TEXT NOT NULL, status TEXT NOT NULL, ergebnis TEXT, zeit INTEGER NOT "
    "NULL);"
    "CREATE INDEX IF NOT EXISTS arbeit_status ON arbeit(status, id);"
    // Every step of a job reads its own actions.
    "CREATE INDEX IF NOT EXISTS aktionen_arbeit ON aktionen(arbeit, id);"
    "CREATE TABLE IF NOT EXISTS verbrauch (tag INTEGER PRIMARY KEY, aufrufe INTEGER NOT NULL "
    "DEFAULT 0);";

constexpr std::string_view kGespraeche =
    "CREATE TABLE IF NOT EXISTS gespraeche (id INTEGER PRIMARY KEY, titel TEXT NOT NULL, zeit "
    "INTEGER NOT NULL, archiviert INTEGER NOT NULL DEFAULT 0);"
    "INSERT OR IGNORE INTO gespraeche(id,titel,zeit) VALUES(1,'Allgemein',0);";

constexpr std::string_view kAblauf =
    "CREATE TABLE IF NOT EXISTS mitarbeiter_ablaeufe (id INTEGER PRIMARY KEY, gespraech INTEGER "
    "NOT "
    "NULL, titel TEXT NOT NULL, ziel TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'offen', version "
    "INTEGER NOT NULL DEFAULT 1, zeit INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS ablauf_aktionen (schritt INTEGER NOT NULL, aktion INTEGER PRIMARY "
    "KEY);"
    "CREATE TABLE IF NOT EXISTS mitarbeiter_schritte (id INTEGER PRIMARY KEY, ablauf INTEGER NOT "
    "NULL, nummer INTEGER NOT NULL, titel TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'offen', "
    "arbeit INTEGER, aktions_ab INTEGER NOT NULL DEFAULT 0, ergebnis TEXT NOT NULL DEFAULT '', "
    "belege TEXT NOT NULL DEFAULT '[]', UNIQUE(ablauf,nummer));";

constexpr std::string_view kEditorSitzungen =
    "CREATE TABLE IF NOT EXISTS agent_editor_sessions (\n        session TEXT PRIMARY KEY, "
    "conversation INTEGER NOT NULL,\n        document_id INTEGER NOT NULL, created_at INTEGER NOT "
    "NULL\n    ); CREATE INDEX IF NOT EXISTS agent_editor_sessions_conversation ON "
    "agent_editor_sessions(conversation);";

template <class T>
std::unexpected<std::string> db_fehler(const std::expected<T, store::StoreError>& r) {
    return std::unexpected(r.error().text());
}

Ergebnis<void> stapel(Verbindung& v, std::string_view sql) {
    if (auto r = v.stapel(sql); !r) return std::unexpected(r.error().text());
    return {};
}

template <class... T>
Ergebnis<std::int64_t> ausfuehren(Verbindung& v, std::string_view sql, const T&... werte) {
    auto r = v.ausfuehren(sql, werte...);
    if (!r) return std::unexpected(r.error().text());
    return *r;
}

// The first row read by `leser` (none without one), and the same for a statement that must
// give one row (SELECT EXISTS, SELECT status …).
using kontext::eine_zeile;
using kontext::erste_zeile;
using kontext::lies_i64;
using kontext::lies_text;

Ergebnis<void> titel_pruefen(std::string_view titel) {
    if (titel.empty() || core::utf8::zeichen_zahl(titel) > 200)
        return std::unexpected(std::string(kTitelUngueltig));
    return {};
}

const std::array<Schemaschritt, 11> kSchritte{
    Schemaschritt(&kontext::gedaechtnis_schema),  // 1 memory
    Schemaschritt(&wiedervorlagen_schema),        // 2 follow-ups
    Schemaschritt(&rueckfragen_schema_anlegen),   // 3 settings questions
    Schemaschritt(&arbeitsdokumente_tabellen_anlegen),  // 4 work documents
    Schemaschritt(&editor_sitzungen_schema),      // 5
    Schemaschritt(&ablauf_schema),                // 6
    Schemaschritt(&themen_tabellen_anlegen),      // 7 topic cards
    Schemaschritt(&evaluation_schema),            // 8 self-evaluation
    Schemaschritt(&kel_laeufe_schema),            // 9 Kel-Server runs
    Schemaschritt(&uebersicht_ausblendungen_anlegen),  // 10 overview dismissals
    Schemaschritt(&datei_tabellen_anlegen),       // 11 file tools
};

}  // namespace

std::string json_text(const nlohmann::json& wert) { return core::json::dump(wert); }

const nlohmann::json* json_feld(const nlohmann::json& objekt, std::string_view schluessel) {
    if (!objekt.is_object()) return nullptr;
    const auto it = objekt.find(schluessel);
    return it == objekt.end() ? nullptr : &*it;
}

const std::string* json_textfeld(const nlohmann::json& objekt, std::string_view schluessel) {
    const auto* w = json_feld(objekt, schluessel);
    return w && w->is_string() ? &w->get_ref<const std::string&>() : nullptr;
}

std::optional<std::int64_t> json_ganzzahl(const nlohmann::json& objekt,
                                          std::string_view schluessel) {
    return json_ganzzahl(json_feld(objekt, schluessel));
}

std::optional<std::int64_t> json_ganzzahl(const nlohmann::json* w) {
    if (!w || !w->is_number_integer()) return std::nullopt;
    if (!w->is_number_unsigned()) return w->get<std::int64_t>();
    const auto u = w->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    return static_cast<std::int64_t>(u);
}

nlohmann::json json_oder_null(const std::optional<std::string>& text) {
    if (!text) return nullptr;
    auto wert = core::json::parse(*text);
    return wert ? std::move(*wert) : nlohmann::json(nullptr);
}

Ergebnis<nlohmann::json> json_lesen(std::string_view text) {
    auto r = core::json::parse(text);
    if (!r) return std::unexpected(r.error().text());
    return std::move(*r);
}

std::int64_t werkzeugaufrufe_zaehlen(const nlohmann::json& inhalt) {
    if (!inhalt.is_object()) return 0;
    auto d = inhalt.find("dialog");
    if (d == inhalt.end() || !d->is_array()) return 0;
    std::int64_t n = 0;
    for (const auto& e : *d)
        if (e.is_object() && e.contains("werkzeug") && e["werkzeug"].is_string()) ++n;
    return n;
}

std::span<const Schemaschritt> schemaschritte() { return kSchritte; }

Ergebnis<void> ablauf_schema(Verbindung& v) { return stapel(v, kAblauf); }

Ergebnis<void> editor_sitzungen_schema(Verbindung& v) { return stapel(v, kEditorSitzungen); }

Ergebnis<void> wiedervorlagen_schema(Verbindung& v) {
    return stapel(
        v,
        "CREATE TABLE IF NOT EXISTS wiedervorlagen (id INTEGER PRIMARY KEY, gespraech INTEGER NOT "
        "NULL, titel TEXT NOT NULL, art TEXT NOT NULL CHECK(art IN ('wiedervorlage','zusage')), "
        "faellig_ms INTEGER NOT NULL, status TEXT NOT NULL CHECK(status IN ('offen','erledigt')), "
        "quelle TEXT, nutzerauftrag INTEGER NOT NULL, version INTEGER NOT NULL DEFAULT 1, "
        "gemeldet_version INTEGER NOT NULL DEFAULT 0, zeit INTEGER NOT NULL);"
        "CREATE INDEX IF NOT EXISTS wiedervorlagen_faellig ON wiedervorlagen(status,faellig_ms);"
        "CREATE INDEX IF NOT EXISTS wiedervorlagen_gespraech ON "
        "wiedervorlagen(gespraech,status,id);"
        "CREATE INDEX IF NOT EXISTS nachrichten_arbeitsplan ON nachrichten(gespraech,id) WHERE "
        "rolle IN ('briefing','wiedervorlagen');"
        "CREATE TABLE IF NOT EXISTS wiedervorlagen_versionen (id INTEGER NOT NULL, version INTEGER "
        "NOT NULL, inhalt TEXT NOT NULL, zeit INTEGER NOT NULL, PRIMARY KEY(id,version));"
        // The reply condition of a follow-up goes with it.
        "CREATE TABLE IF NOT EXISTS follow_up_conditions (reminder_id INTEGER PRIMARY KEY "
        "REFERENCES wiedervorlagen(id) ON DELETE CASCADE, definition TEXT NOT NULL, last_result "
        "TEXT, checked_at INTEGER NOT NULL DEFAULT 0);");
}

Ergebnis<void> rueckfragen_schema_anlegen(Verbindung& v) {
    return stapel(
        v,
        "CREATE TABLE IF NOT EXISTS rueckfragen (bereich TEXT PRIMARY KEY, modus TEXT NOT NULL "
        "DEFAULT 'gelegentlich' CHECK(modus IN ('gelegentlich','spaeter','nie')), seit INTEGER "
        "NOT NULL, faellig INTEGER, genutzt INTEGER, gefragt INTEGER, unbeantwortet INTEGER NOT "
        "NULL DEFAULT 0, intervall INTEGER, einstellungen TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS rueckfragen_fragen (nachricht INTEGER PRIMARY KEY, bereich "
        "TEXT NOT NULL, gespraech INTEGER NOT NULL, zeit INTEGER NOT NULL, beantwortet INTEGER "
        "NOT NULL DEFAULT 0);"
        "CREATE INDEX IF NOT EXISTS rueckfragen_gespraech ON "
        "rueckfragen_fragen(gespraech,nachricht);");
}

Ergebnis<void> arbeitsdokumente_tabellen_anlegen(Verbindung& v) {
    return stapel(
        v,
        "CREATE TABLE IF NOT EXISTS arbeitsdokumente(id INTEGER PRIMARY KEY,gespraech INTEGER NOT "
        "NULL,name TEXT NOT NULL,sha TEXT NOT NULL,original BLOB NOT NULL,quelle TEXT NOT "
        "NULL,text TEXT NOT NULL DEFAULT '',struktur TEXT NOT NULL DEFAULT '',status TEXT NOT "
        "NULL,job TEXT,bindung TEXT,hinweis TEXT NOT NULL DEFAULT '',geprueft INTEGER NOT NULL "
        "DEFAULT 0,zeit INTEGER NOT NULL,UNIQUE(gespraech,sha));"
        "CREATE TABLE IF NOT EXISTS dokument_quellen(dokument INTEGER NOT NULL,quelle INTEGER NOT "
        "NULL,sha TEXT NOT NULL,PRIMARY KEY(dokument,quelle));");
}

core::Gesperrt<Dateiauftraege>& dateiauftrag_sperre() {
    static core::Gesperrt<Dateiauftraege> sperre;
    return sperre;
}

Ergebnis<Dateiauftragssperre> dateiauftraege_sperren() {
    auto z = dateiauftrag_sperre().sperren();
    if (!z) return std::unexpected(std::string(kDateiauftraegeGesperrt));
    return std::move(*z);
}

Ergebnis<void> datei_tabellen_anlegen(Verbindung& v) {
    return stapel(
        v,
        "CREATE TABLE IF NOT EXISTS agent_file_scopes (id TEXT PRIMARY KEY, conversation INTEGER "
        "NOT NULL, root TEXT NOT NULL, created_at INTEGER NOT NULL, revoked INTEGER NOT NULL "
        "DEFAULT 0);"
        "CREATE TABLE IF NOT EXISTS agent_file_plans (id TEXT PRIMARY KEY, conversation INTEGER "
        "NOT NULL, scope_id TEXT NOT NULL, created_at INTEGER NOT NULL, updated_at INTEGER NOT "
        "NULL, payload TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS agent_file_plan_changes (plan_id TEXT NOT NULL, "
        "entry_index INTEGER NOT NULL, action TEXT NOT NULL, source TEXT, destination TEXT NOT "
        "NULL, bytes INTEGER NOT NULL, modified_at INTEGER, sha256 TEXT NOT NULL, status TEXT NOT "
        "NULL, error TEXT, completed_at INTEGER, PRIMARY KEY(plan_id,entry_index));"
        "CREATE INDEX IF NOT EXISTS agent_file_plan_changes_started ON "
        "agent_file_plan_changes(plan_id) WHERE status='started';"
        "CREATE TABLE IF NOT EXISTS agent_file_payloads (plan_id TEXT NOT NULL, entry_index "
        "INTEGER NOT NULL, bytes BLOB NOT NULL, PRIMARY KEY(plan_id,entry_index));"
        "CREATE TABLE IF NOT EXISTS agent_file_versions (id TEXT PRIMARY KEY, conversation "
        "INTEGER NOT NULL, scope_id TEXT NOT NULL, path TEXT NOT NULL, label TEXT NOT NULL, "
        "created_at INTEGER NOT NULL, sha256 TEXT NOT NULL, bytes BLOB NOT NULL);");
}

Ergebnis<void> themen_tabellen_anlegen(Verbindung& v) {
    return stapel(
        v,
        "CREATE TABLE IF NOT EXISTS agent_topics (conversation INTEGER PRIMARY KEY, "
        "origin_conversation INTEGER NOT NULL, source_account TEXT NOT NULL DEFAULT '', "
        "source_id TEXT NOT NULL DEFAULT '', source_context TEXT, summary TEXT NOT NULL DEFAULT "
        "'', created_at INTEGER NOT NULL);"
        "CREATE UNIQUE INDEX IF NOT EXISTS agent_topics_mail ON "
        "agent_topics(source_account,source_id) WHERE source_id!='';"
        "CREATE TABLE IF NOT EXISTS agent_card_closures (card_id TEXT PRIMARY KEY, conversation "
        "INTEGER NOT NULL, closed_at INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS agent_card_conversations (card_id TEXT PRIMARY KEY, "
        "conversation INTEGER NOT NULL, origin_conversation INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS agent_topic_routing (conversation INTEGER PRIMARY KEY, "
        "payload TEXT NOT NULL, created_at INTEGER NOT NULL);");
}

Ergebnis<MitarbeiterDb> mitarbeiter_db_oeffnen(const fs::path& datenordner) {
    return mitarbeiter_db_oeffnen(datenordner, schemaschritte());
}

Ergebnis<MitarbeiterDb> mitarbeiter_db_oeffnen(const fs::path& datenordner,
                                               std::span<const Schemaschritt> schritte) {
    const auto pfad = datenordner / "mitarbeiter.db";
    // Private from its first byte: SQLite gives its -wal and -shm the file's mode.
    if (auto p = platform::datenbankdatei_vorbereiten(pfad); !p)
        return std::unexpected(p.error().text());
    auto v =
        Verbindung::oeffnen(pfad, store::Oeffnungsart{.warten = std::chrono::milliseconds(5000),
                                                      // a memory page view runs some 40 statements
                                                      .cache = 64});
    if (!v) return std::unexpected(v.error().text());
    // A first open beside another one (the commands' and the co-worker's) waits for the lock.
    if (auto r = v->stapel_mit_warten("PRAGMA journal_mode=WAL;", std::chrono::milliseconds(5000));
        !r)
        return std::unexpected(r.error());
    auto t = Transaktion::beginnen(*v, Transaktion::Art::Immediate);
    if (!t) return std::unexpected(t.error().text());
    auto schema = [&]() -> Ergebnis<void> {
        if (auto r = stapel(*v, kBasis); !r) return r;
        if (auto r = stapel(*v, kGespraeche); !r) return r;
        for (std::string_view tabelle : {"nachrichten", "arbeit", "aktionen"})
            if (auto r = kontext::spalte_ergaenzen(*v, tabelle, "gespraech",
                                                   "INTEGER NOT NULL DEFAULT 1");
                !r)
                return r;
        // A row from before the fingerprint has none and never runs approved.
        if (auto r = kontext::spalte_ergaenzen(*v, "aktionen", "fingerabdruck", "TEXT"); !r)
            return r;
        for (const auto& schritt : schritte)
            if (auto r = schritt(*v); !r) return r;
        return {};
    }();
    if (!schema) return std::unexpected(schema.error());  // the transaction rolls back
    if (auto c = t->commit(); !c) return std::unexpected(c.error().text());
    return MitarbeiterDb{1, std::move(*v)};
}

// ---- Conversations, entries, settings rows

namespace {

// A new conversation and its place in a topic (`thema_geben`), all or nothing.
template <class F>
Ergebnis<std::int64_t> neues_gespraech(MitarbeiterDb& db, std::string_view titel, std::int64_t zeit,
                                       F thema_geben) {
    const auto getrimmt = core::utf8::trimmen(titel);
    if (auto r = titel_pruefen(getrimmt); !r) return std::unexpected(r.error());
    auto t = Transaktion::beginnen(db.verbindung, Transaktion::Art::Immediate);
    if (!t) return std::unexpected(t.error().text());
    if (auto r = ausfuehren(db.verbindung, "INSERT INTO gespraeche(titel,zeit) VALUES(?,?)",
                            getrimmt, zeit);
        !r)
        return std::unexpected(r.error());
    const auto id = db.verbindung.letzte_rowid();
    if (auto r = thema_geben(id, getrimmt); !r) return std::unexpected(r.error());
    if (auto c = t->commit(); !c) return std::unexpected(c.error().text());
    return id;
}

}  // namespace

Ergebnis<std::int64_t> gespraech_anlegen(MitarbeiterDb& db, std::string_view titel,
                                         std::int64_t zeit) {
    return neues_gespraech(db, titel, zeit, [&](std::int64_t id, std::string_view t) {
        return kontext::gespraech_thema_anlegen(db.verbindung, id, t);
    });
}

Ergebnis<std::int64_t> gespraech_im_thema_anlegen(MitarbeiterDb& db, std::string_view titel,
                                                  std::int64_t zeit) {
    return neues_gespraech(db, titel, zeit, [&](std::int64_t id, std::string_view) {
        return kontext::gespraech_im_thema_verknuepfen(db.verbindung, id, db.gespraech);
    });
}

Ergebnis<void> gespraech_vorhanden_pruefen(MitarbeiterDb& db, std::int64_t gespraech) {
    auto da = eine_zeile(
        db.verbindung, "SELECT EXISTS(SELECT 1 FROM gespraeche WHERE id=?)",
        [](const Zeile& z) { return z.flag(0); }, gespraech);
    if (!da) return std::unexpected(da.error());
    if (!*da) return std::unexpected(std::string(kGespraechFehlt));
    db.gespraech = gespraech;
    return {};
}

Ergebnis<bool> gespraech_archiviert(Verbindung& v, std::int64_t gespraech) {
    return eine_zeile(
        v, "SELECT archiviert FROM gespraeche WHERE id=?", [](const Zeile& z) { return z.flag(0); },
        gespraech);
}

Ergebnis<bool> gespraech_offen(Verbindung& v, std::int64_t gespraech) {
    return abfrage_wahr(v, "SELECT EXISTS(SELECT 1 FROM gespraeche WHERE id=? AND archiviert=0)",
                        gespraech);
}

Ergebnis<std::optional<GespraechTitel>> gespraech_titel_lesen(store::Verbindung& v,
                                                              std::int64_t gespraech) {
    auto a = v.vorbereiten("SELECT titel,archiviert FROM gespraeche WHERE id=?");
    if (!a) return std::unexpected(a.error().text());
    a->binden(gespraech);
    auto r =
        a->erste([](const store::Zeile& z) -> std::expected<GespraechTitel, store::StoreError> {
            auto titel = z.text(0);
            if (!titel) return std::unexpected(titel.error());
            auto archiviert = z.flag(1);
            if (!archiviert) return std::unexpected(archiviert.error());
            return GespraechTitel{std::move(*titel), *archiviert};
        });
    if (!r) return std::unexpected(r.error().text());
    return std::move(*r);
}

Ergebnis<void> gespraechsthema_umbenennen(MitarbeiterDb& db, std::string_view titel,
                                          std::array<std::string_view, 2> platzhalter) {
    auto r = db.verbindung.ausfuehren(
        "UPDATE gedaechtnis_themen SET titel=?1 WHERE id=(SELECT thema FROM gespraech_themen "
        "WHERE gespraech=?2) AND titel IN (?3,?4)",
        std::string(titel), db.gespraech, std::string(platzhalter[0]), std::string(platzhalter[1]));
    if (!r) return std::unexpected(r.error().text());
    return {};
}

Ergebnis<void> gespraech_aendern(MitarbeiterDb& db, std::int64_t id, std::string_view titel,
                                 bool archiviert) {
    const auto getrimmt = core::utf8::trimmen(titel);
    if (getrimmt.empty() || core::utf8::zeichen_zahl(getrimmt) > 200)
        return std::unexpected(
            std::string("Bitte einen Titel mit höchstens 200 Zeichen eingeben."));
    auto r = ausfuehren(db.verbindung, "UPDATE gespraeche SET titel=?,archiviert=? WHERE id=?",
                        getrimmt, archiviert, id);
    if (!r) return std::unexpected(r.error());
    if (*r == 0) return std::unexpected(std::string("Gespräch nicht gefunden."));
    return {};
}

Ergebnis<std::int64_t> nachricht_einfuegen(MitarbeiterDb& db, std::string_view rolle,
                                           std::string_view text, std::int64_t zeit) {
    auto r = ausfuehren(db.verbindung,
                        "INSERT INTO nachrichten(rolle,text,zeit,gespraech) VALUES (?,?,?,?)",
                        rolle, text, zeit, db.gespraech);
    if (!r) return std::unexpected(r.error());
    return db.verbindung.letzte_rowid();
}

Ergebnis<std::int64_t> nachricht_zur_arbeit_einfuegen(MitarbeiterDb& db, std::int64_t arbeit,
                                                      std::string_view rolle, std::string_view text,
                                                      std::int64_t zeit) {
    auto r =
        ausfuehren(db.verbindung,
                   "INSERT INTO nachrichten(rolle,text,zeit,gespraech,arbeit) VALUES(?,?,?,?,?)",
                   rolle, text, zeit, db.gespraech, arbeit);
    if (!r) return std::unexpected(r.error());
    return db.verbindung.letzte_rowid();
}

Ergebnis<nlohmann::json> gespraech_nachrichten_laden(MitarbeiterDb& db, std::int64_t limit) {
    auto a = db.verbindung.vorbereiten(
        "SELECT n.id,n.rolle,n.text,n.zeit,n.arbeit,CASE WHEN n.rolle='nutzer' THEN "
        "json_extract(a.inhalt,'$.kontext') ELSE NULL END,json_extract(a.inhalt,'$."
        "notificationSources'),json_extract(a.inhalt,'$.followUpTopics') FROM (SELECT * FROM "
        "nachrichten WHERE gespraech=? AND rolle!='geloescht' ORDER BY id DESC LIMIT ?) n LEFT "
        "JOIN "
        "arbeit a ON a.id=n.arbeit AND a.gespraech=n.gespraech AND json_valid(a.inhalt) ORDER BY "
        "n.id");
    if (!a) return std::unexpected(a.error().text());
    a->binden(db.gespraech, limit);
    // json_extract answers JSON text for objects and arrays, plain values
    // for scalars; both become JSON here.
    const auto wert = [](const Zeile& z, int i) -> nlohmann::json {
        switch (z.typ(i)) {
            case store::Spaltentyp::Null:
                return nullptr;
            case store::Spaltentyp::Ganzzahl:
                return *z.i64(i);
            case store::Spaltentyp::Kommazahl:
                return *z.f64(i);
            default:
                return json_oder_null(std::string(z.roh(i)));
        }
    };
    auto zeilen = a->alle([&](const Zeile& z) -> std::expected<nlohmann::json, store::StoreError> {
        auto id = z.i64(0);
        auto rolle = z.text(1);
        auto text = z.text(2);
        auto zeit = z.i64(3);
        auto arbeit = z.i64(4);
        if (!id) return std::unexpected(id.error());
        if (!rolle) return std::unexpected(rolle.error());
        if (!text) return std::unexpected(text.error());
        if (!zeit) return std::unexpected(zeit.error());
        if (!arbeit) return std::unexpected(arbeit.error());
        return nlohmann::json{{"id", *id},
                              {"rolle", *rolle},
                              {"text", *text},
                              {"zeit", *zeit},
                              {"jobId", *arbeit},
                              {"context", wert(z, 5)},
                              {"references", wert(z, 6)},
                              {"topicLinks", wert(z, 7)}};
    });
    if (!zeilen) return std::unexpected(zeilen.error().text());
    return nlohmann::json(std::move(*zeilen));
}

Ergebnis<std::optional<std::string>> meta_lesen(MitarbeiterDb& db, std::string_view schluessel) {
    return erste_zeile(db.verbindung, "SELECT wert FROM meta WHERE id=?", lies_text, schluessel);
}

Ergebnis<void> voska_meta_loeschen(store::Verbindung& v) {
    auto r = v.stapel(
        "DELETE FROM meta WHERE id LIKE 'voskaWorkspace:%' OR id LIKE 'voskaMessage:%' OR id LIKE "
        "'voskaThread:%' OR id='voskaDefaultWorkspace'");
    if (!r) return std::unexpected(r.error().text());
    return {};
}

Ergebnis<void> meta_schreiben(MitarbeiterDb& db, std::string_view schluessel,
                              std::string_view wert) {
    auto r = ausfuehren(db.verbindung,
                        "INSERT INTO meta VALUES (?1,?2) ON CONFLICT(id) DO UPDATE SET "
                        "wert=excluded.wert",
                        schluessel, wert);
    if (!r) return std::unexpected(r.error());
    return {};
}

Ergebnis<void> meta_loeschen(MitarbeiterDb& db, std::string_view schluessel) {
    auto r = db.verbindung.ausfuehren("DELETE FROM meta WHERE id=?", schluessel);
    if (!r) return std::unexpected(r.error().text());
    return {};
}

namespace {

// The circle of a new entry: none when the conversation's topic has none (or
// there is no topic); a circle of another owner stays the lookup's failure.
Ergebnis<std::optional<std::int64_t>> eintragskreis(Verbindung& v, std::int64_t gespraech) {
    auto hat =
        abfrage_wahr(v,
                     "SELECT EXISTS(SELECT 1 FROM gespraech_themen g JOIN gedaechtnis_themen "
                     "t ON t.id=g.thema WHERE g.gespraech=? AND t.kreis IS NOT NULL)",
                     gespraech);
    if (!hat) return std::unexpected(hat.error());
    if (!*hat) return std::optional<std::int64_t>{};
    auto kreis = kontext::gespraech_kreis(v, gespraech);
    if (!kreis) return std::unexpected(kreis.error());
    return std::optional<std::int64_t>{*kreis};
}

}  // namespace

Ergebnis<void> wissen_eintragen(MitarbeiterDb& db, std::string_view art, std::string_view text,
                                std::string_view quelle, std::int64_t zeit) {
    if ((art != "regel" && art != "erinnerung") || core::utf8::ist_leer(text) || text.size() > 8000)
        return std::unexpected(std::string(kWissenUngueltig));
    auto t = Transaktion::beginnen(db.verbindung, Transaktion::Art::Immediate);
    if (!t) return std::unexpected(t.error().text());
    auto kreis = eintragskreis(db.verbindung, db.gespraech);
    if (!kreis) return std::unexpected(kreis.error());
    // IS: a NULL circle equals a NULL circle, so the entry is stored once.
    auto da =
        abfrage_wahr(db.verbindung,
                     "SELECT EXISTS(SELECT 1 FROM wissen WHERE art=?1 AND text=?2 AND kreis IS ?3 "
                     "AND (art='regel' OR gespraech=?4))",
                     art, text, *kreis, db.gespraech);
    if (!da) return std::unexpected(da.error());
    if (*da) return {};
    if (auto r = ausfuehren(db.verbindung,
                            "INSERT INTO wissen(art,text,quelle,zeit,gespraech,kreis) "
                            "VALUES(?,?,?,?,?,?)",
                            art, text, quelle, zeit, db.gespraech, *kreis);
        !r)
        return std::unexpected(r.error());
    if (auto c = t->commit(); !c) return std::unexpected(c.error().text());
    return {};
}

Ergebnis<nlohmann::json> regeln_und_erinnerungen_laden(MitarbeiterDb& db) {
    auto kreis = kontext::gespraech_kreis(db.verbindung, db.gespraech);
    if (!kreis) return std::unexpected(kreis.error());
    auto a = db.verbindung.vorbereiten(
        "SELECT id,art,text,quelle,zeit FROM wissen WHERE art IN ('regel','erinnerung') AND "
        "kreis=?2 AND (art='regel' OR gespraech=0 OR gespraech IN (SELECT gespraech FROM "
        "gespraech_themen WHERE thema=(SELECT thema FROM gespraech_themen WHERE gespraech=?1))) "
        "ORDER BY CASE art WHEN 'regel' THEN 0 ELSE 1 END,id DESC");
    if (!a) return std::unexpected(a.error().text());
    a->binden(db.gespraech, *kreis);
    auto zeilen = a->alle([](const Zeile& z) -> std::expected<nlohmann::json, store::StoreError> {
        auto id = z.i64(0);
        auto art = z.text(1);
        auto text = z.text(2);
        auto quelle = z.text(3);
        auto zeit = z.i64(4);
        if (!id || !art || !text || !quelle || !zeit)
            return std::unexpected(!id       ? id.error()
                                   : !art    ? art.error()
                                   : !text   ? text.error()
                                   : !quelle ? quelle.error()
                                             : zeit.error());
        return nlohmann::json{
            {"id", *id}, {"art", *art}, {"text", *text}, {"quelle", *quelle}, {"zeit", *zeit}};
    });
    if (!zeilen) return std::unexpected(zeilen.error().text());
    return nlohmann::json(std::move(*zeilen));
}

Ergebnis<void> aufbewahrung_festlegen(MitarbeiterDb& db, std::uint32_t tage, bool aktiv,
                                      std::int64_t revision) {
    if (tage < 1 || tage > 36500)
        return std::unexpected(std::string("Aufbewahrung: 1 bis 36.500 Tage wählen."));
    auto t = Transaktion::beginnen(db.verbindung, Transaktion::Art::Immediate);
    if (!t) return std::unexpected(t.error().text());
    auto stand = kontext::gedaechtnis_revision_lesen(db.verbindung);
    if (!stand) return std::unexpected(stand.error());
    if (*stand != revision)
        return std::unexpected(std::string("Gedächtnis wurde geändert. Bitte neu laden."));
    if (auto r = ausfuehren(db.verbindung,
                            "INSERT INTO gedaechtnis_aufbewahrung SELECT thema,?,? FROM "
                            "gespraech_themen WHERE gespraech=? ON CONFLICT(thema) DO UPDATE SET "
                            "aktiv=excluded.aktiv,tage=excluded.tage",
                            aktiv, tage, db.gespraech);
        !r)
        return std::unexpected(r.error());
    auto jetzt = kontext::gedaechtnis_revision_lesen(db.verbindung);
    if (!jetzt) return std::unexpected(jetzt.error());
    if (auto r = meta_schreiben(db, "gedaechtnisRevision", std::to_string(*jetzt + 1)); !r)
        return r;
    if (auto c = t->commit(); !c) return std::unexpected(c.error().text());
    return {};
}

Ergebnis<nlohmann::json> gespraeche_auflisten(MitarbeiterDb& db) {
    auto a = db.verbindung.vorbereiten(
        "SELECT id,titel,zeit,archiviert FROM gespraeche ORDER BY archiviert,id DESC");
    if (!a) return std::unexpected(a.error().text());
    auto zeilen = a->alle([](const Zeile& z) -> std::expected<nlohmann::json, store::StoreError> {
        auto id = z.i64(0);
        auto titel = z.text(1);
        auto zeit = z.i64(2);
        auto archiviert = z.flag(3);
        if (!id) return std::unexpected(id.error());
        if (!titel) return std::unexpected(titel.error());
        if (!zeit) return std::unexpected(zeit.error());
        if (!archiviert) return std::unexpected(archiviert.error());
        return nlohmann::json{
            {"id", *id}, {"titel", *titel}, {"zeit", *zeit}, {"archiviert", *archiviert}};
    });
    if (!zeilen) return std::unexpected(zeilen.error().text());
    return nlohmann::json(std::move(*zeilen));
}

// ---- Jobs and actions

Ergebnis<std::int64_t> arbeit_einreihen(MitarbeiterDb& db, std::string_view art,
                                        const nlohmann::json& inhalt, std::int64_t zeit) {
    auto r =
        ausfuehren(db.verbindung, "INSERT INTO arbeit(art,inhalt,zeit,gespraech) VALUES (?,?,?,?)",
                   art, json_text(inhalt), zeit, db.gespraech);
    if (!r) return std::unexpected(r.error());
    return db.verbindung.letzte_rowid();
}

Ergebnis<std::optional<GewaehlteArbeit>> naechste_arbeit_holen(MitarbeiterDb& db,
                                                               std::int64_t jetzt) {
    if (auto r = ausfuehren(
            db.verbindung,
            "UPDATE arbeit SET status='fehler',inhalt=json_object('unlesbarerInhalt',inhalt,"
            "'failure',json_object('message',?,'kind','execution','time',?)) WHERE status IN "
            "('wartet','budget','pausiert','rueckfrage') AND NOT json_valid(inhalt)",
            kArbeitUnlesbar, jetzt);
        !r)
        return std::unexpected(r.error());
    auto a = db.verbindung.vorbereiten(
        "SELECT id,art,json_set(inhalt,'$.gespraech',gespraech) FROM arbeit WHERE status='wartet' "
        "AND json_valid(inhalt) "
        "AND coalesce(json_extract(inhalt,'$.bereitMs'),0)<=? ORDER BY CASE art WHEN 'freigabe' "
        "THEN 0 WHEN 'chat' THEN 1 ELSE 2 END,id LIMIT 1");
    if (!a) return std::unexpected(a.error().text());
    a->binden(jetzt);
    auto s = a->schritt();
    if (!s) return std::unexpected(s.error().text());
    if (!*s) return std::optional<GewaehlteArbeit>{};
    const auto z = a->zeile();
    auto id = z.i64(0);
    auto art = z.text(1);
    auto inhalt = z.text(2);
    if (!id) return db_fehler(id);
    if (!art) return db_fehler(art);
    if (!inhalt) return db_fehler(inhalt);
    auto wert = json_lesen(*inhalt);
    if (!wert) return std::unexpected(wert.error());
    return std::optional<GewaehlteArbeit>{GewaehlteArbeit{*id, std::move(*art), std::move(*wert)}};
}

Ergebnis<void> arbeit_status_setzen(MitarbeiterDb& db, std::int64_t arbeit,
                                    std::string_view status) {
    auto r =
        ausfuehren(db.verbindung, "UPDATE arbeit SET status=? WHERE id=? AND status!='abgebrochen'",
                   status, arbeit);
    if (!r) return std::unexpected(r.error());
    return {};
}

Ergebnis<void> arbeit_erneut_einreihen(MitarbeiterDb& db, std::int64_t arbeit,
                                       const nlohmann::json& inhalt) {
    auto r = ausfuehren(db.verbindung,
                        "UPDATE arbeit SET inhalt=?,status='wartet' WHERE id=? AND "
                        "status!='abgebrochen'",
                        json_text(inhalt), arbeit);
    if (!r) return std::unexpected(r.error());
    return {};
}

Ergebnis<std::optional<std::optional<std::string>>> letzte_antwort_quellen_lesen(
    store::Verbindung& v, std::int64_t gespraech) {
    auto a = v.vorbereiten(
        "SELECT CASE WHEN n.rolle='assistent' AND json_valid(a.inhalt) THEN CASE WHEN "
        "json_type(a.inhalt,'$.kontext')='object' THEN "
        "json_array(json_extract(a.inhalt,'$.kontext')) ELSE "
        "json_extract(a.inhalt,'$.notificationSources') END END FROM nachrichten n LEFT JOIN "
        "arbeit a ON a.id=n.arbeit AND a.gespraech=n.gespraech WHERE n.gespraech=? AND n.rolle "
        "IN ('assistent','nutzer','topic_question') ORDER BY n.id DESC LIMIT 1");
    if (!a) return std::unexpected(a.error().text());
    a->binden(gespraech);
    auto zeile = a->erste([](const store::Zeile& z) { return z.text_opt(0); });
    if (!zeile) return std::unexpected(zeile.error());
    return std::move(*zeile);
}

Ergebnis<std::optional<std::string>> chatinhalt_der_nachricht(MitarbeiterDb& db,
                                                              std::int64_t nachricht) {
    auto abfrage = db.verbindung.vorbereiten(
        "SELECT a.inhalt FROM nachrichten n JOIN arbeit a ON a.id=n.arbeit AND "
        "a.gespraech=n.gespraech WHERE n.id=? AND n.gespraech=? AND a.art='chat'");
    if (!abfrage) return std::unexpected(abfrage.error().text());
    abfrage->binden(nachricht, db.gespraech);
    auto inhalt = abfrage->erste([](const store::Zeile& z) { return z.text(0); });
    if (!inhalt) return std::unexpected(inhalt.error().text());
    return std::move(*inhalt);
}

Ergebnis<std::int64_t> offene_arbeiten_zaehlen(MitarbeiterDb& db) {
    auto a = db.verbindung.vorbereiten(
        "SELECT count(*) FROM arbeit WHERE status IN ('wartet','laeuft') AND gespraech=?");
    if (!a) return std::unexpected(a.error().text());
    a->binden(db.gespraech);
    auto n = a->erste([](const store::Zeile& z) { return z.i64(0); });
    if (!n) return std::unexpected(n.error().text());
    return n->value_or(0);
}

bool aktionsarbeit_unbereinigt(store::Verbindung& v, std::optional<std::int64_t> aktion) {
    auto a = v.vorbereiten(
        "SELECT coalesce(json_extract(b.inhalt,'$.bereinigt'),0)=0 FROM aktionen a JOIN arbeit b "
        "ON b.id=a.arbeit WHERE a.id=?");
    if (!a) return false;
    if (aktion)
        a->binden(*aktion);
    else
        a->binden(nullptr);
    auto w = a->erste([](const store::Zeile& z) { return z.flag(0); });
    return w && w->value_or(false);
}

Ergebnis<void> arbeit_inhalt_schreiben(MitarbeiterDb& db, std::int64_t arbeit,
                                       const nlohmann::json& inhalt) {
    auto r = db.verbindung.ausfuehren(
        "UPDATE arbeit SET inhalt=? WHERE id=? AND gespraech=? AND status!='abgebrochen'",
        json_text(inhalt), arbeit, db.gespraech);
    if (!r) return std::unexpected(r.error().text());
    return {};
}

Ergebnis<void> nachricht_der_arbeit_zuordnen(MitarbeiterDb& db, std::int64_t nachricht,
                                             std::int64_t arbeit) {
    auto r = db.verbindung.ausfuehren("UPDATE nachrichten SET arbeit=? WHERE id=? AND gespraech=?",
                                      arbeit, nachricht, db.gespraech);
    if (!r) return std::unexpected(r.error().text());
    return {};
}

Ergebnis<bool> arbeit_ist_abgebrochen(MitarbeiterDb& db, std::int64_t arbeit) {
    return eine_zeile(
        db.verbindung, "SELECT status='abgebrochen' FROM arbeit WHERE id=?",
        [](const Zeile& z) { return z.flag(0); }, arbeit);
}

Ergebnis<std::int64_t> aktion_einfuegen(MitarbeiterDb& db, std::int64_t arbeit,
                                        std::string_view werkzeug, const nlohmann::json& argumente,
                                        std::string_view status, std::int64_t zeit) {
    auto r = ausfuehren(db.verbindung,
                        "INSERT INTO aktionen(arbeit,werkzeug,argumente,status,zeit,gespraech) "
                        "VALUES (?,?,?,?,?,?)",
                        arbeit, werkzeug, json_text(argumente), status, zeit, db.gespraech);
    if (!r) return std::unexpected(r.error());
    const auto id = db.verbindung.letzte_rowid();
    if (!werkzeug.starts_with("ablauf.")) {
        auto link = ausfuehren(
            db.verbindung,
            "INSERT OR IGNORE INTO ablauf_aktionen SELECT s.id,? FROM mitarbeiter_schritte s JOIN "
            "mitarbeiter_ablaeufe p ON p.id=s.ablauf WHERE s.arbeit=? AND p.gespraech=? AND "
            "s.status='laeuft' AND p.status='laeuft'",
            id, arbeit, db.gespraech);
        if (!link) return std::unexpected(link.error());
    }
    return id;
}

Ergebnis<void> freigabe_anlegen(MitarbeiterDb& db, std::int64_t arbeit, std::string_view werkzeug,
                                const nlohmann::json& argumente, std::int64_t zeit) {
    auto t = Transaktion::beginnen(db.verbindung, Transaktion::Art::Immediate);
    if (!t) return std::unexpected(t.error().text());
    auto id = aktion_einfuegen(db, arbeit, werkzeug, argumente, "freigabe", zeit);
    if (!id) return std::unexpected(id.error());
    const auto fingerabdruck = aktionsfingerabdruck(werkzeug, json_text(argumente));
    if (auto r = ausfuehren(db.verbindung, "UPDATE aktionen SET fingerabdruck=? WHERE id=?",
                            fingerabdruck, *id);
        !r)
        return std::unexpected(r.error());
    const nlohmann::json eintrag{{"argumente", argumente}, {"ergebnis", nullptr},  {"id", *id},
                                 {"status", "freigabe"},   {"werkzeug", werkzeug}, {"zeit", zeit}};
    if (auto n = nachricht_einfuegen(db, "freigabe", json_text(eintrag), zeit); !n)
        return std::unexpected(n.error());
    if (auto s = arbeit_status_setzen(db, arbeit, "freigabe"); !s) return s;
    if (auto c = t->commit(); !c) return std::unexpected(c.error().text());
    return {};
}

Ergebnis<nlohmann::json> letzte_aktionen_laden(MitarbeiterDb& db, std::int64_t limit) {
    auto a = db.verbindung.vorbereiten(
        "SELECT id,werkzeug,argumente,status,ergebnis,zeit,fingerabdruck FROM aktionen WHERE "
        "gespraech=? AND werkzeug!='' ORDER BY id DESC LIMIT ?");
    if (!a) return std::unexpected(a.error().text());
    a->binden(db.gespraech, limit);
    auto zeilen = a->alle([](const Zeile& z) -> std::expected<nlohmann::json, store::StoreError> {
        auto id = z.i64(0);
        auto werkzeug = z.text(1);
        auto argumente = z.text(2);
        auto status = z.text(3);
        auto ergebnis = z.text_opt(4);
        auto zeit = z.i64(5);
        auto fingerabdruck = z.text_opt(6);
        if (!fingerabdruck) return std::unexpected(fingerabdruck.error());
        if (!id) return std::unexpected(id.error());
        if (!werkzeug) return std::unexpected(werkzeug.error());
        if (!argumente) return std::unexpected(argumente.error());
        if (!status) return std::unexpected(status.error());
        if (!ergebnis) return std::unexpected(ergebnis.error());
        if (!zeit) return std::unexpected(zeit.error());
        return nlohmann::json{{"id", *id},
                              {"werkzeug", *werkzeug},
                              {"argumente", json_oder_null(*argumente)},
                              {"status", *status},
                              {"ergebnis", json_oder_null(*ergebnis)},
                              {"zeit", *zeit},
                              // what a card of this row answers with its yes
                              {"fingerabdruck", *fingerabdruck ? nlohmann::json(**fingerabdruck)
                                                               : nlohmann::json(nullptr)}};
    });
    if (!zeilen) return std::unexpected(zeilen.error().text());
    return nlohmann::json(std::move(*zeilen));
}

std::string aktionsfingerabdruck(std::string_view werkzeug, std::string_view argumente) {
    std::string eingabe(werkzeug);
    eingabe += '\0';
    eingabe += argumente;
    return core::sha256_hex(eingabe);
}

bool BestaetigteAktion::wie_gezeigt(const std::string* freigegeben) const {
    return fingerabdruck && freigegeben && *freigegeben == *fingerabdruck &&
           aktionsfingerabdruck(werkzeug, argumente_text) == *fingerabdruck;
}

namespace {

Ergebnis<BestaetigteAktion> aktion_mit_status_laden(MitarbeiterDb& db, std::int64_t aktion,
                                                    std::string_view status) {
    auto a = db.verbindung.vorbereiten(
        "SELECT werkzeug,argumente,fingerabdruck,coalesce(arbeit,0) FROM aktionen WHERE id=? AND "
        "status=? AND gespraech=?");
    if (!a) return std::unexpected(a.error().text());
    a->binden(aktion, std::string(status), db.gespraech);
    auto s = a->schritt();
    if (!s) return std::unexpected(s.error().text());
    if (!*s) return std::unexpected(std::string("Query returned no rows"));
    auto werkzeug = a->zeile().text(0);
    auto argumente = a->zeile().text(1);
    auto fingerabdruck = a->zeile().text_opt(2);
    auto arbeit = a->zeile().i64(3);
    if (!werkzeug) return db_fehler(werkzeug);
    if (!arbeit) return db_fehler(arbeit);
    if (!argumente) return db_fehler(argumente);
    if (!fingerabdruck) return db_fehler(fingerabdruck);
    auto wert = json_lesen(*argumente);
    if (!wert) return std::unexpected(wert.error());
    return BestaetigteAktion{std::move(*werkzeug), std::move(*wert), std::move(*argumente),
                             std::move(*fingerabdruck), *arbeit};
}

}  // namespace

Ergebnis<BestaetigteAktion> bestaetigte_aktion_laden(MitarbeiterDb& db, std::int64_t aktion) {
    return aktion_mit_status_laden(db, aktion, "bestaetigt");
}

Ergebnis<BestaetigteAktion> wartende_aktion_laden(MitarbeiterDb& db, std::int64_t aktion) {
    return aktion_mit_status_laden(db, aktion, "freigabe");
}

Ergebnis<std::optional<nlohmann::json>> live_zustand_lesen(MitarbeiterDb& db) {
    auto text = meta_lesen(db, "live:" + std::to_string(db.gespraech));
    if (!text) return std::unexpected(text.error());
    if (!*text) return std::optional<nlohmann::json>{};
    auto wert = core::json::parse(**text);
    if (!wert) return std::optional<nlohmann::json>{};
    std::int64_t arbeit = 0;
    if (wert->is_object()) {
        auto a = wert->find("arbeit");
        if (a != wert->end() && a->is_number_integer()) arbeit = a->get<std::int64_t>();
    }
    auto laeuft = eine_zeile(
        db.verbindung,
        "SELECT EXISTS(SELECT 1 FROM arbeit WHERE id=? AND gespraech=? AND status='laeuft')",
        [](const Zeile& z) { return z.flag(0); }, arbeit, db.gespraech);
    if (!laeuft) return std::unexpected(laeuft.error());
    if (!*laeuft) return std::optional<nlohmann::json>{};
    return std::optional<nlohmann::json>{std::move(*wert)};
}

Ergebnis<void> abgewiesene_ablaufschritte_bereinigen(MitarbeiterDb& db,
                                                     std::string_view werkzeug) {
    struct Zeilen {
        std::int64_t id, gespraech;
        std::string ergebnis;
    };
    auto a = db.verbindung.vorbereiten(
        "SELECT id,gespraech,ergebnis FROM aktionen WHERE werkzeug=? AND "
        "status='ausgang_pruefen' AND json_valid(ergebnis)");
    if (!a) return std::unexpected(a.error().text());
    a->binden(werkzeug);
    auto zeilen = a->alle([](const Zeile& z) -> std::expected<Zeilen, store::StoreError> {
        auto id = z.i64(0);
        auto g = z.i64(1);
        auto e = z.text(2);
        if (!id) return std::unexpected(id.error());
        if (!g) return std::unexpected(g.error());
        if (!e) return std::unexpected(e.error());
        return Zeilen{*id, *g, std::move(*e)};
    });
    if (!zeilen) return std::unexpected(zeilen.error().text());
    const std::string neu = json_text(nlohmann::json{
        {"ausgefuehrt", false},
        {"failureKind", "validation"},
        {"fehler",
         "Der Ablauf war in diesem Gespräch nicht vorhanden. Der Aufruf wurde vor jeder "
         "Änderung abgewiesen."}});
    for (const auto& z : *zeilen) {
        auto wert = json_lesen(z.ergebnis);
        if (!wert) return std::unexpected(wert.error());
        if (*wert != nlohmann::json("Ablauf gehört nicht zu diesem Gespräch.")) continue;
        if (auto r = ausfuehren(db.verbindung,
                                "UPDATE aktionen SET status='failed',ergebnis=? WHERE id=? AND "
                                "gespraech=? AND status='ausgang_pruefen'",
                                neu, z.id, z.gespraech);
            !r)
            return std::unexpected(r.error());
    }
    return {};
}

Ergebnis<std::optional<nlohmann::json>> doppelten_aufruf_pruefen(MitarbeiterDb& db,
                                                                 std::int64_t arbeit,
                                                                 std::string_view werkzeug,
                                                                 const nlohmann::json& argumente) {
    auto a = db.verbindung.vorbereiten(
        "SELECT status,ergebnis FROM aktionen WHERE (arbeit=?1 OR id IN (SELECT z.aktion FROM "
        "ablauf_aktionen z JOIN mitarbeiter_schritte s ON s.id=z.schritt JOIN mitarbeiter_ablaeufe "
        "p ON p.id=s.ablauf WHERE s.arbeit=?1 AND p.gespraech=?4 AND s.status='laeuft')) AND "
        "werkzeug=?2 AND argumente=?3 ORDER BY id LIMIT 1");
    if (!a) return std::unexpected(a.error().text());
    a->binden(arbeit, werkzeug, json_text(argumente), db.gespraech);
    auto s = a->schritt();
    if (!s) return std::unexpected(s.error().text());
    if (!*s) return std::optional<nlohmann::json>{};
    auto status = a->zeile().text(0);
    auto ergebnis = a->zeile().text_opt(1);
    if (!status) return db_fehler(status);
    if (!ergebnis) return db_fehler(ergebnis);
    // Stored and written in this order, not sorted.
    nlohmann::ordered_json antwort;
    antwort["ergebnis"] = json_oder_null(*ergebnis);
    antwort["hinweis"] =
        "Derselbe Aufruf wurde bereits bearbeitet. Nicht erneut ausführen; bei Ablehnung/unklarem "
        "Ausgang auch keine umformulierte Ersatzaktion versuchen.";
    antwort["status"] = *status;
    return std::optional<nlohmann::json>{nlohmann::json(antwort)};
}

std::optional<nlohmann::json> naechste_gleichartige_gruppe(const nlohmann::json& liste,
                                                           std::size_t& pos) {
    if (!liste.is_array() || pos >= liste.size()) return std::nullopt;
    const auto wert = [](const nlohmann::json& e, const char* k) -> nlohmann::json {
        if (!e.is_object()) return nullptr;
        auto t = e.find(k);
        return t == e.end() ? nlohmann::json(nullptr) : *t;
    };
    const auto& erste = liste[pos];
    nlohmann::json gruppe = nlohmann::json::array();
    while (pos < liste.size() && wert(liste[pos], "art") == wert(erste, "art") &&
           wert(liste[pos], "konto") == wert(erste, "konto"))
        gruppe.push_back(liste[pos++]);
    return gruppe;
}

Ergebnis<std::string> editor_sitzungen_als_json(Verbindung& v, std::int64_t gespraech,
                                                Sitzungsbereich bereich) {
    // The scope's SQL is fixed here; nothing from outside reaches it.
    std::string_view sql;
    switch (bereich) {
        case Sitzungsbereich::Thema:
            sql =
                "SELECT session,conversation,document_id,created_at FROM agent_editor_sessions "
                "WHERE conversation IN (SELECT gespraech FROM gespraech_themen WHERE "
                "thema=(SELECT thema FROM gespraech_themen WHERE gespraech=?1)) ORDER BY session";
            break;
    }
    auto a = v.vorbereiten(sql);
    if (!a) return std::unexpected(a.error().text());
    a->binden(gespraech);
    auto zeilen = a->alle([](const Zeile& z) -> std::expected<nlohmann::json, store::StoreError> {
        auto s = z.text(0);
        auto c = z.i64(1);
        auto d = z.i64(2);
        auto t = z.i64(3);
        if (!s) return std::unexpected(s.error());
        if (!c) return std::unexpected(c.error());
        if (!d) return std::unexpected(d.error());
        if (!t) return std::unexpected(t.error());
        return nlohmann::json::array({*s, *c, *d, *t});
    });
    if (!zeilen) return std::unexpected(zeilen.error().text());
    return json_text(nlohmann::json(std::move(*zeilen)));
}

std::expected<std::pair<std::int64_t, std::string>, store::StoreError> id_und_text(
    const store::Zeile& z) {
    auto id = z.i64(0);
    if (!id) return std::unexpected(id.error());
    auto text = z.text(1);
    if (!text) return std::unexpected(text.error());
    return std::pair{*id, std::move(*text)};
}

}  // namespace kelvo::mitarbeiter
