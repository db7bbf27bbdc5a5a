// A text file from outside: the result is well-formed UTF-8 within the
// limit, without control characters other than tab and line feed.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "dokument/klartext/klartext.hpp"
#include "platform/utf8.hpp"

using namespace kelvo::dokument;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto g = paketgrenzen_standard();
    g.max_text_bytes = 64;
    auto k = text_encoding_detect(std::vector<std::uint8_t>(data, data + size), g);
    if (!k) return 0;
    if (k->text.size() > 64 || !kelvo::platform::utf8_gueltig(k->text)) std::abort();
    for (const char c : k->text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && b != '\t' && b != '\n') || b == 0x7F) std::abort();
    }
    return 0;
}
