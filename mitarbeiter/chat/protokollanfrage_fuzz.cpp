#include <cstddef>
#include <cstdint>
#include <string>

#include "mitarbeiter/chat/protokollanfrage.hpp"

// Chat texts of any bytes: the word test never fails, and ASCII upper case
// asks for the same as lower case.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using kelvo::mitarbeiter::protokollwunsch_erkennen;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto wunsch = protokollwunsch_erkennen(text);
    std::string gross = text;
    for (auto& c : gross)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (protokollwunsch_erkennen(gross) != wunsch) __builtin_trap();
    return 0;
}
