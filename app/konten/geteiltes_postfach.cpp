#include "app/konten/geteiltes_postfach.hpp"
#include "app/konten/konten.hpp"

#include <limits>
#include <utility>
#include <variant>
#include <vector>

#include "app/abgleich/abgleich.hpp"
#include "app/konten/ews_konto.hpp"
#include "app/konten/freigegebene_postfaecher.hpp"
#include "app/konten/graph_konto.hpp"
#include "app/konten/kontenstart.hpp"
#include "app/konten/konto_sicht.hpp"
#include "app/konten/kontoregister.hpp"
#include "app/konten/postwache.hpp"
#include "app/konten/standardkonto.hpp"
#include "app/laufzeit/hinweis.hpp"
#include "app/laufzeit/nachlauf.hpp"
#include "app/laufzeit/sperren.hpp"
#include "auth/speicher.hpp"
#include "auth/voska.hpp"
#include "core/zeit/zeit.hpp"
#include "ews/backend.hpp"
#include "store/konten.hpp"

namespace kelvo::app {

namespace {

std::unexpected<VerbindungsfehlerDto> fehler(std::string text) {
    return std::unexpected(VerbindungsfehlerDto{std::move(text), std::nullopt});
}

// The account that lends its access: the remembered main mailbox, or the
// further account named `hauptkonto` (compared unchanged).
std::expected<std::optional<GemerktesPostfach>, std::string> verleiher_finden(
    const std::filesystem::path& datenordner, const std::optional<std::string>& hauptkonto) {
    auto haupt = gemerktes_postfach_laden(datenordner);
    if (!haupt) return std::unexpected(haupt.error().text());
    if (!hauptkonto || (*haupt && gemerktes_konto(**haupt) == *hauptkonto))
        return std::move(*haupt);
    auto standard = hauptkonto_aus_datenordner_lesen(datenordner);
    if (!standard) return std::unexpected(std::move(standard.error()));
    auto konten = konten_einstellungen_laden(datenordner, standard->value_or(""));
    if (!konten) return std::unexpected(konten.error().text());
    for (auto& k : *konten)
        if (gemerktes_konto(k) == *hauptkonto)
            return std::optional<GemerktesPostfach>(std::move(k));
    return std::optional<GemerktesPostfach>{};
}

std::expected<std::string, VerbindungsfehlerDto> ueber_graph(Betrieb& s, core::Laufzeit* laufzeit,
                                                             const std::string& adresse,
                                                             const GemerktGraph& verleiher) {
    auto anbieter =
        graph_postfach_adapter_neu(*s.microsoft, s.datenordner, verleiher.konto, adresse);
    if (!anbieter) return fehler(std::move(anbieter.error()));
    // The trial: nothing is stored unless the shared mailbox answers.
    if (auto probe = (*anbieter)->list_folders(); !probe) {
        return fehler("Der Graph-Zugriff auf " + adresse + " wurde abgelehnt: " +
                      probe.error().text() + ". Das Postfach muss für " + verleiher.konto +
                      " freigegeben sein; danach das Hauptkonto neu verbinden, um die "
                      "Shared-Berechtigungen zu erteilen.");
    }
    const Freigabeeintrag eintrag{adresse, "graph-geteilt", "", "", "", verleiher.konto};
    if (auto r = geteiltes_postfach_hinzufuegen(s, laufzeit, eintrag, std::move(*anbieter)); !r)
        return fehler(std::move(r.error().text));
    return adresse;
}

std::expected<std::string, VerbindungsfehlerDto> ueber_ews(Betrieb& s, core::Laufzeit* laufzeit,
                                                           const std::string& adresse,
                                                           const GemerktEws& verleiher) {
    auto kennwort = auth::abgelegte_anmeldung_laden(
        {std::string(auth::kAnmeldeDienst), s.microsoft->anmeldespeicher}, verleiher.konto);
    if (!kennwort) return fehler(auth::anmeldefehler_text(kennwort.error()));
    if (!*kennwort)
        return fehler("Für " + verleiher.konto +
                      " liegt kein Kennwort mehr vor. Bitte neu verbinden.");
    auto endpunkt = ews::ews_endpunkt_aus_serveradresse(verleiher.server);
    if (!endpunkt) return fehler(std::move(endpunkt.error()));
    auto anbieter = ews::ews_adapter_neu(
        ews_transport_neu(*endpunkt, verleiher.benutzer, (*kennwort)->refresh_token), adresse);
    // The trial: nothing is stored unless the shared mailbox answers.
    if (auto probe = anbieter->list_folders(); !probe)
        return fehler("Der Server hat den Zugriff auf " + adresse + " nicht angenommen: " +
                      probe.error().text() + " | Das Postfach muss für " + verleiher.konto +
                      " mit Vollzugriff freigegeben sein — eine frisch erteilte Freigabe braucht "
                      "beim Server manchmal bis zu einer Stunde.");
    const Freigabeeintrag eintrag{adresse,          "ews-geteilt",  *endpunkt, verleiher.benutzer,
                                  geraetekennung(), verleiher.konto};
    if (auto r = geteiltes_postfach_hinzufuegen(s, laufzeit, eintrag, std::move(anbieter)); !r)
        return fehler(std::move(r.error().text));
    return adresse;
}

}  // namespace

AppResult<void> ews_konto_einstellungen_schreiben(Kern& kern, const Freigabeeintrag& e) {
    auto& db = kern.haupt.speicher;
    for (const auto& [schluessel, wert] :
         std::vector<std::pair<std::string_view, const std::string*>>{{"protokoll", &e.protokoll},
                                                                      {"eas_haupt", &e.hauptkonto},
                                                                      {"eas_server", &e.server},
                                                                      {"eas_benutzer", &e.benutzer},
                                                                      {"eas_geraet", &e.geraet}}) {
        if (auto r = store::store_set_account_setting(db, e.adresse, schluessel, *wert); !r)
            return std::unexpected(AppError::store(std::move(r.error())));
    }
    auto tage = store::store_get_account_setting(db, e.hauptkonto, "aufbewahrung_tage");
    if (!tage) return std::unexpected(AppError::store(std::move(tage.error())));
    auto zahl =
        auth::versuche_lesen(*tage ? std::optional<std::string_view>(**tage) : std::nullopt);
    if (!zahl || *zahl < std::numeric_limits<std::int32_t>::min() ||
        *zahl > std::numeric_limits<std::int32_t>::max())
        zahl = 0;
    if (auto r = store::store_set_account_setting(db, e.adresse, "aufbewahrung_tage",
                                                  std::to_string(*zahl));
        !r)
        return std::unexpected(AppError::store(std::move(r.error())));
    return {};
}

std::expected<void, Postfachzugangsfehler> geteiltes_postfach_hinzufuegen(
    Betrieb& s, core::Laufzeit* laufzeit, const Freigabeeintrag& e,
    std::unique_ptr<core::Backend> anbieter) {
    using Art = Postfachzugangsfehler::Art;
    {
        auto z = s.kern->versuchen();
        if (!z)
            return std::unexpected(
                Postfachzugangsfehler{Art::kern_belegt, std::string(kFreigabeWaehrendAbgleich)});
        if (!*z)
            return std::unexpected(Postfachzugangsfehler{Art::sonstig, std::string(kKernUnklar)});
        Kernzustand& kern = ***z;
        // An address already connected is refused here and never touched below.
        if (auto r = konto_im_kern_eintragen(kern, e.adresse, std::move(anbieter)); !r)
            return std::unexpected(Postfachzugangsfehler{Art::sonstig, r.error().text()});
        if (auto r = ews_konto_einstellungen_schreiben(kern.api, e); !r) {
            // Without its settings the row would come back at the next start as
            // an account of its own that has no sign-in.
            if (kern.anhaenge) anhangsregister_konto_entfernen(*kern.anhaenge, e.adresse);
            (void)konto_lokal_entfernen(kern.api, e.adresse);
            return std::unexpected(Postfachzugangsfehler{Art::sonstig, r.error().text()});
        }
    }
    freigabe_erstabgleich(s, laufzeit, e.adresse);
    auto alt = geteilte_postfaecher_starten(s);
    alt.clear();
    stand_erhoehen(s);
    return {};
}

void freigabe_erstabgleich(Betrieb& s, core::Laufzeit* laufzeit, std::string konto) {
    // What the pass, its outcome and a try after it need of the runtime.
    nachlauf_starten(
        s, laufzeit, "erstabgleich:" + konto, [griff = Folgegriff(s), laufzeit](Kernzustand& kern) {
            auto b = griff.betrieb();
            if (!b) return;
            auto r = postfaecher_abgleichen(
                kern.api, [](const SyncFortschrittDto&) {}, core::jetzt_ms());
            if (!r && b->hinweis)
                hinweis_setzen(*b->hinweis,
                               "Erstabgleich des freigegebenen Postfachs: " + r.error().text());
            // Its part failing is a partial error of a pass that got through: the
            // try that follows brings the rest, and says so meanwhile.
            abgleich_nachbereiten(*b, laufzeit, kern.api, r);
            stand_erhoehen(*b);
            // Without a runtime the next pass's drain takes the new mail.
            if (r && laufzeit) nachtrag_nachlauf_starten(*b, laufzeit);
        });
}

std::expected<std::string, VerbindungsfehlerDto> geteiltes_postfach(
    Betrieb& s, core::Laufzeit* laufzeit, std::string_view adresse,
    const std::optional<std::string>& hauptkonto) {
    const std::string konto = adresse_normalisieren(adresse);
    if (konto.find('@') == std::string::npos) return fehler(std::string(kFreigabeOhneAdresse));
    auto verleiher = verleiher_finden(s.datenordner, hauptkonto);
    if (!verleiher) return fehler(std::move(verleiher.error()));
    if (!*verleiher) return fehler(std::string(kFreigabeOhneHauptkonto));
    // By the kind of the lending account.
    if (const auto* graph = std::get_if<GemerktGraph>(&**verleiher))
        return ueber_graph(s, laufzeit, konto, *graph);
    if (const auto* ews = std::get_if<GemerktEws>(&**verleiher); ews && s.microsoft)
        return ueber_ews(s, laufzeit, konto, *ews);
    return fehler(std::string(kFreigabeOhneHauptkonto));
}

}  // namespace kelvo::app
