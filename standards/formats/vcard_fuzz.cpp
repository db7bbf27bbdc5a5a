// A card resource as a server sends it: read into a contact and written
// back over itself, as an edit of that contact would.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "standards/formats/vcard.hpp"

using namespace kelvo::formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)vcard_lesen(text);
    auto kontakt = kontakt_aus_vcard(text, "konto", "https://h/adr/", "id");
    if (kontakt) (void)kontakt_als_vcard(*kontakt, text);
    return 0;
}
