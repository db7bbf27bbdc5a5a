#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mitarbeiter/entscheidung/entscheidung.hpp"

// The model's answer: whatever it writes is a decision or a reading error,
// and a decision read from its text reads the same from its value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto e = kelvo::mitarbeiter::entscheidung_aus_text(text);
    if (!e) return 0;
    auto wert = kelvo::core::json::parse(text);
    if (wert && kelvo::mitarbeiter::entscheidung_aus_wert(*wert) != e) __builtin_trap();
    return 0;
}
