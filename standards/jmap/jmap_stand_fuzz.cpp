// The sync token is stored text that comes back on every step.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "standards/jmap/abgleich.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)kelvo::jmap::stand_lesen(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
