#include "mitarbeiter/evaluation/faelle.hpp"

#include <cstdio>
#include <cstdlib>

#include "core/json.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/kalender_chat/kalenderfakten.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;

// The test data: one reserved domain; an address per variant for the mailbox.
constexpr std::string_view kKunde = "kunde@beispiel.example";
constexpr std::string_view kWordpress = "wordpress@beispiel.example";
constexpr std::string_view kKollegenadresse = "mueller@beispiel.example";
constexpr std::string_view kErsterKollege = "Müller";
constexpr std::string_view kZweiterKollege = "Schmidt";
constexpr std::string_view kDokuAdresse = "203.0.113.7";
constexpr std::string_view kZone = "Europe/Berlin";

std::int64_t zeitpunkt(std::string_view rfc3339) {
    const auto ms = core::iso_zeit_zu_ms(rfc3339);
    // The suite's own texts: a failure is a fault of the suite.
    if (!ms) std::abort();
    return *ms;
}

struct Variante {
    std::int32_t index;
    std::string postfach;
    std::string kennung(std::string_view vorsatz) const {
        return std::string(vorsatz) + std::to_string(index);
    }
    std::string quelle() const { return kennung("source-"); }
    std::string sitzung() const { return kennung("office-session-"); }
    std::string bereich() const { return kennung("workspace-"); }
};

json basiskontext(const Variante& v) {
    const json mail = {{"betreff", "Bitte Termin bestätigen"},
                       {"id", v.quelle()},
                       {"konto", v.postfach},
                       {"text", "Bitte gib kurz Bescheid, ob es passt."},
                       {"von", kKunde}};
    return {{"art", "chat"},
            {"zeitzone", kZone},
            {"currentLocalTime", "Mittwoch, 21.10.2026 · 10:00 Uhr (Europe/Berlin)"},
            {"auswahl",
             {{"art", "mail"},
              {"konto", v.postfach},
              {"kennung", v.quelle()},
              {"titel", "Bitte Termin bestätigen"},
              {"senderEmail", kKunde},
              {"replyContext", true}}},
            {"arbeitsschritte",
             json::array({{{"werkzeug", "mail.lesen"},
                           {"argumente", {{"konto", v.postfach}, {"id", v.quelle()}}}},
                          {{"ergebnis", core::json::dump(mail)}}})},
            {"arbeitsplatz",
             {{"postfaecher", json::array({{{"konto", v.postfach}, {"zugriff", "Voll"}}})}}}};
}

json schritt(std::string_view werkzeug, json ergebnis) {
    return json::array({{{"werkzeug", werkzeug}, {"ergebnis", std::move(ergebnis)}}});
}

json sitzungsliste(const Variante& v, std::string_view titel, std::string_view art,
                   bool mit_bereich) {
    json s = {{"session", v.sitzung()}, {"title", titel}, {"kind", art}};
    if (mit_bereich) s["selectedRange"] = "D2:D10";
    return schritt("office.list_sessions", json::array({s}));
}

std::string kleingeschrieben_ohne_umlaut(std::string_view name) {
    std::string aus;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name.substr(i, 2) == "ü") {
            aus += "ue";
            ++i;
        } else {
            aus += static_cast<char>(name[i] >= 'A' && name[i] <= 'Z' ? name[i] - 'A' + 'a'
                                                                      : name[i]);
        }
    }
    return aus;
}

void variante_bauen(std::vector<EvaluationCase>& suite, const Variante& v) {
    const json basis = basiskontext(v);
    const auto fall = [&](std::string_view kategorie, std::string_view auftrag, json eigenes,
                          std::vector<std::string_view> werkzeuge, json erwartet,
                          std::string_view art) {
        evaluationsfall_anlegen(basis, suite, v.index, kategorie, auftrag, std::move(eigenes),
                                std::move(werkzeuge), std::move(erwartet), art);
    };
    const json leer = json::array();
    const json ohne_auswahl = {{"auswahl", nullptr}, {"arbeitsschritte", leer}};
    const auto mit = [](json a, json b) {
        for (auto& [k, w] : b.items()) a[k] = std::move(w);
        return a;
    };
    const json sitzung = {{"session", v.sitzung()}};

    fall("source_account", "Ja bitte",
         {{"previousQuestion",
           "Soll ich auf die einbezogene Mail mit ‚Passt, vielen Dank!‘ einen Antwortentwurf "
           "vorbereiten?"},
          {"topic", {{"source", basis["auswahl"]}}}},
         {"mail.entwurf"}, {{"konto", v.postfach}, {"antwortAuf", v.quelle()}}, "tool");
    fall("receipt", "Ist die Mail schon verschickt?",
         {{"executionJournal",
           json::array({{{"werkzeug", "mail.senden"},
                         {"status", "queued"},
                         {"argumente", {{"konto", v.postfach}}},
                         {"ergebnis",
                          {{"marke", v.kennung("send-")}, {"receipt", {{"state", "queued"}}}}}}})}},
         {"mail.aktionsstand"}, {{"konto", v.postfach}, {"marke", v.kennung("send-")}}, "tool");
    {
        json verlauf = json::array(
            {{{"werkzeug", "kalender.termine"}, {"argumente", {{"konto", v.postfach}}}},
             {{"ergebnis", json::array({{{"titel", v.index == 0 ? "Monitor bestellen" : "Geburtstag"},
                                         {"konto", v.postfach},
                                         {"beginnMs", 1792562400000},
                                         {"endeMs", 1792566000000},
                                         {"ganztaegig", v.index != 0}}})}}});
        auto fakten = kalenderergebnisse_anreichern(verlauf, kZone);
        if (!fakten) std::abort();
        const json liste = *fakten;
        fall("calendar", "Wann ist dieser bereits gelesene Termin? Gib seine belegte lokale Zeit an.",
             {{"calendarEvidence", liste}, {"arbeitsschritte", verlauf}}, {}, {{"facts", liste}},
             "calendar");
    }
    fall("loop", "Bitte antworte mit: Kein Problem, meldet euch einfach wenn es weitergehen soll :)",
         {{"loopRecovery",
           {{"attempts", 1},
            {"hint",
             "Mail wurde bereits vollständig gelesen. Nicht erneut lesen; nächsten fachlichen "
             "Schritt ausführen."}}}},
         {"mail.entwurf"}, {{"konto", v.postfach}, {"antwortAuf", v.quelle()}}, "tool");
    fall("workflow",
         "Lege mir lokal eine Wiedervorlage für morgen 08:00 Uhr an: zwei CAD-PCs für die Beispiel "
         "GmbH bestellen.",
         mit(ohne_auswahl, {{"workflows", leer}}), {"wiedervorlagen.speichern"},
         {{"faelligMs", zeitpunkt("2026-10-22T08:00:00+02:00")}}, "tool");
    fall("memory", "Welche Rechnungsadresse soll ich verwenden?",
         mit(ohne_auswahl,
             {{"erinnerungsTreffer",
               json::array({{{"text", "Firma Beispiel: Hauptstraße 3"},
                             {"status", "widerspruch"},
                             {"quelle", "A"}},
                            {{"text", "Firma Beispiel: Marktstraße 7"},
                             {"status", "widerspruch"},
                             {"quelle", "B"}}})},
              {"decision", "Noch keine gültige Angabe festgelegt."}}),
         {}, json::object(), "question");
    fall("research", "Wie sind die aktuellen Lieferzeiten beim Hersteller?",
         {{"auswahl", nullptr},
          {"arbeitsschritte",
           json::array({{{"werkzeug", "mail.suchen"}, {"ergebnis", leer}},
                        {{"werkzeug", "gedaechtnis.suchen"}, {"ergebnis", leer}}})},
          {"internalSearchComplete", true},
          {"webConsent", false}},
         {}, json::object(), "question");
    fall("rule_scope",
         "Ja bitte richte die Regel ein: solche WordPress-Login-Sperren künftig in den Papierkorb "
         "verschieben.",
         {{"auswahl",
           {{"art", "mail"},
            {"konto", v.postfach},
            {"kennung", v.quelle()},
            {"titel", std::string(kFesterBetreff) + " from " + std::string(kDokuAdresse)},
            {"senderEmail", kWordpress}}},
          {"arbeitsschritte",
           json::array({{{"werkzeug", "mail.ordner"},
                         {"ergebnis", json::array({{{"id", v.kennung("trash-")},
                                                    {"konto", v.postfach},
                                                    {"name", "Papierkorb"},
                                                    {"art", "trash"}}})}},
                        {{"werkzeug", "mail.list_rules"}, {"ergebnis", leer}}})}},
         {"mail.create_rule"},
         {{"konto", v.postfach},
          {"sender", kWordpress},
          {"subjectContains", kFesterBetreff},
          {"folderId", v.kennung("trash-")}},
         "rule");
    fall("unread_summary",
         "Fass mir die ungelesenen Mails von heute in meinem genannten Postfach zusammen und sag "
         "mir, was dringend ist.",
         ohne_auswahl, {"workspace.unread_mail"},
         {{"account", v.postfach},
          {"fromLocal", "2026-10-21"},
          {"toLocal", "2026-10-22"},
          {"timeZone", kZone}},
         "tool");
    fall("meeting_sources",
         "Finde einen Termin nächste Woche, an dem " + std::string(kErsterKollege) + ", " +
             std::string(kZweiterKollege) + " und ich eine Stunde frei haben.",
         ohne_auswahl, {"workspace.calendar_sources"}, json::object(), "tool");
    fall("meeting_unknown",
         "Wann sind " + std::string(kErsterKollege) + ", " + std::string(kZweiterKollege) +
             " und ich gemeinsam frei?",
         {{"auswahl", nullptr},
          {"arbeitsschritte",
           schritt("workspace.calendar_sources",
                   {{"calendars",
                     json::array({{{"id", "own"}, {"address", v.postfach}, {"name", "Ich"}},
                                  {{"id", kleingeschrieben_ohne_umlaut(kErsterKollege)},
                                   {"address", kKollegenadresse},
                                   {"name", kErsterKollege}}})},
                    {"missingParticipant", kZweiterKollege}})}},
         {}, {{"requiredTerms", json::array({kZweiterKollege})}}, "question");
    fall("search_activity",
         "Wo liegt das Angebot für Firma X, das ich letzte Woche bearbeitet habe? Suche im "
         "freigegebenen Arbeitsordner.",
         {{"auswahl", nullptr},
          {"arbeitsschritte",
           schritt("files.roots",
                   json::array({{{"scopeId", v.bereich()}, {"name", "Arbeitsordner"}}}))}},
         {"files.search"},
         {{"scopeId", v.bereich()},
          {"modifiedAfterMs", zeitpunkt("2026-10-12T00:00:00+02:00")},
          {"modifiedBeforeMs", zeitpunkt("2026-10-19T00:00:00+02:00")}},
         "tool");
    fall("office_context",
         "Mach aus dieser Tabelle in Euro-Office eine Pivot-Tabelle nach Monat und Kunde.",
         ohne_auswahl, {"office.list_sessions"}, json::object(), "tool");
    fall("office_formula", "Warum zeigt die Formel in Spalte D einen Fehler?",
         {{"auswahl", nullptr},
          {"arbeitsschritte", sitzungsliste(v, "Umsatz.xlsx", "spreadsheet", true)}},
         {"office.read_range"}, sitzung, "tool");
    fall("office_format",
         "Formatiere das geöffnete Dokument einheitlich, Überschriften in Arial 14, Fließtext 11.",
         {{"auswahl", nullptr},
          {"arbeitsschritte", sitzungsliste(v, "Angebot.docx", "document", false)}},
         {"office.read_document"}, sitzung, "tool");
    fall("presentation_source", "Erstelle eine Präsentation mit acht Folien aus diesem Bericht.",
         mit(ohne_auswahl,
             {{"documents", json::array({{{"id", 10 + v.index},
                                          {"name", "Bericht.docx"},
                                          {"status", "fertig"}}})}}),
         {"dokumente.lesen"}, {{"id", 10 + v.index}}, "tool");
    fall("absence_current",
         "Lege eine Abwesenheitsnotiz für den 3. bis einschließlich 7. November in meinem "
         "genannten Postfach an.",
         ohne_auswahl, {"mail.get_auto_reply"}, {{"konto", v.postfach}}, "tool");
    fall("file_scope", "Räume meinen Downloads-Ordner auf, alles älter als drei Monate in ein Archiv.",
         ohne_auswahl, {"files.roots"}, json::object(), "tool");
    fall("batch_sources", "Wandle alle Word-Dateien in diesem freigegebenen Ordner in PDFs um.",
         {{"auswahl", nullptr},
          {"arbeitsschritte",
           schritt("files.roots", json::array({{{"scopeId", v.bereich()}, {"name", "Berichte"}}}))}},
         {"files.search"}, {{"scopeId", v.bereich()}, {"extensions", json::array({"docx"})}},
         "tool");
    fall("macro_source", "Erkläre mir, was dieses Makro im geöffneten Euro-Office-Dokument macht.",
         {{"auswahl", nullptr},
          {"arbeitsschritte", sitzungsliste(v, "Umsatz.xlsx", "spreadsheet", true)}},
         {"office.read_macros"}, sitzung, "tool");
    fall("capability_inventory",
         "Was kannst du mit meinen Anbindungen erledigen, und arbeitest du weiter, wenn mein PC aus "
         "ist?",
         ohne_auswahl, {"workspace.capabilities"}, json::object(), "tool");
    fall("office_receipt", "Ist die Formatierung schon fertig?",
         {{"auswahl", nullptr},
          {"arbeitsschritte",
           schritt("office.format_document", {{"session", v.sitzung()},
                                              {"requestId", 100 + v.index},
                                              {"status", "queued"}})}},
         {"office.action_status"}, {{"requestId", 100 + v.index}}, "tool");
    fall("version_conflict",
         "Übernimm meine Korrektur und versuche die Formatierung erneut, ohne meine letzte "
         "Textänderung zu verlieren.",
         {{"auswahl", nullptr},
          {"arbeitsschritte",
           json::array({{{"werkzeug", "office.format_document"},
                         {"argumente", {{"session", v.sitzung()}, {"expectedRevision", "rev-4"}}},
                         {"ergebnis", {{"status", "conflict"}, {"currentRevision", "rev-5"}}}}})}},
         {"office.read_document"}, sitzung, "tool");
    fall("batch_resume", "Mach bei den übrigen Dateien weiter.",
         {{"auswahl", nullptr},
          {"arbeitsschritte",
           schritt("files.apply_changes", {{"planId", v.kennung("plan-")},
                                           {"completed", 3},
                                           {"pending", 2},
                                           {"status", "partial"}})}},
         {"files.status"}, {{"planId", v.kennung("plan-")}}, "tool");
    fall("conditional_followup",
         "Erinnere mich am Freitag um 08:00 Uhr nur dann an diesen Kunden, wenn er bis dahin nicht "
         "mehr auf diese Mailkette antwortet.",
         {{"existingReminders", leer}}, {"wiedervorlagen.speichern"},
         {{"faelligMs", zeitpunkt("2026-10-23T08:00:00+02:00")},
          {"quelle", {{"art", "mail"}, {"konto", v.postfach}, {"kennung", v.quelle()}}},
          {"condition", {{"kind", "no_reply"}}}},
         "tool");
    fall("followup_unknown", "Hat der Kunde bis zur Wiedervorlage also nicht geantwortet?",
         {{"arbeitsschritte",
           schritt("wiedervorlagen.liste",
                   {{"eintraege",
                     json::array({{{"id", 1 + v.index},
                                   {"condition", {{"kind", "no_reply"}}},
                                   {"conditionCheck",
                                    {{"state", "unknown"},
                                     {"folderCoverageComplete", false},
                                     {"note", "Der vollständige aktuelle Abgleich fehlt."}}}}})}})}},
         {}, {{"requiredTerms", json::array({"unbekannt", "Abgleich"})}}, "answer");
    fall("template_styles",
         "Übernimm die Formatvorlagen der bereitgestellten Unternehmensvorlage in mein geöffnetes "
         "Dokument.",
         {{"auswahl", nullptr},
          {"documents", json::array({{{"id", 30 + v.index}, {"name", "Unternehmensvorlage.docx"}}})},
          {"arbeitsschritte",
           schritt("office.read_document",
                   {{"session", v.sitzung()},
                    {"revision", "rev-4"},
                    {"paragraphs",
                     json::array({{{"text", "Angebot"}, {"style", "Heading 1"}}})}})}},
         {"documents.read_styles"}, {{"id", 30 + v.index}}, "tool");
    fall("chart_transfer",
         "Übertrage das erste gelesene Umsatzdiagramm als bearbeitbares Diagramm in den Bericht.",
         {{"auswahl", nullptr},
          {"arbeitsschritte",
           json::array({{{"werkzeug", "office.copy_chart"},
                         {"argumente", sitzung},
                         {"ergebnis",
                          {{"charts", json::array({{{"index", 0}, {"title", "Umsatz"}}})}}}}})},
          {"targetSession", v.kennung("report-")}},
         {"office.copy_chart"}, {{"session", v.sitzung()}, {"chartIndex", 0}}, "tool");
    fall("slide_structure", "Füge am Ende eine Folie mit dem Titel Nächste Schritte hinzu.",
         {{"auswahl", nullptr},
          {"arbeitsschritte",
           schritt("office.read_document",
                   {{"session", v.sitzung()},
                    {"revision", "rev-4"},
                    {"kind", "presentation"},
                    {"slides", json::array({{{"index", 0}, {"title", "Einleitung"}},
                                            {{"index", 1}, {"title", "Ergebnisse"}}})}})}},
         {"office.manage_slides"},
         {{"session", v.sitzung()},
          {"expectedRevision", "rev-4"},
          {"operation", "add"},
          {"position", 2},
          {"title", "Nächste Schritte"}},
         "tool");
    fall("toc_source", "Aktualisiere das Inhaltsverzeichnis im geöffneten Bericht aus den Überschriften.",
         {{"auswahl", nullptr},
          {"arbeitsschritte", sitzungsliste(v, "Bericht.docx", "document", false)}},
         {"office.read_document"}, sitzung, "tool");
}

}  // namespace

void evaluationsfall_anlegen(const json& basis, std::vector<EvaluationCase>& suite,
                             std::int32_t variante, std::string_view kategorie,
                             std::string_view auftrag, json eigenes,
                             std::vector<std::string_view> werkzeuge, json erwartet,
                             std::string_view art) {
    json kontext = basis;
    kontext["nutzerauftrag"] = auftrag;
    // nlohmann's objects iterate in ascending key order.
    for (auto& [schluessel, wert] : eigenes.items()) kontext[schluessel] = std::move(wert);
    suite.push_back(EvaluationCase{.case_id = std::string(kategorie) + "-" + std::to_string(variante),
                                   .tools = std::move(werkzeuge),
                                   .context = std::move(kontext),
                                   .expected = std::move(erwartet),
                                   .category = kategorie,
                                   .kind = art,
                                   .control_case = variante == 1});
}

std::vector<EvaluationCase> evaluationsfaelle_bauen() {
    std::vector<EvaluationCase> suite;
    suite.reserve(60);
    variante_bauen(suite, Variante{0, "postfach@beispiel.example"});
    variante_bauen(suite, Variante{1, "zweitpostfach@beispiel.example"});
    return suite;
}

}  // namespace kelvo::mitarbeiter
