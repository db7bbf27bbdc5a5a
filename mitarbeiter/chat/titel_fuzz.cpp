#include <cstddef>
#include <cstdint>
#include <string>

#include "core/utf8.hpp"
#include "mitarbeiter/chat/titel.hpp"
#include "platform/utf8.hpp"

// Chat messages of the user: a derived title is never blank, never longer
// than its 56 characters plus the ellipsis (an upper-cased first letter may
// grow by two), and well-formed UTF-8 whatever came in.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto titel = kelvo::mitarbeiter::titel_aus_nachricht(text);
    if (!titel) return 0;
    if (kelvo::core::utf8::ist_leer(*titel)) __builtin_trap();
    if (kelvo::core::utf8::zeichen_zahl(*titel) > 59) __builtin_trap();
    if (!kelvo::platform::utf8_gueltig(*titel)) __builtin_trap();
    return 0;
}
