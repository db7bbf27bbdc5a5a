/*
 * Builds the German confirmation texts for creating and for cancelling an event; the matching
 * cards in the header hold pointers to both functions.
 */
#include "app/werkzeuge/pim_schreiben.hpp"

#include <fmt/format.h>

#include "app/werkzeugruf/rueckfrage.hpp"

namespace kelvo::app::werkzeugruf {

// Two wordings, chosen by whether attendees are given, because only with attendees does the user's
// consent also cover sending an invitation.
std::string frage_termin_anlegen(const nlohmann::json& argumente) {
    const auto teilnehmer = argument_text_oder_liste(argumente, "teilnehmer");
    // The attendee text goes into the question so that the user sees who will be written to before
    // agreeing.
    if (!teilnehmer.empty())
        return fmt::format("Den Termin „{}“ anlegen und {} einladen. Die Einladung geht hinaus.",
                           titel_argument(argumente), teilnehmer);
    return fmt::format("Den Termin „{}“ anlegen.", titel_argument(argumente));
}

// The argument is unnamed because a call carries only an account and an event id, nothing a reader
// would recognise; the parameter stays so that the signature fits the card.
std::string frage_termin_absagen(const nlohmann::json&) {
    return "Diesen Termin absagen. Die Teilnehmenden werden benachrichtigt.";
}

}  // namespace kelvo::app::werkzeugruf
