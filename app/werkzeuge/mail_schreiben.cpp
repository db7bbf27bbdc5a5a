#include "app/werkzeuge/mail_schreiben.hpp"

#include <fmt/format.h>

#include "app/werkzeugruf/rueckfrage.hpp"
#include "core/json_felder.hpp"

namespace kelvo::app::werkzeugruf {

std::string frage_mail_senden(const nlohmann::json& argumente) {
    return fmt::format("Eine Nachricht{} an {} senden — Betreff „{}“. Sie verlässt damit das Haus.",
                       postfach_zusatz(argumente), argument_text_oder_liste(argumente, "an"),
                       core::json::text_oder_leer(argumente, "betreff"));
}

std::string frage_mail_verschieben(const nlohmann::json& argumente) {
    // The message's id means nothing to the user; the lines below name it by its subject.
    return fmt::format("Die Nachricht{} in einen anderen Ordner verschieben.",
                       postfach_zusatz(argumente));
}

}  // namespace kelvo::app::werkzeugruf
