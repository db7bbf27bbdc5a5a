#include "app/werkzeugruf/werkzeugtabelle.hpp"

#include <algorithm>

namespace kelvo::app::werkzeugruf {

namespace {

constexpr std::array<std::string_view, 13> recht_namen = {
    "quarantaene-lesen", "quarantaene-schreiben", "mail-lesen",     "mail-schreiben",
    "kalender-lesen",    "kalender-schreiben",    "kontakte-lesen", "kontakte-schreiben",
    "aufgaben-lesen",    "aufgaben-schreiben",    "notizen-lesen",  "notizen-schreiben",
    "dateien-lesen",
};

}  // namespace

std::string_view recht_name(Werkzeugrecht r) { return recht_namen[static_cast<std::size_t>(r)]; }

std::optional<Werkzeugrecht> recht_aus_name(std::string_view name) {
    auto it = std::find(recht_namen.begin(), recht_namen.end(), name);
    if (it == recht_namen.end()) return std::nullopt;
    return static_cast<Werkzeugrecht>(it - recht_namen.begin());
}

const KernWerkzeug* kern_werkzeugdefinition_finden(std::string_view name) {
    // string_view's == compares the length before the bytes.
    for (const auto& w : KERN_WERKZEUGE) {
        if (w.name == name) return &w;
    }
    return nullptr;
}

std::vector<const KernWerkzeug*> werkzeuge_mit_rechten(std::span<const Werkzeugrecht> rechte) {
    std::vector<const KernWerkzeug*> out;
    for (const auto& w : KERN_WERKZEUGE) {
        if (std::find(rechte.begin(), rechte.end(), w.recht) != rechte.end()) out.push_back(&w);
    }
    return out;
}

// Schemas: "type" first, then "properties" in the listed order, "required", then
// "additionalProperties"; within a property the type, its constraints, "description",
// "default".
const std::array<KernWerkzeug, kern_werkzeug_zahl>
    KERN_WERKZEUGE =
        {
            {
                // 0
                {"planning.move_event",
                 R"~(Verschiebt einen vorhandenen EWS-Termin zeitlich oder in einen anderen eingerichteten Kalender derselben Exchange-Umgebung. Erfordert aktuelle Revision, Bearbeitungsrechte und eindeutige Vorgangskennung. Besprechungen und Serien bleiben im ursprünglichen Kalender.)~",
                 R"~({"type":"object","properties":{"sourceCalendarId":{"type":"string"},"targetCalendarId":{"type":"string"},"eventId":{"type":"string"},"revision":{"type":"string"},"startMs":{"type":"integer"},"endMs":{"type":"integer"},"operationId":{"type":"string"}},"required":["sourceCalendarId","targetCalendarId","eventId","revision","startMs","endMs","operationId"],"additionalProperties":false})~",
                 Werkzeugrecht::KalenderSchreiben, true},
                // 1
                {"planning.read_calendar_permissions",
                 R"~(Liest direkte Exchange-Kalenderfreigaben eines eingerichteten Planungskalenders und dessen Verwaltungsrecht.)~",
                 R"~({"type":"object","properties":{"calendarId":{"type":"string"}},"required":["calendarId"],"additionalProperties":false})~",
                 Werkzeugrecht::KalenderLesen, false},
                // 2
                {"planning.set_calendar_permission",
                 R"~(Ändert eine direkte Exchange-Kalenderfreigabe für einen Empfänger nach Vorschau des aktuellen Änderungsstands. Erfordert Kalender-Owner-Rechte; keine Postfach- oder Senderechte.)~",
                 R"~({"type":"object","properties":{"calendarId":{"type":"string"},"recipient":{"type":"string"},"role":{"type":"string","enum":["Reviewer","Editor","Remove"]},"revision":{"type":"string"}},"required":["calendarId","recipient","role","revision"],"additionalProperties":false})~",
                 Werkzeugrecht::KalenderSchreiben, true},
                // 3
                {"planning.list_calendars",
                 R"~(Listet eigene EWS-Kalender und eingerichtete Kalenderfreigaben für Ravelo Planung. Keine Zugangsdaten.)~",
                 R"~({"type":"object","properties":{},"additionalProperties":false})~",
                 Werkzeugrecht::KalenderLesen, false},
                // 4
                {"planning.read_events",
                 R"~(Liest Termine eines eingerichteten Planungskalenders direkt aus EWS; höchstens 32 Tage. Fehler bedeuten unbekannte Verfügbarkeit.)~",
                 R"~({"type":"object","properties":{"calendarId":{"type":"string"},"startMs":{"type":"integer"},"endMs":{"type":"integer"}},"required":["calendarId","startMs","endMs"],"additionalProperties":false})~",
                 Werkzeugrecht::KalenderLesen, false},
                // 5
                {"planning.read_cached_events",
                 R"~(Liest den letzten gespeicherten Stand eines eingerichteten Planungskalenders ohne Netzwerkzugriff. Kann veraltet sein; danach planning.read_events zum Aktualisieren verwenden.)~",
                 R"~({"type":"object","properties":{"calendarId":{"type":"string"},"startMs":{"type":"integer"},"endMs":{"type":"integer"}},"required":["calendarId","startMs","endMs"],"additionalProperties":false})~",
                 Werkzeugrecht::KalenderLesen, false},
                // 6
                {"planning.add_shared_calendar",
                 R"~(Prüft eine vorhandene EWS-Kalenderfreigabe und merkt sie für Ravelo Planung. Vergibt keine Exchange-Rechte und benötigt keinen Postfach-Vollzugriff.)~",
                 R"~({"type":"object","properties":{"parent":{"type":"string"},"address":{"type":"string"},"name":{"type":"string"}},"required":["parent","address"],"additionalProperties":false})~",
                 Werkzeugrecht::KalenderSchreiben, true},
                // 7
                {"planning.remove_calendar",
                 R"~(Entfernt einen in Ravelo Planung hinzugefügten Kalender aus der lokalen Liste. Löscht keine Termine und ändert keine Serverfreigabe.)~",
                 R"~({"type":"object","properties":{"calendarId":{"type":"string"}},"required":["calendarId"],"additionalProperties":false})~",
                 Werkzeugrecht::KalenderSchreiben, true},
                // 8
                {"mail.list_outbox",
                 R"~(Listet den offenen Postausgang dieses konkreten Postfachs einschließlich vorhandener Auftragsmarken.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"}},"required":["konto"],"additionalProperties":false})~",
                 Werkzeugrecht::MailLesen, false},
                // 9
                {"mail.flush_outbox",
                 R"~(Verarbeitet bereits eingereihte Aufträge nur dieses Postfachs. Sendet keine neu erstellte Nachricht und setzt keine unklaren Aufträge zurück.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"}},"required":["konto"],"additionalProperties":false})~",
                 Werkzeugrecht::MailSchreiben, true},
                // 10
                {"mail.refresh_folders",
                 R"~(Liest die tatsächliche Ordnerliste des Postfachs erneut beim Anbieter.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"}},"required":["konto"],"additionalProperties":false})~",
                 Werkzeugrecht::MailLesen, false},
                // 11
                {"office.sync",
                 R"~(Gleicht Kontakte, Kalender, Aufgaben und Notizen dieses Kontos mit den eingerichteten Anbindungen ab.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"}},"required":["konto"],"additionalProperties":false})~",
                 Werkzeugrecht::MailLesen, false},
                // 12
                {"mail.get_sender_profile",
                 R"~(Liest die eigenen hinterlegten Angaben für den Signaturbaukasten.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"}},"required":[],"additionalProperties":false})~",
                 Werkzeugrecht::MailLesen, false},
                // 13
                {"mail.set_sender_profile",
                 R"~(Ändert nur genannte eigene Absenderangaben im Signaturbaukasten. Fertige Signaturvorlagen werden dadurch nicht automatisch umgeschrieben.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"profile":{"type":"object","properties":{"name":{"type":"string"},"rolle":{"type":"string"},"firma":{"type":"string"},"email":{"type":"string"},"telefon":{"type":"string"},"mobil":{"type":"string"},"webseite":{"type":"string"},"strasse":{"type":"string"},"plz":{"type":"string"},"ort":{"type":"string"},"sitz":{"type":"string"},"pflicht":{"type":"boolean"},"gericht":{"type":"string"},"hrnummer":{"type":"string"},"geschaeftsfuehrer":{"type":"string"},"aufsichtsrat":{"type":"string"},"ustid":{"type":"string"},"farbe":{"type":"string"},"logo":{"type":"string"}},"additionalProperties":false}},"required":["profile"],"additionalProperties":false})~",
                 Werkzeugrecht::MailSchreiben, true},
                // 14
                {"mail.revise_draft",
                 R"~(Speichert eine überarbeitete Version eines vorhandenen Entwurfs. Original bleibt bis zur bestätigten Ablage der neuen Version erhalten; anschließend gezielt mail.discard_draft verwenden.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"id":{"type":"string"},"an":{"type":"array","items":{"type":"string"}},"betreff":{"type":"string"},"text":{"type":"string","description":"Mailinhalt als Klartext. HTML-Gestaltung separat im Feld html übergeben."},"html":{"type":"string","description":"Optionaler HTML-Mailinhalt mit Formatierung, Tabellen und Inline-Styles. Keine zusätzliche Signatur einfügen; Kelvo ergänzt sie."},"removeAttachments":{"type":"array","maxItems":12,"items":{"type":"string"}},"anhaenge":{"type":"array","maxItems":12,"items":{"type":"object","properties":{"konto":{"type":"string"},"kennung":{"type":"string"},"anhang":{"type":"string"}},"required":["kennung","anhang"],"additionalProperties":false}},"signature":{"type":"string"},"kopie":{"type":"array","items":{"type":"string"}},"blindkopie":{"type":"array","items":{"type":"string"}}},"required":["konto","id","betreff","text","blindkopie"],"additionalProperties":false})~",
                 Werkzeugrecht::MailSchreiben, false},
                // 15
                {"mail.discard_draft",
                 R"~(Verwirft einen vorhandenen Entwurf dieses Postfachs. Kein Versand und kein Rückruf.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"id":{"type":"string"}},"required":["konto","id"],"additionalProperties":false})~",
                 Werkzeugrecht::MailSchreiben, true},
                // 16
                {"office.set_folder_order",
                 R"~(Ändert die Reihenfolge vorhandener Kontakt-, Aufgaben- oder Notizordner dieses Kontos.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"kind":{"type":"string","enum":["contacts","tasks","notes"]},"ids":{"type":"array","items":{"type":"string"}}},"required":["konto","kind","ids"],"additionalProperties":false})~",
                 Werkzeugrecht::MailSchreiben, true},
                // 17
                {"office.list_calendar_colors", R"~(Liest gespeicherte Kalenderfarben.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"}},"required":[],"additionalProperties":false})~",
                 Werkzeugrecht::KalenderLesen, false},
                // 18
                {"office.set_calendar_color",
                 R"~(Ändert die Farbe eines eingerichteten Kalenders; ohne color auf Vorgabe zurücksetzen.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"color":{"type":"string","pattern":"^#[0-9a-fA-F]{6}$"}},"required":["konto"],"additionalProperties":false})~",
                 Werkzeugrecht::KalenderSchreiben, true},
                // 19
                {"mail.get_preferences",
                 R"~(Liest wirksamen KI-Umfang und Benachrichtigungen für ein Postfach.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"}},"required":["konto"],"additionalProperties":false})~",
                 Werkzeugrecht::MailLesen, false},
                // 20
                {"mail.set_preferences",
                 R"~(Ändert nur ausdrücklich genannte Benachrichtigungs- oder KI-Einstellungen. Nur auf direkten Nutzerwunsch.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"notifications":{"type":"boolean"},"globalNotifications":{"type":"boolean"},"aiScope":{"type":"string","enum":["full","on_request","off","inherit"]}},"required":["konto"],"additionalProperties":false})~",
                 Werkzeugrecht::MailSchreiben, true},
                // 21
                {"mail.set_favorite_order",
                 R"~(Ändert die Favoritenreihenfolge innerhalb eines Postfachs.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"ids":{"type":"array","items":{"type":"string"}}},"required":["konto","ids"],"additionalProperties":false})~",
                 Werkzeugrecht::MailSchreiben, true},
                // 22
                {"mail.move_folder",
                 R"~(Verschiebt einen ganzen benutzerdefinierten Mailordner samt Unterordnern. Ohne parent in die Postfachwurzel.)~", R"~({"type":"object","properties":{"konto":{"type":"string"},"folder":{"type":"string"},"parent":{"type":"string"}},"required":["konto","folder"],"additionalProperties":false})~",
                 Werkzeugrecht::MailSchreiben, true},
                // 23
                {"mail.rename_folder", R"~(Benennt einen benutzerdefinierten Mailordner um.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"folder":{"type":"string"},"name":{"type":"string"}},"required":["konto","folder","name"],"additionalProperties":false})~",
                 Werkzeugrecht::MailSchreiben, true},
                // 24
                {"mail.delete_folder",
                 R"~(Entfernt einen leeren benutzerdefinierten Mailordner; Systemordner bleiben geschützt.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"folder":{"type":"string"}},"required":["konto","folder"],"additionalProperties":false})~",
                 Werkzeugrecht::MailSchreiben, true},
                // 25
                {"mail.list_page",
                 R"~(Liest eine Seite eines konkreten lokalen Mailordners mit Gesamtzahl und nächster Position. Vor Änderungen IDs sichern; nach Verschieben/Löschen nicht mit altem Offset weiterblättern.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"folder":{"type":"string"},"offset":{"type":"integer","minimum":0},"limit":{"type":"integer","minimum":1,"maximum":100}},"required":["konto","folder"],"additionalProperties":false})~",
                 Werkzeugrecht::MailLesen, false},
                // 26
                {"mail.list_rules", R"~(Liest echte serverseitige Posteingangsregeln.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"}},"required":["konto"],"additionalProperties":false})~",
                 Werkzeugrecht::MailLesen, false},
                // 27
                {"mail.create_rule",
                 R"~(Erstellt eine serverseitige Posteingangsregel mit konkretem Absender, optionaler Betreffbedingung (UND) und Zielordner.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"name":{"type":"string"},"sender":{"type":"string"},"folder":{"type":"string"},"subjectContains":{"type":"string","minLength":1,"maxLength":1000,"description":"Nur Mails, deren Betreff diesen festen Text enthält; kein regulärer Ausdruck"}},"required":["konto","name","sender","folder"],"additionalProperties":false})~",
                 Werkzeugrecht::MailSchreiben, true},
                // 28
                {"mail.delete_rule",
                 R"~(Entfernt eine bestimmte serverseitige Posteingangsregel.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"id":{"type":"string"}},"required":["konto","id"],"additionalProperties":false})~",
                 Werkzeugrecht::MailSchreiben, true},
                // 29
                {"mail.get_auto_reply",
                 R"~(Liest die aktuelle Abwesenheitsantwort beim Anbieter.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"}},"required":["konto"],"additionalProperties":false})~",
                 Werkzeugrecht::MailLesen, false},
                // 30
                {"mail.set_auto_reply",
                 R"~(Ändert die Abwesenheitsantwort nach aktuellem Lesen; nur genannte Felder ändern.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"enabled":{"type":"boolean"},"startMs":{"type":"integer"},"endMs":{"type":"integer"},"internalText":{"type":"string"},"externalText":{"type":"string"},"audience":{"type":"string","enum":["none","contacts","all"]}},"required":["konto"],"additionalProperties":false})~",
                 Werkzeugrecht::MailSchreiben, true},
                // 31
                {"mail.empty_folder",
                 R"~(Leert den konkret bezeichneten Mailordner. Inhaltsvorschau und Zustimmung erforderlich.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"folder":{"type":"string"}},"required":["konto","folder"],"additionalProperties":false})~",
                 Werkzeugrecht::MailSchreiben, true},
                // 32
                {"mail.sync_folder", R"~(Gleicht einen konkreten Ordner beim Anbieter neu ab.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"folder":{"type":"string"}},"required":["konto","folder"],"additionalProperties":false})~",
                 Werkzeugrecht::MailLesen, false},
                // 33
                {"mail.refresh_message",
                 R"~(Lädt eine bestimmte Nachricht erneut vom Anbieter. Kein Versandrückruf.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"id":{"type":"string"}},"required":["konto","id"],"additionalProperties":false})~",
                 Werkzeugrecht::MailLesen, false},
                // 34
                {"mail.retry_outbox",
                 R"~(Setzt einen vorhandenen offenen Postausgangsauftrag zum erneuten Versuch frei; unklare Ausgänge bleiben gesperrt.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"token":{"type":"string"}},"required":["konto","token"],"additionalProperties":false})~",
                 Werkzeugrecht::MailSchreiben, true},
                // 35
                {"mail.discard_outbox",
                 R"~(Verwirft einen vorhandenen offenen Postausgangsauftrag nach Vorschau.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"token":{"type":"string"}},"required":["konto","token"],"additionalProperties":false})~",
                 Werkzeugrecht::MailSchreiben, true},
                // 36
                {"mail.cancel_pending_change",
                 R"~(Nimmt einen noch offenen Warteschlangeneintrag zurück; keine Rücknahme bereits ausgeführter Aktionen.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"token":{"type":"string"}},"required":["konto","token"],"additionalProperties":false})~",
                 Werkzeugrecht::MailSchreiben, true},
                // 37
                {"mail.list_signatures",
                 R"~(Zeigt gespeicherte Signaturen und die für dieses Postfach wirksamen Vorgaben.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"}},"required":["konto"],"additionalProperties":false})~",
                 Werkzeugrecht::MailLesen, false},
                // 38
                {"mail.save_signatures",
                 R"~(Ersetzt die Signaturliste wie in den Einstellungen. Bestehende Liste vorher lesen; keine anderen Einträge verlieren.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"signatures":{"type":"array","maxItems":50,"items":{"type":"object"}}},"required":["signatures"],"additionalProperties":false})~",
                 Werkzeugrecht::MailSchreiben, true},
                // 39
                {"mail.set_folder_favorite", R"~(Ändert den lokalen Favoritenstatus eines Ordners.)~", R"~({"type":"object","properties":{"konto":{"type":"string"},"folder":{"type":"string"},"favorite":{"type":"boolean"}},"required":["konto","folder","favorite"],"additionalProperties":false})~",
                 Werkzeugrecht::MailSchreiben, true},
                // 40
                {"mail.set_folder_order", R"~(Setzt die lokale Reihenfolge von Ordnern.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"ids":{"type":"array","items":{"type":"string"}}},"required":["konto","ids"],"additionalProperties":false})~",
                 Werkzeugrecht::MailSchreiben, true},
                // 41
                {"mail.list_category_colors", R"~(Liest die lokale Kategorienpalette.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"}},"required":[],"additionalProperties":false})~",
                 Werkzeugrecht::MailLesen, false},
                // 42
                {"mail.set_category_color", R"~(Setzt die Farbe einer Kategorie.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"name":{"type":"string"},"color":{"type":"string","pattern":"^#[0-9a-fA-F]{6}$"}},"required":["name","color"],"additionalProperties":false})~",
                 Werkzeugrecht::MailSchreiben, true},
                // 43
                {"mail.delete_category_color",
                 R"~(Entfernt die persönliche Farbe; Kategorien an Mails bleiben erhalten.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"name":{"type":"string"}},"required":["name"],"additionalProperties":false})~",
                 Werkzeugrecht::MailSchreiben, true},
                // 44
                {"mail.set_answer_status",
                 R"~(Setzt das Antwort-/Weiterleitungskennzeichen einer Nachricht.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"id":{"type":"string"},"status":{"type":"string","enum":["none","replied","forwarded"]}},"required":["konto","id","status"],"additionalProperties":false})~",
                 Werkzeugrecht::MailSchreiben, true},
                // 45
                {"zeit.umrechnen",
                 R"~(Rechnet eine Ortszeit (JJJJ-MM-TTTHH:MM) oder zeitMs korrekt mit einer IANA-Zeitzone um. Standard Europe/Berlin. Mehrdeutige Sommerzeitwechsel werden nicht geraten. Vor Kalenderänderungen für Zeitangaben nutzen.)~",
                 R"~({"type":"object","properties":{"ortszeit":{"type":"string"},"zeitMs":{"type":"integer"},"zeitzone":{"type":"string"}}})~",
                 Werkzeugrecht::MailLesen, false},
                // 46
                {"mail.aktionsstand",
                 R"~(Prüft den tatsächlichen Ausgang eines Postausgangsauftrags anhand seiner Marke, einschließlich neuer Kennung nach Verschieben. Keine Zustellbestätigung des Empfängers.)~",
                 R"~({"type":"object","properties":{"marke":{"type":"string"}},"required":["marke"]})~",
                 Werkzeugrecht::MailLesen, false},
                // 47
                {"mail.postausgang",
                 R"~(Zeigt wartende oder fehlgeschlagene lokale Postausgangsaufträge.)~",
                 R"~({"type":"object","properties":{}})~", Werkzeugrecht::MailLesen, false},
                // 48
                {"mail.gespraech",
                 R"~(Liest den lokal verfügbaren Gesprächsverlauf einer Nachricht anhand ihrer Kennung.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"kennung":{"type":"string"},"grenze":{"type":"integer"}},"required":["kennung"]})~",
                 Werkzeugrecht::MailLesen, false},
                // 49
                {"kontakte.lesen",
                 R"~(Liest alle gespeicherten Felder eines Kontakts anhand seiner Kennung.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"kennung":{"type":"string"}},"required":["kennung"]})~",
                 Werkzeugrecht::KontakteLesen, false},
                // 50
                {"aufgaben.lesen",
                 R"~(Liest eine Aufgabe einschließlich Quellenbezug und Ordner.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"kennung":{"type":"string"}},"required":["kennung"]})~",
                 Werkzeugrecht::AufgabenLesen, false},
                // 51
                {"notizen.lesen", R"~(Liest eine vollständige Notiz anhand ihrer Kennung.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"kennung":{"type":"string"}},"required":["kennung"]})~",
                 Werkzeugrecht::NotizenLesen, false},
                // 52
                {"buero.funktionen",
                 R"~(Zeigt je Postfach Protokoll, verfügbare Bürofunktionen, lokale Alternativen und konkrete Hinweise zu fehlenden Kontakt-/Kalenderzugängen. Keine Server-Erreichbarkeitsprobe.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"}}})~",
                 Werkzeugrecht::MailLesen, false},
                // 53
                {"mail.kategorien",
                 R"~(Ersetzt die Kategorien einer vorhandenen Nachricht durch die angegebene Liste.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"kennung":{"type":"string"},"kategorien":{"type":"array","items":{"type":"string"}}},"required":["kennung","kategorien"]})~",
                 Werkzeugrecht::MailSchreiben, false},
                // 54
                {"mail.entfernen",
                 R"~(Entfernt eine Nachricht, wenn möglich in den Papierkorb. Vorschau und Freigabe erforderlich.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"kennung":{"type":"string"}},"required":["kennung"]})~",
                 Werkzeugrecht::MailSchreiben, true},
                // 55
                {"mail.ordner_anlegen", R"~(Legt einen Mailordner im angegebenen Postfach an.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"name":{"type":"string"},"eltern":{"type":"string"}},"required":["name"]})~",
                 Werkzeugrecht::MailSchreiben, false},
                // 56
                {"kalender.lesen",
                 R"~(Liest einen Termin einschließlich Text, Teilnehmenden und Serienangaben beim Anbieter.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"kennung":{"type":"string"}},"required":["kennung"]})~",
                 Werkzeugrecht::KalenderLesen, false},
                // 57
                {"kalender.speichern",
                 R"~(Ändert einen bestehenden Termin. Nicht genannte Felder bleiben bestehen; Teilnehmer können hier nicht geändert werden. Änderungen können Benachrichtigungen auslösen und benötigen Freigabe.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"kennung":{"type":"string"},"titel":{"type":"string"},"beginnMs":{"type":"integer"},"endeMs":{"type":"integer"},"ganztaegig":{"type":"boolean"},"ort":{"type":"string"},"text":{"type":"string"}},"required":["kennung"]})~",
                 Werkzeugrecht::KalenderSchreiben, true},
                // 58
                {"kalender.konflikte",
                 R"~(Prüft bekannte lokale Kalenderkonflikte im Zeitraum. Keine Aussage über die Verfügbarkeit externer Teilnehmer oder nicht synchronisierter Kalender.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"vonMs":{"type":"integer"},"bisMs":{"type":"integer"},"ausser":{"type":"string"}},"required":["vonMs","bisMs"]})~",
                 Werkzeugrecht::KalenderLesen, false},
                // 59
                {"kalender.einladung_beantworten",
                 R"~(Beantwortet eine Besprechungsanfrage anhand ihrer Mailkennung: zusagen, vorlaeufig oder absagen. Kann eine Antwort versenden; Freigabe erforderlich.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"kennung":{"type":"string"},"antwort":{"type":"string","enum":["zusagen","vorlaeufig","absagen"]},"kommentar":{"type":"string"},"senden":{"type":"boolean"}},"required":["kennung","antwort"]})~",
                 Werkzeugrecht::KalenderSchreiben, true},
                // 60
                {"kontakte.liste",
                 R"~(Listet Kontakte im ausgewählten Postfach, optional in einem Kontaktordner.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"ordner":{"type":"string"},"grenze":{"type":"integer"}}})~",
                 Werkzeugrecht::KontakteLesen, false},
                // 61
                {"kontakte.entfernen", R"~(Löscht einen Kontakt. Freigabe erforderlich.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"kennung":{"type":"string"}},"required":["kennung"]})~",
                 Werkzeugrecht::KontakteSchreiben, true},
                // 62
                {"kontakte.ordner", R"~(Listet die Kontaktordner des Postfachs.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"}}})~",
                 Werkzeugrecht::KontakteLesen, false},
                // 63
                {"kontakte.verschieben", R"~(Verschiebt einen Kontakt in einen bestehenden Kontaktordner; die neue Kennung wird zurückgegeben.)~", R"~({"type":"object","properties":{"konto":{"type":"string"},"kennung":{"type":"string"},"ordner":{"type":"string"}},"required":["kennung","ordner"]})~",
                 Werkzeugrecht::KontakteSchreiben, false},
                // 64
                {"aufgaben.entfernen", R"~(Löscht eine Aufgabe. Freigabe erforderlich.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"kennung":{"type":"string"}},"required":["kennung"]})~",
                 Werkzeugrecht::AufgabenSchreiben, true},
                // 65
                {"aufgaben.ordner", R"~(Listet Aufgabenordner des Postfachs.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"}}})~",
                 Werkzeugrecht::AufgabenLesen, false},
                // 66
                {"aufgaben.ordner_anlegen",
                 R"~(Legt einen Aufgabenordner an, sofern der Anbieter dies unterstützt.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"name":{"type":"string"}},"required":["name"]})~",
                 Werkzeugrecht::AufgabenSchreiben, false},
                // 67
                {"aufgaben.verschieben",
                 R"~(Verschiebt eine Aufgabe in einen vorhandenen Aufgabenordner.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"kennung":{"type":"string"},"ordner":{"type":"string"}},"required":["kennung","ordner"]})~",
                 Werkzeugrecht::AufgabenSchreiben, false},
                // 68
                {"aufgaben.ordner_entfernen",
                 R"~(Entfernt einen leeren Aufgabenordner. Freigabe erforderlich.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"kennung":{"type":"string"}},"required":["kennung"]})~",
                 Werkzeugrecht::AufgabenSchreiben, true},
                // 69
                {"notizen.entfernen", R"~(Löscht eine Notiz. Freigabe erforderlich.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"kennung":{"type":"string"}},"required":["kennung"]})~",
                 Werkzeugrecht::NotizenSchreiben, true},
                // 70
                {"notizen.ordner", R"~(Listet Notizordner des Postfachs.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"}}})~",
                 Werkzeugrecht::NotizenLesen, false},
                // 71
                {"notizen.ordner_anlegen",
                 R"~(Legt einen Notizordner an, sofern der Anbieter dies unterstützt.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"name":{"type":"string"}},"required":["name"]})~",
                 Werkzeugrecht::NotizenSchreiben, false},
                // 72
                {"notizen.verschieben",
                 R"~(Verschiebt eine Notiz in einen vorhandenen Notizordner.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"kennung":{"type":"string"},"ordner":{"type":"string"}},"required":["kennung","ordner"]})~",
                 Werkzeugrecht::NotizenSchreiben, false},
                // 73
                {"notizen.ordner_entfernen",
                 R"~(Entfernt einen leeren Notizordner. Freigabe erforderlich.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"kennung":{"type":"string"}},"required":["kennung"]})~",
                 Werkzeugrecht::NotizenSchreiben, true},
                // 74
                {"quarantaene.status",
                 R"~(Stand der gespeicherten Relmora-Anmeldung ohne Netzzugriff: getrennt, verbunden oder abgelaufen, Server und Ablaufdatum.)~",
                 R"~({"type":"object","properties":{}})~", Werkzeugrecht::QuarantaeneLesen, false},
                // 75
                {"quarantaene.anmelden",
                 R"~(Verbindet das eigene Postfach nach Browser-Bestätigung; die Gültigkeit setzt der Relay (derzeit 30 Tage) und Kelvo erneuert den Zugang im Hintergrund.)~",
                 R"~({"type":"object","properties":{"server":{"type":"string"}},"required":["server"]})~",
                 Werkzeugrecht::QuarantaeneLesen, false},
                // 76
                {"quarantaene.verbinden",
                 R"~(Verbindet das eigene Postfach mit Relmora. Schlüssel nur im Sitzungsspeicher.)~",
                 R"~({"type":"object","properties":{"server":{"type":"string"},"token":{"type":"string"}},"required":["server","token"]})~",
                 Werkzeugrecht::QuarantaeneLesen, false},
                // 77
                {"quarantaene.trennen",
                 R"~(Entfernt die Relmora-Verbindung aus dem Sitzungsspeicher.)~",
                 R"~({"type":"object","properties":{}})~", Werkzeugrecht::QuarantaeneLesen, false},
                // 78
                {"quarantaene.liste",
                 R"~(Liest maximal 50 zurückgehaltene Nachrichten. Optionale Adresse: Hauptpostfach, bestätigter Alias, freigegebenes Postfach oder * für alle berechtigten Adressen.)~",
                 R"~({"type":"object","properties":{"seite":{"type":"integer","minimum":1,"maximum":100000},"address":{"type":"string","minLength":1,"maxLength":254,"description":"Optionale Relmora-Postfachadresse; * für alle berechtigten Adressen. Ohne Angabe das Hauptpostfach."}}})~",
                 Werkzeugrecht::QuarantaeneLesen, false},
                // 79
                {"quarantaene.freigeben", R"~(Gibt eine eigene Quarantäne-Nachricht frei.)~",
                 R"~({"type":"object","properties":{"id":{"type":"integer","minimum":1},"verbindung":{"type":"integer"}},"required":["id","verbindung"]})~",
                 Werkzeugrecht::QuarantaeneSchreiben, true},
                // 80
                {"quarantaene.whitelisten",
                 R"~(Erlaubt den Absender in der Organisation und gibt die Nachricht frei.)~",
                 R"~({"type":"object","properties":{"id":{"type":"integer","minimum":1},"verbindung":{"type":"integer"}},"required":["id","verbindung"]})~",
                 Werkzeugrecht::QuarantaeneSchreiben, true},
                // 81
                {"quarantaene.spam",
                 R"~(Meldet eine eigene Quarantäne-Nachricht als Spam und löscht sie.)~",
                 R"~({"type":"object","properties":{"id":{"type":"integer","minimum":1},"verbindung":{"type":"integer"}},"required":["id","verbindung"]})~",
                 Werkzeugrecht::QuarantaeneSchreiben, true},
                // 82
                {"quarantaene.blockieren",
                 R"~(Blockiert den Absender einer eigenen Quarantäne-Nachricht in deren Organisation und löscht die Nachricht.)~",
                 R"~({"type":"object","properties":{"id":{"type":"integer","minimum":1},"verbindung":{"type":"integer"}},"required":["id","verbindung"]})~",
                 Werkzeugrecht::QuarantaeneSchreiben, true},
                // 83
                {"mail.suchen",
                 R"~(Sucht Nachrichten im Volltext und gibt die Treffer mit Absender, Betreff, Datum und Kennung zurück.)~",
                 R"~({"type":"object","properties":{"frage":{"type":"string","description":"Suchwörter"},"konto":{"type":"string","description":"Optional: nur in diesem Postfach suchen; ohne Auswahl in allen"},"grenze":{"type":"integer","description":"Höchstens so viele Treffer","default":20}},"required":["frage"]})~",
                 Werkzeugrecht::MailLesen, false},
                // 84
                {"mail.lesen",
                 R"~(Liest eine Nachricht ganz — Text, Empfänger, Anhänge, Kategorien.)~",
                 R"~({"type":"object","properties":{"kennung":{"type":"string","description":"Die Kennung aus mail.suchen oder mail.liste"},"konto":{"type":"string","description":"Postfach aus mail.suchen, mail.liste oder mail.ordner; ohne Auswahl das Hauptpostfach"}},"required":["kennung"]})~",
                 Werkzeugrecht::MailLesen, false},
                // 85
                {"mail.recipient_styles",
                 R"~(Liest die DU-/SIE-Einstufung für konkrete Empfänger im gewählten Postfach, genau wie die Anredeauswahl in Kelvo. Benutzerfestlegungen haben Vorrang. Optional eine Bezugsmail zur belegten Ableitung angeben. Unbekannt bleibt unbekannt; ändert keine Kontakte oder Einstellungen.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string"},"recipients":{"type":"array","minItems":1,"maxItems":50,"items":{"type":"string"}},"messageId":{"type":"string"}},"required":["konto","recipients"],"additionalProperties":false})~",
                 Werkzeugrecht::MailLesen, false},
                // 86
                {"mail.liste",
                 R"~(Zählt die Nachrichten eines Ordners auf, neueste zuerst.)~", R"~({"type":"object","properties":{"konto":{"type":"string","description":"Postfach aus mail.ordner; ohne Auswahl das Hauptpostfach"},"ordner":{"type":"string","description":"Ordnerkennung; fehlt sie, gilt der Posteingang"},"grenze":{"type":"integer","default":25}}})~",
                 Werkzeugrecht::MailLesen, false},
                // 87
                {"mail.ordner",
                 R"~(Nennt die Ordner der angebundenen Postfächer mit Kennung und Anzahl.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string","description":"Optionales Postfach; ohne Auswahl alle Postfächer samt Ordnern"}}})~",
                 Werkzeugrecht::MailLesen, false},
                // 88
                {"mail.entwurf",
                 R"~(Speichert einen E-Mail-Entwurf. Empfänger optional; sendet nichts.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string","description":"Optionales Postfach; ohne Auswahl das Hauptpostfach"},"an":{"type":"array","items":{"type":"string"},"description":"Optional; ohne Empfänger bleibt der Entwurf offen"},"betreff":{"type":"string"},"text":{"type":"string","description":"Mailinhalt als Klartext. HTML-Gestaltung separat im Feld html übergeben."},"html":{"type":"string","description":"Optionaler HTML-Mailinhalt mit Formatierung, Tabellen und Inline-Styles. Keine zusätzliche Signatur einfügen; Kelvo ergänzt sie."},"antwortAuf":{"type":"string"},"kopie":{"type":"array","items":{"type":"string"}},"signature":{"type":"string","description":"auto für eingestellte Signatur, none zum Weglassen oder gespeicherter Signaturname. Kelvo ergänzt die Signatur selbst."},"blindkopie":{"type":"array","items":{"type":"string"}},"weiterleitungVon":{"type":"string"},"anhaenge":{"type":"array","maxItems":12,"items":{"type":"object","properties":{"konto":{"type":"string"},"kennung":{"type":"string"},"anhang":{"type":"string"}},"required":["kennung","anhang"],"additionalProperties":false}}},"required":["betreff","text"]})~",
                 Werkzeugrecht::MailSchreiben, false},
                // 89
                {"mail.senden", R"~(Sendet eine Nachricht. Sie verlässt damit das Haus.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string","description":"Optionales Postfach; ohne Auswahl das Hauptpostfach"},"an":{"type":"array","items":{"type":"string"}},"kopie":{"type":"array","items":{"type":"string"}},"betreff":{"type":"string"},"text":{"type":"string","description":"Mailinhalt als Klartext. HTML-Gestaltung separat im Feld html übergeben."},"html":{"type":"string","description":"Optionaler HTML-Mailinhalt mit Formatierung, Tabellen und Inline-Styles. Keine zusätzliche Signatur einfügen; Kelvo ergänzt sie."},"signature":{"type":"string","description":"auto für eingestellte Signatur, none zum Weglassen oder gespeicherter Signaturname. Kelvo ergänzt die Signatur selbst."},"blindkopie":{"type":"array","items":{"type":"string"}},"antwortAuf":{"type":"string"},"weiterleitungVon":{"type":"string"},"anhaenge":{"type":"array","maxItems":12,"items":{"type":"object","properties":{"konto":{"type":"string"},"kennung":{"type":"string"},"anhang":{"type":"string"}},"required":["kennung","anhang"],"additionalProperties":false}}},"required":["an","betreff","text"]})~",
                 Werkzeugrecht::MailSchreiben, true},
                // 90
                {"mail.verschieben", R"~(Verschiebt eine Nachricht in einen anderen Ordner.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string","description":"Optionales Postfach; ohne Auswahl das Hauptpostfach"},"kennung":{"type":"string"},"ordner":{"type":"string"}},"required":["kennung","ordner"]})~",
                 Werkzeugrecht::MailSchreiben, true},
                // 91
                {"mail.markieren", R"~(Setzt Gelesen oder Markiert an einer Nachricht.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string","description":"Optionales Postfach; ohne Auswahl das Hauptpostfach"},"kennung":{"type":"string"},"gelesen":{"type":"boolean"},"markiert":{"type":"boolean"}},"required":["kennung"]})~",
                 Werkzeugrecht::MailSchreiben, false},
                // 92
                {"kalender.termine",
                 R"~(Nennt die Termine in einem Zeitraum, mit Zeit, Ort und Teilnehmenden.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string","description":"Optionales Postfach; ohne Auswahl das Hauptpostfach"},"vonMs":{"type":"integer","description":"Beginn in Millisekunden seit 1970"},"bisMs":{"type":"integer"}},"required":["vonMs","bisMs"]})~",
                 Werkzeugrecht::KalenderLesen, false},
                // 93
                {"kalender.anlegen",
                 R"~(Legt einen Termin an. Mit Teilnehmenden geht eine Einladung hinaus.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string","description":"Optionales Postfach; ohne Auswahl das Hauptpostfach"},"titel":{"type":"string"},"beginnMs":{"type":"integer"},"endeMs":{"type":"integer"},"ort":{"type":"string"},"teilnehmer":{"type":"array","items":{"type":"string"}},"text":{"type":"string"},"ganztaegig":{"type":"boolean"},"serie":{"type":"string"}},"required":["titel","beginnMs","endeMs"]})~",
                 Werkzeugrecht::KalenderSchreiben, true},
                // 94
                {"kalender.absagen",
                 R"~(Sagt einen Termin ab und benachrichtigt die Teilnehmenden.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string","description":"Optionales Postfach; ohne Auswahl das Hauptpostfach"},"kennung":{"type":"string"}},"required":["kennung"]})~",
                 Werkzeugrecht::KalenderSchreiben, true},
                // 95
                {"kontakte.suchen", R"~(Sucht im Adressbuch nach Name, Firma oder Adresse.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string","description":"Optionales Postfach; ohne Auswahl das Hauptpostfach"},"frage":{"type":"string"},"grenze":{"type":"integer","default":20}},"required":["frage"]})~",
                 Werkzeugrecht::KontakteLesen, false},
                // 96
                {"kontakte.speichern", R"~(Legt einen Kontakt an oder ändert einen bestehenden.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string","description":"Optionales Postfach; ohne Auswahl das Hauptpostfach"},"kennung":{"type":"string","description":"Leer heisst: ein neuer"},"name":{"type":"string"},"adressen":{"type":"array","items":{"type":"string"}},"telefone":{"type":"array","items":{"type":"string"}},"firma":{"type":"string"},"ordner":{"type":"string"},"anschrift":{"type":["object","null"]}},"required":["name"]})~",
                 Werkzeugrecht::KontakteSchreiben, false},
                // 97
                {"aufgaben.liste", R"~(Zählt die Aufgaben auf, mit Fälligkeit und Stand.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string","description":"Optionales Postfach; ohne Auswahl das Hauptpostfach"},"offen":{"type":"boolean","description":"Nur die unerledigten","default":true}}})~",
                 Werkzeugrecht::AufgabenLesen, false},
                // 98
                {"aufgaben.speichern", R"~(Legt eine Aufgabe an, ändert sie oder hakt sie ab.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string","description":"Optionales Postfach; ohne Auswahl das Hauptpostfach"},"kennung":{"type":"string","description":"Leer heisst: eine neue"},"titel":{"type":"string"},"faelligMs":{"type":"integer"},"erledigt":{"type":"boolean"},"quelle":{"type":"string","description":"Optionale Kennung der Quellnachricht"},"ordner":{"type":"string"}},"required":["titel"]})~",
                 Werkzeugrecht::AufgabenSchreiben, false},
                // 99
                {"notizen.suchen", R"~(Sucht in Titel und Text der Notizen.)~",
                 R"~({"type":"object","properties":{"konto":{"type":"string","description":"Optionales Postfach; ohne Auswahl das Hauptpostfach"},"frage":{"type":"string"},"grenze":{"type":"integer","default":20}}})~",
                 Werkzeugrecht::NotizenLesen, false},
                // 100
                {"notizen.speichern", R"~(Legt eine Notiz an oder ändert eine bestehende.)~", R"~({"type":"object","properties":{"konto":{"type":"string","description":"Optionales Postfach; ohne Auswahl das Hauptpostfach"},"kennung":{"type":"string","description":"Leer heisst: eine neue"},"titel":{"type":"string"},"text":{"type":"string"},"nurLokal":{"type":"boolean"}},"required":["titel","text"]})~",
                 Werkzeugrecht::NotizenSchreiben, false},
                // 101
                {"dateien.ordner",
                 R"~(Liest einen Ordner auf diesem Rechner — Namen, Grössen, Daten.)~",
                 R"~({"type":"object","properties":{"pfad":{"type":"string"}},"required":["pfad"]})~",
                 Werkzeugrecht::DateienLesen, false},
                // 102
                {"dateien.lesen", R"~(Liest ein Dokument als Text — DOCX, XLSX, PDF, TXT.)~",
                 R"~({"type":"object","properties":{"pfad":{"type":"string"}},"required":["pfad"]})~",
                 Werkzeugrecht::DateienLesen, false},
            }};

}  // namespace kelvo::app::werkzeugruf
