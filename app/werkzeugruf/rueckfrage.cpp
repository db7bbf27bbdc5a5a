#include "app/werkzeugruf/rueckfrage.hpp"

#include "core/json_felder.hpp"

#include <fmt/format.h>
#include <algorithm>

namespace kelvo::app::werkzeugruf {

namespace {

using nlohmann::json;

std::string text_von(const json& argumente, std::string_view schluessel) {
    return core::json::text_oder_leer(argumente, schluessel);
}

std::string rollenname(const json& argumente) {
    const auto rolle = text_von(argumente, "role");
    if (rolle == "Reviewer") return "Lesen";
    if (rolle == "Editor") return "Bearbeiten";
    if (rolle == "Remove") return "Direkte Freigabe entfernen";
    return "Unbekannt";
}

// The second of exactly two strings of a JSON array text, else the text itself.
std::string kalendername(const std::string& kennung) {
    const auto paar = json::parse(kennung, nullptr, false);
    if (paar.is_array() && paar.size() == 2 && paar[0].is_string() && paar[1].is_string())
        return paar[1].get<std::string>();
    return kennung;
}

}  // namespace

std::string argument_text_oder_liste(const json& argumente, std::string_view schluessel) {
    if (!argumente.is_object()) return {};
    auto w = argumente.find(schluessel);
    if (w == argumente.end()) return {};
    if (w->is_string()) return w->get<std::string>();
    if (!w->is_array()) return {};
    std::string aus;
    for (const auto& e : *w) {
        if (!e.is_string()) continue;
        if (!aus.empty()) aus += ", ";
        aus += e.get<std::string>();
    }
    return aus;
}

std::string titel_argument(const json& argumente) { return text_von(argumente, "titel"); }

std::string kalenderkennung_text(const json& argumente) {
    return text_von(argumente, "calendarId");
}

std::string werkzeug_rueckfrage_text(std::string_view name, const json& argumente) {
    const auto konto = text_von(argumente, "konto");
    const std::string postfach = konto.empty() ? std::string() : " aus dem Postfach " + konto;
    if (name == "mail.senden")
        return fmt::format(
            "Eine Nachricht{} an {} senden — Betreff „{}“. Sie verlässt damit das Haus.", postfach,
            argument_text_oder_liste(argumente, "an"), text_von(argumente, "betreff"));
    if (name == "mail.verschieben")
        return fmt::format("Die Nachricht {}{} in einen anderen Ordner verschieben.",
                           text_von(argumente, "kennung"), postfach);
    if (name == "kalender.anlegen") {
        const auto teilnehmer = argument_text_oder_liste(argumente, "teilnehmer");
        if (!teilnehmer.empty())
            return fmt::format(
                "Den Termin „{}“ anlegen und {} einladen. Die Einladung geht hinaus.",
                titel_argument(argumente), teilnehmer);
        return fmt::format("Den Termin „{}“ anlegen.", titel_argument(argumente));
    }
    if (name == "kalender.absagen")
        return "Diesen Termin absagen. Die Teilnehmenden werden benachrichtigt.";
    if (name == "quarantaene.spam")
        return "Diese Quarantäne-Nachricht als Spam melden und löschen?";
    if (name == "quarantaene.freigeben") return "Diese Nachricht aus der Quarantäne freigeben?";
    if (name == "quarantaene.blockieren")
        return "Den Absender dieser Quarantäne-Nachricht für deren Organisation blockieren und "
               "die Nachricht löschen?";
    if (name == "quarantaene.whitelisten")
        return "Den Absender für die Organisation erlauben und die Nachricht freigeben?";
    if (name == "planning.move_event") return "Diesen Termin verschieben?";
    if (name == "planning.remove_calendar")
        return "Diesen Kalender aus Ravelo Planung entfernen? Termine und "
               "Exchange-Berechtigungen bleiben erhalten.";
    if (name == "planning.add_shared_calendar")
        return fmt::format(
            "Den freigegebenen Kalender {} über {} zur Ravelo Planung hinzufügen? Die vorhandene "
            "Exchange-Freigabe wird geprüft.",
            text_von(argumente, "address"), text_von(argumente, "parent"));
    if (name == "planning.set_calendar_permission")
        return fmt::format(
            "Exchange-Kalenderfreigabe für {} ändern? Berechtigung: {}. Kalender: {}.",
            text_von(argumente, "recipient"), rollenname(argumente),
            kalendername(kalenderkennung_text(argumente)));
    return fmt::format("„{}“ ausführen.", name);
}

std::expected<const KernWerkzeug*, Rechtfehler> werkzeug_recht_pruefen(
    std::string_view name, std::span<const Werkzeugrecht> rechte) {
    const auto* zeile = kern_werkzeugdefinition_finden(name);
    if (!zeile) return std::unexpected(Rechtfehler{std::string(name), std::nullopt});
    if (std::find(rechte.begin(), rechte.end(), zeile->recht) == rechte.end())
        return std::unexpected(Rechtfehler{std::string(name), zeile->recht});
    return zeile;
}

std::string werkzeug_recht_fehler_text(const Rechtfehler& f) {
    if (!f.recht)
        return fmt::format("Das Werkzeug „{}\" gibt es in dieser Fassung von Fenra Kelvo nicht.",
                           f.name);
    return fmt::format(
        "„{}\" braucht das Recht „{}\", und dieses Plugin hat es nicht verlangt. Es steht im "
        "Manifest, und du müsstest ihm beim Einspielen zustimmen.",
        f.name, recht_name(*f.recht));
}

}  // namespace kelvo::app::werkzeugruf
