// The three files of a model plugin: whatever one holds goes to each reader,
// and a header that reads is checked as a network's weights.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "hoeren/aufbau.hpp"
#include "hoeren/netz.hpp"
#include "hoeren/safetensors.hpp"
#include "hoeren/wortschatz.hpp"

using namespace kelvo::hoeren;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto aufbau = aufbau_lesen(text);
    if (auto w = wortschatz_lesen(text)) {
        const std::uint32_t ids[] = {0, 1, 2, 255, 50257};
        (void)wortschatz_entschluesseln(*w, ids);
        (void)wortschatz_kennung(*w, "<|de|>");
    }
    if (auto t = safetensors_lesen(std::span(data, size)); t && aufbau)
        (void)netzgewichte_pruefen(*t, *aufbau);
    return 0;
}
