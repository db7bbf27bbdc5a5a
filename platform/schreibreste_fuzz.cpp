// A record of temporary files as a damaged disk or a killed writer may leave it.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/schreibreste.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& r : kelvo::platform::schreibreste_lesen(text)) {
        if (r.pfad.empty() || r.pfad.find('\0') != std::string::npos) __builtin_trap();
        (void)kelvo::platform::schreibrest_name(r.pfad);
    }
    return 0;
}
