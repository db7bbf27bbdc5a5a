#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/konten/ersteinrichtung.hpp"
#include "core/url.hpp"

// What the directory and the Autodiscover answer hand the first setup: the first line is a
// connection point's address, the rest an answer. Whatever is accepted is an https address on
// the mail domain without user information, and taking it again leaves it as it is.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto zeile = text.substr(0, text.find('\n'));
    const auto rest = zeile.size() < text.size() ? text.substr(zeile.size() + 1) : "";
    for (auto ziel : {kelvo::app::autodiscover_ziel(zeile, "localhost"),
                      kelvo::app::ews_adresse_aus_antwort(rest, "localhost")}) {
        if (!ziel) continue;
        const auto u = kelvo::core::Url::lesen(*ziel);
        if (!u || u->schema() != "https" || !u->benutzer().empty() ||
            !(u->host() == "localhost" || u->host().ends_with(".localhost")))
            __builtin_trap();
        if (kelvo::app::autodiscover_ziel(*ziel, "localhost") != ziel) __builtin_trap();
    }
    return 0;
}
