// Mail bodies from outside: the first line a text body, the rest an HTML body
// beside it. The check agrees with building the HTML form and comparing, and
// the built form of any text passes the check.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/html/html_aus_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view eingabe(reinterpret_cast<const char*>(data), size);
    const auto lf = eingabe.find('\n');
    const std::string_view text = eingabe.substr(0, lf);
    const std::string_view html =
        lf == std::string_view::npos ? std::string_view{} : eingabe.substr(lf + 1);
    if (!kelvo::core::ist_html_aus_text(kelvo::core::html_aus_text(eingabe), eingabe))
        __builtin_trap();
    if (kelvo::core::ist_html_aus_text(html, text) != (html == kelvo::core::html_aus_text(text)))
        __builtin_trap();
    return 0;
}
