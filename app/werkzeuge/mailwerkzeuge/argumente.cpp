// The argument readers of the mail tools and the JSON equality of the preview re-checks.

#include <limits>

#include "app/werkzeuge/mailwerkzeuge/koerper.hpp"
#include "core/utf8.hpp"

namespace kelvo::app::werkzeugruf {

using nlohmann::json;

// The pointer leads into the caller's arguments and owns nothing, so it holds only while they live
// unchanged. A field that is present but null gives a pointer to a JSON null, not nullptr.
const json* argumentwert(const json& argumente, std::string_view feld) {
    if (!argumente.is_object()) return nullptr;
    auto it = argumente.find(feld);
    return it == argumente.end() ? nullptr : &*it;
}

std::optional<std::uint64_t> nichtnegative_zahl(const json& argumente, std::string_view feld) {
    const json* w = argumentwert(argumente, feld);
    if (w == nullptr) return std::nullopt;
    // Unsigned values come first, because one above the signed maximum would turn negative in the
    // signed read below. A signed 5 passes there; -1 and 3.0 end as no value.
    if (w->is_number_unsigned()) return w->get<std::uint64_t>();
    if (w->is_number_integer() && w->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(w->get<std::int64_t>());
    return std::nullopt;
}

std::optional<bool> schalter(const json& argumente, std::string_view feld) {
    const json* w = argumentwert(argumente, feld);
    if (w == nullptr || !w->is_boolean()) return std::nullopt;
    return w->get<bool>();
}

Werkzeugergebnis<std::string> pflichtargument_text(const json& argumente, std::string_view feld) {
    const json* w = argumentwert(argumente, feld);
    // The order guards the last test: get_ref throws on a value that is not a string.
    if (w == nullptr || !w->is_string() || core::utf8::ist_leer(w->get_ref<const std::string&>()))
        return meldung("Das Feld " + std::string(feld) + " fehlt.");
    return w->get<std::string>();
}

}  // namespace kelvo::app::werkzeugruf
