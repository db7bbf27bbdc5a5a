/*
 * Words the questions asked before a planning change and runs a planning tool by name. The
 * question functions only build text from the call's arguments; they change nothing and decide
 * nothing. The dispatcher at the end finds the card for a name and hands arguments and environment
 * to the function stored on it, so a new tool needs a card but no new branch here.
 */
#include "app/werkzeuge/planung.hpp"

#include <fmt/format.h>

#include "app/werkzeugruf/rueckfrage.hpp"
#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/json_felder.hpp"

namespace kelvo::app::werkzeugruf {

namespace {

using nlohmann::json;

// Turns the role value of the call into the German wording of the permission question. The three
// compared texts must stay equal to the enum in the schema of planning.set_calendar_permission.
std::string rollenname(const json& argumente) {
    const auto rolle = core::json::text_oder_leer(argumente, "role");
    if (rolle == "Reviewer") return "Lesen";
    if (rolle == "Editor") return "Bearbeiten";
    // Remove is a role value in the call but means taking a permission away, so the question
    // spells that out instead of naming a level of access.
    if (rolle == "Remove") return "Direkte Freigabe entfernen";
    // The comparison is exact, so "editor" in lower case ends here too. The question is still
    // built, and the user sees that the role was not recognised.
    return "Unbekannt";
}

// The second of exactly two strings of a JSON array text, else the text itself.
std::string kalendername(const std::string& kennung) {
    const auto paar = core::json::parse(kennung);
    // The order of the tests matters: the parse result is checked before it is dereferenced, and
    // the size before the elements are indexed. For example, ["k1","Team"] gives Team, while
    // ["k1"] and ["k1",5] fall through.
    if (paar && paar->is_array() && paar->size() == 2 && (*paar)[0].is_string() &&
        (*paar)[1].is_string())
        return (*paar)[1].get<std::string>();
    // Text that is not such a pair is shown unchanged, so the question still names the calendar in
    // some form.
    return kennung;
}

}  // namespace

// The arguments stay unused because the schema offers only ids, a revision and times in
// milliseconds, with no event title to show.
std::string frage_termin_verschieben(const json&) { return "Diesen Termin verschieben?"; }

// The wording sets the limits of the action: the calendar leaves the planning list, while events
// and Exchange permissions remain. It has to agree with the card of planning.remove_calendar.
std::string frage_kalender_entfernen(const json&) {
    return "Diesen Kalender aus Ravelo Planung entfernen? Termine und Exchange-Berechtigungen "
           "bleiben erhalten.";
}

std::string frage_kalender_hinzufuegen(const json& argumente) {
    // The placeholders are filled in order: first the address whose calendar is shared, then the
    // parent it is reached through. Swapping the two would still compile but would ask about the
    // wrong mailbox.
    return fmt::format(
        "Den freigegebenen Kalender {} über {} zur Ravelo Planung hinzufügen? Die vorhandene "
        "Exchange-Freigabe wird geprüft.",
        core::json::text_oder_leer(argumente, "address"),
        core::json::text_oder_leer(argumente, "parent"));
}

std::string frage_kalenderrecht_aendern(const json& argumente) {
    // With recipient "Team B", role "Editor" and the calendar text ["k1","Planung"], the question
    // ends in "Berechtigung: Bearbeiten. Kalender: Planung." The order of the three values must
    // follow the sentence, as all are strings and a mix-up would compile.
    return fmt::format("Exchange-Kalenderfreigabe für {} ändern? Berechtigung: {}. Kalender: {}.",
                       core::json::text_oder_leer(argumente, "recipient"), rollenname(argumente),
                       kalendername(kalenderkennung_text(argumente)));
}

// Dispatches through the card's function pointer and reports an unknown name as an error value,
// not by an exception of its own. The right and the question on the card are not consulted here,
// so the caller has to settle both beforehand.
std::expected<json, std::string> planungswerkzeug_ausfuehren(std::string_view name,
                                                             const json& argumente,
                                                             const Planungsumgebung& umgebung) {
    const auto* karte = kern_werkzeugdefinition_finden(name);
    // The null test on the card comes first, as the second test reads through it. The second one
    // turns away tools that have a card but no planning function, with the same message as for a
    // name that is not found.
    if (karte == nullptr || karte->planung == nullptr)
        return std::unexpected(std::string("Unbekanntes Planungswerkzeug."));
    // The tool's result or error text is passed on as it is.
    return karte->planung(argumente, umgebung);
}

}  // namespace kelvo::app::werkzeugruf
