// The push channel of a JMAP server: the event stream in parts of any size,
// and each event's data read as a StateChange.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "standards/jmap/push.hpp"

using namespace kelvo::jmap;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The first byte picks where the stream is cut, so that every split is met.
    const std::size_t schnitt = size == 0 ? 0 : data[0] % (size + 1);
    Ereignisstrom ganz(4096);
    Ereignisstrom geteilt(4096);
    auto a = ganz.lesen(text);
    auto b1 = geteilt.lesen(text.substr(0, schnitt));
    auto b2 = b1 ? geteilt.lesen(text.substr(schnitt)) : b1;
    if (a && b1 && b2) {
        // Cut anywhere, the same events come.
        auto alle = *b1;
        alle.insert(alle.end(), b2->begin(), b2->end());
        if (alle != *a) __builtin_trap();
        for (const auto& e : *a) (void)jmap_mailstand_aus_ereignis(e.daten, "u1");
    }
    return 0;
}
