// Our own readers of raw messages and stored outbox entries: a header's
// value, the plain-text excerpt, the outbox summary, and inline pictures
// taken out of an HTML body.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/komposition/mime.hpp"

using namespace kelvo::app;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view roh(reinterpret_cast<const char*>(data), size);
    for (const char* name : {"Subject", "To", "bcc"}) (void)mime_kopfzeile_lesen(roh, name);
    (void)mime_klartext_auszug(roh);
    (void)outbox_auftrag_zusammenfassen(roh);
    (void)mime_inline_bilder_entnehmen(roh, "t0k-en");
    return 0;
}
