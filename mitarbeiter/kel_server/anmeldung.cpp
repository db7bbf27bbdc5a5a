/*
 * Runs the browser sign-in at a Kel-Server and takes the link down again. Two process-wide flags
 * steer the sign-in: one admits a single run at a time, the other ends the wait for the browser.
 * Once the code is redeemed a token exists in the login store, so later failures revoke it unless
 * the stored link depends on it. Disconnecting works on the stored link record first and then
 * clears the live state in memory.
 */
#include "mitarbeiter/kel_server/anmeldung.hpp"

#include <atomic>

#include <fmt/format.h>

#include "auth/kel_oauth.hpp"
#include "auth/kel_tokens.hpp"
#include "mitarbeiter/kel_server/kel_server.hpp"
#include "mitarbeiter/kel_server/live.hpp"
#include "mitarbeiter/kel_server/stand.hpp"
#include "mitarbeiter/speicher/kel_server/kel_wissen.hpp"
#include "platform/oeffnen.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::ordered_json;
using Art = auth::KelServerFehler::Art;

// Taken with exchange, which sets the flag and reports its old value in one step, so two
// simultaneous sign-ins cannot both see it free.
std::atomic<bool> g_anmeldung_laeuft{false};
// Passed by reference to the wait for the redirect, so another thread can end that wait.
std::atomic<bool> g_anmeldung_abbrechen{false};

// Clears the running flag however the sign-in ends.
struct LaufMarke {
    // Not copyable, because a copy's destructor would free the slot while the sign-in is still
    // running.
    LaufMarke() = default;
    LaufMarke(const LaufMarke&) = delete;
    LaufMarke& operator=(const LaufMarke&) = delete;
    ~LaufMarke() { g_anmeldung_laeuft.exchange(false); }
};

// After a failure that follows the stored refresh token: the new sign-in goes again, so that no
// live token stays in the login store that no disconnect would find. Kept only when the stored
// link is then an "oauth" link of this server (which the sign-in would be part of).
void neue_anmeldung_zuruecknehmen(const std::filesystem::path& datenordner,
                                  auth::OAuthZugang& anmeldung) {
    // If the database cannot be opened or the link cannot be read, nothing shows that the sign-in
    // is in use, and it is revoked. The outcome of the revocation is ignored, since the caller
    // reports the failure that came first.
    if (auto db = mitarbeiter_db_oeffnen(datenordner)) {
        const auto link = kel_server_verbindung_lesen(*db);
        if (link && *link && (*link)->server == anmeldung.server && (*link)->method == "oauth")
            return;
    }
    (void)auth::kel_server_oauth_widerrufen(anmeldung);
}

}  // namespace

// Only sets a flag. With no sign-in running it has no effect on a later one, because each run
// resets it at the start.
void kel_server_anmeldung_abbrechen() { g_anmeldung_abbrechen.exchange(true); }

// Goes from cheap checks to lasting effects: address, free slot, login store, server health, OAuth
// metadata, browser, code, identity and finally the stored link. Up to the redeemed code a failure
// can simply return; after it the new sign-in has to be dealt with as well.
Ergebnis<ordered_json> kel_server_anmelden(const std::filesystem::path& datenordner,
                                           const std::shared_ptr<auth::Anmeldespeicher>& speicher,
                                           std::string_view server,
                                           std::chrono::nanoseconds zeitlimit) {
    auto adresse = auth::kel_server_adresse_pruefen(server);
    if (!adresse) return kontext::ohne_art(auth::kel_server_fehler_text(adresse.error()));
    if (g_anmeldung_laeuft.exchange(true))
        return kontext::ohne_art(std::string(kAnmeldungLaeuftBereits));
    // Must come after the exchange has succeeded. Created earlier, it would clear the flag of the
    // running sign-in when a second call is turned away.
    const LaufMarke marke;
    // Reset only by the run that holds the slot, so a refused second call cannot erase a cancel
    // meant for the first.
    g_anmeldung_abbrechen.exchange(false);
    if (!speicher) return kontext::ohne_art(std::string(auth::kAnmeldespeicherNichtVerfuegbar));

    auto client = auth::kel_server_http_client_bauen(*adresse);
    if (!client) return kontext::ohne_art(auth::kel_server_fehler_text(client.error()));
    const auth::KelServerZugang ohne_anmeldung{*adresse, std::string{}, std::move(*client)};
    // The server is asked for its health before the browser opens, so a wrong address is reported
    // at once and not after a wait. The version from this answer is used again in the message
    // below and in the link.
    auto health = auth::kel_server_health_abrufen(ohne_anmeldung);
    if (!health) return kontext::ohne_art(kel_verbindungsfehler_text(health.error()));
    if (health->status != "ok")
        return kontext::ohne_art(std::string("Unter dieser Adresse antwortet kein Kel-Server."));

    auto metadaten = auth::kel_oauth_metadaten_abrufen(*adresse);
    if (!metadaten) return kontext::ohne_art(auth::kel_server_fehler_text(metadaten.error()));
    // An empty optional means the server answered but offers no browser sign-in, which is kept
    // apart from a failed request.
    if (!*metadaten)
        return kontext::ohne_art(fmt::format(
            "Dieser Kel-Server{} bietet die Anmeldung im Browser noch nicht an; sie kommt mit "
            "Version 0.8.2. Bis dahin verbindest du dich mit dem persönlichen Zugangsschlüssel.",
            health->version.empty() ? std::string()
                                    : fmt::format(" (Version {})", health->version)));
    const auth::Anmeldeauskunft auskunft = **metadaten;

    // The address to open is derived from this preparation, which is then moved into the wait, so
    // the URL has to be built first and the preparation not used afterwards.
    auto vorbereitet = auth::kel_server_anmeldung_vorbereiten(auskunft);
    if (!vorbereitet) return kontext::ohne_art(auth::kel_server_fehler_text(vorbereitet.error()));
    if (!platform::url_im_standardprogramm_oeffnen(
            auth::kel_server_autorisierungs_url(*vorbereitet)))
        return kontext::ohne_art(
            std::string("Der Browser ließ sich nicht öffnen. Bitte erneut versuchen."));
    // Blocks the calling thread until the redirect arrives, the cancel flag is set or the time
    // limit runs out.
    auto autorisierung = auth::kel_oauth_rueckruf_abwarten(std::move(*vorbereitet),
                                                           g_anmeldung_abbrechen, zeitlimit);
    if (!autorisierung)
        return kontext::ohne_art(auth::kel_server_fehler_text(autorisierung.error()));

    auto anmeldung = auth::kel_oauth_zugang_bauen(*adresse, speicher);
    if (!anmeldung) return kontext::ohne_art(auth::kel_server_fehler_text(anmeldung.error()));
    // A rejected code gets its own message, as the general text speaks about an access key the
    // user never entered here.
    if (auto t = auth::kel_server_code_einloesen(**anmeldung, *autorisierung, auskunft); !t) {
        if (t.error().art == Art::SchluesselAbgelehnt)
            return kontext::ohne_art(std::string(
                "Der Kel-Server hat die Anmeldung nicht bestätigt. Bitte erneut anmelden."));
        return kontext::ohne_art(auth::kel_server_fehler_text(t.error()));
    }

    auto zugang = auth::KelServerZugang::aus_oauth(*anmeldung);
    if (!zugang) {
        // The helper looks at the stored link first: signing in again at a server already linked
        // by "oauth" must not cost that link its access.
        neue_anmeldung_zuruecknehmen(datenordner, **anmeldung);
        return kontext::ohne_art(auth::kel_server_fehler_text(zugang.error()));
    }
    // Proves that the new access really works and tells whose it is, before anything is written to
    // the link.
    auto ich = auth::kel_server_identitaet_abrufen(*zugang);
    if (!ich) {
        (void)auth::kel_server_oauth_widerrufen(**anmeldung);
        if (ich.error().art == Art::SchluesselAbgelehnt)
            return kontext::ohne_art(std::string(
                "Der Kel-Server nimmt die neue Anmeldung nicht an. Bitte erneut anmelden."));
        return kontext::ohne_art(kel_verbindungsfehler_text(ich.error()));
    }
    // User id, name and role come from the identity answer, the version from the earlier health
    // answer.
    const Connection link{zugang->basis,   true,   ich->id, ich->name, ich->role,
                          health->version, "oauth"};
    auto status =
        kel_server_verbindung_uebernehmen(datenordner, speicher, *zugang, link, std::nullopt);
    // Taking over may fail after the link was already stored. The helper checks for that, and the
    // sign-in stays if the link now relies on it.
    if (!status) neue_anmeldung_zuruecknehmen(datenordner, **anmeldung);
    return status;
}

// Forgetting adds a first phase that revokes the sign-in at the server. Only when that phase
// succeeds or has nothing to do does the common part switch the link off, so a failed revocation
// leaves link and stored sign-in as they were and the user can try again.
Ergebnis<ordered_json> kel_server_trennen(const std::filesystem::path& datenordner,
                                          const std::shared_ptr<auth::Anmeldespeicher>& speicher,
                                          bool vergessen) {
    if (vergessen) {
        if (!speicher) return kontext::ohne_art(std::string(auth::kAnmeldespeicherNichtVerfuegbar));
        std::optional<Connection> link;
        {
            // The inner scope ends the database handle before the network request, so it is not
            // held open while the server is slow to answer.
            auto db = mitarbeiter_db_oeffnen(datenordner);
            if (!db) return std::unexpected(db.error());
            auto gelesen = kel_server_verbindung_lesen(*db);
            if (!gelesen) return std::unexpected(gelesen.error());
            link = std::move(*gelesen);
        }
        // Whatever the link's method: any stored sign-in of the server is revoked.
        if (link) {
            auto anmeldung = auth::kel_oauth_zugang_bauen(link->server, speicher);
            if (!anmeldung)
                return kontext::ohne_art(auth::kel_server_fehler_text(anmeldung.error()));
            auto gespeichert = auth::kel_server_oauth_lesen(*speicher, (*anmeldung)->server);
            if (!gespeichert)
                return kontext::ohne_art(auth::kel_server_fehler_text(gespeichert.error()));
            // With no sign-in stored for the server there is nothing to revoke, and it is not
            // contacted.
            if (*gespeichert) {
                if (auto r = auth::kel_server_oauth_widerrufen(**anmeldung); !r) {
                    // No answer is told apart from a refusal, since the message explains that the
                    // sign-in stays stored and can be removed later.
                    if (r.error().art == Art::KeineAntwort)
                        return kontext::ohne_art(std::string(kWiderrufOhneAntwort));
                    return kontext::ohne_art(auth::kel_server_fehler_text(r.error()));
                }
            }
        }
    }

    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(db.error());
    // Read afresh instead of reusing the copy from above, as the record may have changed during
    // the revocation.
    auto gelesen = kel_server_verbindung_lesen(*db);
    if (!gelesen) return std::unexpected(gelesen.error());
    ordered_json status;
    if (!*gelesen) {
        status = kel_status_bauen(std::nullopt, false, 0);
    } else {
        Connection link = **gelesen;
        // Switched off and saved before the login store is touched, so an error there finds the
        // link already off. The record itself stays, also when forgetting.
        link.connected = false;
        if (auto r = kel_server_verbindung_speichern(*db, link); !r)
            return std::unexpected(r.error());
        if (!speicher) return kontext::ohne_art(std::string(auth::kAnmeldespeicherNichtVerfuegbar));
        bool gespeichert = false;
        if (vergessen) {
            if (auto r = auth::kel_server_schluessel_entfernen(*speicher, link.server); !r)
                return kontext::ohne_art(auth::kel_server_fehler_text(r.error()));
        } else {
            // A plain disconnect keeps the access, and the status tells whether one is still
            // stored for this link.
            auto g = kel_zugang_gespeichert(link, *speicher);
            if (!g) return std::unexpected(g.error());
            gespeichert = *g;
        }
        auto n = kel_loeschungen_zaehlen(*db, link.server, link.userId);
        if (!n) return std::unexpected(n.error());
        status = kel_status_bauen(link, gespeichert, *n);
    }
    {
        // Runs even without a stored link, so that no access or run state is left in memory. The
        // scope gives the live state back before the wake-up call below.
        auto z = kel_live_zustand_sperren();
        z->zugang.reset();
        kel_live_laeufe_leeren(*z);
        // Both findings belong to the old access and would otherwise colour the state of the next
        // link.
        z->schluessel_abgelehnt = false;
        z->erreichbar.reset();
    }
    kel_server_wecken();
    return status;
}

}  // namespace kelvo::mitarbeiter
