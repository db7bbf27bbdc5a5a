// The send journal is read back from disk before every repeated send.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "standards/jmap/versand.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)kelvo::core::json::from_json<kelvo::jmap::Versand>(
        std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
