// The arguments read ahead from the page: what the one-pass reader of a viewed
// file takes, the general JSON reader takes alike, with the same name and
// bytes, and so does a recording's; a mail's arguments with decoded attachments equal the general
// tree with each decoded string in its place, decoding to the same bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/komposition/base64.hpp"
#include "core/json.hpp"
#include "shell/dispatch.hpp"

using namespace kelvo;

namespace {

struct Aufnahme {
    std::vector<std::uint8_t> aufnahme;
    static constexpr auto json_fields() {
        return core::json::record("Aufnahme", core::json::field("aufnahme", &Aufnahme::aufnahme));
    }
};

struct Vergleich {
    std::string name;
    std::vector<std::uint8_t> inhalt;
    static constexpr auto json_fields() {
        return core::json::record("Vergleich", core::json::field("name", &Vergleich::name),
                                  core::json::field("inhalt", &Vergleich::inhalt));
    }
};

void versand_vergleichen(std::string_view text) {
    auto schnell = shell::versandargumente_lesen(text);
    if (!schnell) return;
    const auto allgemein = core::json::parse_ohne_doppelte(text);
    if (!allgemein || !allgemein->is_object() || !allgemein->contains("anhaenge")) __builtin_trap();
    auto& liste = (*schnell)["anhaenge"];
    const auto& vorlage = (*allgemein)["anhaenge"];
    if (!liste.is_array() || !vorlage.is_array() || liste.size() != vorlage.size())
        __builtin_trap();
    for (std::size_t i = 0; i < liste.size(); ++i) {
        if (!liste[i].is_object() || !liste[i].contains("daten") || !liste[i]["daten"].is_binary())
            continue;
        const auto& bytes = liste[i]["daten"].get_binary();
        const auto& original = vorlage[i]["daten"];
        const auto erwartet = original.is_string()
                                  ? app::base64_dekodieren(original.get<std::string>())
                                  : std::nullopt;
        if (!erwartet || std::string(bytes.begin(), bytes.end()) != *erwartet) __builtin_trap();
        liste[i]["daten"] = original;
    }
    if (!core::json::gleich(*schnell, *allgemein)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    versand_vergleichen(text);
    if (const auto a = shell::aufnahme_lesen(text)) {
        const auto allgemein = core::json::from_json<Aufnahme>(text);
        if (!allgemein || allgemein->aufnahme != *a) __builtin_trap();
    }
    const auto schnell = shell::dateiinhalt_lesen(text);
    if (!schnell) return 0;
    const auto allgemein = core::json::from_json<Vergleich>(text);
    if (!allgemein || allgemein->name != schnell->name || allgemein->inhalt != schnell->inhalt)
        __builtin_trap();
    return 0;
}
