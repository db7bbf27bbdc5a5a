// The argument readers of the mail tools and the JSON equality of the preview re-checks.

#include <limits>

#include "app/mail_tools/koerper.hpp"
#include "core/utf8.hpp"

namespace kelvo::app::werkzeugruf {

using nlohmann::json;

// The pointer leads into argumente and is valid only while that object lives unchanged. A field
// set to null is found too; the readers below then turn it down by its type.
const json* argumentwert(const json& argumente, std::string_view feld) {
    if (!argumente.is_object()) return nullptr;
    auto it = argumente.find(feld);
    return it == argumente.end() ? nullptr : &*it;
}

std::optional<std::string> optionaler_text(const json& argumente, std::string_view feld) {
    const json* w = argumentwert(argumente, feld);
    if (w == nullptr || !w->is_string()) return std::nullopt;
    return w->get<std::string>();
}

// A parsed 5 and a built 5 both give 5; -1, 5.0 and "5" count as absent.
std::optional<std::uint64_t> nichtnegative_zahl(const json& argumente, std::string_view feld) {
    const json* w = argumentwert(argumente, feld);
    if (w == nullptr) return std::nullopt;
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

// Missing, wrongly typed and blank share one message. The type test must come first, since get_ref
// throws on a value that is no string.
Werkzeugergebnis<std::string> pflichtargument_text(const json& argumente, std::string_view feld) {
    const json* w = argumentwert(argumente, feld);
    if (w == nullptr || !w->is_string() || core::utf8::ist_leer(w->get_ref<const std::string&>()))
        return meldung("Das Feld " + std::string(feld) + " fehlt.");
    return w->get<std::string>();
}

namespace {

// nlohmann keeps a parsed 5 as unsigned and a built 5 as signed; both are the same number.
enum class Zahlart { Ganz, Negativ, Gleitkomma };

Zahlart zahlart(const json& z) {
    if (z.is_number_float()) return Zahlart::Gleitkomma;
    // The unsigned test comes first, so a value beyond the signed range is never read as signed.
    if (z.is_number_unsigned() || z.get<std::int64_t>() >= 0) return Zahlart::Ganz;
    return Zahlart::Negativ;
}

}  // namespace

// Numbers compare by kind, then value: a signed 5 equals an unsigned 5, but 5 and 5.0 differ.
bool json_gleich(const json& a, const json& b) {
    if (a.is_number() && b.is_number()) {
        const auto art = zahlart(a);
        if (art != zahlart(b)) return false;
        switch (art) {
            case Zahlart::Ganz:
                return a.get<std::uint64_t>() == b.get<std::uint64_t>();
            case Zahlart::Negativ:
                return a.get<std::int64_t>() == b.get<std::int64_t>();
            case Zahlart::Gleitkomma:
                return a.get<double>() == b.get<double>();
        }
    }
    // A number against anything else ends here; past this line both sides have the same type.
    if (a.type() != b.type()) return false;
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!json_gleich(a[i], b[i])) return false;
        return true;
    }
    if (a.is_object()) {
        // Equal sizes make the one-way search enough: without them {"a":1} would equal
        // {"a":1,"b":2}. The order of the keys plays no part.
        if (a.size() != b.size()) return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            auto gegen = b.find(it.key());
            if (gegen == b.end() || !json_gleich(*it, *gegen)) return false;
        }
        return true;
    }
    // What is left has no nested values, so the library's comparison will do.
    return a == b;
}

}  // namespace kelvo::app::werkzeugruf
