/*
 * Turns the stored Kel-Server link, its runs and its live state into the JSON objects that chat
 * and settings read, and sets up a new link. The facts come from two places: rows in the database,
 * and the live state that is shared behind a lock. Database reads are done before that lock is
 * taken. Connecting settles on an access (entered key, stored browser sign-in or stored key),
 * tests it with /health and /me, and then hands over to kel_server_verbindung_uebernehmen, which
 * writes login store, database and live state in that order. Failures come back as texts meant for
 * the user.
 */
#include "mitarbeiter/kel_server/stand.hpp"

#include "core/utf8.hpp"
#include "mitarbeiter/kel_server/live.hpp"
#include "mitarbeiter/speicher/kel_server/kel_laeufe.hpp"
#include "mitarbeiter/speicher/kel_server/kel_wissen.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::ordered_json;
using Art = auth::KelServerFehler::Art;

constexpr std::string_view kKeinServer = "Unter dieser Adresse antwortet kein Kel-Server.";
// The login store's name loses "von Windows", as the other texts of auth/ do.
constexpr std::string_view kSchluesselNichtAbgelegt =
    "Der Zugangsschlüssel konnte nicht im Anmeldespeicher abgelegt werden.";

// Null means that no value has been set yet, which the reader must be able to tell from false. The
// round brackets matter: with braces the JSON library may build a one-element array instead.
ordered_json erreichbar_json(const std::optional<bool>& e) {
    return e ? ordered_json(*e) : ordered_json(nullptr);
}

}  // namespace

// An unreadable link is an answer with its text under "problem", not an error; a failed count or
// run query does fail the whole call.
Ergebnis<ordered_json> kel_gespraech_laeufe_stand(std::int64_t gespraech, MitarbeiterDb& db) {
    auto gelesen = kel_server_verbindung_lesen(db);
    if (!gelesen)
        return ordered_json{
            {"connected", false}, {"server", ""}, {"problem", gelesen.error().text}};
    // The outer result says whether reading worked, the inner optional whether a link is stored at
    // all.
    if (!*gelesen) return ordered_json(nullptr);
    const auto& c = **gelesen;
    if (!c.connected) return ordered_json{{"connected", false}, {"server", c.server}};

    // Runs are matched by conversation, server and user id, so open runs of another user on the
    // same server neither show up nor count.
    auto lauf = offener_kel_lauf(db, gespraech, c.server, c.userId);
    if (!lauf) return std::unexpected(lauf.error());
    auto aktiv = offene_kel_laeufe_zaehlen(db, gespraech, c.server, c.userId);
    if (!aktiv) return std::unexpected(aktiv.error());
    auto loeschungen = kel_loeschungen_zaehlen(db, c.server, c.userId);
    if (!loeschungen) return std::unexpected(loeschungen.error());
    const std::int64_t zahl = *aktiv;

    // Held until the return, because the object below still reads reachability, rejection and the
    // last error from it.
    auto z = kel_live_zustand_sperren();
    std::optional<KelLiveEintrag> ansicht;
    if (*lauf) {
        const auto& l = **lauf;
        // The live entry is copied, so the changes made to `ansicht` further down do not reach the
        // shared one.
        if (const auto it = z->laeufe.find(l.id); it != z->laeufe.end()) {
            ansicht = it->second;
        } else {
            // Without a live entry the view is rebuilt from the stored row, so the chat can show a
            // run before anything has worked on it.
            KelLiveEintrag e;
            e.run = l.id;
            e.conversation = gespraech;
            e.status = l.status;
            e.text = l.answer;
            // A stored cursor may be negative; -1 cast straight to unsigned would become a huge
            // sequence number, so it is raised to 0 first.
            e.seq = static_cast<std::uint64_t>(std::max<std::int64_t>(l.cursor, 0));
            // A rejected key wins over an unreachable server. Comparing with false is deliberate:
            // an optional without a value does not match, so an unknown state claims no waiting
            // reason.
            if (z->schluessel_abgelehnt)
                e.waiting = "key";
            else if (z->erreichbar == false)
                e.waiting = "server";
            e.notice = l.notice;
            ansicht = std::move(e);
        }
        // The run shown is not behind itself: 3 open runs give 2. The check keeps 0 from wrapping
        // round in the subtraction.
        ansicht->behind = zahl >= 2 ? static_cast<std::uint64_t>(zahl - 1) : 0;
        // Has to follow the waiting reason: a rebuilt entry waiting for "key" gets its trail step
        // with phase "key" here.
        kel_lauf_hinweis_anhaengen(*ansicht);
    }
    // "status" and "run" are both null when no run is open. The keys keep this order in the
    // output, and the tests compare the whole text.
    return ordered_json{
        {"connected", true},
        {"server", c.server},
        {"name", c.name},
        {"role", c.role},
        {"canDecide", kel_rolle_darf_entscheiden(c.role)},
        {"reachable", erreichbar_json(z->erreichbar)},
        {"keyRejected", z->schluessel_abgelehnt},
        {"conversations", version_text_lesen(c.version)},
        {"pendingDeletions", *loeschungen},
        {"problem", z->fehler ? ordered_json(*z->fehler) : ordered_json(nullptr)},
        {"active", zahl},
        {"status",
         ansicht ? ordered_json(kel_eintrag_hinweis(*ansicht).text) : ordered_json(nullptr)},
        {"run", ansicht ? kel_live_eintrag_json(*ansicht) : ordered_json(nullptr)},
    };
}

// Without a link the other two arguments are ignored. It takes the live lock itself, so callers
// must have released theirs.
ordered_json kel_status_bauen(const std::optional<Connection>& link, bool gespeichert,
                              std::int64_t loeschungen) {
    if (!link) return ordered_json{{"connected", false}, {"server", ""}, {"keyStored", false}};
    const auto& c = *link;
    // For a disconnected link these defaults stay, giving null and false whatever the live state
    // still holds.
    std::optional<bool> erreichbar;
    bool abgelehnt = false;
    if (c.connected) {
        auto z = kel_live_zustand_sperren();
        erreichbar = z->erreichbar;
        abgelehnt = z->schluessel_abgelehnt;
    }
    // "method" knows two values only: everything other than "oauth", the empty text included,
    // reads as "key".
    return ordered_json{
        {"connected", c.connected},
        {"server", c.server},
        {"name", c.name},
        {"role", c.role},
        {"version", c.version},
        {"keyStored", gespeichert},
        {"canDecide", kel_rolle_darf_entscheiden(c.role)},
        {"method", c.method == "oauth" ? "oauth" : "key"},
        {"conversations", version_text_lesen(c.version)},
        {"pendingDeletions", loeschungen},
        {"reachable", erreichbar_json(erreichbar)},
        {"keyRejected", abgelehnt},
    };
}

Ergebnis<ordered_json> kel_server_status_lesen(
    const std::filesystem::path& datenordner,
    const std::shared_ptr<auth::Anmeldespeicher>& speicher) {
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(db.error());
    auto link = kel_server_verbindung_lesen(*db);
    // Unreadable and absent links both give the three-key record. This comes before the check of
    // the login store, which is therefore needed only when there is a link.
    if (!link || !*link) return kel_status_bauen(std::nullopt, false, 0);
    if (!speicher) return kontext::ohne_art(std::string(auth::kAnmeldespeicherNichtVerfuegbar));
    auto gespeichert = kel_zugang_gespeichert(**link, *speicher);
    if (!gespeichert) return std::unexpected(gespeichert.error());
    auto n = kel_loeschungen_zaehlen(*db, (*link)->server, (*link)->userId);
    if (!n) return std::unexpected(n.error());
    return kel_status_bauen(**link, *gespeichert, *n);
}

// Replaces the general text for three kinds of failure where the address itself is the likely
// cause; all others keep the text shared with the rest of auth.
std::string kel_verbindungsfehler_text(const auth::KelServerFehler& fehler) {
    switch (fehler.art) {
        case Art::KeineAntwort:
            return "Unter dieser Adresse antwortet kein Kel-Server. Bitte Adresse und "
                   "Netzverbindung prüfen.";
        case Art::EintragUnbekannt:
        case Art::Antwortfehler:
            return std::string(kKeinServer);
        default:
            return auth::kel_server_fehler_text(fehler);
    }
}

Ergebnis<ordered_json> kel_server_verbinden(const std::filesystem::path& datenordner,
                                            const std::shared_ptr<auth::Anmeldespeicher>& speicher,
                                            std::string_view server,
                                            const std::optional<std::string>& schluessel) {
    // From here on the checked form of the address is used, since stored links and keys are
    // compared and looked up by exactly that text.
    auto adresse = auth::kel_server_adresse_pruefen(server);
    if (!adresse) return kontext::ohne_art(auth::kel_server_fehler_text(adresse.error()));
    std::optional<std::string> eingegeben;
    // A key of blanks only counts as not entered, so it leads to the stored access.
    if (schluessel)
        if (const auto t = core::utf8::trimmen(*schluessel); !t.empty())
            eingegeben = std::string(t);
    if (!speicher) return kontext::ohne_art(std::string(auth::kAnmeldespeicherNichtVerfuegbar));

    // Either the sign-in branch fills `zugang`, or `schluessel_text` holds a key by the time the
    // key access is built; the dereference there relies on this.
    std::optional<auth::KelServerZugang> zugang;
    bool browser = false;
    std::optional<std::string> schluessel_text = eingegeben;
    // An entered key skips the stored link altogether, so it also replaces a browser sign-in and
    // the link is saved with method "key".
    if (!eingegeben) {
        bool oauth = false;
        {
            // The block ends the database handle's life before the server is asked. Whether the
            // link is connected plays no part, so a disconnected one can still resume its browser
            // sign-in.
            auto db = mitarbeiter_db_oeffnen(datenordner);
            if (!db) return std::unexpected(db.error());
            auto link = kel_server_verbindung_lesen(*db);
            oauth = link && *link && (*link)->server == *adresse && (*link)->method == "oauth";
        }
        if (oauth) {
            auto anmeldung = auth::kel_oauth_zugang_bauen(*adresse, speicher);
            if (!anmeldung) return kontext::ohne_art(anmeldung.error().text());
            // Uses the server name held by `anmeldung`, so it must stay ahead of the move below.
            auto gespeichert = auth::kel_server_oauth_lesen(*speicher, (*anmeldung)->server);
            if (!gespeichert) return kontext::ohne_art(gespeichert.error().text());
            if (!*gespeichert)
                return kontext::ohne_art(std::string(
                    "Für diesen Kel-Server ist keine Anmeldung mehr gespeichert. Bitte erneut im "
                    "Browser anmelden."));
            auto z = auth::KelServerZugang::aus_oauth(std::move(*anmeldung));
            if (!z) return kontext::ohne_art(z.error().text());
            zugang = std::move(*z);
            browser = true;
        } else {
            auto gespeichert = auth::kel_server_schluessel_lesen(*speicher, *adresse);
            if (!gespeichert) return kontext::ohne_art(gespeichert.error().text());
            if (!*gespeichert)
                return kontext::ohne_art(std::string(
                    "Bitte den persönlichen Zugangsschlüssel eingeben oder im Browser anmelden."));
            schluessel_text = std::move(**gespeichert);
        }
    }
    if (!zugang) {
        auto s = auth::kel_server_schluesselzugang_bauen(*adresse, *schluessel_text);
        if (!s) return kontext::ohne_art(s.error().text());
        zugang = auth::KelServerZugang::aus_schluessel(std::move(*s));
    }
    // /health comes first to settle whether a Kel-Server answers at all; only then does /me test
    // the access and supply user id, name and role.
    auto health = auth::kel_server_health_abrufen(*zugang);
    if (!health) return kontext::ohne_art(kel_verbindungsfehler_text(health.error()));
    if (health->status != "ok") return kontext::ohne_art(std::string(kKeinServer));
    auto ich = auth::kel_server_identitaet_abrufen(*zugang);
    if (!ich) {
        // A rejected browser sign-in needs its own text, as the general one speaks of a key the
        // user never entered.
        if (ich.error().art == Art::SchluesselAbgelehnt && browser)
            return kontext::ohne_art(std::string(
                "Die Anmeldung am Kel-Server ist abgelaufen oder wurde dort widerrufen. Bitte "
                "erneut im Browser anmelden."));
        return kontext::ohne_art(kel_verbindungsfehler_text(ich.error()));
    }
    // Filled by position: server, connected, user id, name, role, version, method. Five of the
    // neighbours are texts, so a swap would still compile.
    const Connection link{zugang->basis,
                          true,
                          ich->id,
                          ich->name,
                          ich->role,
                          health->version,
                          browser ? "oauth" : "key"};
    // Passes the entered key, not `schluessel_text`: a key that came from the login store is not
    // written back.
    return kel_server_verbindung_uebernehmen(datenordner, speicher, *zugang, link, eingegeben);
}

Ergebnis<ordered_json> kel_server_verbindung_uebernehmen(
    const std::filesystem::path& datenordner,
    const std::shared_ptr<auth::Anmeldespeicher>& speicher, const auth::KelServerZugang& zugang,
    const Connection& link, const std::optional<std::string>& schluessel) {
    if (schluessel) {
        // The key goes first, so that a login store that refuses it leaves the stored link
        // untouched.
        if (!speicher || !speicher->schreiben(auth::kKelSchluesselDienst, link.server, *schluessel))
            return kontext::ohne_art(std::string(kSchluesselNichtAbgelegt));
    }
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(db.error());
    if (auto r = kel_server_verbindung_speichern(*db, link); !r) return std::unexpected(r.error());
    auto n = kel_loeschungen_zaehlen(*db, link.server, link.userId);
    if (!n) return std::unexpected(n.error());
    {
        // Runs and errors of the former access must not show under the new one. The test just
        // passed counts as the latest check. The block releases the lock before kel_status_bauen
        // takes it again.
        auto z = kel_live_zustand_sperren();
        z->zugang = zugang;
        z->schluessel_abgelehnt = false;
        z->erreichbar = true;
        z->fehler.reset();
        kel_live_laeufe_leeren(*z);
        z->letzte_pruefung = kel_uhr_jetzt();
        z->loeschpause.reset();
    }
    // Only after the link is saved and the live state reset, so that the woken task finds both in
    // their new form.
    kel_server_wecken();
    // "keyStored" is true without a look-up: kel_server_verbinden has either had the key written
    // above or read key or sign-in from the store.
    return kel_status_bauen(link, true, *n);
}

}  // namespace kelvo::mitarbeiter
