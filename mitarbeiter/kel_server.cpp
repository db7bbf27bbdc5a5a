/*
 * Stores and reads the link record as JSON in a meta row and hands out the access that belongs to
 * it. kel_server_zugang_laden looks in a process-wide cache first and otherwise builds the access
 * from the login store, by OAuth or by key. The cache has its own mutex and is not tied to the
 * database, so changing the record does not empty it; kel_server_zugang_vergessen does.
 */
#include "mitarbeiter/kel_server.hpp"

#include <mutex>
#include <utility>

namespace kelvo::mitarbeiter {

namespace {

// Until the Kel-Server live state exists, the cached access stands alone behind its own lock.
struct Zugangsablage {
    std::mutex mutex;
    std::optional<auth::KelServerZugang> zugang;
};

// The local static is created on first use, which C++ guarantees to happen once even with several
// threads.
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
    // No row means no link and is not an error; a row that cannot be parsed is one.
    if (!*text) return std::optional<Connection>{};
    // Objects only: the record layer would also take the array form.
    if (!auth::kel_beginnt_mit_objekt(**text))
        return std::unexpected(std::string(kKelVerbindungUnlesbar));
    auto link = core::json::from_json<Connection>(**text);
    if (!link) return std::unexpected(std::string(kKelVerbindungUnlesbar));
    return std::optional<Connection>{std::move(*link)};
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
        // The server text alone decides a hit; `method` is not compared. The caller gets a copy
        // made under the lock.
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
        // Nothing stored for this server: the empty result leaves the cache as it is, so a later
        // call looks again.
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
    // Two callers may have built an access at the same time; the one that gets here last stays
    // cached, and each still returns its own.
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
