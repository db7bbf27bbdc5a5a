// The Range header of a request to the media server: a range it answers
// lies inside the file.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/medienserver.hpp"

using namespace kelvo::shell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view kopf(reinterpret_cast<const char*>(data), size);
    for (const std::uint64_t groesse :
         {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{1000}, UINT64_MAX}) {
        const auto bereich = bytebereich_lesen(kopf, groesse);
        if (bereich && (bereich->start > bereich->ende || bereich->ende >= groesse))
            __builtin_trap();
    }
    return 0;
}
