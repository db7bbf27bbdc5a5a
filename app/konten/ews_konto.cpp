/*
 * Builds EWS transports and providers from remembered Exchange settings plus a password, and makes
 * an Exchange mailbox the main account. The password comes from the credential store under the
 * address of the account that owns it, while server and user name come from the account settings
 * in the database. Connecting runs checks, a probe, storing the password, swapping the core,
 * writing the settings and then starting the watchers, in that order. Start-up takes a shorter
 * path from the remembered settings, and an ActiveSync main account is first turned into an EWS
 * one. The running core and the watcher handle are shared state behind locks, which are released
 * before a new watcher starts.
 */
#include "app/konten/ews_konto.hpp"

#include <fmt/format.h>

#include "app/konten/freigegebene_postfaecher.hpp"
#include "app/konten/konten.hpp"
#include "app/konten/kontenstart.hpp"
#include "app/konten/postwache.hpp"
#include "app/laufzeit/sperren.hpp"
#include "auth/speicher.hpp"
#include "core/utf8.hpp"
#include "ews/backend.hpp"
#include "search/suchindex.hpp"
#include "store/konten.hpp"

namespace kelvo::app {

namespace {

std::unexpected<VerbindungsfehlerDto> fehler(std::string text) {
    return std::unexpected(VerbindungsfehlerDto{std::move(text), std::nullopt});
}

// Names the place in the credential store for both directions: exchange_verbinden writes through
// it and ews_kennwort_laden reads through it, so the two have to keep using the same service name.
auth::Anmeldeablage ablage(const auth::MsAnmeldung& ms) {
    return {std::string(auth::kAnmeldeDienst), ms.anmeldespeicher};
}

AppResult<void> setzen(store::Store& db, std::string_view konto, std::string_view schluessel,
                       std::string_view wert) {
    if (auto r = store::store_set_account_setting(db, konto, schluessel, wert); !r)
        return std::unexpected(AppError::store(std::move(r.error())));
    return {};
}

// Turns the remembered server address into an endpoint on each call, so a bad stored address shows
// up here as an error text. The user name comes from the settings, the password from the caller;
// that is what lets a shared mailbox use its owner's password.
std::expected<std::unique_ptr<core::Backend>, std::string> adapter(const GemerktEws& konto,
                                                                   std::string_view kennwort) {
    auto endpunkt = ews::ews_endpunkt_aus_serveradresse(konto.server);
    if (!endpunkt) return std::unexpected(std::move(endpunkt.error()));
    return ews::ews_adapter_neu(
        ews_transport_neu_mit_url(std::move(*endpunkt), konto.benutzer, kennwort), konto.konto);
}

}  // namespace

ews::EwsTransportHandle ews_transport_neu(std::string server, std::string benutzer,
                                          std::string kennwort) {
    return ews::ews_transport_bauen(std::move(server), std::move(benutzer), std::move(kennwort));
}

// Copies all three texts, so the transport does not depend on how long the caller's strings live.
// An empty password is passed on unchanged, since it selects the Kerberos sign-in.
ews::EwsTransportHandle ews_transport_neu_aus_texten(std::string_view server,
                                                     std::string_view benutzer,
                                                     std::string_view kennwort) {
    return ews_transport_neu(std::string(server), std::string(benutzer), std::string(kennwort));
}

ews::EwsTransportHandle ews_transport_neu_mit_text(std::string server, std::string benutzer,
                                                   std::string_view kennwort) {
    return ews_transport_neu(std::move(server), std::move(benutzer), std::string(kennwort));
}

ews::EwsTransportHandle ews_transport_neu_mit_url(std::string server, std::string_view benutzer,
                                                  std::string_view kennwort) {
    return ews_transport_neu(std::move(server), std::string(benutzer), std::string(kennwort));
}

// Keeps three outcomes apart: the credential store failed, it has no entry for the account, or it
// has one. An entry with an empty password is a success and must not be taken for a missing one.
std::expected<std::string, std::string> ews_kennwort_laden(const auth::MsAnmeldung& ms,
                                                           std::string_view konto) {
    auto gespeichert = auth::abgelegte_anmeldung_laden(ablage(ms), konto);
    if (!gespeichert) return std::unexpected(auth::anmeldefehler_text(gespeichert.error()));
    if (!*gespeichert)
        return std::unexpected(
            std::string("Der Exchange-Zugang fehlt im Anmeldespeicher. Bitte neu verbinden."));
    // The entry type has no field of its own for this: the password of an Exchange account sits in
    // refresh_token.
    return std::move((*gespeichert)->refresh_token);
}

std::expected<std::unique_ptr<core::Backend>, std::string> ews_anbieter_bauen(
    const auth::MsAnmeldung& ms, const GemerktEws& konto) {
    auto kennwort = ews_kennwort_laden(ms, konto.konto);
    if (!kennwort) return std::unexpected(std::move(kennwort.error()));
    return adapter(konto, *kennwort);
}

// The password is looked up under the owner's address, but the adapter is bound to the shared
// mailbox's own address. Looking it up under the shared address would miss, as only the owner's
// sign-in is stored on connecting.
std::expected<std::unique_ptr<core::Backend>, std::string> ews_freigabe_bauen(
    const auth::MsAnmeldung& ms, std::string_view inhaber, const GemerktEws& postfach) {
    auto kennwort = ews_kennwort_laden(ms, inhaber);
    if (!kennwort) return std::unexpected(std::move(kennwort.error()));
    return adapter(postfach, *kennwort);
}

// Writes under the core's current main account, so after a change of account it has to run on the
// swapped core. The first failure is returned and the settings after it are not written.
AppResult<void> ews_hauptkonto_merken(Kern& kern, std::string_view server,
                                      std::string_view benutzer) {
    auto& db = kern.haupt.speicher;
    if (auto r = setzen(db, kern.hauptkonto, "protokoll", "ews"); !r) return r;
    if (auto r = setzen(db, kern.hauptkonto, "eas_server", server); !r) return r;
    return setzen(db, kern.hauptkonto, "eas_benutzer", benutzer);
}

std::expected<void, std::string> ews_kern_einsetzen(Betrieb& s, Kernzustand& kern,
                                                    const std::string& adresse,
                                                    const std::string& endpunkt,
                                                    const std::string& benutzer,
                                                    const std::string& kennwort) {
    // The provider is handed over as a factory whose captures refer to this call's parameters, so
    // it may be used only until this function returns.
    return hauptkern_tauschen(
        s, kern,
        [&]() -> std::expected<std::unique_ptr<core::Backend>, std::string> {
            return ews::ews_adapter_neu(ews_transport_neu_aus_texten(endpunkt, benutzer, kennwort),
                                        adresse);
        },
        adresse);
}

std::vector<Aufgabengriff> ews_hauptkonto_anhalten(Betrieb& s) {
    std::vector<Aufgabengriff> griffe;
    if (!s.neue_post_haupt) return griffe;
    // The handle is moved out under the lock but cancelled and dropped after it, so nobody waits
    // for the holder while a watcher winds down. The result is empty without a holder, with a
    // poisoned one or when no watcher was running.
    if (auto z = s.neue_post_haupt->sperren(); z && **z) griffe.push_back(std::move(**z));
    for (auto& g : griffe) g->abbrechen();
    return griffe;
}

// Expects `server` to be a finished endpoint: it goes into the transport as it is, without the
// conversion that adapter() does.
void ews_hauptkonto_starten(Betrieb& s, const std::string& konto, const std::string& server,
                            const std::string& benutzer, const std::string& kennwort) {
    // The old handle is dropped before the new watcher is created, so the replacement does not
    // begin while the old handle is still held.
    auto alt = ews_hauptkonto_anhalten(s);
    alt.clear();
    const auto& b = kontenbetrieb(s);
    auto griff = postwache_starten(Postwache{
        konto,
        ews::ews_adapter_neu(ews_transport_neu_aus_texten(server, benutzer, kennwort), konto),
        s.datenordner, s.kern, s.stand, s.hinweis, b.wege, b.pausen});
    // A poisoned holder drops the handle, which stops the new watcher.
    if (s.neue_post_haupt)
        if (auto z = s.neue_post_haupt->sperren()) **z = std::move(griff);
}

void ews_hauptkonto_beim_start(Betrieb& s) {
    if (!s.microsoft) return;
    auto haupt = gemerktes_postfach_laden(s.datenordner);
    if (!haupt || !*haupt || !std::holds_alternative<GemerktEws>(**haupt)) return;
    const auto& konto = std::get<GemerktEws>(**haupt);
    auto endpunkt = ews::ews_endpunkt_aus_serveradresse(konto.server);
    auto kennwort = ews_kennwort_laden(*s.microsoft, konto.konto);
    if (!endpunkt || !kennwort) {
        // A bad endpoint is reported ahead of a missing password: with both failed the notice
        // shows the endpoint's error, and the password's error only when the endpoint was fine.
        if (s.hinweis) hinweis_setzen(*s.hinweis, endpunkt ? kennwort.error() : endpunkt.error());
        return;
    }
    // Newly offered shared mailboxes join before the watchers start; slower ones come
    // with the background discovery.
    auto gefunden = freigaben_beim_start_pruefen(s.datenordner, konto.konto, *endpunkt,
                                                 konto.benutzer, *kennwort);
    // The core is locked only to enter the mailboxes, not during the network check above. If the
    // lock cannot be had, the finds are dropped and the background search started below can offer
    // them again.
    if (!gefunden.empty())
        if (auto k = sperren_gemessen(*s.kern, kWartenKern))
            gefundene_freigaben_eintragen(**k, std::move(gefunden), konto.konto, *endpunkt,
                                          konto.benutzer);
    ews_hauptkonto_starten(s, konto.konto, *endpunkt, konto.benutzer, *kennwort);
    freigabensuche_starten(s, {konto.konto, *endpunkt, konto.benutzer, *kennwort});
}

AppResult<void> konto_auf_ews_umstellen(Kern& kern, std::string_view endpunkt) {
    const std::string konto = kern.hauptkonto;
    auto weg = store::store_clear_account_data(kern.haupt.speicher, konto);
    if (!weg) return std::unexpected(AppError::store(std::move(weg.error())));
    for (const auto& id : *weg) search::suchindex_entfernen(kern.index, konto + "/" + id);
    if (auto r = search::suchindex_commit(kern.index); !r)
        return std::unexpected(AppError::search(std::move(r.error())));
    // The protocol changes only after the wipe and the index commit succeeded; a failure before
    // this point leaves the account recorded as it was.
    if (auto r = setzen(kern.haupt.speicher, konto, "protokoll", "ews"); !r) return r;
    return setzen(kern.haupt.speicher, konto, "eas_server", endpunkt);
}

// The outer optional says whether there was anything to move, the inner expected whether the move
// worked. Settings that cannot be read count as nothing to move.
std::optional<std::expected<Kernzustand, std::string>> activesync_auf_ews_umziehen(
    const Kontoarten& arten, const auth::MsAnmeldung& ms, const std::filesystem::path& datenordner,
    Hinweisfach& hinweis) {
    auto gemerkt = gemerktes_postfach_laden(datenordner);
    if (!gemerkt || !*gemerkt || !std::holds_alternative<GemerktEas>(**gemerkt))
        return std::nullopt;
    const auto& eas = std::get<GemerktEas>(**gemerkt);
    auto kennwort = ews_kennwort_laden(ms, eas.konto);
    if (!kennwort)
        return std::unexpected(
            fmt::format("Fuer {} liegt kein Kennwort mehr vor. Bitte neu verbinden.", eas.konto));
    auto endpunkt = ews::ews_endpunkt_aus_serveradresse(eas.server);
    if (!endpunkt) return std::unexpected(std::move(endpunkt.error()));
    // The core is opened over EWS before anything is wiped, so a failed opening leaves the old
    // copy in place.
    auto kern = kern_mit_hauptkonto_oeffnen(
        arten, ms, datenordner,
        ews::ews_adapter_neu(ews_transport_neu_aus_texten(*endpunkt, eas.benutzer, *kennwort),
                             eas.konto),
        eas.konto, &hinweis);
    if (!kern) return std::unexpected(std::move(kern.error()));
    if (auto r = konto_auf_ews_umstellen(kern->api, *endpunkt); !r)
        return std::unexpected(r.error().text());
    hinweis_setzen(hinweis, std::string(kActiveSyncUmgezogen));
    return std::move(*kern);
}

std::expected<std::string, VerbindungsfehlerDto> exchange_verbinden(
    Betrieb& s, std::string server, std::string adresse, std::string benutzer, std::string kennwort,
    std::uint32_t aufbewahrung_tage, bool windows_anmeldung) {
    // The trimmed address is the account's key from here on: in the credential store, the settings
    // and the core. The check asks only for an "@" and leaves the rest to the probe.
    const std::string konto(core::utf8::trimmen(adresse));
    if (konto.empty() || konto.find('@') == std::string::npos)
        return fehler("Es fehlt die E-Mail-Adresse des Postfachs — sie wird der Absender.");
    if (auto r = protokollwechsel_pruefen(s.datenordner, konto); !r)
        return fehler(std::move(r.error()));
    // A typed password is discarded for the Windows sign-in. Because an empty password means
    // Kerberos further down, it is refused here unless that sign-in was chosen.
    if (windows_anmeldung)
        kennwort.clear();
    else if (kennwort.empty())
        return fehler("Es fehlt das Kennwort.");
    auto endpunkt = ews::ews_endpoint_url(server);
    if (!endpunkt) return fehler(std::move(endpunkt.error()));
    std::string name(core::utf8::trimmen(benutzer));
    // Without a user name the address itself is used to sign in, so the probe, the stored settings
    // and the watcher all get the same name.
    if (name.empty()) name = konto;

    // The probe: nothing is stored before the server listed the folders.
    {
        auto probe =
            ews::ews_adapter_neu(ews_transport_neu_aus_texten(*endpunkt, name, kennwort), konto);
        if (auto r = probe->list_folders(); !r)
            return fehler(fmt::format("Der EWS-Endpunkt {} hat die Probe nicht bestanden: {}",
                                      *endpunkt, r.error().text()));
    }
    // Runs before the core is locked, since it talks to the server; the finds are entered once the
    // new core is in place.
    auto gefunden = automatische_freigabenpruefung(s.datenordner, konto, *endpunkt, name, kennwort);
    if (!s.microsoft) return fehler("Anmeldespeicher ist nicht verfügbar.");
    // The password is stored before the core is swapped, so a credential store that refuses it
    // ends the attempt with the running core untouched.
    if (auto r =
            auth::anmeldung_ablegen(ablage(*s.microsoft), auth::Anmeldung{konto, "", kennwort, 0});
        !r)
        return fehler(auth::anmeldefehler_text(r.error()));
    {
        // The block ends the core's lock before the watchers start below. Inside it the swap comes
        // first, because the settings and the shared mailboxes must land in the new core.
        auto kern = sperren_gemessen(*s.kern, kWartenKern);
        if (!kern) return fehler(std::move(kern.error()));
        Kernzustand& k = **kern;
        if (auto r = ews_kern_einsetzen(s, k, konto, *endpunkt, name, kennwort); !r)
            return fehler(std::move(r.error()));
        if (auto r = hauptkonto_merken(k.api.haupt.speicher, konto); !r)
            return fehler(r.error().text());
        if (auto r = ews_hauptkonto_merken(k.api, *endpunkt, name); !r)
            return fehler(r.error().text());
        if (auto r = hauptkonto_aufbewahrung_setzen(k.api, aufbewahrung_tage); !r)
            return fehler(r.error().text());
        gefundene_freigaben_eintragen(k, std::move(gefunden), konto, *endpunkt, name);
    }
    // A notice left from earlier, such as a missing password at start, no longer applies once the
    // account is connected.
    if (s.hinweis)
        if (auto fach = s.hinweis->sperren()) (**fach).reset();
    ews_hauptkonto_starten(s, konto, *endpunkt, name, kennwort);
    // The shared mailboxes' watchers are restarted because the swap replaced the core and the
    // check may have added mailboxes. The old handles are dropped at once.
    auto alt = geteilte_postfaecher_starten(s);
    alt.clear();
    freigabensuche_starten(s, {konto, *endpunkt, name, kennwort});
    stand_erhoehen(s);
    return konto;
}

}  // namespace kelvo::app
