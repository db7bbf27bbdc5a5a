#include "shell/systembefehle.hpp"

#include "app/status.hpp"
#include "core/utf8.hpp"
#include "core/zeit.hpp"
#include "platform/oeffnen.hpp"
#include "shell/gesperrt.hpp"
#include "shell/konto_sicht.hpp"
#include "shell/leistung.hpp"
#include "shell/rueckmeldung.hpp"

namespace kelvo::shell {

std::expected<std::optional<std::string>, std::string> hinweis_befehl(Zustand<AppState> state) {
    return hinweis_lesen(*state->hinweis);
}

std::string marke_bereinigen(std::string_view text) {
    return core::utf8::steuerzeichen_als_leerzeichen(
        core::utf8::zeichen_anfang(text, kMarkeZeichen));
}

void protokoll_marke(std::string text) { perf_log_entry("marke", 0, marke_bereinigen(text)); }

ProtokollStandDto protokoll_stand() {
    const auto pfad = perf_log_pfad();
    return ProtokollStandDto{pfad ? pfad->string() : std::string(), perf_log_eintraege(),
                             static_cast<std::int64_t>(perf_log_laengste_blockade())};
}

std::string fassung_befehl() { return std::string(kFassung); }

std::expected<StatusDto, std::string> status_befehl(Zustand<AppState> state) {
    if (auto versuch = state->kern->versuchen(); versuch && *versuch) {
        auto zahlen = app::speicher_status_zahlen((**versuch)->api);
        if (!zahlen) return std::unexpected(app::appfehler_text(zahlen.error()));
        if (auto schnappschuss = state->status_zuletzt->sperren()) **schnappschuss = *zahlen;
        return std::move(*zahlen);
    }
    StatusDto zahlen;
    {
        auto leser = sperren_gemessen(*state->leser, kWartenLeser);
        if (!leser) return std::unexpected(std::move(leser.error()));
        auto gelesen = app::speicher_status_laden(**leser);
        if (!gelesen) return std::unexpected(app::appfehler_text(gelesen.error()));
        zahlen = std::move(*gelesen);
    }
    if (auto schnappschuss = state->status_zuletzt->sperren(); schnappschuss && **schnappschuss) {
        const StatusDto& zuletzt = ***schnappschuss;
        zahlen.indexedDocuments = zuletzt.indexedDocuments;
        zahlen.indexedVectors = zuletzt.indexedVectors;
        zahlen.semanticReady = zuletzt.semanticReady;
        zahlen.vectorStart = zuletzt.vectorStart;
    }
    return zahlen;
}

std::expected<BestandDto, std::string> bestand_befehl(Zustand<AppState> state,
                                                     std::optional<std::string> konto) {
    auto zahlen = unter_leser(*state, [&](store::Store& s) { return bestand_zaehlen(s, konto, core::jetzt_ms()); });
    if (!zahlen) return std::unexpected(std::move(zahlen.error()));
    const auto u = [](std::int64_t n) { return static_cast<std::uint64_t>(n); };
    return BestandDto{u(zahlen->kontakte), u(zahlen->termine), u(zahlen->aufgaben_offen),
                      u(zahlen->aufgaben_ueberfaellig), u(zahlen->notizen)};
}

std::expected<void, std::string> link_oeffnen(std::string url) {
    auto offen = platform::url_im_standardprogramm_oeffnen(core::utf8::trimmen(url));
    if (!offen) return std::unexpected(offen.error().text());
    return {};
}

}  // namespace kelvo::shell
