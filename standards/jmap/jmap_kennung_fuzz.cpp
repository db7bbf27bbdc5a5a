// Item ids come back from the interface, the store and the co-worker.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "standards/jmap/adapter.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)kelvo::jmap::jmap_kennung_lesen(
        std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
