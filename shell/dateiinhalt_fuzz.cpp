// The arguments of a viewed file from the page: what the one-pass reader
// takes, the general JSON reader takes alike, with the same name and bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "shell/dispatch.hpp"

using namespace kelvo;

namespace {

struct Vergleich {
    std::string name;
    std::vector<std::uint8_t> inhalt;
    static constexpr auto json_fields() {
        return core::json::record("Vergleich", core::json::field("name", &Vergleich::name),
                                  core::json::field("inhalt", &Vergleich::inhalt));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto schnell = shell::dateiinhalt_lesen(text);
    if (!schnell) return 0;
    const auto allgemein = core::json::from_json<Vergleich>(text);
    if (!allgemein || allgemein->name != schnell->name || allgemein->inhalt != schnell->inhalt)
        __builtin_trap();
    return 0;
}
