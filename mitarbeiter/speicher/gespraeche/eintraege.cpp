/*
 * Turns JSON entries into readable text and compares their ids strictly by type.
 * `letzte_eintragstexte` applies `eintragstext` to the tail of a list, and both id checks share
 * `ganzzahl_gleich`, so a number written as text is not taken for an id.
 */
#include "mitarbeiter/speicher/gespraeche/eintraege.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

namespace {

// A JSON integer equal to the sought value; fractions, exponents, text and
// values beyond 64 signed bits never match.
bool ganzzahl_gleich(const json& wert, std::int64_t gesucht) {
    // nlohmann counts unsigned values as integers too: ask for them first.
    if (wert.is_number_unsigned()) {
        const auto u = wert.get<std::uint64_t>();
        // The sign is tested before the cast: otherwise a sought -1 would turn into
        // 18446744073709551615 and equal that stored value.
        return gesucht >= 0 && u == static_cast<std::uint64_t>(gesucht);
    }
    if (wert.is_number_integer()) return wert.get<std::int64_t>() == gesucht;
    return false;
}

}  // namespace

std::string eintragstext(const json& eintrag) {
    // Only one level is unwrapped; an `inhalt` inside `inhalt` is not followed.
    const json& v = eintrag.is_object() && eintrag.contains("inhalt") ? eintrag["inhalt"] : eintrag;
    if (v.is_object()) {
        const auto c = v.find("content");
        if (c != v.end() && c->is_array()) {
            std::string text;
            bool erster = true;
            for (const auto& teil : *c) {
                if (!teil.is_object()) continue;
                const auto t = teil.find("type");
                const auto s = teil.find("text");
                if (t == teil.end() || *t != "text" || s == teil.end() || !s->is_string()) continue;
                // The flag, not an empty `text`, decides on the separator: the parts "" and "b"
                // give a line feed followed by "b".
                if (!erster) text += '\n';
                text += s->get_ref<const std::string&>();
                erster = false;
            }
            // With no text gathered, for example from images alone, the whole value is dumped
            // below.
            if (!text.empty()) return text;
        }
    }
    if (v.is_string()) return v.get<std::string>();
    return v.dump(2);
}

std::vector<std::string> letzte_eintragstexte(const json& liste, std::size_t n) {
    std::vector<std::string> texte;
    if (!liste.is_array() || n == 0) return texte;
    const auto m = liste.size();
    // The comparison keeps the unsigned subtraction from wrapping: 5 entries and n = 3 start at
    // index 2, 2 entries and n = 3 at index 0.
    for (std::size_t i = m > n ? m - n : 0; i < m; ++i) texte.push_back(eintragstext(liste[i]));
    return texte;
}

bool eintrag_zu_id_und_gespraech(const json& eintrag, std::string_view id, std::int64_t gespraech) {
    if (!eintrag.is_object()) return false;
    const auto i = eintrag.find("id");
    const auto g = eintrag.find("conversationId");
    return i != eintrag.end() && i->is_string() && i->get_ref<const std::string&>() == id &&
           g != eintrag.end() && ganzzahl_gleich(*g, gespraech);
}

bool id_in_liste(const json& liste, std::int64_t id) {
    if (!liste.is_array()) return false;
    for (const auto& e : liste) {
        if (!e.is_object()) continue;
        const auto i = e.find("id");
        if (i != e.end() && ganzzahl_gleich(*i, id)) return true;
    }
    return false;
}

}  // namespace kelvo::mitarbeiter
