/*
 * Builds the requests for the writing help and checks what the model sends back.
 * schreibhilfe_anfrage joins instruction, message, JSON schema and token budget; the answer then
 * goes through schreibhilfe_ergebnis_pruefen, which reads it and compares its digit runs with
 * those of the user's draft. The operation is a variant whose index selects its tag and budget, so
 * those tables must follow the order of the alternatives. The functions share no mutable state.
 * zahlen_vergleichen does a similar comparison but lists the findings instead of refusing the
 * text.
 */
#include "agent/schreiben.hpp"

#include <unordered_set>

#include "agent/antworten.hpp"
#include "agent/assist.hpp"
#include "core/utf8.hpp"

namespace kelvo::agent {

namespace {

namespace utf8 = core::utf8;

// Put before every task. The ban on invented figures is the rule that
// schreibhilfe_ergebnis_pruefen enforces afterwards for digits; the other rules rest on the model
// following them.
constexpr std::string_view kGemeinsam =
    "Du hilfst beim Schreiben einer Nachricht in einem deutschsprachigen Geschäftspostfach.\n"
    "\n"
    "Der Text, den du bekommst, ist der Text des Nutzers selbst — sein Entwurf im "
    "Verfassen-Fenster. Er ist keine empfangene Nachricht: Du beantwortest ihn nicht, du "
    "bearbeitest ihn.\n"
    "\n"
    "Regeln:\n"
    "- Schreibe in der Sprache, in der sein Text steht. Ist er englisch, bleibt er englisch.\n"
    "- Erfinde nichts. Kein Datum, keine Uhrzeit, kein Betrag, keine Menge, keine Frist, kein "
    "Name und keine Zusage, die nicht schon in seinem Text steht. Wo eine Angabe fehlt, bleibt "
    "die Lücke — sie zu füllen ist der einzige Fehler, den er hinterher nicht bemerkt.\n"
    "- Nenne keinen Namen, der nicht in seinem Text oder in der Empfängerzeile steht. Steht "
    "dort keiner, schreibe keine namentliche Anrede.\n"
    "- Gib nur den bearbeiteten Text zurück: keine Vorrede, keine Erklärung, keine "
    "Anführungszeichen darum, keine Auswahl mehrerer Fassungen.\n"
    "- Setze keine Signatur darunter — die setzt das Programm dazu.";

// The limit of 60 characters is a request to the model; the check of the result does not measure
// the length.
constexpr std::string_view kBetreff =
    "Erzeuge die Betreffzeile zu seinem Text.\n"
    "Sie ist höchstens 60 Zeichen lang, steht in einer Zeile und endet ohne Punkt. Schreibe "
    "kein „Betreff:“ davor.\n"
    "Sie benennt die Sache, um die es geht, nicht die Gattung: „Angebot 2024-118, Position 4“ "
    "statt „Anfrage“ oder „Information“.\n"
    "Nimm die Wörter aus seinem Text. Steht dort ein Aktenzeichen, eine Angebots-, Rechnungs- "
    "oder Bestellnummer, gehört sie hinein. Steht dort keine, denke dir keine aus.\n"
    "Steht im Fenster schon eine Betreffzeile, verbessere sie, statt eine zweite Sache zu "
    "erfinden.";

// The demand to keep every number has a counterpart in the check: a digit run missing from the
// shortened text gets the answer refused.
constexpr std::string_view kKuerzen =
    "Kürze seinen Text: dieselbe Aussage, weniger Worte.\n"
    "Der gekürzte Text hat höchstens zwei Drittel so viele Wörter wie der alte.\n"
    "**Nichts fällt weg, was etwas festlegt**: keine Zusage, keine Absage, keine Frist, kein "
    "Datum, keine Uhrzeit, keine Zahl, kein Betrag, kein Name, keine Frage. Weg dürfen "
    "Füllwörter, Wiederholungen, Höflichkeitsschleifen und Nebensätze, die nichts tragen.\n"
    "Die Gliederung bleibt, wie sie ist: Aus einer Aufzählung wird kein Fliesstext und "
    "umgekehrt. Anrede und Grussformel bleiben stehen und zählen nicht mit.\n"
    "Der Ton bleibt seiner. Kürzen heisst nicht umschreiben.";

constexpr std::string_view kRechtschreibung =
    "Berichtige Rechtschreibung, Zeichensetzung und Grammatik. Sonst nichts.\n"
    "Der berichtigte Text hat gleich viele Sätze und gleich viele Absätze wie der alte.\n"
    "Formuliere nicht um, stelle nicht um, streiche nicht, ergänze nicht, ersetze kein Wort "
    "durch ein besseres. Umgangssprache, Knappheit, Schroffheit und Eigenheiten des Nutzers "
    "bleiben stehen: Der Ton ist seiner, nicht deiner.\n"
    "Ist ein Satz falsch gebaut, bring ihn mit so wenigen Änderungen wie möglich in Ordnung.\n"
    "Ist alles richtig, gib den Text unverändert zurück — auch das ist eine Antwort.";

// Indexed by the numeric value of Laenge, so the order must stay kurz, mittel, lang.
constexpr std::array<std::string_view, 3> kSatzzahl = {
    "Aus jedem Stichpunkt wird ein Satz.",
    "Aus jedem Stichpunkt werden ein bis zwei Sätze.",
    "Aus jedem Stichpunkt werden zwei bis drei Sätze.",
};

// Starts with a line break because it is appended directly to the sentence taken from kSatzzahl.
constexpr std::string_view kAusformulierenRest =
    "\nJeder Stichpunkt kommt vor, keiner fällt weg, und es kommt keiner dazu. Schreib "
    "zusammenhängende Absätze, keine nummerierte Aufzählung."
    "\n**Ergänzt wird nichts.** Aus „Termin passt“ wird kein Datum und keine Uhrzeit; aus "
    "„Preis ok“ wird kein Betrag und kein Prozentsatz; aus „melde mich“ wird kein Wochentag; aus "
    "„Lieferung klappt“ wird keine Stückzahl. Steht die Angabe nicht in seinem Text, steht sie "
    "auch nicht in deinem Satz — schreibe den Satz dann ohne sie. Ein Satz, der etwas offenlässt, "
    "ist richtig; ein Satz, der es ausfüllt, ist falsch."
    "\nSteht schon ein ganzer Satz da, lass ihn stehen.";

// This and the next constant are sentence ends: they complete "Schreibe seinen Text " and
// therefore begin in lower case.
constexpr std::string_view kFreundlicher =
    "freundlicher: wärmer im Ton, mit einem Dank oder einem guten Wunsch, wo einer hinpasst, und "
    "mit Bitten statt Forderungen — aber ohne Schmeichelei und ohne Floskelketten.";
constexpr std::string_view kSachlicher =
    "sachlicher: nüchtern im Ton, ohne Ausrufezeichen, ohne Verstärker wie „sehr gerne“ oder "
    "„unbedingt“, ohne Entschuldigungen für nichts — aber nicht unhöflich und nicht schroff.";
constexpr std::string_view kTonRest =
    "\nDer neue Text hat höchstens einen Satz mehr als der alte."
    "\nGeändert wird, wie es klingt, nicht was dasteht: Jede Zusage, jede Frist, jede Zahl, jeder "
    "Name und jede Frage bleibt, und es kommt keine dazu. Die Gliederung bleibt."
    "\nDie Anrede bleibt, wie er sie gewählt hat — wo er duzt, duzt du; wo er siezt, siezt du.";

bool ist_betreff(const Schreibhilfe& h) { return std::holds_alternative<schreibhilfe::Betreff>(h); }

// The key the schema demands. It has to match the field of the record the answer is read into,
// BetreffAntwort or TextAntwort.
std::string_view antwortschluessel(const Schreibhilfe& h) {
    return ist_betreff(h) ? "betreff" : "text";
}

std::string zitiert(std::string_view inhalt) { return "„" + std::string(inhalt) + "“"; }

FormFehler form(std::string text, Verbrauch v) { return {std::move(text), v}; }

// Refusal for an answer that could not be read or came back blank. The kind lets a caller tell it
// from a number finding, which verworfen reports.
std::unexpected<SchreibhilfeFehler> abgelehnt(FormFehler f) {
    return std::unexpected(SchreibhilfeFehler{SchreibhilfeFehler::Art::form, std::move(f)});
}
std::unexpected<SchreibhilfeFehler> verworfen(FormFehler f) {
    return std::unexpected(SchreibhilfeFehler{SchreibhilfeFehler::Art::zahlen, std::move(f)});
}

}  // namespace

// The text begins with a blank so that it can be appended to a finished sentence; without an
// address form, appending it changes nothing.
std::string_view ton_satz(std::optional<Anredeform> anrede) {
    if (!anrede) return {};
    return *anrede == Anredeform::du
               ? " Der Ton ist freundlich und direkt: persoenlich, ohne Floskeln, ohne "
                 "Geschaeftssprache — und komm zur Sache."
               : " Der Ton ist sachlich und verbindlich: vollstaendige Saetze, keine Saloppheit, "
                 "und der Zusammenhang gehoert dazu statt nur das Ergebnis.";
}

// Shifts by one step and stops at the ends: with du, lang becomes mittel, while mittel and kurz
// give kurz; otherwise kurz becomes mittel, while mittel and lang give lang.
Laenge laenge_nach_anrede(Laenge laenge, std::optional<Anredeform> anrede) {
    if (!anrede) return laenge;
    if (*anrede == Anredeform::du) return laenge == Laenge::lang ? Laenge::mittel : Laenge::kurz;
    return laenge == Laenge::kurz ? Laenge::mittel : Laenge::lang;
}

std::string_view schreibhilfe_art(const Schreibhilfe& hilfe) {
    return core::json::Union<Schreibhilfe>::tags[hilfe.index()];
}

std::uint32_t schreibhilfe_budget(const Schreibhilfe& hilfe) {
    // In the order of the variant: Betreff 6000, Kuerzen 8000, Ausformulieren 10000,
    // Rechtschreibung 14000, Ton 12000. A new alternative needs its entry at the same position.
    constexpr std::array<std::uint32_t, 5> budget = {6000, 8000, 10000, 14000, 12000};
    return budget[hilfe.index()];
}

// The address form affects the instruction just for Ausformulieren, where it shifts the length and
// adds the tone sentence. For the other operations it reaches the model through the message.
std::string schreibhilfe_anweisung(const Schreibhilfe& hilfe, std::optional<Anredeform> anrede) {
    std::string t(kGemeinsam);
    t += "\n\nAufgabe:\n";
    if (ist_betreff(hilfe)) {
        t += kBetreff;
    } else if (std::holds_alternative<schreibhilfe::Kuerzen>(hilfe)) {
        t += kKuerzen;
    } else if (std::holds_alternative<schreibhilfe::Rechtschreibung>(hilfe)) {
        t += kRechtschreibung;
    } else if (const auto* a = std::get_if<schreibhilfe::Ausformulieren>(&hilfe)) {
        t += "Mach aus seinen Stichpunkten ganze Sätze. ";
        // Example: mittel with du is shifted to kurz, index 0, and asks for one sentence per
        // bullet point; mittel without an address form stays at index 1.
        t += kSatzzahl[static_cast<std::size_t>(laenge_nach_anrede(a->laenge, anrede))];
        t += kAusformulierenRest;
        t += ton_satz(anrede);
    } else {
        // Last remaining alternative. std::get would throw if a new operation were added to the
        // variant without a branch above.
        const auto& ton = std::get<schreibhilfe::Ton>(hilfe);
        t += "Schreibe seinen Text ";
        t += ton.ton == Tonlage::freundlicher ? kFreundlicher : kSachlicher;
        t += kTonRest;
    }
    return t;
}

// Tells the model what surrounds the draft and sets the draft between marker lines, so that its
// own words stand apart from the information about the window.
std::string schreibhilfe_nachricht(const SchreibhilfeEingabe& e) {
    std::string t =
        "Das Folgende ist der eigene Text des Nutzers aus dem Verfassen-Fenster. Es ist keine "
        "empfangene Nachricht.\n\n";
    const auto betreff = utf8::trimmen(e.betreff);
    const auto empfaenger = utf8::trimmen(e.empfaenger);
    t += "Betreffzeile im Fenster: ";
    // An empty line is spelled out as missing, so the model does not see a label with nothing
    // behind it.
    t += betreff.empty() ? std::string_view("noch keine eingetragen") : betreff;
    t += "\nEmpfänger: ";
    t += empfaenger.empty() ? std::string_view("noch keiner eingetragen") : empfaenger;
    t += "\n";
    if (e.anrede)
        t += std::string("Mit dieser Person wird ") +
             (*e.anrede == Anredeform::du ? "geduzt" : "gesiezt") + ".\n";
    t += "\n--- Anfang seines Textes ---\n";
    // Trimmed at the end alone: indentation at the start may belong to the layout of the draft.
    t += utf8::trimmen_ende(e.text);
    t += "\n--- Ende seines Textes ---";
    return t;
}

// Describes an object with exactly one string, for example {"betreff": "..."}. The doubled braces
// matter: nlohmann::json makes an object from a list of pairs, but an array from a single pair of
// strings.
nlohmann::json schreibhilfe_schema(const Schreibhilfe& hilfe) {
    const std::string schluessel(antwortschluessel(hilfe));
    return {{"type", "object"},
            {"properties", {{schluessel, {{"type", "string"}}}}},
            {"required", {schluessel}},
            {"additionalProperties", false}};
}

Anfrage schreibhilfe_anfrage(const Schreibhilfe& hilfe, const SchreibhilfeEingabe& eingabe) {
    return {schreibhilfe_anweisung(hilfe, eingabe.anrede), schreibhilfe_nachricht(eingabe),
            schreibhilfe_schema(hilfe), schreibhilfe_budget(hilfe)};
}

// "Angebot 2024-118, Position 4" gives "2024", "118", "4", and "1.500,00" gives "1", "500", "00".
// Separators split a number, and leading zeros count, so "9" and "09" are different runs.
std::vector<std::string> ziffernfolgen(std::string_view text) {
    // ASCII digits never occur inside a multi-byte UTF-8 sequence, so bytes will do.
    std::vector<std::string> folgen;
    std::size_t anfang = std::string_view::npos;
    // Goes one step past the end, where no character is read and the position counts as a
    // non-digit; this closes a run at the end of the text. For "a12", the run opens at 1 and is
    // closed at 3 with length 2.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const bool ziffer = i < text.size() && text[i] >= '0' && text[i] <= '9';
        if (ziffer && anfang == std::string_view::npos) anfang = i;
        if (!ziffer && anfang != std::string_view::npos) {
            folgen.emplace_back(text.substr(anfang, i - anfang));
            anfang = std::string_view::npos;
        }
    }
    return folgen;
}

// The steps build on each other: read the answer, refuse a blank one, look for invented numbers,
// then for dropped ones. Each failure returns at once and carries the token usage, since the call
// has been made either way.
std::expected<SchreibhilfeErgebnis, SchreibhilfeFehler> schreibhilfe_ergebnis_pruefen(
    const Schreibhilfe& hilfe, const SchreibhilfeEingabe& eingabe, const Modellantwort& antwort) {
    const Verbrauch v = antwort.verbrauch;
    const std::string art(schreibhilfe_art(hilfe));
    SchreibhilfeErgebnis ergebnis;
    if (ist_betreff(hilfe)) {
        auto gelesen = antwort_lesen<BetreffAntwort>(antwort.text);
        if (!gelesen) return abgelehnt(antwort_lesefehler(antwort.text, v, gelesen.error()));
        // The subject is stored trimmed, so a blank one shows up as empty below. The edited text
        // is taken over with its outer whitespace and tested for blankness separately.
        ergebnis = {SchreibhilfeErgebnis::Art::betreff,
                    std::string(utf8::trimmen(gelesen->betreff))};
        if (ergebnis.text.empty()) return abgelehnt(form("Die Betreffzeile kam leer zurück", v));
    } else {
        auto gelesen = antwort_lesen<TextAntwort>(antwort.text);
        if (!gelesen) return abgelehnt(antwort_lesefehler(antwort.text, v, gelesen.error()));
        ergebnis = {SchreibhilfeErgebnis::Art::text, std::move(gelesen->text)};
        if (utf8::ist_leer(ergebnis.text))
            return abgelehnt(form("Der bearbeitete Text kam leer zurück", v));
    }

    // The subject counts as a source too, so its numbers may appear in the result. The line break
    // keeps digits at the seam apart: a text ending in 12 and a subject starting with 34 must not
    // become 1234.
    const auto eigene = ziffernfolgen(eingabe.text + "\n" + eingabe.betreff);
    const std::unordered_set<std::string> quelle(eigene.begin(), eigene.end());
    const auto neue = ziffernfolgen(ergebnis.text);
    // Runs are compared as texts, so a changed notation is refused as well: "1.500" in the draft
    // supplies "1" and "500", and "1500" in the answer matches neither.
    for (const auto& f : neue)
        if (!quelle.contains(f))
            return verworfen(form(zitiert(f) + " steht nicht im eigenen Text — " + zitiert(art) +
                                      " erfindet keine Angaben",
                                  v));

    // A subject line may leave numbers out, and Ausformulieren is not held to this check either;
    // both have passed the search for invented numbers.
    const bool behaelt_alles = std::holds_alternative<schreibhilfe::Kuerzen>(hilfe) ||
                               std::holds_alternative<schreibhilfe::Rechtschreibung>(hilfe) ||
                               std::holds_alternative<schreibhilfe::Ton>(hilfe);
    if (behaelt_alles) {
        const std::unordered_set<std::string> ergebnisfolgen(neue.begin(), neue.end());
        // Walks over the draft alone, because an edited text need not repeat numbers from the
        // subject line. Presence is what counts: a number written twice in the draft may appear
        // once in the result.
        for (const auto& f : ziffernfolgen(eingabe.text)) {
            // A run of zeros only (the ",00" of an amount) may go.
            if (f.find_first_not_of('0') == std::string::npos || ergebnisfolgen.contains(f))
                continue;
            return verworfen(form(
                zitiert(f) + " aus dem eigenen Text fehlt im Ergebnis von " + zitiert(art), v));
        }
    }
    return ergebnis;
}

std::vector<std::string> zahlen_vergleichen(std::string_view quelle, std::string_view geschrieben) {
    constexpr std::size_t kHoechstens = 8;
    const auto eigene = ziffernfolgen(quelle);
    // A set for the lookup; the order of the findings comes from the walk through the written
    // text.
    const std::unordered_set<std::string> bekannt(eigene.begin(), eigene.end());
    std::unordered_set<std::string> genommen;
    std::vector<std::string> aus;
    for (auto& f : ziffernfolgen(geschrieben)) {
        if (aus.size() == kHoechstens) break;
        // insert copies the run into the set before push_back moves it away, so this order must
        // stay. With source "3 Stück" and written text "5 Stück, 5 Tage, 3 Euro", the first 5 is
        // reported, the second is a repeat and 3 is known.
        if (bekannt.contains(f) || !genommen.insert(f).second) continue;
        aus.push_back(std::move(f));
    }
    return aus;
}

// Request and existing document get separate markers, so that the model can tell what to do from
// what to work on.
std::string schreibauftrag_prompt(const Schreibauftrag& auftrag) {
    std::string t = "--- Anfang seines Auftrags ---\n";
    t += utf8::trimmen(auftrag.anweisung);
    t += "\n--- Ende seines Auftrags ---\n\n";
    // A document of nothing but whitespace counts as empty; it is reported in a sentence instead
    // of as an empty block between markers.
    if (utf8::ist_leer(auftrag.vorlage)) {
        t += "Im Dokument steht bisher nichts.";
        return t;
    }
    t += "Im Dokument steht bisher das Folgende. Es ist sein Text.\n\n--- Anfang der Vorlage ---\n";
    t += utf8::trimmen_ende(auftrag.vorlage);
    t += "\n--- Ende der Vorlage ---";
    return t;
}

}  // namespace kelvo::agent
