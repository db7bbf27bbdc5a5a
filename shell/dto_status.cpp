#include "shell/dto_status.hpp"

#include "core/utf8.hpp"

namespace kelvo::shell {

std::string protokoll_ende(std::string_view log) {
    constexpr std::size_t grenze = 4000;
    const std::size_t zeichen = core::utf8::zeichen_zahl(log);
    if (zeichen <= grenze) return std::string(log);

    // The last 4,000 characters begin after the first (zeichen - grenze).
    std::string_view ende = log.substr(core::utf8::zeichen_anfang(log, zeichen - grenze).size());
    // Their first line is usually cut; it starts after the first line break.
    if (const std::size_t lf = ende.find('\n'); lf != std::string_view::npos) {
        ende.remove_prefix(lf + 1);
    }
    std::string aus = "\u2026 (gek\u00fcrzt)\n";
    aus.append(ende);
    return aus;
}

std::string plugin_ursprung(std::string_view kennung) {
    std::string aus = "http://";
    aus.append(kennung);
    aus.append(".localhost");
    return aus;
}

}  // namespace kelvo::shell
