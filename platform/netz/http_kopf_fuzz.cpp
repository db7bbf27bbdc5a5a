// Request heads as anyone on loopback can send them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/netz/http_kopf.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto kopf = kelvo::platform::anfragekopf_lesen(text)) {
        (void)kopf->einzeln("content-length");
        (void)kopf->anzahl("host");
    }
    return 0;
}
