/*
 * Hands arbitrary bytes to einstellungen_lesen as text and drops the result, so only a crash or
 * sanitizer report fails.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)kelvo::mitarbeiter::einstellungen_lesen(text);
    return 0;
}
