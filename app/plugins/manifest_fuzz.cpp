// A package's plugin.json and a supply address's answer: read, and a manifest that reads is
// checked with every rule; its version set against the input's two halves, both ways.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/plugins/manifest.hpp"

using namespace kelvo::app;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto m = manifest_lesen(text)) {
        (void)pruefen(*m);
        (void)rechte_mit_beschreibung(plugin_rechte(*m));
        (void)fassungen_vergleichen(m->fassung, text);
    }
    const auto a = text.substr(0, size / 2);
    const auto b = text.substr(size / 2);
    if (fassungen_vergleichen(a, b) != -fassungen_vergleichen(b, a)) __builtin_trap();
    (void)nachschub_lesen(text);
    (void)paketpfad_pruefen(text, "Archiveintrag");
    return 0;
}
