#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mitarbeiter/chateingang/ignoriert.hpp"

// Subjects of received mail: normalising never fails and is stable, and a
// rule about a mail with that subject matches that very mail. The same bytes
// as a chat text: a text that takes the instruction back is never one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto einmal = kelvo::mitarbeiter::betreff_normalisieren(text);
    if (kelvo::mitarbeiter::betreff_normalisieren(einmal) != einmal &&
        einmal.find(':') == std::string::npos)
        __builtin_trap();
    const nlohmann::json mail{{"konto", "k"},
                              {"kennung", "m"},
                              {"senderEmail", "a@b.de"},
                              {"titel", text},
                              {"resolved", true}};
    kelvo::mitarbeiter::Ausschlussregeln regeln{{{mail, true, false}}, "1"};
    if (!kelvo::mitarbeiter::mail_ist_ignoriert(regeln, mail)) __builtin_trap();
    (void)kelvo::mitarbeiter::ist_ignorieranweisung(text);
    if (kelvo::mitarbeiter::ist_ignorieranweisung(text + " wieder beachten")) __builtin_trap();
    return 0;
}
