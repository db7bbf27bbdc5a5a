// An HTML body from a message turned into the plain text the list and the
// search show, and header values read as address lists.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "standards/mail/mime.hpp"

using namespace kelvo::mail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)html_als_text(text);
    (void)adressen_lesen(text);
    return 0;
}
