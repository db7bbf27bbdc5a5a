// Signature HTML (pasted, imported, or from a stored setting) through the
// cleaner. What it writes is clean already: cleaning it again changes
// nothing, or parsing the output made something the cleaner had not seen.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/komposition/signaturen.hpp"

using namespace kelvo::app;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view html(reinterpret_cast<const char*>(data), size);
    const auto sauber = signatur_html_bereinigen(html);
    if (signatur_html_bereinigen(sauber) != sauber) __builtin_trap();
    return 0;
}
