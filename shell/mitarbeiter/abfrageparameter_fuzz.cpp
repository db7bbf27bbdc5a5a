// A window's address: the first "schluessel" parameter is read without
// running past the address, and a value found is at most as long as it.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/mitarbeiter/editorarbeit.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view adresse(reinterpret_cast<const char*>(data), size);
    const auto wert = kelvo::shell::abfrageparameter(adresse, "schluessel");
    if (wert && wert->size() > adresse.size()) __builtin_trap();
    return 0;
}
