#include <cstddef>
#include <cstdint>
#include <string>

#include "mitarbeiter/dateien/arbeitsordner.hpp"

// A relative path from the model: an accepted one is "/"-joined components, none empty, "." or
// "..", no ":" or backslash left, so opening it below the folder can only go down.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto pfad = kelvo::mitarbeiter::pfad_im_arbeitsordner(text, size % 2 == 0);
    if (!pfad) return 0;
    if (*pfad == ".") return text.empty() ? 0 : (__builtin_trap(), 0);
    if (pfad->find_first_of(":\\") != std::string::npos || pfad->find('\0') != std::string::npos)
        __builtin_trap();
    std::size_t pos = 0;
    while (true) {
        const auto ende = pfad->find('/', pos);
        const auto teil = pfad->substr(pos, ende == std::string::npos ? ende : ende - pos);
        if (teil.empty() || teil == "." || teil == "..") __builtin_trap();
        if (ende == std::string::npos) break;
        pos = ende + 1;
    }
    return 0;
}
