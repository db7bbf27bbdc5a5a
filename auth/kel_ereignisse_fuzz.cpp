// A run's event stream as a hostile Kel-Server might send it: the bytes cut into chunks at
// points the input chooses, then the same bytes read as the server's records.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "auth/kel_server.hpp"

using namespace kelvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auth::KelEreignisPuffer puffer;
    // The first byte sets the chunk size, so that chunk borders fall everywhere.
    const std::size_t stueck = size == 0 ? 1 : 1 + static_cast<unsigned char>(text[0]) % 64;
    for (std::size_t i = 0; i < text.size(); i += stueck) {
        if (!auth::kel_ereignisse_lesen(puffer, text.substr(i, stueck))) break;
    }
    (void)auth::kel_record_lesen<auth::Health>(text);
    (void)auth::kel_record_lesen<auth::Identity>(text);
    (void)auth::kel_server_ablehnung(403, text);
    return 0;
}
