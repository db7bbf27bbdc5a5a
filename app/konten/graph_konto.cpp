#include "app/konten/graph_konto.hpp"

#include <chrono>
#include <cstdlib>

#include "app/konten/konten.hpp"
#include "app/konten/kontenstart.hpp"
#include "app/konten/kontoregister.hpp"
#include "app/konten/ms_anmeldung.hpp"
#include "app/konten/postwache.hpp"
#include "app/konten/standardkonto.hpp"
#include "auth/ms_flow.hpp"
#include "auth/speicher.hpp"
#include "core/url.hpp"
#include "core/utf8.hpp"
#include "graph/backend.hpp"
#include "platform/oeffnen.hpp"
#include "store/konten.hpp"

namespace kelvo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds kBrowserFrist{300};

std::unexpected<VerbindungsfehlerDto> fehler(std::string text) {
    return std::unexpected(VerbindungsfehlerDto{std::move(text), std::nullopt});
}

std::unexpected<VerbindungsfehlerDto> anmeldefehler(const auth::Anmeldefehler& f,
                                                    const auth::MsEinstellungen& e,
                                                    const std::optional<std::string>& hinweis) {
    auto [text, freigabe] = auth::anmeldefehler_mit_freigabelink(
        f, e, hinweis ? std::optional<std::string_view>(*hinweis) : std::nullopt);
    return std::unexpected(VerbindungsfehlerDto{std::move(text), std::move(freigabe)});
}

std::expected<std::unique_ptr<core::Backend>, std::string> adapter_bauen(
    const auth::MsAnmeldung& ms, const fs::path& datenordner, std::string konto,
    std::optional<std::string> postfach, std::string token_konto) {
    auto quelle = graph_tokenquelle_neu(ms, std::move(token_konto));
    // Every connection of the mailbox keeps the one back-off the service asks of it.
    auto transport = graph::graph_transport_neu([quelle] { return quelle->zugriffstoken(); },
                                                ms.einstellungen.graph_wurzel, {}, konto);
    if (!transport) return std::unexpected(transport.error().text());
    auto adapter = graph::graph_adapter_neu(std::move(konto), std::nullopt, std::move(*transport),
                                            versandjournal_pfad(datenordner));
    if (postfach) adapter = graph::graph_postfach_setzen(std::move(adapter), *postfach);
    return std::unique_ptr<core::Backend>(std::move(adapter));
}

#ifdef KELVO_TESTBAU
// A loopback address "<scheme>://127.0.0.1:<port>" with one of the schemes.
bool loopback_basis(std::string_view text, bool auch_http) {
    const auto url = core::Url::lesen(text);
    if (!url || (url->schema() != "https" && !(auch_http && url->schema() == "http"))) return false;
    return url->host() == "127.0.0.1" && url->port() && url->pfad() == "/" && !url->query() &&
           !url->fragment() && url->benutzer().empty() && url->passwort().empty() &&
           url->text() == std::string(text) + "/";
}
#endif

}  // namespace

std::shared_ptr<auth::MsTokenquelle> graph_tokenquelle_neu(const auth::MsAnmeldung& ms,
                                                           std::string konto) {
    return std::make_shared<auth::MsTokenquelle>(std::move(konto),
                                                 std::make_shared<const auth::MsAnmeldung>(ms));
}

std::expected<std::unique_ptr<core::Backend>, std::string> graph_anbieter_neu(
    const auth::MsAnmeldung& ms, const fs::path& datenordner, std::string konto) {
    std::string token_konto = konto;
    return adapter_bauen(ms, datenordner, std::move(konto), std::nullopt, std::move(token_konto));
}

std::expected<std::unique_ptr<core::Backend>, std::string> graph_postfach_adapter_neu(
    const auth::MsAnmeldung& ms, const fs::path& datenordner, std::string inhaber,
    std::string adresse) {
    std::string konto = adresse;
    return adapter_bauen(ms, datenordner, std::move(konto), std::move(adresse), std::move(inhaber));
}

std::expected<auth::MsEinstellungen, std::string> ms_testadressen_setzen(auth::MsEinstellungen e) {
#ifdef KELVO_TESTBAU
    if (const char* wurzel = std::getenv("TARVEX_GRAPH_WURZEL"); wurzel && *wurzel) {
        if (!loopback_basis(wurzel, false))
            return std::unexpected(
                "TARVEX_GRAPH_WURZEL nimmt nur https://127.0.0.1:<Port>, nicht „" +
                std::string(wurzel) + "“.");
        e.graph_wurzel = std::string(wurzel) + "/v1.0";
    }
    if (const char* basis = std::getenv("TARVEX_MS_ANMELDEBASIS"); basis && *basis) {
        if (!loopback_basis(basis, true))
            return std::unexpected(
                "TARVEX_MS_ANMELDEBASIS nimmt nur https:// oder http://127.0.0.1:<Port>, nicht „" +
                std::string(basis) + "“.");
        e.anmelde_basis = basis;
    }
#endif
    return e;
}

std::expected<void, std::string> kern_mit_m365_tauschen(Betrieb& s, Kernzustand& kern,
                                                        const std::string& konto) {
    return hauptkern_tauschen(
        s, kern, [&] { return graph_anbieter_neu(*s.microsoft, s.datenordner, konto); }, konto);
}

std::expected<std::string, VerbindungsfehlerDto> konto_verbinden(Betrieb& s,
                                                                 std::optional<std::string> adresse,
                                                                 std::uint32_t aufbewahrung_tage) {
    const auth::MsEinstellungen e = s.microsoft->einstellungen;
    if (auto f = auth::ms_client_id_pruefen(e)) return fehler(std::move(*f));
    std::optional<std::string> hinweis;
    if (adresse) hinweis = auth::login_hint_pruefen(*adresse);

    auto vorgang = auth::microsoft_anmeldung_vorbereiten(
        e, hinweis ? std::optional<std::string_view>(*hinweis) : std::nullopt);
    if (!vorgang) return fehler(vorgang.error().text());
    if (auto r = platform::url_im_standardprogramm_oeffnen(vorgang->adresse); !r)
        return fehler(r.error().meldung);
    auto code = auth::microsoft_code_abwarten(*vorgang, kBrowserFrist);
    if (!code) return anmeldefehler(code.error(), e, hinweis);
    auto anmeldung = auth::microsoft_code_einloesen(*s.microsoft, *vorgang, *code);
    if (!anmeldung) return anmeldefehler(anmeldung.error(), e, hinweis);

    // From here on the account is named by the sign-in, never by the hint.
    const std::string konto = anmeldung->name;
    if (core::utf8::ist_leer(konto)) return fehler(std::string(kKeinKontoname));
    if (auto r = protokollwechsel_pruefen(s.datenordner, konto); !r)
        return fehler(std::move(r.error()));
    const auth::Anmeldeablage ablage{std::string(auth::kAnmeldeDienst),
                                     s.microsoft->anmeldespeicher};
    if (auto r = auth::anmeldung_ablegen(ablage, *anmeldung); !r)
        return fehler(auth::anmeldefehler_text(r.error()));

    {
        auto kern = sperren_gemessen(*s.kern, kWartenKern);
        if (!kern) return fehler(std::move(kern.error()));
        Kernzustand& k = **kern;
        if (auto r = kern_mit_m365_tauschen(s, k, konto); !r) return fehler(std::move(r.error()));
        if (auto r =
                store::store_set_account_setting(k.api.haupt.speicher, konto, "protokoll", "graph");
            !r)
            return fehler(AppError::store(std::move(r.error())).text());
        if (auto r = hauptkonto_merken(k.api.haupt.speicher, konto); !r)
            return fehler(r.error().text());
        if (auto r = hauptkonto_aufbewahrung_setzen(k.api, aufbewahrung_tage); !r)
            return fehler(r.error().text());
    }
    if (auto fach = s.hinweis->sperren()) (**fach).reset();
    kontenaufgaben_neu_starten(s);
    stand_erhoehen(s);
    return konto;
}

std::expected<void, VerbindungsfehlerDto> freigabe_starten(Betrieb& s, std::string adresse) {
    const auth::MsEinstellungen e = s.microsoft->einstellungen;
    if (auto f = auth::ms_client_id_pruefen(e)) return fehler(std::move(*f));
    const std::optional<std::string> ziel{std::string(core::utf8::trimmen(adresse))};
    auto vorgang = auth::microsoft_freigabe_vorbereiten(e, *ziel);
    if (!vorgang) return anmeldefehler(vorgang.error(), e, ziel);
    if (auto r = platform::url_im_standardprogramm_oeffnen(vorgang->adresse); !r)
        return fehler(r.error().meldung);
    if (auto r = auth::microsoft_freigabe_abwarten(*vorgang, kBrowserFrist); !r)
        return anmeldefehler(r.error(), e, ziel);
    return {};
}

}  // namespace kelvo::app
