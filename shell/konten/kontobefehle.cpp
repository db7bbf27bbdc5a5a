/*
 * Binds command names to typed handler functions in one table. A handler takes the shared
 * application state first, in some cases the App next, and then the caller's arguments; it moves
 * or passes these into the app layer and returns that layer's std::expected unchanged, so no
 * account rule is decided here. kontobefehle_eintragen is the sole entry point, and a handler can
 * be called by name only once it is entered there. The handlers keep nothing between calls: what
 * one command leaves for the next lies in the state they share.
 */
#include "shell/konten/kontobefehle.hpp"

#include <utility>

#include "app/konten/ews_konto.hpp"
#include "app/konten/geteiltes_postfach.hpp"
#include "app/konten/graph_konto.hpp"
#include "app/konten/konten.hpp"
#include "app/konten/standardkonto.hpp"
#include "shell/app_state.hpp"
#include "shell/konten/ersteinrichtung.hpp"
#include "shell/konten/jmapkonto.hpp"

namespace kelvo::shell {

namespace {

// The error is a bare sentence that reaches the caller as a JSON string, such as "IMAP-Konto nicht
// gefunden.". The connecting commands fail with an object instead, whose text field holds the
// sentence.
template <class T>
using Antwort = std::expected<T, std::string>;

Antwort<std::vector<app::KontoDto>> konten(Zustand<AppState> state) { return app::konten(*state); }

// No connected account is a success with an empty optional, answered as null, not an error.
Antwort<std::optional<std::string>> konto_aktuell(Zustand<AppState> state) {
    return app::konto_aktuell(*state);
}

// Compares the address exactly as stored: an upper-case spelling of a connected address is
// answered as not found. The answer carries no passwords.
Antwort<mail::Einstellungen> imap_einstellungen(Zustand<AppState> state, std::string adresse) {
    return app::imap_einstellungen(*state, std::move(adresse));
}

Antwort<jmap::JmapEinstellungen> jmap_einstellungen(Zustand<AppState> state, std::string adresse) {
    return app::jmap_einstellungen(*state, std::move(adresse));
}

// Call this before konto_trennen: the tokens it lists under postausgang are the ones that command
// accepts in verwerfen.
Antwort<std::vector<app::TrennVerlustDto>> trennen_verlust(Zustand<AppState> state) {
    return app::trennen_verlust(*state);
}

Antwort<app::SyncErgebnisDto> sync_now(Zustand<AppState> state, App app) {
    return app::sync_now(*state, app.laufzeit);
}

// Without konto no single account is picked; an address that is not connected is an error naming
// it. The call waits for a running pass only if an account has contacts, calendars, tasks or notes
// to fetch.
Antwort<app::ZubehoerAbgleichDto> sync_zubehoer(Zustand<AppState> state,
                                                std::optional<std::string> konto) {
    return app::sync_zubehoer(*state, std::move(konto));
}

// Does not wait for a running pass: while the core is held, the stored counts still come back, but
// both connected fields are null, meaning unknown rather than false.
Antwort<app::KontoInventarDto> account_inventory(Zustand<AppState> state, std::string account) {
    return app::account_inventory(*state, std::move(account));
}

Antwort<void> konto_entfernen(Zustand<AppState> state, std::string adresse,
                              std::optional<std::vector<std::string>> verwerfen) {
    // A missing list becomes an empty one, which permits no loss. With unsent mail "t1" waiting,
    // no list or ["t2"] is refused, and ["t1"] lets the account go.
    return app::konto_entfernen(*state, std::move(adresse),
                                verwerfen.value_or(std::vector<std::string>{}));
}

// Takes no address because it removes every account. It is refused while a pass holds the core,
// and success answers null.
Antwort<void> konto_trennen(Zustand<AppState> state,
                            std::optional<std::vector<std::string>> verwerfen) {
    return app::konto_trennen(*state, verwerfen.value_or(std::vector<std::string>{}));
}

// The string returned is the address as stored, trimmed and in lower case. Callers should go on
// with it rather than with what was typed, since later lookups are exact.
std::expected<std::string, app::VerbindungsfehlerDto> imap_verbinden(
    Zustand<AppState> state, std::string adresse, mail::Einstellungen einstellungen,
    mail::Geheimnisse geheimnisse, std::optional<std::uint32_t> aufbewahrung_tage) {
    return app::imap_verbinden(*state, std::move(adresse), std::move(einstellungen),
                               std::move(geheimnisse), aufbewahrung_tage);
}

std::expected<std::string, app::VerbindungsfehlerDto> exchange_verbinden(
    Zustand<AppState> state, std::string server, std::string adresse, std::string benutzer,
    std::string kennwort, std::uint32_t aufbewahrung_tage, bool windows_anmeldung) {
    return app::exchange_verbinden(*state, std::move(server), std::move(adresse),
                                   std::move(benutzer), std::move(kennwort), aufbewahrung_tage,
                                   windows_anmeldung);
}

std::expected<std::string, app::VerbindungsfehlerDto> konto_verbinden(
    Zustand<AppState> state, std::optional<std::string> adresse, std::uint32_t aufbewahrung_tage) {
    return app::konto_verbinden(*state, std::move(adresse), aufbewahrung_tage);
}

std::expected<void, app::VerbindungsfehlerDto> freigabe_starten(Zustand<AppState> state,
                                                                std::string adresse) {
    return app::freigabe_starten(*state, std::move(adresse));
}

// The branch by the lending account's kind lies in the use case.
std::expected<std::string, app::VerbindungsfehlerDto> geteiltes_postfach(
    Zustand<AppState> state, App app, std::string adresse, std::optional<std::string> hauptkonto) {
    return app::geteiltes_postfach(*state, app.laufzeit, adresse, hauptkonto);
}

}  // namespace

// The names in braces are the JSON keys for the handler's parameters in order, leaving out Zustand
// and App. They are matched by position, so a changed signature needs its list changed too.
void kontobefehle_eintragen(Befehlstabelle& t) {
    t.aufgabe("konto_entfernen", &konto_entfernen, {"adresse", "verwerfen"});
    t.aufgabe("konto_trennen", &konto_trennen, {"verwerfen"});
    t.ui("konten", &konten);
    t.ui("konto_aktuell", &konto_aktuell);
    t.ui("imap_einstellungen", &imap_einstellungen, {"adresse"});
    t.ui("jmap_einstellungen", &jmap_einstellungen, {"adresse"});
    t.aufgabe("trennen_verlust", &trennen_verlust);
    // The text is put before the description when the handler throws: an exception "kaputt"
    // answers "Der Abgleich brach ab: kaputt". Errors returned through std::expected do not get
    // it.
    t.aufgabe("sync_now", &sync_now, "Der Abgleich brach ab: ");
    t.aufgabe("sync_zubehoer", &sync_zubehoer, {"konto"}, "Der Abruf brach ab: ");
    // Its abnormal end answers the runtime's description alone.
    t.aufgabe("account_inventory", &account_inventory, {"account"}, "");
    t.aufgabe("imap_verbinden", &imap_verbinden,
              {"adresse", "einstellungen", "geheimnisse", "aufbewahrungTage"});
    // The first four parameters are all strings, so two swapped keys would still compile and send,
    // say, the password as the user name.
    t.aufgabe(
        "exchange_verbinden", &exchange_verbinden,
        {"server", "adresse", "benutzer", "kennwort", "aufbewahrungTage", "windowsAnmeldung"});
    // This handler is not defined above but comes in through an include, as does
    // windows_identitaet below.
    t.aufgabe("jmap_verbinden", &jmap_verbinden,
              {"adresse", "einstellungen", "geheimnisse", "aufbewahrungTage"});
    t.aufgabe("konto_verbinden", &konto_verbinden, {"adresse", "aufbewahrungTage"},
              "Der Anmeldevorgang brach ab: ");
    t.aufgabe("freigabe_starten", &freigabe_starten, {"adresse"}, "Die Freigabe brach ab: ");
    t.aufgabe("geteiltes_postfach", &geteiltes_postfach, {"adresse", "hauptkonto"});
    // Reads only and takes no lock; an abnormal end answers the runtime's description.
    t.aufgabe("windows_identitaet", &windows_identitaet, "");
}

}  // namespace kelvo::shell
