/*
 * Binds the name of each writing tool to its JSON schema, the right it needs, the question put to
 * the user and the function that does the work. The table is constant data, so a tool is changed
 * by editing its entry. Seventeen tools are marked asynchronous and name a function in .anbieter;
 * office.set_calendar_color is the synchronous one and uses .ausfuehrung and .lokal instead.
 * Sixteen cards carry a fixed question in .frage, while kalender.anlegen and kalender.absagen
 * point to a function in .rueckfrage. Those two functions are declared ahead of the table because
 * its initialiser takes their addresses.
 */
#pragma once

// Tool cards: writing calendars, contacts, tasks and notes; answering invitations.

#include <array>

#include "app/werkzeuge/mailwerkzeuge/mailwerkzeuge.hpp"
#include "app/werkzeuge/werkzeugkarte.hpp"
#include "app/werkzeugruf/familien.hpp"
#include "app/werkzeugruf/werkzeugruf_async.hpp"

namespace kelvo::app::werkzeugruf {

// The questions before a call (pim_schreiben.cpp).
[[nodiscard]] std::string frage_termin_anlegen(const nlohmann::json& argumente);
// Returns the same sentence for any argument, yet it is wired up through .rueckfrage like its
// sibling, so kalender.absagen sets no .frage. Keep the parameter list and return type of both
// functions alike, since both are stored in the same card field. The text promises that attendees
// are notified, which matches the card's description and its .freigabe of Immer; if the behaviour
// of cancelling changes, the three must be changed together.
[[nodiscard]] std::string frage_termin_absagen(const nlohmann::json& argumente);

// Designated initialisers must follow the member order of Werkzeugkarte, and a member left out
// takes its default. Adding a card means raising the 18: too many entries fail to compile, but too
// few leave default cards at the end. Keep .rang ascending and unique; gaps such as 18 to 57 are
// normal here. Moves, new folders and the contact, task and note saves have .folgenreich false;
// removals and calendar writes have it true. In those three saves an empty kennung means a new
// entry, yet the name or title stays required, even to tick off a task:
// {"kennung":"7","titel":"Bericht","erledigt":true}.
inline constexpr std::array<Werkzeugkarte, 18>
    PIM_SCHREIBEN_KARTEN =
        {
            {
                {.rang = 18,
                 .name = "office.set_calendar_color",
                 .beschreibung =
                     R"~(Ändert die Farbe eines eingerichteten Kalenders; ohne color auf Vorgabe zurücksetzen.)~",
                 .schema =
                     R"~({"type":"object","properties":{"konto":{"type":"string"},"color":{"type":"string","pattern":"^#[0-9a-fA-F]{6}$"}},"required":["konto"],"additionalProperties":false})~",
                 .recht = Werkzeugrecht::KalenderSchreiben,
                 .folgenreich = true,
                 .frage = "Die Farbe eines Kalenders ändern.",
                 .zustaendigkeit = Zustaendigkeit::KernSynchron,
                 .verwaltung = Verwaltung::Pflege,
                 .ausfuehrung = verwaltungswerkzeug_ausfuehren,
                 .vorschau = Vorschau::Anzeigefarbe,
                 .lokal = office_set_calendar_color_eintrag},
                {.rang = 57,
                 .name = "kalender.speichern",
                 .beschreibung =
                     R"~(Ändert einen bestehenden Termin. Nicht genannte Felder bleiben bestehen; Teilnehmer können hier nicht geändert werden. Änderungen können Benachrichtigungen auslösen und benötigen Freigabe.)~",
                 .schema =
                     R"~({"type":"object","properties":{"konto":{"type":"string"},"kennung":{"type":"string"},"titel":{"type":"string"},"beginnMs":{"type":"integer"},"endeMs":{"type":"integer"},"ganztaegig":{"type":"boolean"},"ort":{"type":"string"},"text":{"type":"string"}},"required":["kennung"]})~",
                 .recht = Werkzeugrecht::KalenderSchreiben,
                 .folgenreich = true,
                 .frage =
                     "Einen bestehenden Termin ändern. Teilnehmende können benachrichtigt werden.",
                 .zustaendigkeit = Zustaendigkeit::KernAsynchron,
                 .aendert_konto = true,
                 .freigabe = Mitarbeiterfreigabe::Immer,
                 .zusage = "ich speichere die Änderungen am Termin",
                 .anbieter = anbieter_kalender_speichern,
                 .faehigkeit = Kontofaehigkeit::Einladungsversand},
                {.rang = 59,
                 .name = "kalender.einladung_beantworten",
                 .beschreibung =
                     R"~(Beantwortet eine Besprechungsanfrage anhand ihrer Mailkennung: zusagen, vorlaeufig oder absagen. Kann eine Antwort versenden; Freigabe erforderlich.)~",
                 .schema =
                     R"~({"type":"object","properties":{"konto":{"type":"string"},"kennung":{"type":"string"},"antwort":{"type":"string","enum":["zusagen","vorlaeufig","absagen"]},"kommentar":{"type":"string"},"senden":{"type":"boolean"}},"required":["kennung","antwort"]})~",
                 .recht = Werkzeugrecht::KalenderSchreiben,
                 .folgenreich = true,
                 .frage = "Eine Besprechungsanfrage beantworten. Die Antwort kann an den "
                          "Organisator gehen.",
                 .zustaendigkeit = Zustaendigkeit::KernAsynchron,
                 .aendert_konto = true,
                 .freigabe = Mitarbeiterfreigabe::Immer,
                 .zusageform = Zusageform::Einladung,
                 .anbieter = anbieter_einladung_beantworten,
                 .faehigkeit = Kontofaehigkeit::Einladungsantwort},
                {.rang = 61,
                 .name = "kontakte.entfernen",
                 .beschreibung = R"~(Löscht einen Kontakt. Freigabe erforderlich.)~",
                 .schema =
                     R"~({"type":"object","properties":{"konto":{"type":"string"},"kennung":{"type":"string"}},"required":["kennung"]})~",
                 .recht = Werkzeugrecht::KontakteSchreiben,
                 .folgenreich = true,
                 .frage = "Einen Kontakt löschen.",
                 .zustaendigkeit = Zustaendigkeit::KernAsynchron,
                 .aendert_konto = true,
                 .worte = &kEntfernworte,
                 .pimeintrag = Pimeintrag::KontaktEntfernen,
                 .anbieter = anbieter_kontakt_entfernen},
                {.rang = 63,
                 .name = "kontakte.verschieben",
                 .beschreibung =
                     R"~(Verschiebt einen Kontakt in einen bestehenden Kontaktordner; die neue Kennung wird zurückgegeben.)~",
                 .schema =
                     R"~({"type":"object","properties":{"konto":{"type":"string"},"kennung":{"type":"string"},"ordner":{"type":"string"}},"required":["kennung","ordner"]})~",
                 .recht = Werkzeugrecht::KontakteSchreiben,
                 .folgenreich = false,
                 .frage = "Einen Kontakt in einen anderen Kontaktordner verschieben.",
                 .zustaendigkeit = Zustaendigkeit::KernAsynchron,
                 .aendert_konto = true,
                 .anbieter = anbieter_kontakt_verschieben},
                {.rang = 64,
                 .name = "aufgaben.entfernen",
                 .beschreibung = R"~(Löscht eine Aufgabe. Freigabe erforderlich.)~",
                 .schema =
                     R"~({"type":"object","properties":{"konto":{"type":"string"},"kennung":{"type":"string"}},"required":["kennung"]})~",
                 .recht = Werkzeugrecht::AufgabenSchreiben,
                 .folgenreich = true,
                 .frage = "Eine Aufgabe löschen.",
                 .zustaendigkeit = Zustaendigkeit::KernAsynchron,
                 .journal = "Aufgabe entfernen",
                 .worte = &kEntfernworte,
                 .pimeintrag = Pimeintrag::AufgabeEntfernen,
                 .anbieter = anbieter_aufgabe_entfernen},
                {.rang = 66,
                 .name = "aufgaben.ordner_anlegen",
                 .beschreibung =
                     R"~(Legt einen Aufgabenordner an, sofern der Anbieter dies unterstützt.)~",
                 .schema =
                     R"~({"type":"object","properties":{"konto":{"type":"string"},"name":{"type":"string"}},"required":["name"]})~",
                 .recht = Werkzeugrecht::AufgabenSchreiben,
                 .folgenreich = false,
                 .frage = "Einen Aufgabenordner anlegen.",
                 .zustaendigkeit = Zustaendigkeit::KernAsynchron,
                 .aendert_konto = true,
                 .anbieter = anbieter_aufgabenordner_anlegen,
                 .faehigkeit = Kontofaehigkeit::PimOrdner},
                {.rang = 67,
                 .name = "aufgaben.verschieben",
                 .beschreibung =
                     R"~(Verschiebt eine Aufgabe in einen vorhandenen Aufgabenordner.)~",
                 .schema =
                     R"~({"type":"object","properties":{"konto":{"type":"string"},"kennung":{"type":"string"},"ordner":{"type":"string"}},"required":["kennung","ordner"]})~",
                 .recht = Werkzeugrecht::AufgabenSchreiben,
                 .folgenreich = false,
                 .frage = "Eine Aufgabe in einen anderen Aufgabenordner verschieben.",
                 .zustaendigkeit = Zustaendigkeit::KernAsynchron,
                 .anbieter = anbieter_aufgabe_verschieben},
                {.rang = 68,
                 .name = "aufgaben.ordner_entfernen",
                 .beschreibung =
                     R"~(Entfernt einen leeren Aufgabenordner. Freigabe erforderlich.)~",
                 .schema =
                     R"~({"type":"object","properties":{"konto":{"type":"string"},"kennung":{"type":"string"}},"required":["kennung"]})~",
                 .recht = Werkzeugrecht::AufgabenSchreiben,
                 .folgenreich = true,
                 .frage = "Einen leeren Aufgabenordner löschen.",
                 .zustaendigkeit = Zustaendigkeit::KernAsynchron,
                 .anbieter = anbieter_aufgabenordner_entfernen},
                {.rang = 69,
                 .name = "notizen.entfernen",
                 .beschreibung = R"~(Löscht eine Notiz. Freigabe erforderlich.)~",
                 .schema =
                     R"~({"type":"object","properties":{"konto":{"type":"string"},"kennung":{"type":"string"}},"required":["kennung"]})~",
                 .recht = Werkzeugrecht::NotizenSchreiben,
                 .folgenreich = true,
                 .frage = "Eine Notiz löschen.",
                 .zustaendigkeit = Zustaendigkeit::KernAsynchron,
                 .worte = &kEntfernworte,
                 .pimeintrag = Pimeintrag::NotizEntfernen,
                 .anbieter = anbieter_notiz_entfernen},
                {.rang = 71,
                 .name = "notizen.ordner_anlegen",
                 .beschreibung =
                     R"~(Legt einen Notizordner an, sofern der Anbieter dies unterstützt.)~",
                 .schema =
                     R"~({"type":"object","properties":{"konto":{"type":"string"},"name":{"type":"string"}},"required":["name"]})~",
                 .recht = Werkzeugrecht::NotizenSchreiben,
                 .folgenreich = false,
                 .frage = "Einen Notizordner anlegen.",
                 .zustaendigkeit = Zustaendigkeit::KernAsynchron,
                 .aendert_konto = true,
                 .anbieter = anbieter_notizordner_anlegen,
                 .faehigkeit = Kontofaehigkeit::PimOrdner},
                {.rang = 72,
                 .name = "notizen.verschieben",
                 .beschreibung = R"~(Verschiebt eine Notiz in einen vorhandenen Notizordner.)~",
                 .schema =
                     R"~({"type":"object","properties":{"konto":{"type":"string"},"kennung":{"type":"string"},"ordner":{"type":"string"}},"required":["kennung","ordner"]})~",
                 .recht = Werkzeugrecht::NotizenSchreiben,
                 .folgenreich = false,
                 .frage = "Eine Notiz in einen anderen Notizordner verschieben.",
                 .zustaendigkeit = Zustaendigkeit::KernAsynchron,
                 .anbieter = anbieter_notiz_verschieben},
                {.rang = 73,
                 .name = "notizen.ordner_entfernen",
                 .beschreibung = R"~(Entfernt einen leeren Notizordner. Freigabe erforderlich.)~",
                 .schema =
                     R"~({"type":"object","properties":{"konto":{"type":"string"},"kennung":{"type":"string"}},"required":["kennung"]})~",
                 .recht = Werkzeugrecht::NotizenSchreiben,
                 .folgenreich = true,
                 .frage = "Einen leeren Notizordner löschen.",
                 .zustaendigkeit = Zustaendigkeit::KernAsynchron,
                 .anbieter = anbieter_notizordner_entfernen},
                {.rang = 93,
                 .name = "kalender.anlegen",
                 .beschreibung =
                     R"~(Legt einen Termin an. Mit Teilnehmenden geht eine Einladung hinaus.)~",
                 .schema =
                     R"~({"type":"object","properties":{"konto":{"type":"string","description":"Optionales Postfach; ohne Auswahl das Hauptpostfach"},"titel":{"type":"string"},"beginnMs":{"type":"integer"},"endeMs":{"type":"integer"},"ort":{"type":"string"},"teilnehmer":{"type":"array","items":{"type":"string"}},"text":{"type":"string"},"ganztaegig":{"type":"boolean"},"serie":{"type":"string"}},"required":["titel","beginnMs","endeMs"]})~",
                 .recht = Werkzeugrecht::KalenderSchreiben,
                 .folgenreich = true,
                 .zustaendigkeit = Zustaendigkeit::KernAsynchron,
                 .aendert_konto = true,
                 .freigabe = Mitarbeiterfreigabe::MitTeilnehmern,
                 .rueckfrage = frage_termin_anlegen,
                 .zusage = "ich lege den besprochenen Termin an",
                 .pimeintrag = Pimeintrag::TerminAnlegen,
                 .anbieter = anbieter_kalender_anlegen,
                 .faehigkeit = Kontofaehigkeit::Einladungsversand},
                {.rang = 94,
                 .name = "kalender.absagen",
                 .beschreibung = R"~(Sagt einen Termin ab und benachrichtigt die Teilnehmenden.)~",
                 .schema =
                     R"~({"type":"object","properties":{"konto":{"type":"string","description":"Optionales Postfach; ohne Auswahl das Hauptpostfach"},"kennung":{"type":"string"}},"required":["kennung"]})~",
                 .recht = Werkzeugrecht::KalenderSchreiben,
                 .folgenreich = true,
                 .zustaendigkeit = Zustaendigkeit::KernAsynchron,
                 .aendert_konto = true,
                 .freigabe = Mitarbeiterfreigabe::Immer,
                 .rueckfrage = frage_termin_absagen,
                 .zusage = "ich sage den ausgewählten Termin ab",
                 .anbieter = anbieter_kalender_absagen},
                {.rang = 96,
                 .name = "kontakte.speichern",
                 .beschreibung = R"~(Legt einen Kontakt an oder ändert einen bestehenden.)~",
                 .schema =
                     R"~({"type":"object","properties":{"konto":{"type":"string","description":"Optionales Postfach; ohne Auswahl das Hauptpostfach"},"kennung":{"type":"string","description":"Leer heisst: ein neuer"},"name":{"type":"string"},"adressen":{"type":"array","items":{"type":"string"}},"telefone":{"type":"array","items":{"type":"string"}},"firma":{"type":"string"},"ordner":{"type":"string"},"anschrift":{"type":["object","null"]}},"required":["name"]})~",
                 .recht = Werkzeugrecht::KontakteSchreiben,
                 .folgenreich = false,
                 .frage = "Einen Kontakt anlegen oder ändern.",
                 .zustaendigkeit = Zustaendigkeit::KernAsynchron,
                 .aendert_konto = true,
                 .automatik = McpAutomatik::Gewaehlt,
                 .automatik_text = "Kontakte speichern",
                 .journal = "Kontakt speichern",
                 .erledigt = "Kontakt gespeichert",
                 .pimeintrag = Pimeintrag::KontaktSpeichern,
                 .anbieter = anbieter_kontakt_speichern},
                {.rang = 98,
                 .name = "aufgaben.speichern",
                 .beschreibung = R"~(Legt eine Aufgabe an, ändert sie oder hakt sie ab.)~",
                 .schema =
                     R"~({"type":"object","properties":{"konto":{"type":"string","description":"Optionales Postfach; ohne Auswahl das Hauptpostfach"},"kennung":{"type":"string","description":"Leer heisst: eine neue"},"titel":{"type":"string"},"faelligMs":{"type":"integer"},"erledigt":{"type":"boolean"},"quelle":{"type":"string","description":"Optionale Kennung der Quellnachricht"},"ordner":{"type":"string"}},"required":["titel"]})~",
                 .recht = Werkzeugrecht::AufgabenSchreiben,
                 .folgenreich = false,
                 .frage = "Eine Aufgabe anlegen, ändern oder abhaken.",
                 .zustaendigkeit = Zustaendigkeit::KernAsynchron,
                 .automatik = McpAutomatik::Gewaehlt,
                 .automatik_text = "Aufgaben speichern",
                 .journal = "Aufgabe speichern",
                 .erledigt = "Aufgabe gespeichert",
                 .mitarbeiter_schema =
                     R"~({"properties":{"quelle":{"type":"string","description":"Kennung der Mail, aus der die Aufgabe stammt; bei Hintergrund-Mailereignissen erforderlich"},"text":null}})~",
                 .pimeintrag = Pimeintrag::AufgabeSpeichern,
                 .anbieter = anbieter_aufgabe_speichern},
                {.rang = 100,
                 .name = "notizen.speichern",
                 .beschreibung = R"~(Legt eine Notiz an oder ändert eine bestehende.)~",
                 .schema =
                     R"~({"type":"object","properties":{"konto":{"type":"string","description":"Optionales Postfach; ohne Auswahl das Hauptpostfach"},"kennung":{"type":"string","description":"Leer heisst: eine neue"},"titel":{"type":"string"},"text":{"type":"string"},"nurLokal":{"type":"boolean"}},"required":["titel","text"]})~",
                 .recht = Werkzeugrecht::NotizenSchreiben,
                 .folgenreich = false,
                 .frage = "Eine Notiz anlegen oder ändern.",
                 .zustaendigkeit = Zustaendigkeit::KernAsynchron,
                 .automatik = McpAutomatik::Gewaehlt,
                 .automatik_text = "Notizen speichern",
                 .journal = "Notiz speichern",
                 .erledigt = "Notiz gespeichert",
                 .pimeintrag = Pimeintrag::NotizSpeichern,
                 .anbieter = anbieter_notiz_speichern},
            }};

}  // namespace kelvo::app::werkzeugruf
