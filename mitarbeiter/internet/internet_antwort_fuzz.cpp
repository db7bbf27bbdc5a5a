#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/internet/oeffentlich.hpp"
#include "core/json.hpp"
#include "core/json_felder.hpp"
#include "mitarbeiter/entscheidung/antwortworte.hpp"
#include "mitarbeiter/internet/internet.hpp"

// What reaches the internet research from outside: the user's answer to the
// question, the model's tool arguments and a search result's sources. An
// answer's words have no blank at either end and none twice; a page read
// passes only with a public address; at most eight checked addresses stay.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace m = kelvo::mitarbeiter;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto woerter = m::antwort_normalisieren(text, "!,.");
    if (!woerter.empty() && (woerter.front() == ' ' || woerter.back() == ' ')) __builtin_trap();
    if (woerter.find("  ") != std::string::npos) __builtin_trap();

    auto wert = kelvo::core::json::parse(text);
    if (!wert) return 0;
    if (!m::internet_argumente_pruefen("internet.lesen", *wert)) {
        const auto* url = kelvo::core::json::textfeld(*wert, "url");
        if (!url || !kelvo::app::oeffentliche_url_pruefen(*url)) __builtin_trap();
    }
    (void)m::internet_argumente_pruefen("internet.suchen", *wert);
    nlohmann::json inhalt = {{"internetZusage", {{"urls", nlohmann::json::array()}}}};
    m::internet_ergebnis_vermerken(inhalt, "internet.suchen", *wert);
    const auto& urls = inhalt["internetZusage"]["urls"];
    if (!urls.is_array() || urls.size() > 8) __builtin_trap();
    for (const auto& u : urls)
        if (!u.is_string() || !kelvo::app::oeffentliche_url_pruefen(u.get<std::string>()))
            __builtin_trap();
    return 0;
}
