#include "mitarbeiter/speicher/speicher.hpp"

#include "mitarbeiter/speicher/kel_server/kel_laeufe.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <limits>
#include <mutex>
#include <utility>

#include "core/json.hpp"
#include "core/json_felder.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/speicher/einstellungen/uebersichtsausblendungen.hpp"
#include "mitarbeiter/speicher/evaluation/evaluation.hpp"
#include "mitarbeiter/speicher/gedaechtnis/wissen.hpp"
#include "mitarbeiter/speicher/zeilenfolge.hpp"
#include "platform/datenverzeichnis.hpp"
#include "store/ablagerettung.hpp"
#include "store/protokollstand.hpp"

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

Ergebnis<void> stapel(Verbindung& v, std::string_view sql) {
    if (auto r = v.stapel(sql); !r) return kontext::aus_speicher(r.error());
    return {};
}

// What older rows tell of who wrote a topic's title: the outside text the card that opened it
// named, else the mail it was opened from, else a creating job that had read outside text
// before; the user otherwise. The job's payload is read only where it is valid JSON.
constexpr std::string_view kThemenherkunft =
    "UPDATE gedaechtnis_themen SET herkunft=coalesce("
    "(SELECT CASE WHEN json_valid(a.argumente) THEN json_extract(a.argumente,'$._kelvoQuelle') END "
    "q FROM aktionen a JOIN gespraech_themen g ON g.thema=gedaechtnis_themen.id WHERE "
    "a.werkzeug='agent.create_topic' AND CASE WHEN json_valid(a.ergebnis) THEN "
    "json_extract(a.ergebnis,'$.conversationId') END=g.gespraech AND q IS NOT NULL LIMIT 1),"
    "(SELECT 'Mail „'||coalesce(CASE WHEN json_valid(t.source_context) THEN "
    "json_extract(t.source_context,'$.titel') END,'')||'“ von '||CASE WHEN "
    "json_valid(t.source_context) THEN json_extract(t.source_context,'$.senderEmail') END FROM "
    "agent_topics t JOIN gespraech_themen g ON g.gespraech=t.conversation WHERE "
    "g.thema=gedaechtnis_themen.id LIMIT 1),"
    "(SELECT 'Thema aus Auftrag '||j.id||' nach fremdem Text' FROM aktionen a JOIN arbeit j ON "
    "j.id=a.arbeit JOIN gespraech_themen g ON g.thema=gedaechtnis_themen.id WHERE "
    "a.werkzeug='agent.create_topic' AND CASE WHEN json_valid(a.ergebnis) THEN "
    "json_extract(a.ergebnis,'$.conversationId') END=g.gespraech AND (j.art!='chat' OR CASE WHEN "
    "json_valid(j.inhalt) THEN coalesce(json_array_length(j.inhalt,'$.fremdquellen'),0)>0 OR "
    "coalesce(json_type(j.inhalt,'$.kontext'),'null')!='null' OR EXISTS(SELECT 1 FROM "
    "json_each(j.inhalt,'$.dialog') d WHERE CASE WHEN d.type='object' THEN "
    "json_type(d.value,'$.ergebnis') END IS NOT NULL AND "
    "coalesce(json_extract(j.inhalt,'$.dialog['||(d.key-1)||'].werkzeug'),'')!="
    "'agent.create_topic') ELSE 1 END) LIMIT 1),"
    "'') WHERE herkunft IS NULL;";

// A user's message stored before kept the names of its attached files in its text; its job tells
// which they were. Once: afterwards every such message records them as it is written.
constexpr std::string_view kAnhangherkunft =
    "UPDATE nachrichten SET anhaenge=(SELECT json_extract(a.inhalt,'$.attachedDocuments') FROM "
    "arbeit a WHERE a.id=nachrichten.arbeit AND a.art='chat' AND CASE WHEN json_valid(a.inhalt) "
    "THEN json_type(a.inhalt,'$.attachedDocuments')='array' AND "
    "json_array_length(a.inhalt,'$.attachedDocuments')>0 END) WHERE rolle='nutzer' AND "
    "anhaenge IS NULL AND arbeit IS NOT NULL AND NOT EXISTS(SELECT 1 FROM meta WHERE "
    "id='anhangherkunft');"
    "INSERT OR IGNORE INTO meta VALUES('anhangherkunft','1');";

// Every write of a job, an action or a message gives its row a new marker, in any connection or
// process (the triggers live in the file): a poll reads the markers and reads back only the rows
// whose marker moved. Step 18 (`zeilenfolge`) makes the markers a count per kind, whose counter
// a poll reads first; a reused id gets a count above any it had before. The indexes let the markers
// of a conversation's listed jobs, their actions, its newest actions and its shown messages be read
// without the rows' payloads.
std::string zeilenstaende_sql() {
    std::string sql =
        "CREATE TABLE IF NOT EXISTS zeilenstaende (tabelle INTEGER NOT NULL, id INTEGER NOT NULL, "
        "stand INTEGER NOT NULL, PRIMARY KEY(tabelle,id)) WITHOUT ROWID;"
        "CREATE INDEX IF NOT EXISTS arbeit_liste ON arbeit(gespraech," +
        std::string(kAuftragBereinigt) +
        ",id);"
        "CREATE INDEX IF NOT EXISTS aktionen_gespraech ON aktionen(gespraech,arbeit,id);"
        "CREATE INDEX IF NOT EXISTS aktionen_liste ON aktionen(gespraech,id,werkzeug);"
        "CREATE INDEX IF NOT EXISTS nachrichten_verlauf ON nachrichten(gespraech,id,rolle,arbeit);";
    for (const auto& [nummer, tabelle] : kZeilenstandTabellen) {
        const auto t = std::to_string(static_cast<int>(nummer));
        const std::string name(tabelle);
        const auto setzen =
            "INSERT OR REPLACE INTO zeilenstaende VALUES(" + t + ",NEW.id,random());";
        sql += "CREATE TRIGGER IF NOT EXISTS zeilenstand_" + name + "_neu AFTER INSERT ON " + name +
               " BEGIN " + setzen + " END;";
        sql += "CREATE TRIGGER IF NOT EXISTS zeilenstand_" + name + "_aendern AFTER UPDATE ON " +
               name + " BEGIN DELETE FROM zeilenstaende WHERE tabelle=" + t + " AND id=OLD.id; " +
               setzen + " END;";
        sql += "CREATE TRIGGER IF NOT EXISTS zeilenstand_" + name + "_weg AFTER DELETE ON " + name +
               " BEGIN DELETE FROM zeilenstaende WHERE tabelle=" + t + " AND id=OLD.id; END;";
        sql +=
            "INSERT OR IGNORE INTO zeilenstaende SELECT " + t + ",id,random() FROM " + name + ";";
    }
    return sql;
}

// The chat's poll counts a conversation's open jobs and looks for its jobs' failure lines. Without
// these it reads every job's row (its payload, often kilobytes, after a change by another
// connection from the file again) and every message's text.
std::string abfrageindizes_sql() {
    return "CREATE INDEX IF NOT EXISTS arbeit_offen ON arbeit(gespraech,status,id);"
           "CREATE INDEX IF NOT EXISTS nachrichten_auftragszeilen ON nachrichten(gespraech,id) "
           "WHERE " +
           std::string(kAuftragszeile) + ";";
}

Ergebnis<void> zeilenstaende_anlegen(Verbindung& v) {
    auto da = kontext::mit_art::erste_zeile(
        v,
        "SELECT count(*) FROM sqlite_master WHERE name IN ('zeilenstaende','arbeit_liste',"
        "'aktionen_gespraech','aktionen_liste','nachrichten_verlauf') OR name GLOB 'zeilenstand_*'",
        kontext::lies_i64);
    if (!da) return std::unexpected(da.error());
    if (da->value_or(0) == 5 + 3 * static_cast<std::int64_t>(kZeilenstandTabellen.size()))
        return {};
    // Where a part is missing, rows may have been written without a new marker: every row gets
    // a new one.
    return stapel(v, "DROP TABLE IF EXISTS zeilenstaende;" + zeilenstaende_sql());
}

// The receipts' pass, every poll, settles refused workflow-step calls still to be checked: without
// this it reads every action's row to find the few waiting.
constexpr std::string_view kPruefindex =
    "CREATE INDEX IF NOT EXISTS aktionen_pruefen ON aktionen(werkzeug) WHERE "
    "status='ausgang_pruefen';";

const std::array<Schemaschritt, 18> kSchritte{
    Schemaschritt(&kontext::gedaechtnis_schema),        // 1 memory
    Schemaschritt(&wiedervorlagen_schema),              // 2 follow-ups
    Schemaschritt(&rueckfragen_schema_anlegen),         // 3 settings questions
    Schemaschritt(&arbeitsdokumente_tabellen_anlegen),  // 4 work documents
    Schemaschritt(&editor_sitzungen_schema),            // 5
    Schemaschritt(&ablauf_schema),                      // 6
    Schemaschritt(&themen_tabellen_anlegen),            // 7 topic cards
    Schemaschritt(&evaluation_schema),                  // 8 self-evaluation
    Schemaschritt(&kel_laeufe_schema),                  // 9 Kel-Server runs
    Schemaschritt(&uebersicht_ausblendungen_anlegen),   // 10 overview dismissals
    Schemaschritt(&datei_tabellen_anlegen),             // 11 file tools
    Schemaschritt([](Verbindung& v) {                   // 12 the job a rule came from
        return wissen_arbeit_ergaenzen(v, kRegelwerkzeugGespeichert);
    }),
    Schemaschritt([](Verbindung& v) {  // 13 who wrote a topic's title
        return stapel(v, kThemenherkunft);
    }),
    Schemaschritt([](Verbindung& v) {  // 14 the files attached beside a user's message
        return stapel(v, kAnhangherkunft);
    }),
    Schemaschritt(&zeilenstaende_anlegen),  // 15 each row's change marker
    Schemaschritt([](Verbindung& v) {       // 16 what a poll counts without the payloads
        return stapel(v, abfrageindizes_sql());
    }),
    Schemaschritt([](Verbindung& v) {  // 17 the actions a poll still has to check
        return stapel(v, kPruefindex);
    }),
    Schemaschritt(&zeilenfolge_anlegen),  // 18 the markers in the order of writing
};

}  // namespace

std::string json_kompakt(const nlohmann::json& wert) { return core::json::dump(wert); }

std::optional<std::int64_t> json_ganzzahl(const nlohmann::json& objekt,
                                          std::string_view schluessel) {
    return json_ganzzahl(core::json::feld(objekt, schluessel));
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
    if (!r) return kontext::ohne_art(r.error().text());
    return std::move(*r);
}

namespace {

constexpr std::size_t kGemerktAb = 16 * 1024;
std::mutex gemerkt_sperre;
std::deque<std::pair<std::string, std::shared_ptr<const nlohmann::json>>> gemerkt;  // newest first

}  // namespace

Ergebnis<std::shared_ptr<const nlohmann::json>> json_gemerkt_lesen(std::string_view text) {
    if (text.size() >= kGemerktAb) {
        std::lock_guard sperre(gemerkt_sperre);
        for (const auto& [t, wert] : gemerkt)
            if (t == text) return wert;
    }
    auto r = json_lesen(text);
    if (!r) return std::unexpected(std::move(r.error()));
    auto wert = std::make_shared<const nlohmann::json>(std::move(*r));
    if (text.size() >= kGemerktAb) {
        std::lock_guard sperre(gemerkt_sperre);
        gemerkt.emplace_front(std::string(text), wert);
        if (gemerkt.size() > 2) gemerkt.pop_back();
    }
    return wert;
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

Ergebnis<Datenbankstand> datenbankstand_lesen(Verbindung& v) {
    const auto pragma = [&](std::string_view sql) {
        return kontext::mit_art::erste_zeile(v, sql, kontext::lies_i64);
    };
    auto daten = pragma("PRAGMA data_version");
    if (!daten) return std::unexpected(daten.error());
    auto schema = pragma("PRAGMA schema_version");
    if (!schema) return std::unexpected(schema.error());
    return Datenbankstand{v.geaendert_gesamt(), daten->value_or(0), schema->value_or(0)};
}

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
    if (!z) return kontext::ohne_art(std::string(kDateiauftraegeGesperrt));
    return std::move(*z);
}

Ergebnis<void> datei_tabellen_anlegen(Verbindung& v) {
    // Every file tool call asks this, mostly of a database that has it all: one cached scan of
    // the schema rows instead of parsing the statements below each time. The added column shows
    // in the table's statement text, which is cheaper to read than `pragma_table_info`.
    {
        auto da =
            v.vorbereiten("SELECT name,sql FROM sqlite_master WHERE name GLOB 'agent_file_*'");
        if (!da) return kontext::aus_speicher(da.error());
        static constexpr std::array<std::string_view, 7> kNamen{"agent_file_scopes",
                                                                "agent_file_plans",
                                                                "agent_file_plan_changes",
                                                                "agent_file_plan_changes_pending",
                                                                "agent_file_plan_changes_begun",
                                                                "agent_file_payloads",
                                                                "agent_file_versions"};
        // The indexes an older version kept of every state and of the begun entries: dropped.
        static constexpr std::array<std::string_view, 2> kAlt{"agent_file_plan_changes_state",
                                                              "agent_file_plan_changes_started"};
        // Each row as bits: its place among the names, and the last bit for the added column.
        constexpr unsigned kSpalte = 1U << kNamen.size();
        constexpr unsigned kAltDa = kSpalte << 1;
        auto bits =
            da->alle([](const store::Zeile& z) -> std::expected<unsigned, store::StoreError> {
                auto name = z.text(0);
                if (!name) return std::unexpected(name.error());
                unsigned b = 0;
                for (std::size_t k = 0; k < kNamen.size(); ++k)
                    if (*name == kNamen[k]) b |= 1U << k;
                if (std::find(kAlt.begin(), kAlt.end(), *name) != kAlt.end()) b |= kAltDa;
                if (*name == "agent_file_plan_changes" && !z.ist_null(1))
                    if (auto sql = z.text(1); sql && sql->find("source_seen") != std::string::npos)
                        b |= kSpalte;
                return b;
            });
        if (!bits) return kontext::aus_speicher(bits.error());
        unsigned alle = 0;
        for (const auto b : *bits) alle |= b;
        if (alle == (kSpalte << 1) - 1) return {};
    }
    auto r = stapel(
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
        // Only the entries a step looks for stand in an index: a batch's two writes of its
        // states touch these few rows, not an index of every state.
        "DROP INDEX IF EXISTS agent_file_plan_changes_started;"
        "DROP INDEX IF EXISTS agent_file_plan_changes_state;"
        "CREATE INDEX IF NOT EXISTS agent_file_plan_changes_pending ON "
        "agent_file_plan_changes(plan_id,entry_index) WHERE status='pending';"
        "CREATE INDEX IF NOT EXISTS agent_file_plan_changes_begun ON "
        "agent_file_plan_changes(plan_id,entry_index) WHERE status IN "
        "('started','undo_started');"
        "CREATE TABLE IF NOT EXISTS agent_file_payloads (plan_id TEXT NOT NULL, entry_index "
        "INTEGER NOT NULL, bytes BLOB NOT NULL, PRIMARY KEY(plan_id,entry_index));"
        "CREATE TABLE IF NOT EXISTS agent_file_versions (id TEXT PRIMARY KEY, conversation "
        "INTEGER NOT NULL, scope_id TEXT NOT NULL, path TEXT NOT NULL, label TEXT NOT NULL, "
        "created_at INTEGER NOT NULL, sha256 TEXT NOT NULL, bytes BLOB NOT NULL);");
    if (!r) return r;
    // The identity of each source as its preview read it, added where a table lacks it.
    auto spalte = v.vorbereiten(
        "SELECT count(*) FROM pragma_table_info('agent_file_plan_changes') WHERE "
        "name='source_seen'");
    if (!spalte) return kontext::aus_speicher(spalte.error());
    auto da = spalte->erste([](const store::Zeile& z) { return z.i64(0); });
    if (!da) return kontext::aus_speicher(da.error());
    if (*da && **da > 0) return {};
    return stapel(v, "ALTER TABLE agent_file_plan_changes ADD COLUMN source_seen TEXT");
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
        return kontext::ohne_art(p.error().text());
    auto v =
        Verbindung::oeffnen(pfad, store::Oeffnungsart{.warten = std::chrono::milliseconds(5000),
                                                      // a memory page view runs some 40 statements
                                                      .cache = 64});
    if (!v) return kontext::aus_speicher(v.error());
    // At start three threads open the file at once; the later ones wait here for the first's
    // schema commit instead of in SQLite's busy sleeps, which woke up to 50 ms after it. Bounded
    // like the busy timeout, so an opener on a thread already holding the file's lock cannot hang.
    static std::timed_mutex erstes_oeffnen;
    std::unique_lock reihe(erstes_oeffnen, std::chrono::milliseconds(5000));
    // A first open beside another one (another process's) waits for the lock.
    if (auto r = v->stapel_mit_warten("PRAGMA journal_mode=WAL;", std::chrono::milliseconds(5000));
        !r)
        return std::unexpected(r.error());
    auto t = Transaktion::beginnen(*v, Transaktion::Art::Immediate);
    if (!t) return kontext::aus_speicher(t.error());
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
        // The files attached beside a user's message ([{id,name}]): their names are not the
        // user's words.
        if (auto r = kontext::spalte_ergaenzen(*v, "nachrichten", "anhaenge", "TEXT"); !r) return r;
        for (const auto& schritt : schritte)
            if (auto r = schritt(*v); !r) return r;
        return {};
    }();
    if (!schema) return std::unexpected(schema.error());  // the transaction rolls back
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    if (reihe) reihe.unlock();
    v->protokollstand_fuehren(kKelProtokollstand);
    MitarbeiterDb db{1, std::move(*v), std::nullopt, nullptr};
    db.datenordner = datenordner;
    return db;
}

std::optional<std::string> kel_protokoll_pruefen(const fs::path& datenordner) {
    const auto datei = datenordner / "mitarbeiter.db";
    if (store::log_befund(datei, kKelProtokollstand) != store::Logbefund::datei_aelter)
        return std::nullopt;
    const auto ziel =
        store::beiseite_ziel(datenordner, "mitarbeiter", core::jetzt_ms(), "-neueres-log");
    if (!store::log_beiseitelegen(datei, ziel))
        return "Neben Kels Ablage mitarbeiter.db liegt ein Protokoll, das zu einem späteren Stand "
               "gehört als die Datei selbst (etwa nach dem Zurückspielen einer Sicherung). Es "
               "ließ sich nicht beiseitelegen; Kelvo übernimmt es, und Kels Ablage kann "
               "dadurch vermischt sein.";
    return "Neben Kels Ablage mitarbeiter.db lag ein Protokoll, das zu einem späteren Stand "
           "gehört als die Datei selbst (etwa nach dem Zurückspielen einer Sicherung). Kelvo hat "
           "es nicht übernommen, weil es die Ablage vermischt hätte, sondern unverändert unter " +
           ziel.string() +
           "-wal beiseitegelegt. Kel arbeitet mit dem Stand der Datei; was Kel danach "
           "festhielt, steht nur im beiseitegelegten Protokoll.";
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
    if (!a) return kontext::aus_speicher(a.error());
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
    if (!zeilen) return kontext::aus_speicher(zeilen.error());
    return json_kompakt(nlohmann::json(std::move(*zeilen)));
}

std::expected<std::pair<std::int64_t, std::int64_t>, store::StoreError> zwei_ganzzahlen(
    const store::Zeile& z) {
    auto x = z.i64(0);
    if (!x) return std::unexpected(x.error());
    auto y = z.i64(1);
    if (!y) return std::unexpected(y.error());
    return std::pair{*x, *y};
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
