// The request line a local client sends to the sign-in receivers: its
// target read as an address on loopback, the query's pairs decoded, the
// code checked as the receivers check it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "auth/formular.hpp"
#include "auth/kel_adresse.hpp"
#include "core/url.hpp"

using namespace kelvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view zeile(reinterpret_cast<const char*>(data), size);
    (void)auth::formular_dekodieren(zeile);
    const auto anfang = zeile.find(' ');
    if (anfang == std::string_view::npos) return 0;
    const auto ziel = zeile.substr(anfang + 1, zeile.find(' ', anfang + 1) - anfang - 1);
    const auto url = core::Url::lesen("http://localhost" + std::string(ziel));
    if (!url || !url->query()) return 0;
    for (const auto& [name, wert] : auth::formular_dekodieren(*url->query())) {
        if (name == "code") (void)auth::sichtbares_token_pruefen(wert, 2048);
    }
    return 0;
}
