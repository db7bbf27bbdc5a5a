#include "app/werkzeugruf/werkzeugruf.hpp"

#include <array>
#include <string>

#include "app/mail/mailstil.hpp"
#include "app/werkzeugruf/familien.hpp"
#include "app/werkzeugruf/verwaltung.hpp"
#include "app/werkzeugruf/zustaendigkeit.hpp"
#include "core/json.hpp"

namespace kelvo::app::werkzeugruf {

namespace {

template <std::size_t N>
bool in(const std::array<std::string_view, N>& liste, std::string_view name) {
    for (auto n : liste) {
        if (n == name) return true;
    }
    return false;
}

constexpr std::array<std::string_view, 7> mail_lesend = {
    "mail.liste",     "mail.lesen",       "mail.suchen",      "mail.ordner",
    "mail.gespraech", "mail.postausgang", "mail.aktionsstand"};
constexpr std::array<std::string_view, 4> mail_aendernd = {"mail.markieren", "mail.kategorien",
                                                           "mail.verschieben", "mail.entfernen"};
constexpr std::array<std::string_view, 3> mail_schreibend = {"mail.senden", "mail.entwurf",
                                                             "mail.revise_draft"};
constexpr std::array<std::string_view, 12> pim_lesend = {
    "kalender.termine", "kalender.konflikte", "kontakte.liste", "kontakte.suchen",
    "kontakte.ordner",  "kontakte.lesen",     "aufgaben.liste", "aufgaben.ordner",
    "aufgaben.lesen",   "notizen.suchen",     "notizen.ordner", "notizen.lesen"};

}  // namespace

Werkzeugergebnis<nlohmann::json> werkzeugruf_ausfuehren(store::Store& store, std::string_view name,
                                                        const nlohmann::json& argumente,
                                                        std::int64_t jetzt_ms) {
    if (name == "mail.recipient_styles") {
        auto stil = mailstil_ermitteln(store, argumente);
        if (!stil) return meldung(std::move(stil.error()));
        return core::json::to_value(*stil);
    }
    if (ist_verwaltungswerkzeug(name))
        return verwaltungswerkzeug_ausfuehren(store, name, argumente, jetzt_ms);
    if (in(mail_lesend, name)) return mail_lesend_ausfuehren(store, name, argumente);
    if (in(mail_aendernd, name)) return mail_aendernd_ausfuehren(store, name, argumente, jetzt_ms);
    if (in(mail_schreibend, name))
        return mail_schreibend_ausfuehren(store, name, argumente, jetzt_ms);
    if (in(pim_lesend, name)) return pim_lesend_ausfuehren(store, name, argumente);
    if (name == "zeit.umrechnen") return zeit_umrechnen(argumente);
    if (name == "dateien.lesen" || name == "dateien.ordner")
        return std::unexpected(Werkzeugfehler::huellenwerkzeug(std::string(name)));
    return meldung("„" + std::string(name) + "\" wird hier nicht bedient — siehe `weg()`.");
}

}  // namespace kelvo::app::werkzeugruf
