/*
 * Opens an EWS connection for a mailbox under a stored account and picks a display name for a
 * calendar. planning_kalender_finden goes from account to sign-in to endpoint and returns the text
 * of the first step that fails. planning_postfach_aufloesen calls it when the given name is
 * unusable, and turns a failure into the fallback name.
 */
#include "app/planung/postfach.hpp"

#include <variant>

#include "app/konten/ews_konto.hpp"
#include "app/planung/kalender.hpp"
#include "ews/backend/event_drag.hpp"

namespace kelvo::app {

std::expected<std::unique_ptr<ews::EwsAdapter>, std::string> planning_kalender_finden(
    const Planungsumgebung& umgebung, std::string_view konto, std::string_view postfach) {
    auto konten = planning_konten_laden(umgebung.datenordner);
    if (!konten) return std::unexpected(std::move(konten.error()));
    const GemerktEws* ews = nullptr;
    // Accounts of other kinds are skipped by get_if. The comparison is case-sensitive, so "Max@"
    // does not find "max@". The pointer leads into konten, which has to outlive its use below.
    for (const auto& k : *konten)
        if (const auto* e = std::get_if<GemerktEws>(&k); e && e->konto == konto) {
            ews = e;
            break;
        }
    if (!ews) return std::unexpected(std::string(kEwsKontoFehlt));
    if (!umgebung.anmeldungen.speicher)
        return std::unexpected(std::string("Anmeldespeicher ist nicht verfügbar."));
    auto anmeldung = auth::abgelegte_anmeldung_laden(umgebung.anmeldungen, ews->konto);
    if (!anmeldung) return std::unexpected(auth::anmeldefehler_text(anmeldung.error()));
    // An empty value means that reading worked but nothing is stored, unlike the error above.
    if (!*anmeldung)
        return std::unexpected(
            std::string("Die EWS-Anmeldung fehlt. Bitte das eigene Konto neu verbinden."));
    auto endpunkt = ews::ews_endpunkt_aus_serveradresse(ews->server);
    if (!endpunkt) return std::unexpected(std::move(endpunkt.error()));
    return ews::ews_adapter_neu(ews_transport_neu(std::move(*endpunkt), ews->benutzer,
                                                  std::move((*anmeldung)->refresh_token)),
                                std::string(postfach));
}

std::string planning_postfach_aufloesen(std::string_view parent, std::string_view address,
                                        std::string_view name, const Planungsumgebung& umgebung) {
    if (auto eigen = planungsname_bereinigen(name)) return std::move(*eigen);
    auto adapter = planning_kalender_finden(umgebung, parent, address);
    if (!adapter) return std::string(kKalenderOhneNamen);
    auto gefunden = ews::ews_namen_aufloesen(**adapter, address);
    // Exchange's name goes through the same cleaning as the user's own, and may be rejected by it.
    if (gefunden && *gefunden)
        if (auto n = planungsname_bereinigen(**gefunden)) return std::move(*n);
    return std::string(kKalenderOhneNamen);
}

}  // namespace kelvo::app
