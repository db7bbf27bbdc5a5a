// A file from outside under each name the viewer reads: a saved mail above
// all (its header and date reading are ours), the other kinds beside it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/dateien/dateiansicht.hpp"

using namespace kelvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    for (const char* name : {"a.eml", "a.txt", "a.png", "a.pdf", "a.webm", "a.pptx"}) {
        if (auto a = app::datei_ansicht_laden(name, bytes)) (void)core::json::to_json(*a);
    }
    return 0;
}
