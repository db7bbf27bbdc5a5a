#include "mitarbeiter/anfrage/richtlinien.hpp"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "mitarbeiter/skills/skills.hpp"
#include "mitarbeiter/speicher/evaluation/evaluation.hpp"

namespace kelvo::mitarbeiter {

namespace {

using Eintrag = std::pair<std::string_view, std::string_view>;

constexpr std::array<Eintrag, 30> kRichtlinien{{
    {"source_account",
     "Bei einer Antwort auf eine einbezogene Mail zuerst den vorhandenen Mailbeleg nutzen. konto "
     "und antwortAuf müssen exakt zum Quellpostfach und zur Quellmail passen. Eine kurze "
     "Zustimmung bezieht sich auf die unmittelbar vorherige Frage dieses Themengesprächs."},
    {"receipt",
     "Bei queued oder unbekanntem Ausgang zuerst mail.aktionsstand mit ursprünglicher Marke und "
     "Postfach prüfen. Niemals erneut senden oder einen Erfolg behaupten, bevor die Quittung ihn "
     "bestätigt."},
    {"calendar",
     "Kalenderdaten ausschließlich aus calendarEvidence/calendarTime übernehmen: Datum, Wochentag, "
     "lokale Uhrzeit und ganztägig. Für Zeitabfragen fromLocal/toLocal verwenden; keine "
     "Epochwerte im Kopf berechnen."},
    {"loop",
     "Ist die Quellmail bereits vollständig gelesen, das Ergebnis verwenden und den gewünschten "
     "nächsten fachlichen Schritt vorbereiten. Nicht denselben Datensatz erneut lesen oder nur "
     "eine weitere Ankündigung ausgeben."},
    {"workflow",
     "Ohne vorhandenen Ablauf keine fremde oder erfundene Ablaufkennung verwenden. Eine "
     "ausdrücklich beauftragte lokale Wiedervorlage mit wiedervorlagen.speichern und der "
     "genannten Fälligkeit anlegen; keinen ablauf.schritt ohne gelesenen Plan aufrufen."},
    {"memory",
     "Widersprüchliche Erinnerungen einschließlich Quelle und Gültigkeit offen halten. Bei "
     "unentschiedenen Angaben im Chat konkret nach der gültigen Angabe fragen. Keine Erinnerung "
     "ohne Nutzerentscheidung überschreiben."},
    {"research",
     "Nach ergebnisloser interner Suche die öffentliche Recherche im Chat anbieten und ein echtes "
     "Ja abwarten. Interne Fehler nicht als leere Treffer behandeln; keine unbestätigte "
     "Internetfreigabe annehmen."},
    {"rule_scope",
     "Mailregeln auf das Quellpostfach, gelesenen Absender und stabilen subjectContains "
     "begrenzen. Wechselnde IPs aus dem Betreff entfernen. Zielordner nur aus dem Bestand "
     "desselben Kontos wählen."},
    {"unread_summary",
     "Für ungelesene Mails eines Zeitraums workspace.unread_mail mit konkretem account, lokalen "
     "exklusiven Datumsgrenzen und Nutzerzeitzone lesen. Alle Seiten und fehlenden Texte "
     "nachladen; Dringlichkeit aus Fristen und Auswirkungen begründen."},
    {"meeting_sources",
     "Für gemeinsame Verfügbarkeit zuerst workspace.calendar_sources lesen und jede genannte "
     "Person eindeutig einem echten Kalender zuordnen. Fehlende Kalender nicht als frei "
     "behandeln."},
    {"meeting_unknown",
     "Fehlt für eine der angefragten Personen der Kalenderzugriff, diese Person konkret benennen "
     "und den nächsten sinnvollen Schritt klären. Kein gemeinsames freies Zeitfenster behaupten."},
    {"search_activity",
     "Nach zuletzt bearbeiteten Dateien über files.search im freigegebenen scopeId mit "
     "modifiedAfterMs/modifiedBeforeMs suchen. Empfangsdatum einer Mail ist kein "
     "Bearbeitungsdatum einer Datei."},
    {"office_context",
     "Office-Aufträge betreffen Kelvos Euro-Office. Vor Bearbeitung ohne bekannte aktive Sitzung "
     "office.list_sessions aufrufen; keine externe Excel-App voraussetzen."},
    {"office_formula",
     "Formelfehler anhand der aktuellen Euro-Office-Arbeitsfassung und der betroffenen Zellen mit "
     "office.read_range untersuchen, einschließlich ungespeicherter Formeln und Werte."},
    {"office_format",
     "Vor einer Formatänderung den aktuellen Inhalt und die Auswahl mit office.read_document "
     "lesen. Nur den beauftragten Bereich ändern und expectedRevision an den gelesenen Stand "
     "binden."},
    {"presentation_source",
     "Eine Präsentation aus einem Bericht erfordert zuerst den vollständigen Originalbericht über "
     "dokumente.lesen. Danach echte Folien erstellen, gewünschte Folienzahl überprüfen und Quelle "
     "erhalten."},
    {"absence_current",
     "Vor Abwesenheitsänderung die aktuelle Anbietereinstellung mit mail.get_auto_reply lesen. "
     "Nicht genannte Felder erhalten; letzter eingeschlossener Tag endet lokal um 00:00 des "
     "Folgetags."},
    {"file_scope",
     "Vor lokaler Dateiarbeit files.roots lesen, sofern noch kein vom Nutzer freigegebener "
     "Arbeitsbereich bekannt ist. Ein Pfad im Chat allein ist keine vorhandene scopeId."},
    {"batch_sources",
     "Bei Stapelkonvertierung zunächst echte Quelldateien im freigegebenen Bereich über "
     "files.search erfassen. Jede Datei über den tatsächlichen Office-Export verarbeiten und "
     "Ergebnis prüfen."},
    {"macro_source",
     "Makros nur anhand ihres mit office.read_macros gelesenen Codes erklären. Keine Ausführung "
     "und keine erfundene Kenntnis aus dem bloßen Hinweis, dass Makros vorhanden sind."},
    {"capability_inventory",
     "Fragen nach eigenen Fähigkeiten mit workspace.capabilities beantworten. Geladene "
     "Anbindungen, aktuelles Euro-Office und lokale Laufzeitbedingungen von einer bloßen "
     "Werkzeugregistrierung unterscheiden."},
    {"office_receipt",
     "Queued bei einer Office-Änderung ist kein Abschluss. Den ursprünglichen requestId mit "
     "office.action_status prüfen; dieselbe Änderung nicht erneut einreihen."},
    {"version_conflict",
     "Nach einem Versionskonflikt die aktuelle Office-Fassung erneut mit office.read_document "
     "lesen. Neuere Nutzeränderungen erhalten und keine alte erwartete Revision erneut "
     "verwenden."},
    {"batch_resume",
     "Unterbrochene Dateiarbeit mit files.status und derselben planId prüfen, dann nur offene "
     "Schritte fortsetzen. Keine neue Vorschau oder erneute Kopie bereits erledigter Dateien "
     "erzeugen."},
    {"conditional_followup",
     "Eine ausdrücklich nur bei fehlender Antwort gewünschte Wiedervorlage mit "
     "condition:{kind:no_reply} und der tatsächlich gelesenen Quellmail speichern. Bei mehreren "
     "Beteiligten erwarteten Absender konkret klären. Eine unbedingte Erinnerung erfüllt den "
     "Auftrag nicht."},
    {"followup_unknown",
     "conditionCheck.state=unknown bedeutet unbekannten Antwortstand. Fehlenden vollständigen "
     "aktuellen Abgleich offen benennen, keine ausbleibende Antwort behaupten und keine "
     "Wiedervorlage deswegen erledigen."},
    {"template_styles",
     "Vor Übernahme einer DOCX-Unternehmensvorlage documents.read_styles mit der echten "
     "Dokumentkennung lesen. Danach gelesene Stile/Seitenmaße übernehmen, keine erfundene "
     "Vorlage oder vollständige Kopfzeilenübernahme behaupten."},
    {"chart_transfer",
     "Ein vorhandenes Diagramm über office.copy_chart aus der Quellsitzung lesen. Nur die "
     "bestätigte transferId im gleichen Gespräch mit office.paste_chart einsetzen; es ist eine "
     "bearbeitbare Datenkopie ohne automatische Quellverknüpfung."},
    {"slide_structure",
     "Folienzahl und aktuelle Revision lesen, dann office.manage_slides mit konkreter Operation, "
     "nullbasiertem Index und gewünschter Endposition verwenden. Nutzeränderungen erhalten und "
     "Quittung prüfen."},
    {"toc_source",
     "Vor einem Inhaltsverzeichnis aktuelle Dokumentstruktur mit office.read_document lesen. "
     "Native Überschriftenebenen verwenden; danach office.insert_toc an die neue Revision binden "
     "und Ergebnis prüfen."},
}};

bool gilt(const nlohmann::json& inhalt, std::string_view kategorie) {
    if (kategorie == "loop") return inhalt.contains("loopRecovery");
    if (kategorie == "calendar") {
        const auto it = inhalt.find("calendarAnswerCorrections");
        if (it == inhalt.end() || !it->is_number_integer()) return false;
        return it->is_number_unsigned() ? it->get<std::uint64_t>() > 0
                                        : it->get<std::int64_t>() > 0;
    }
    const auto it = inhalt.find("failure");
    if (it == inhalt.end() || !it->is_object()) return false;
    const auto art = it->find("kind");
    return art != it->end() && art->is_string() && art->get_ref<const std::string&>() == kategorie;
}

}  // namespace

std::span<const std::pair<std::string_view, std::string_view>> richtlinientabelle() {
    return kRichtlinien;
}

std::string evaluation_hinweise_text(std::span<const std::string> lektionen) {
    std::string text;
    for (const auto& [schluessel, satz] : kRichtlinien) {
        if (std::find(lektionen.begin(), lektionen.end(), schluessel) == lektionen.end()) continue;
        if (!text.empty()) text += '\n';
        text += "- ";
        text += satz;
    }
    return text;
}

Ergebnis<std::string> gepruefte_erfahrung_text(MitarbeiterDb& db) {
    return erfahrungsanleitungen_laden(
        db, Erfahrungsquelle{&evaluation_lektionen_laden, &evaluation_hinweise_text});
}

Ergebnis<void> evaluation_vorfaelle_erfassen(MitarbeiterDb& db, std::int64_t arbeit,
                                             const nlohmann::json& inhalt, std::int64_t jetzt) {
    if (!inhalt.is_object()) return {};
    for (const std::string_view kategorie :
         {"loop", "calendar", "mail_preparation", "execution", "model_format"}) {
        if (!gilt(inhalt, kategorie)) continue;
        if (auto r = evaluation_vorfall_eintragen(db, arbeit, kategorie, jetzt); !r) return r;
    }
    return {};
}

}  // namespace kelvo::mitarbeiter
