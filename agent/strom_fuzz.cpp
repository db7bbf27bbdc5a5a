// A model server's streamed answer, once whole and once cut into parts at
// every few bytes (cut characters and lines included), and the text it
// gives read for thoughts and a partial answer.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "agent/strom.hpp"

using namespace kelvo::agent;

namespace {

void lesen(std::string_view text, std::size_t teil) {
    Stromleser leser;
    while (!text.empty() && !leser.fertig) {
        const auto n = std::min(teil, text.size());
        strom_bytes_anfuegen(leser, text.substr(0, n));
        text.remove_prefix(n);
    }
    strom_abschliessen(leser);
    (void)gedanken_abtrennen(leser.inhalt);
    (void)teilantwort_lesen(leser.inhalt);
    (void)zeichen_begrenzen(leser.inhalt);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    lesen(text, text.size());
    // The first byte picks the part size, so every split is reachable.
    if (!text.empty()) lesen(text.substr(1), 1 + static_cast<unsigned char>(text[0]) % 17);
    (void)gedanken_abtrennen(text);
    (void)teilantwort_lesen(text);
    return 0;
}
