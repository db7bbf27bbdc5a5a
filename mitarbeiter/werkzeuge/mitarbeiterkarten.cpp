// The co-worker's families in catalogue order: a new family is a file of cards and one line here.

#include <initializer_list>
#include <unordered_map>
#include <vector>

#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/json.hpp"
#include "mitarbeiter/werkzeuge/ablauf_karten.hpp"
#include "mitarbeiter/werkzeuge/arbeitsbereich_karten.hpp"
#include "mitarbeiter/werkzeuge/arbeitsplan_karten.hpp"
#include "mitarbeiter/werkzeuge/buerodokumente_karten.hpp"
#include "mitarbeiter/werkzeuge/computer_karten.hpp"
#include "mitarbeiter/werkzeuge/dateien_karten.hpp"
#include "mitarbeiter/werkzeuge/desktop_karten.hpp"
#include "mitarbeiter/werkzeuge/dokumente_karten.hpp"
#include "mitarbeiter/werkzeuge/eigene_karten.hpp"
#include "mitarbeiter/werkzeuge/gedaechtnis_karten.hpp"
#include "mitarbeiter/werkzeuge/internet_karten.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "mitarbeiter/werkzeuge/office_karten.hpp"
#include "mitarbeiter/werkzeuge/rueckfragen_karten.hpp"
#include "mitarbeiter/werkzeuge/thema_karten.hpp"
#include "mitarbeiter/werkzeuge/tokenverbrauch_karten.hpp"

namespace kelvo::mitarbeiter {

namespace {

// The joined vector is built once, on the first call, and never changes afterwards. That is what
// lets mitarbeiterkarten() hand out a span and mitarbeiterkarte_finden() a pointer into it: adding
// a card later could move the storage and leave both dangling.
const std::vector<Mitarbeiterkarte>& alle() {
    static const std::vector<Mitarbeiterkarte> k = [] {
        std::vector<Mitarbeiterkarte> v;
        using Familie = std::span<const Mitarbeiterkarte>;
        // The order of the families is the order of the span callers see, and it decides which
        // card kartenname() returns when several share one Weg.
        for (Familie f : std::initializer_list<Familie>{
                 EIGENE_KARTEN, THEMA_KARTEN, GEDAECHTNIS_KARTEN, ARBEITSPLAN_KARTEN,
                 DOKUMENTE_KARTEN, DESKTOP_KARTEN, OFFICE_KARTEN, DATEIEN_KARTEN,
                 ARBEITSBEREICH_KARTEN, BUERODOKUMENTE_KARTEN, COMPUTER_KARTEN,
                 TOKENVERBRAUCH_KARTEN, ABLAUF_KARTEN, RUECKFRAGEN_KARTEN, INTERNET_KARTEN})
            v.insert(v.end(), f.begin(), f.end());
        return v;
    }();
    return k;
}

}  // namespace

// An unknown name gives Keine, the same answer as a core tool that has no preview, so a caller
// cannot tell the two apart here. The co-worker's own names are no core tools and also end in the
// fallback.
app::werkzeugruf::Vorschau kernvorschau(std::string_view name) {
    const auto* karte = app::werkzeugruf::kern_werkzeugdefinition_finden(name);
    return karte ? karte->vorschau : app::werkzeugruf::Vorschau::Keine;
}

// Fest is the answer for names the core table does not know; the lookup is by exact spelling, so
// "Mail.verschieben" with a capital M gets Fest as well.
app::werkzeugruf::Zusageform kernzusageform(std::string_view name) {
    const auto* karte = app::werkzeugruf::kern_werkzeugdefinition_finden(name);
    return karte ? karte->zusageform : app::werkzeugruf::Zusageform::Fest;
}

app::werkzeugruf::Pimeintrag kernpimeintrag(std::string_view name) {
    const auto* karte = app::werkzeugruf::kern_werkzeugdefinition_finden(name);
    return karte ? karte->pimeintrag : app::werkzeugruf::Pimeintrag::Keiner;
}

std::span<const Mitarbeiterkarte> mitarbeiterkarten() { return alle(); }

// Finds a card by its exact name: another case or a trailing space, as in "agent.audit_log ",
// gives null. The index is built on the first call, and its keys and pointers both refer to the
// cards held by alle(), so the result stays valid and must not be freed.
const Mitarbeiterkarte* mitarbeiterkarte_finden(std::string_view name) {
    static const std::unordered_map<std::string_view, const Mitarbeiterkarte*> namen = [] {
        std::unordered_map<std::string_view, const Mitarbeiterkarte*> m;
        // emplace keeps the first entry of a name. A second card with the same name would still
        // appear in mitarbeiterkarten() but could never be found here, which is why names must be
        // unique across all families.
        for (const auto& k : alle()) m.emplace(k.name, &k);
        return m;
    }();
    const auto it = namen.find(name);
    return it == namen.end() ? nullptr : it->second;
}

// Returns the first card in catalogue order, so the answer is unique only for a Weg that a single
// card carries. Weg::Office, for example, stands on 23 cards of one family and does not identify a
// tool. Without a match the view is empty.
std::string_view kartenname(Weg weg) {
    for (const auto& k : alle())
        if (k.weg == weg) return k.name;
    return {};
}

// Starts from the name and compares that card's Weg, so it also holds for a Weg shared by a whole
// family, where comparing with kartenname() would match just the first card. An unknown name gives
// false.
bool hat_weg(std::string_view name, Weg weg) {
    const auto* karte = mitarbeiterkarte_finden(name);
    return karte && karte->weg == weg;
}

// A schema that does not parse, or parses to something other than an object, becomes an empty
// object instead of an error. Cards without a built handler may leave their schema empty and take
// this path too.
Werkzeugdefinition kartendefinition(const Mitarbeiterkarte& karte) {
    auto gelesen = core::json::parse(karte.schema);
    return {std::string(karte.name), std::string(karte.beschreibung),
            gelesen && gelesen->is_object() ? std::move(*gelesen) : nlohmann::json::object()};
}

// Goes from Weg to name to card, so for a shared Weg it describes only the first card. If no card
// carries the Weg, the empty name finds nothing and the result is an empty object.
nlohmann::json kartendefinition_json(Weg weg) {
    const auto* karte = mitarbeiterkarte_finden(kartenname(weg));
    return karte ? katalogeintrag(kartendefinition(*karte)) : nlohmann::json::object();
}

}  // namespace kelvo::mitarbeiter
