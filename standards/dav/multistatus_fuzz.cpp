// A WebDAV multistatus answer as a server sends it, read in both modes.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "standards/dav/multistatus.hpp"

using namespace kelvo::dav;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)dav_multistatus_lesen(text, DavArt::kalender);
    (void)dav_multistatus_lesen(text, DavArt::adressbuch);
    (void)dav_status_lesen(text.substr(0, text.find('\n')));
    return 0;
}
