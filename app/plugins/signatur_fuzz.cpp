// A downloaded signature file and the user's key file.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/plugins/signatur.hpp"

using namespace kelvo::app;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto schluessel = schluessel_lesen(text);
    if (auto s = signatur_lesen(text)) (void)signatur_pruefen(*s, {}, schluessel);
    return 0;
}
