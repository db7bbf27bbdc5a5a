#include "app/werkzeugruf/argumente.hpp"

#include <algorithm>
#include <limits>

#include "core/docs.hpp"
#include "core/json_felder.hpp"
#include "core/utf8.hpp"

namespace kelvo::app::werkzeugruf {

namespace {

using nlohmann::json;

const json* feld_wert(const json& argumente, std::string_view feld) {
    if (!argumente.is_object()) return nullptr;
    auto it = argumente.find(feld);
    return it == argumente.end() ? nullptr : &*it;
}

}  // namespace

std::optional<std::string> argument_zeichenkette(const json& argumente, std::string_view feld) {
    const auto* text = core::json::textfeld(argumente, feld);
    if (!text) return std::nullopt;
    return *text;
}

std::string argument_text(const json& argumente, std::string_view feld) {
    const auto* text = core::json::textfeld(argumente, feld);
    return text ? std::string(core::utf8::trimmen(*text)) : std::string();
}

Werkzeugergebnis<std::string> argument_pflichttext(const json& argumente, std::string_view feld) {
    std::string t = argument_text(argumente, feld);
    if (t.empty()) return meldung("Das Feld „" + std::string(feld) + "\" fehlt oder ist leer.");
    return t;
}

Werkzeugergebnis<std::int64_t> argument_ganzzahl(const json& argumente, std::string_view feld) {
    const json* w = feld_wert(argumente, feld);
    if (w != nullptr && w->is_number_unsigned() &&
        w->get<std::uint64_t>() <=
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return static_cast<std::int64_t>(w->get<std::uint64_t>());
    if (w != nullptr && w->is_number_integer() && !w->is_number_unsigned())
        return w->get<std::int64_t>();
    return meldung("Das Feld „" + std::string(feld) + "\" fehlt oder ist keine Zahl.");
}

std::vector<std::string> argument_textliste(const json& argumente, std::string_view feld) {
    std::vector<std::string> out;
    auto nehmen = [&out](std::string_view stueck) {
        auto t = core::utf8::trimmen(stueck);
        if (!t.empty()) out.emplace_back(t);
    };
    const json* w = feld_wert(argumente, feld);
    if (w == nullptr) return out;
    if (w->is_string()) {
        std::string_view rest = w->get_ref<const std::string&>();
        while (true) {
            const auto komma = rest.find(',');
            nehmen(rest.substr(0, komma));
            if (komma == std::string_view::npos) break;
            rest.remove_prefix(komma + 1);
        }
    } else if (w->is_array()) {
        for (const auto& e : *w) {
            if (e.is_string()) nehmen(e.get_ref<const std::string&>());
        }
    }
    return out;
}

std::uint32_t argument_grenze(const json& argumente, std::uint32_t standard) {
    const json* w = feld_wert(argumente, "grenze");
    std::uint64_t n = standard;
    if (w != nullptr && w->is_number_unsigned())
        n = w->get<std::uint64_t>();
    else if (w != nullptr && w->is_number_integer() && w->get<std::int64_t>() >= 0)
        n = static_cast<std::uint64_t>(w->get<std::int64_t>());
    if (n == 0) return 1;
    return n > 100 ? 100 : static_cast<std::uint32_t>(n);
}

std::optional<std::string> konto_ungetrimmt(const json& argumente) {
    auto k = argument_zeichenkette(argumente, "konto");
    if (!k || k->empty()) return std::nullopt;
    return k;
}

std::optional<std::string> konto_getrimmt(const json& argumente) {
    std::string k = argument_text(argumente, "konto");
    if (k.empty()) return std::nullopt;
    return k;
}

void nach_zeitschluessel_ordnen(std::vector<json>& eintraege, std::string_view schluessel) {
    auto zeit = [schluessel](const json& e) -> std::optional<std::int64_t> {
        auto r = argument_ganzzahl(e, schluessel);
        return r ? std::optional<std::int64_t>(*r) : std::nullopt;
    };
    // std::optional orders none before every value.
    std::stable_sort(eintraege.begin(), eintraege.end(),
                     [&](const json& a, const json& b) { return zeit(a) < zeit(b); });
}

}  // namespace kelvo::app::werkzeugruf
