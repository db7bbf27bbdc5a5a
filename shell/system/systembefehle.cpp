#include "shell/system/systembefehle.hpp"

#include <cstdlib>
#include <filesystem>
#include "app/laufzeit/im_betrieb.hpp"
#include "app/laufzeit/leistung.hpp"
#include "app/laufzeit/sperren.hpp"
#include "app/plugins/installiert.hpp"
#include "app/rueckmeldung.hpp"

#include "app/konten/konto_sicht.hpp"
#include "app/status.hpp"
#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"
#include "platform/datenverzeichnis.hpp"
#include "platform/oeffnen.hpp"

namespace kelvo::shell {

std::expected<std::optional<std::string>, std::string> hinweis_befehl(Zustand<AppState> state) {
    return app::hinweis_lesen(*state->hinweis);
}

std::string marke_bereinigen(std::string_view text) {
    return core::utf8::steuerzeichen_als_leerzeichen(
        core::utf8::zeichen_anfang(text, kMarkeZeichen));
}

void protokoll_marke(std::string text) { app::perf_log_entry("marke", 0, marke_bereinigen(text)); }

app::ProtokollStandDto protokoll_stand() {
    const auto pfad = app::perf_log_pfad();
    return app::ProtokollStandDto{pfad ? pfad->string() : std::string(), app::perf_log_eintraege(),
                                  static_cast<std::int64_t>(app::perf_log_laengste_blockade())};
}

std::expected<void, std::string> protokoll_zeigen() {
    const auto pfad = app::perf_log_pfad();
    if (!pfad) return std::unexpected(std::string("Es wird gerade kein Protokoll geschrieben."));
    const auto ordner = pfad->has_parent_path() ? pfad->parent_path() : *pfad;
    // Absolute, so that a relative folder such as "a:b" is never read as a link.
    std::error_code fehler;
    const auto absolut = std::filesystem::absolute(ordner, fehler);
    if (auto r = platform::mit_standardprogramm_oeffnen((fehler ? ordner : absolut).string()); !r)
        return std::unexpected("Der Ordner liess sich nicht öffnen: " + r.error().text());
    return {};
}

std::string fassung_befehl() { return std::string(app::kFassung); }

app::UeberDto ueber_befehl() {
    const auto plugins = app::plugin_verzeichnis();
    return app::UeberDto{std::string(app::kFassung), std::string(app::kHerausgeber),
                         plugins ? plugins->string() : std::string()};
}

std::expected<app::StatusDto, std::string> status_befehl(Zustand<AppState> state) {
    return app::status(*state);
}

app::AppResult<app::BestandDto> bestand_befehl(Zustand<AppState> state,
                                               std::optional<std::string> konto) {
    auto zahlen = app::im_leser(
        *state, [&](store::Store& s) { return app::bestand_zaehlen(s, konto, core::jetzt_ms()); });
    if (!zahlen) return std::unexpected(std::move(zahlen.error()));
    const auto u = [](std::int64_t n) { return static_cast<std::uint64_t>(n); };
    return app::BestandDto{u(zahlen->kontakte), u(zahlen->termine), u(zahlen->aufgaben_offen),
                           u(zahlen->aufgaben_ueberfaellig), u(zahlen->notizen)};
}

std::expected<std::optional<std::string>, std::string> link_oeffnen(App app, std::string url) {
    const std::string link(core::utf8::trimmen(url));
    if (app.im_browser()) {
        if (auto geprueft = platform::link_erlaubt_pruefen(link); !geprueft)
            return std::unexpected(geprueft.error().text());
        return link;
    }
    auto offen = platform::url_im_standardprogramm_oeffnen(link);
    if (!offen) return std::unexpected(offen.error().text());
    return std::nullopt;
}

}  // namespace kelvo::shell
