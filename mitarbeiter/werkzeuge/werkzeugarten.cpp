/*
 * Sorts tool names into groups and filters tool catalogues by name. The section tests look up the
 * name's card, the module tests run the module's definition function, and the catalogue filters
 * share one helper that rebuilds the array. All the reading of names from definitions goes through
 * definitionsname, so a missing or non-string name counts as empty.
 */
#include "mitarbeiter/werkzeuge/werkzeugarten.hpp"

#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

namespace {

// A name without a card belongs to no section.
bool im_abschnitt(std::string_view name, Werkzeugabschnitt abschnitt) {
    const auto* karte = mitarbeiterkarte_finden(name);
    return karte && karte->abschnitt == abschnitt;
}

// An object under the key does not count, even when it has members.
bool nichtleere_liste(const nlohmann::json& a, std::string_view schluessel) {
    auto it = a.find(schluessel);
    return it != a.end() && it->is_array() && !it->empty();
}

// The view points into the string held by d, so it must not outlive d or be used after d is moved.
std::string_view definitionsname(const nlohmann::json& d) {
    if (!d.is_object()) return {};
    auto n = d.find("name");
    return n != d.end() && n->is_string() ? std::string_view(n->get_ref<const std::string&>())
                                          : std::string_view();
}

// The string check keeps an empty name from matching a definition that has no usable name.
bool definiert(const Werkzeugdelegaten::Definitionen& liste, std::string_view name) {
    if (!liste) return false;
    for (const auto& d : liste())
        if (d.is_object() && d.contains("name") && d["name"].is_string() &&
            definitionsname(d) == name)
            return true;
    return false;
}

// The predicate finishes with the name before the entry is moved; a catalogue that is not an array
// stays as it is.
template <class P>
void entfernen(nlohmann::json& katalog, P&& weg) {
    if (!katalog.is_array()) return;
    nlohmann::json rest = nlohmann::json::array();
    for (auto& d : katalog)
        if (!weg(definitionsname(d))) rest.push_back(std::move(d));
    katalog = std::move(rest);
}

}  // namespace

bool ist_computer_werkzeug(const Werkzeugdelegaten& d, std::string_view name) {
    return definiert(d.computer_definitionen, name);
}
bool ist_desktop_werkzeug(const Werkzeugdelegaten& d, std::string_view name) {
    return definiert(d.desktop_definitionen, name);
}

bool ist_office_dokument_werkzeug(std::string_view name) {
    return im_abschnitt(name, Werkzeugabschnitt::Bueodokumente);
}

bool ist_arbeitsplan_werkzeug(std::string_view name) {
    const auto* karte = mitarbeiterkarte_finden(name);
    // Reading karte is allowed only after im_abschnitt has returned true, which implies a card was
    // found.
    return im_abschnitt(name, Werkzeugabschnitt::Arbeitsplan) && !karte->lesend;
}

bool ist_rueckfrage_werkzeug(std::string_view name) {
    return im_abschnitt(name, Werkzeugabschnitt::Rueckfragen);
}

bool mail_mit_anhaengen(std::string_view name, const nlohmann::json& argumente) {
    if (app::werkzeugruf::mailschreibart(name) == app::werkzeugruf::Mailschreiben::Keine ||
        !argumente.is_object())
        return false;
    if (nichtleere_liste(argumente, "anhaenge")) return true;
    return nichtleere_liste(argumente, "dokumentAnhaenge");
}

void computerwerkzeuge_entfernen(const Werkzeugdelegaten& d, nlohmann::json& katalog) {
    if (!d.computer_definitionen) return;
    // Fetched once here, not again for each catalogue entry.
    const auto liste = d.computer_definitionen();
    entfernen(katalog, [&](std::string_view name) {
        for (const auto& c : liste)
            if (definitionsname(c) == name && !name.empty()) return true;
        return false;
    });
}

void ablaufschritt_entfernen(nlohmann::json& katalog) {
    entfernen(katalog, [](std::string_view name) { return hat_weg(name, Weg::Ablaufschritt); });
}

void themenanlage_entfernen(nlohmann::json& katalog) {
    entfernen(katalog, [](std::string_view name) { return hat_weg(name, Weg::Thema); });
}

// The catalogue is taken by value, so the match can be moved out while an lvalue passed by the
// caller stays whole.
std::optional<nlohmann::json> werkzeugdefinition_finden(nlohmann::json katalog,
                                                        std::string_view name) {
    if (!katalog.is_array()) return std::nullopt;
    for (auto& d : katalog)
        if (definitionsname(d) == name) return std::move(d);
    return std::nullopt;
}

}  // namespace kelvo::mitarbeiter
