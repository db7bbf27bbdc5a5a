#include "app/konten/geteiltes_postfach.hpp"

#include <fmt/format.h>

#include "app/konten/ews_konto.hpp"
#include "app/konten/freigaben.hpp"
#include "app/konten/graph_konto.hpp"
#include "app/konten/konto_sicht.hpp"
#include "app/konten/kontoregister.hpp"
#include "app/konten/standardkonto.hpp"
#include "auth/speicher.hpp"
#include "ews/backend.hpp"

namespace kelvo::app {

namespace {

std::unexpected<VerbindungsfehlerDto> fehler(std::string text) {
    return std::unexpected(VerbindungsfehlerDto{std::move(text), std::nullopt});
}

// The account that lends its access: the main mailbox, or the further account named.
std::expected<std::optional<GemerktesPostfach>, std::string> leihkonto_finden(
    const Betrieb& s, const std::optional<std::string>& hauptkonto) {
    auto haupt = gemerktes_postfach_laden(s.datenordner);
    if (!haupt) return std::unexpected(haupt.error().text());
    if (!hauptkonto || (*haupt && gemerktes_konto(**haupt) == *hauptkonto))
        return std::move(*haupt);
    auto standard = standardkonto_aus_datenordner_lesen(s.datenordner);
    if (!standard) return std::unexpected(std::move(standard.error()));
    auto liste = konten_einstellungen_laden(s.datenordner, standard->value_or(""));
    if (!liste) return std::unexpected(liste.error().text());
    for (auto& k : *liste)
        if (gemerktes_konto(k) == *hauptkonto)
            return std::optional<GemerktesPostfach>(std::move(k));
    return std::nullopt;
}

}  // namespace

std::expected<std::string, VerbindungsfehlerDto> geteiltes_postfach(
    Betrieb& s, std::string adresse, std::optional<std::string> hauptkonto) {
    const std::string konto = adresse_normalisieren(adresse);
    if (konto.find('@') == std::string::npos)
        return fehler("Bitte die E-Mail-Adresse des freigegebenen Postfachs angeben.");
    auto leih = leihkonto_finden(s, hauptkonto);
    if (!leih) return fehler(std::move(leih.error()));
    if (!*leih || !s.microsoft ||
        !(std::holds_alternative<GemerktEws>(**leih) ||
          std::holds_alternative<GemerktGraph>(**leih)))
        return fehler("Freigegebene Postfächer gehen nur an einem verbundenen Exchange-Postfach.");
    const std::string& inhaber = gemerktes_konto(**leih);

    if (std::holds_alternative<GemerktGraph>(**leih)) {
        auto anbieter = graph_postfach_adapter_neu(*s.microsoft, s.datenordner, inhaber, konto);
        if (!anbieter) return fehler(std::move(anbieter.error()));
        if (auto r = (*anbieter)->list_folders(); !r)
            return fehler(
                fmt::format("Der Graph-Zugriff auf {} wurde abgelehnt: {}. Das Postfach muss für "
                            "{} freigegeben "
                            "sein; danach das Hauptkonto neu verbinden, um die "
                            "Shared-Berechtigungen zu erteilen.",
                            konto, r.error().text(), inhaber));
        if (auto r = geteiltes_postfach_hinzufuegen(s, konto, "graph-geteilt", "", "", "", inhaber,
                                                    std::move(*anbieter));
            !r)
            return fehler(std::move(r.error()));
        return konto;
    }

    const auto& ews = std::get<GemerktEws>(**leih);
    auto gespeichert = auth::abgelegte_anmeldung_laden(
        {std::string(auth::kAnmeldeDienst), s.microsoft->anmeldespeicher}, inhaber);
    if (!gespeichert) return fehler(auth::anmeldefehler_text(gespeichert.error()));
    if (!*gespeichert)
        return fehler("Für " + inhaber + " liegt kein Kennwort mehr vor. Bitte neu verbinden.");
    const std::string& kennwort = (*gespeichert)->refresh_token;
    auto endpunkt = ews::ews_endpunkt_aus_serveradresse(ews.server);
    if (!endpunkt) return fehler(std::move(endpunkt.error()));
    auto anbieter =
        ews::ews_adapter_neu(ews_transport_neu(*endpunkt, ews.benutzer, kennwort), konto);
    if (auto r = anbieter->list_folders(); !r)
        return fehler(fmt::format(
            "Der Server hat den Zugriff auf {} nicht angenommen: {} | Das Postfach muss für {} mit "
            "Vollzugriff freigegeben sein — eine frisch erteilte Freigabe braucht beim Server "
            "manchmal bis zu einer Stunde.",
            konto, r.error().text(), inhaber));
    if (auto r = geteiltes_postfach_hinzufuegen(s, konto, "ews-geteilt", *endpunkt, ews.benutzer,
                                                geraetekennung(), inhaber, std::move(anbieter));
        !r)
        return fehler(std::move(r.error()));
    return konto;
}

}  // namespace kelvo::app
