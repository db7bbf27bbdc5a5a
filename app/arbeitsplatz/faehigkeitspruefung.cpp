#include "app/arbeitsplatz/faehigkeitspruefung.hpp"

#include "app/arbeitsplatz/arbeitsplatz.hpp"
#include "app/werkzeugruf/zustaendigkeit.hpp"
#include "core/utf8.hpp"

namespace kelvo::app {

namespace {

using Json = nlohmann::json;

std::string mit_schlusssatz(std::string_view text) {
    return std::string(text) +
           " Keine Aktion ausgeführt. Fehlende Angaben als normale Chatfrage klären; keine "
           "Freigabekarte für die Einrichtung erzeugen.";
}

bool hat_inhalt(const Json& argumente, std::string_view feld) {
    if (!argumente.is_object()) return false;
    auto it = argumente.find(feld);
    if (it == argumente.end() || it->is_null()) return false;
    if (it->is_string()) return !core::utf8::trimmen(it->get_ref<const std::string&>()).empty();
    if (it->is_array()) return !it->empty();
    return true;
}

}  // namespace

std::optional<std::string> konto_faehigkeit_pruefen(Kern& kern, std::string_view werkzeug,
                                                    const Json& argumente) {
    if (!werkzeugruf::werkzeug_aendert_konto(werkzeug)) return std::nullopt;
    std::optional<std::string> konto;
    if (argumente.is_object()) {
        auto k = argumente.find("konto");
        if (k != argumente.end() && k->is_string() && !k->get_ref<const std::string&>().empty())
            konto = k->get<std::string>();
    }
    auto konten = kern_konten_mit_hauptkonto(kern);
    if (!konten) return appfehler_text(konten.error());
    if (!konto && konten->size() >= 2) {
        return "Für diese Änderung fehlt das Zielkonto und mehrere Konten sind eingerichtet. Das "
               "Konto aus dem eindeutigen Nutzerauftrag oder Originalbeleg verwenden; andernfalls "
               "als normale Chatfrage nachfragen. Keine Aktion ausgeführt.";
    }
    const std::optional<std::string_view> ziel =
        konto ? std::optional<std::string_view>(*konto) : std::nullopt;
    if (werkzeug == "mail.move_folder" || werkzeug == "mail.rename_folder" ||
        werkzeug == "mail.delete_folder") {
        auto anbieter = backend_fuer_konto(kern, ziel);
        if (!anbieter) return appfehler_text(anbieter.error());
        if (!(*anbieter)->can_rename_note_folders())
            return "Diese Anbindung unterstützt keine Ordnerverwaltung.";
    }
    auto anbieter = backend_fuer_konto(kern, ziel);
    if (!anbieter) return appfehler_text(anbieter.error());
    const core::Faehigkeiten f = (*anbieter)->capabilities();
    const KontoDto* eintrag = kontoeintrag_waehlen(*konten, konto);
    const std::string protokoll = eintrag ? eintrag->protokoll : std::string();

    if (!f.aenderungen)
        return mit_schlusssatz("Dieser Anbieterzugang unterstützt keine Änderungen.");
    if ((werkzeug == "mail.create_rule" || werkzeug == "mail.delete_rule") && !f.regeln)
        return mit_schlusssatz("Diese Anbindung unterstützt keine Posteingangsregeln.");
    if (werkzeug == "mail.set_auto_reply" && !f.abwesenheit)
        return mit_schlusssatz("Diese Anbindung unterstützt keine Abwesenheitsantwort.");
    if (werkzeug == "mail.ordner_anlegen" && !f.mailordner_anlegen)
        return mit_schlusssatz("Dieses Konto kann keine Mailordner anlegen.");
    if (werkzeug.starts_with("mail.") && !f.mail)
        return mit_schlusssatz("Dieses Konto bietet keinen Mailzugang.");
    if (werkzeug.starts_with("kontakte.") && !f.kontakte)
        return mit_schlusssatz(
            "Für dieses Konto ist kein Kontaktzugang eingerichtet. Ein passendes vorhandenes "
            "Adressbuch wählen oder CardDAV in den Kontoeinstellungen ergänzen.");
    if (werkzeug.starts_with("kalender.") && !f.kalender)
        return mit_schlusssatz(
            "Für dieses Konto ist kein Kalenderzugang eingerichtet. Einen passenden vorhandenen "
            "Kalender wählen oder CalDAV in den Kontoeinstellungen ergänzen.");
    if ((werkzeug == "notizen.ordner_anlegen" || werkzeug == "aufgaben.ordner_anlegen") &&
        !f.pim_ordner_anlegen)
        return mit_schlusssatz(
            "Dieses Konto kann keine Aufgaben- oder Notizordner beim Anbieter anlegen. Einzelne "
            "Aufgaben und Notizen sind weiterhin lokal möglich.");
    if (werkzeug == "kalender.einladung_beantworten" && !f.einladungen_beantworten)
        return mit_schlusssatz("Dieser Kalenderzugang kann keine Einladungen beantworten.");
    if ((werkzeug == "kalender.anlegen" || werkzeug == "kalender.speichern") &&
        (protokoll == "imap" || protokoll == "jmap") && hat_inhalt(argumente, "teilnehmer"))
        return mit_schlusssatz(
            "CalDAV-Einladungsversand ist noch nicht angebunden. Im Chat zwischen persönlichem "
            "Termin und Einladung über einen geeigneten Kalenderdienst klären; Teilnehmer nicht "
            "still entfernen.");
    return std::nullopt;
}

}  // namespace kelvo::app
