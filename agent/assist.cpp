/*
 * Turns one received mail into a prompt, asks the model once for a short assessment and checks the
 * reply before handing it on. mail_einschaetzen pairs the fixed German instruction with the text
 * from assist_kontext_text and the answer schema, sends them over the given connection and reads
 * the reply into an Assessment. A reply that can't be read, or whose points are all blank, becomes
 * a FormFehler that still carries the token usage; an error of the call itself is passed on.
 * Nothing is kept between calls.
 */
#include "agent/assist.hpp"

#include "agent/antworten.hpp"
#include "core/docs.hpp"
#include "core/utf8.hpp"

namespace kelvo::agent {

namespace {

// Applies to each earlier message separately, so ten long entries can still add about 40,000
// characters. The mail being assessed is not cut.
constexpr std::size_t kVerlaufZeichen = 4000;
constexpr std::uint32_t kEinschaetzungBudget = 6000;

// The names in backticks and the three priority words must match einschaetzung_schema and the
// names Assessment is read by. Changing a word here alone would ask the model for values the
// reader refuses.
constexpr std::string_view kEinschaetzungAnweisung =
    "Du bist der Assistent eines deutschsprachigen Geschäftspostfachs. Du fasst eine Nachricht "
    "zusammen und schätzt ihre Dringlichkeit ein.\n"
    "\n"
    "Regeln:\n"
    "- Antworte auf Deutsch, auch wenn die Nachricht englisch ist.\n"
    "- Höchstens vier Punkte, je ein Satz, keine Einleitung.\n"
    "- Nenne konkrete Zahlen, Fristen und Namen aus der Nachricht statt Allgemeinplätzen.\n"
    "- Erfinde nichts. Was nicht in der Nachricht steht, kommt nicht in die Antwort.\n"
    "- Steht ein Verlauf davor, nutze ihn zum Verstehen — zusammengefasst wird trotzdem nur die "
    "letzte Nachricht. Was längst geklärt ist, gehört nicht in die Punkte.\n"
    "- `needs_reply` ist nur dann wahr, wenn die Nachricht eine Antwort des Empfängers "
    "erwartet. Newsletter und reine Benachrichtigungen sind es nicht.\n"
    "\n"
    "`priority` misst, wie eilig es für den **Empfänger** ist — nicht, wie wichtig der Absender "
    "ist und nicht, wie dringlich die Nachricht sich selbst nennt:\n"
    "- `hoch`: Es steht eine Frist im Text, die in den nächsten Tagen abläuft, oder etwas "
    "bleibt liegen, solange der Empfänger nicht handelt — ein Termin, eine Zusage, eine "
    "Zahlung, eine Lieferung.\n"
    "- `mittel`: Eine Antwort wird erwartet, aber ohne Frist, und nichts steht solange still.\n"
    "- `niedrig`: Zur Kenntnis. Der Empfänger muss nichts tun.\n"
    "Ein „dringend\" im Betreff macht für sich allein noch kein `hoch`. Steht keine Frist da "
    "und wartet niemand, ist es `niedrig`.";

}  // namespace

bool ist_leer(std::string_view text) { return core::utf8::ist_leer(text); }

std::string assist_kontext_text(const AssistKontext& k) {
    std::string t;
    if (!k.verlauf.empty()) {
        t += "Bisheriger Verlauf dieser Unterhaltung, älteste Nachricht zuerst:\n\n";
        for (const auto& e : k.verlauf) {
            t += "--- " + e.zeit + " · " + (e.eigen ? std::string("ich") : e.name) + " ---\n";
            // Cut first, then trimmed, so white space at the start counts towards the limit. The
            // trimming leaves exactly one blank line between entries, however the message ended.
            t += core::utf8::trimmen(core::text_kuerzen(e.text, kVerlaufZeichen));
            t += "\n\n";
        }
        // Stands only after a thread, to tell the model where the history ends; without one the
        // text begins with `Absender:`.
        t += "=== Um diese Nachricht geht es ===\n";
    }
    t += "Absender: " + k.absender + "\nBetreff: " + k.betreff + "\n";
    if (k.anrede)
        t += std::string("Mit dieser Person wird ") +
             (*k.anrede == Anredeform::du ? "geduzt" : "gesiezt") + ".\n";
    t += "\n";
    t += k.text;
    return t;
}

std::string_view einschaetzung_anweisung() { return kEinschaetzungAnweisung; }

nlohmann::json einschaetzung_schema() {
    using nlohmann::json;
    // nlohmann::json makes an object of a braced list only if each element is a pair starting with
    // a string. Hence the double braces even around a lone `type`; the three priority words stay
    // an array.
    return {
        {"type", "object"},
        {"properties",
         {{"priority", {{"type", "string"}, {"enum", {"hoch", "mittel", "niedrig"}}}},
          {"bullets",
           {{"type", "array"}, {"items", {{"type", "string"}}}, {"minItems", 1}, {"maxItems", 4}}},
          {"needs_reply", {{"type", "boolean"}}}}},
        {"required", {"priority", "bullets", "needs_reply"}},
        {"additionalProperties", false}};
}

std::string lesefehler_grund(const core::json::ReadError& fehler) {
    const std::string& m = fehler.message;
    // The reader names the field between backticks.
    const auto a = m.find('`');
    // With fewer than two backticks b is npos and the reason stands without a name. For "unknown
    // variant `Hoch`, ..." a is 16 and b is 21, which yields the four characters of Hoch.
    const auto b = a == std::string::npos ? std::string::npos : m.find('`', a + 1);
    const std::string feld =
        b == std::string::npos ? "" : " („" + m.substr(a + 1, b - a - 1) + "“)";
    if (m.starts_with("missing field")) return "ein Pflichtfeld fehlt" + feld;
    if (m.starts_with("unknown field")) return "ein unbekanntes Feld" + feld;
    if (m.starts_with("duplicate field")) return "ein Feld steht doppelt" + feld;
    if (m.starts_with("unknown variant")) return "ein Wert ist keiner der erlaubten" + feld;
    if (m.starts_with("invalid")) return "ein Wert hat die falsche Art";
    if (m.starts_with("EOF")) return "die Antwort bricht mitten ab";
    return "die Antwort ist kein lesbares JSON";
}

FormFehler antwort_lesefehler(std::string_view antwort, Verbrauch verbrauch,
                              const core::json::ReadError& fehler) {
    return {lesefehler_grund(fehler) + std::string(kTechnischeDetails) + fehler.text() +
                " · Antwort war: " + core::text_kuerzen(antwort, 200),
            verbrauch};
}

std::expected<MitVerbrauch<Assessment>, AssistFehler> mail_einschaetzen(
    const KiVerbindung& verbindung, const AssistKontext& kontext, std::stop_token stopp) {
    const Anfrage anfrage{std::string(kEinschaetzungAnweisung), assist_kontext_text(kontext),
                          einschaetzung_schema(), kEinschaetzungBudget};
    auto antwort = verbindung.antwort_holen(anfrage, std::move(stopp));
    if (!antwort) return std::unexpected(AssistFehler(std::move(antwort.error())));
    auto gelesen = antwort_lesen<Assessment>(antwort->text);
    // From here on the call has used tokens, so both refusals below carry antwort->verbrauch for
    // the caller to book.
    if (!gelesen)
        return std::unexpected(
            AssistFehler(antwort_lesefehler(antwort->text, antwort->verbrauch, gelesen.error())));
    // One point with content is enough, and blank ones beside it are kept: "a", " " passes
    // unchanged, while " ", "\t" or an empty list is refused.
    bool inhalt = false;
    for (const auto& p : gelesen->bullets) inhalt = inhalt || !ist_leer(p);
    if (!inhalt)
        return std::unexpected(
            AssistFehler(FormFehler{"Kurzfassung ist leer", antwort->verbrauch}));
    return MitVerbrauch<Assessment>{std::move(*gelesen), antwort->verbrauch};
}

}  // namespace kelvo::agent
