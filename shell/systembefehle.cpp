#include "shell/systembefehle.hpp"

#include "core/utf8.hpp"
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

}  // namespace kelvo::shell
