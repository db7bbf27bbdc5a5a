/*
 * Decides which kind of tool a name belongs to. Names of the computer, office, file and desktop
 * modules are looked up in the definitions their delegate returns at that moment, the others in
 * fixed lists compiled in here. The comparison is exact in both cases, and an unknown name is
 * simply false. The mail check also looks into the call's arguments.
 */
#include "mitarbeiter/werkzeugarten.hpp"

#include <array>

namespace kelvo::mitarbeiter {

namespace {

// An unset delegate means that the module offers nothing. The list is fetched again on each lookup
// and nothing is cached, so the cost of a call is that of building the whole list.
bool definiert(const Werkzeugdelegaten::Definitionen& liste, std::string_view name) {
    if (!liste) return false;
    for (const auto& d : liste()) {
        if (!d.is_object()) continue;
        auto n = d.find("name");
        // The type check must come before `get_ref`, which throws when the value is not a string.
        if (n != d.end() && n->is_string() && n->get_ref<const std::string&>() == name) return true;
    }
    return false;
}

template <std::size_t N>
bool einer_von(const std::array<std::string_view, N>& namen, std::string_view name) {
    for (auto n : namen) {
        if (n == name) return true;
    }
    return false;
}

// A missing key, an empty array and a value of another type all count as no list; `{"a":1}` is not
// empty but still gives false.
bool nichtleere_liste(const nlohmann::json& a, std::string_view schluessel) {
    auto it = a.find(schluessel);
    return it != a.end() && it->is_array() && !it->empty();
}

}  // namespace

// This lookup and the next three differ only in the list they ask, so a name offered by one module
// does not count for another.
bool ist_computer_werkzeug(const Werkzeugdelegaten& d, std::string_view name) {
    return definiert(d.computer_definitionen, name);
}
bool ist_office_werkzeug(const Werkzeugdelegaten& d, std::string_view name) {
    return definiert(d.office_definitionen, name);
}
bool ist_datei_werkzeug(const Werkzeugdelegaten& d, std::string_view name) {
    return definiert(d.datei_definitionen, name);
}
bool ist_desktop_werkzeug(const Werkzeugdelegaten& d, std::string_view name) {
    return definiert(d.desktop_definitionen, name);
}

bool ist_office_dokument_werkzeug(std::string_view name) {
    static constexpr std::array<std::string_view, 4> namen{
        "documents.compare", "documents.read_styles", "documents.inspect_office",
        "documents.create_presentation"};
    return einer_von(namen, name);
}

bool ist_arbeitsplan_werkzeug(std::string_view name) {
    static constexpr std::array<std::string_view, 2> namen{"wiedervorlagen.speichern",
                                                           "briefing.einstellen"};
    return einer_von(namen, name);
}

bool ist_rueckfrage_werkzeug(std::string_view name) {
    static constexpr std::array<std::string_view, 2> namen{"rueckfragen.einstellen",
                                                           "rueckfragen.liste"};
    return einer_von(namen, name);
}

bool mail_mit_anhaengen(std::string_view name, const nlohmann::json& argumente) {
    static constexpr std::array<std::string_view, 3> namen{"mail.senden", "mail.entwurf",
                                                           "mail.revise_draft"};
    // The name decides first: a tool outside these three is false even if its arguments carry a
    // filled `anhaenge`.
    if (!einer_von(namen, name) || !argumente.is_object()) return false;
    if (nichtleere_liste(argumente, "anhaenge")) return true;
    // An empty `anhaenge` does not settle the matter; with `"anhaenge":[]` and
    // `"dokumentAnhaenge":[1]` the answer is still true. What the entries contain is not examined.
    return nichtleere_liste(argumente, "dokumentAnhaenge");
}

}  // namespace kelvo::mitarbeiter
