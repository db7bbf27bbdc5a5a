#include "mitarbeiter/dienste/kel_server.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

#include "mitarbeiter/kontext/gedaechtnis.hpp"

namespace kelvo::mitarbeiter {

namespace {

// Until the Kel-Server live state exists, the cached access stands alone behind its own lock.
struct Zugangsablage {
    std::mutex mutex;
    std::optional<auth::KelServerZugang> zugang;
};

Zugangsablage& ablage() {
    static Zugangsablage a;
    return a;
}

}  // namespace

Ergebnis<void> kel_server_verbindung_speichern(MitarbeiterDb& db, const Connection& link) {
    return meta_schreiben(db, "kelServer", core::json::to_json(link));
}

Ergebnis<std::optional<Connection>> kel_server_verbindung_lesen(MitarbeiterDb& db) {
    auto text = meta_lesen(db, "kelServer");
    if (!text) return std::unexpected(text.error());
    if (!*text) return std::optional<Connection>{};
    auto link = core::json::from_json<Connection>(**text);
    if (!link) return std::unexpected(std::string(kKelVerbindungUnlesbar));
    return std::optional<Connection>{std::move(*link)};
}

Ergebnis<void> kel_laeufe_schema(store::Verbindung& v) {
    if (auto r = v.stapel(
            "CREATE TABLE IF NOT EXISTS kel_server_runs (id INTEGER PRIMARY KEY, gespraech INTEGER "
            "NOT NULL, nachricht INTEGER NOT NULL, server TEXT NOT NULL, owner TEXT NOT NULL, "
            "request_key TEXT NOT NULL UNIQUE, prompt TEXT NOT NULL, job TEXT, status TEXT NOT NULL "
            "DEFAULT 'pending', answer TEXT NOT NULL DEFAULT '', cursor INTEGER NOT NULL DEFAULT 0, "
            "error TEXT, notice TEXT, cancel_requested INTEGER NOT NULL DEFAULT 0, reply INTEGER, "
            "zeit INTEGER NOT NULL);"
            "CREATE INDEX IF NOT EXISTS kel_server_runs_open ON kel_server_runs(server,owner,status);"
            "CREATE TABLE IF NOT EXISTS kel_server_conversations (gespraech INTEGER NOT NULL, server "
            "TEXT NOT NULL, owner TEXT NOT NULL, conversation TEXT NOT NULL, PRIMARY "
            "KEY(gespraech,server,owner));"
            "CREATE TABLE IF NOT EXISTS kel_server_deletions (id INTEGER PRIMARY KEY, server TEXT "
            "NOT NULL, owner TEXT NOT NULL, kind TEXT NOT NULL, target TEXT NOT NULL, zeit INTEGER "
            "NOT NULL, UNIQUE(server,owner,kind,target));");
        !r)
        return std::unexpected(r.error().text());
    // Columns that came later; a new table gets them here too, in this order.
    for (const auto& [spalte, typ] : {std::pair{"context", "TEXT NOT NULL DEFAULT '[]'"},
                                      std::pair{"server_conversation", "TEXT"},
                                      std::pair{"prepared", "INTEGER NOT NULL DEFAULT 0"}})
        if (auto r = kontext::spalte_ergaenzen(v, "kel_server_runs", spalte, typ); !r) return r;
    auto r = v.stapel(
        "CREATE TABLE IF NOT EXISTS kel_server_own_conversations (server TEXT NOT NULL, owner "
        "TEXT NOT NULL, conversation TEXT NOT NULL, zeit INTEGER NOT NULL, PRIMARY KEY(server, "
        "owner, conversation));"
        "CREATE TABLE IF NOT EXISTS kel_server_imports (id INTEGER PRIMARY KEY, server TEXT NOT "
        "NULL, owner TEXT NOT NULL, import TEXT NOT NULL, request_key TEXT NOT NULL UNIQUE, "
        "payload TEXT NOT NULL, items INTEGER NOT NULL, receipt TEXT, error TEXT, zeit INTEGER NOT "
        "NULL);"
        "CREATE TABLE IF NOT EXISTS kel_server_knowledge (server TEXT NOT NULL, owner TEXT NOT "
        "NULL, namespace TEXT NOT NULL, external_id TEXT NOT NULL, erinnerung INTEGER NOT NULL, "
        "knowledge TEXT NOT NULL, revision INTEGER NOT NULL, zeit INTEGER NOT NULL, PRIMARY "
        "KEY(server,owner,namespace,external_id));"
        "CREATE INDEX IF NOT EXISTS kel_server_knowledge_memory ON "
        "kel_server_knowledge(erinnerung);");
    if (!r) return std::unexpected(r.error().text());
    return {};
}

Ergebnis<std::string> mailfrage_wahl_pruefen(std::string_view code,
                                             std::optional<std::uint32_t> wahl, bool spaeter) {
    const std::string_view ziffern = code.substr(std::min<std::size_t>(1, code.size()));
    const bool gut = code.starts_with('M') && !ziffern.empty() && ziffern.size() <= 16 &&
                     ziffern.front() != '0' &&
                     ziffern.find_first_not_of("0123456789") == std::string_view::npos;
    if (!gut) return std::unexpected(std::string("Unbekannte Mailfrage."));
    const std::string fall = "Fall M" + std::string(ziffern);
    if (spaeter) return fall + " später";
    if (wahl) {
        if (*wahl < 1 || *wahl > 20)
            return std::unexpected(std::string("Unbekannter Kontaktvorschlag."));
        return fall + " Kontakt " + std::to_string(*wahl);
    }
    return fall + " keinen zuordnen";
}

bool mailfrage_endgueltiger_fehler(std::string_view text) {
    return text.starts_with("Diese Mailfrage ist bereits bearbeitet") ||
           text.starts_with("Die Kontakte oder deine Berechtigungen haben sich geändert");
}

Ergebnis<void> kel_mailfragen_merken(MitarbeiterDb& db, std::string_view server,
                                     std::string_view owner, std::string_view gespraech,
                                     const std::vector<std::string>& codes, std::int64_t zeit) {
    const Opened o{std::string(server), std::string(owner), std::string(gespraech), codes};
    if (auto r = meta_schreiben(db, "kelServerMailQuestions", core::json::to_json(o)); !r) return r;
    auto r = db.verbindung.ausfuehren(
        "INSERT OR IGNORE INTO kel_server_own_conversations(server,owner,conversation,zeit) "
        "VALUES (?,?,?,?)",
        server, owner, gespraech, zeit);
    if (!r) return std::unexpected(r.error().text());
    return {};
}

Ergebnis<void> kel_mailfragen_vergessen(MitarbeiterDb& db) {
    auto r = db.verbindung.ausfuehren("DELETE FROM meta WHERE id=?",
                                      std::string_view("kelServerMailQuestions"));
    if (!r) return std::unexpected(r.error().text());
    return {};
}

Ergebnis<std::optional<std::string>> kel_mailfragen_lesen(MitarbeiterDb& db,
                                                          std::string_view server,
                                                          std::string_view owner,
                                                          std::string_view code) {
    auto text = meta_lesen(db, "kelServerMailQuestions");
    if (!text) return std::unexpected(text.error());
    if (!*text) return std::optional<std::string>{};
    const auto o = core::json::from_json<Opened>(**text);
    if (!o || o->server != server || o->owner != owner ||
        std::find(o->codes.begin(), o->codes.end(), code) == o->codes.end())
        return std::optional<std::string>{};
    return std::optional<std::string>{o->conversation};
}

std::string kel_server_zugang_fehlt_text(const Connection& link) {
    if (link.method == "oauth")
        return "Die Anmeldung am Kel-Server fehlt. Bitte in den Einstellungen erneut im Browser "
               "anmelden.";
    return "Der Zugangsschlüssel für den Kel-Server fehlt. Bitte in den Einstellungen neu "
           "verbinden.";
}

Ergebnis<std::optional<auth::KelServerZugang>> kel_server_zugang_laden(
    const Connection& link, const std::shared_ptr<auth::Anmeldespeicher>& speicher) {
    auto& a = ablage();
    {
        std::lock_guard lock(a.mutex);
        if (a.zugang && a.zugang->basis == link.server)
            return std::optional<auth::KelServerZugang>{*a.zugang};
    }
    // Built without the lock: the login store and a new client may take a while.
    std::optional<auth::KelServerZugang> neu;
    if (link.method == "oauth") {
        auto oauth = auth::kel_oauth_zugang_bauen(link.server, speicher);
        if (!oauth) return std::unexpected(oauth.error().text());
        auto gespeichert = auth::kel_server_oauth_lesen(*speicher, (*oauth)->server);
        if (!gespeichert) return std::unexpected(gespeichert.error().text());
        if (!*gespeichert) return std::optional<auth::KelServerZugang>{};
        auto zugang = auth::KelServerZugang::aus_oauth(std::move(*oauth));
        if (!zugang) return std::unexpected(zugang.error().text());
        neu = std::move(*zugang);
    } else {
        auto schluessel = auth::kel_server_schluessel_lesen(*speicher, link.server);
        if (!schluessel) return std::unexpected(schluessel.error().text());
        if (!*schluessel) return std::optional<auth::KelServerZugang>{};
        auto zugang = auth::kel_server_schluesselzugang_bauen(link.server, **schluessel);
        if (!zugang) return std::unexpected(zugang.error().text());
        neu = auth::KelServerZugang::aus_schluessel(std::move(*zugang));
    }
    std::lock_guard lock(a.mutex);
    a.zugang = *neu;
    return neu;
}

void kel_server_zugang_vergessen() {
    auto& a = ablage();
    std::lock_guard lock(a.mutex);
    a.zugang.reset();
}

}  // namespace kelvo::mitarbeiter
