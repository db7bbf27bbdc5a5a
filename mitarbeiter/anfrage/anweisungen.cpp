/*
 * Builds the instruction text of a model step and stores a job's final answer. The prompt is a
 * plain concatenation of persona, rules and catalogue; the answer first loses the suggestions that
 * would answer an approval, then goes into the chat.
 */
#include "mitarbeiter/anfrage/anweisungen.hpp"

#include "core/json.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/anfrage/modellanfrage.hpp"
#include "mitarbeiter/speicher/auftraege/arbeitsstand.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"

namespace kelvo::mitarbeiter {

// Generated from arbeitsregeln.txt at build.
extern const std::string_view kArbeitsregelnText;

std::string_view arbeitsregeln() { return kArbeitsregelnText; }

std::string persona_prompt_bauen(std::string_view persoenlichkeit, const nlohmann::json& katalog) {
    const auto regeln = arbeitsregeln();
    const auto werkzeuge = json_kompakt(katalog);
    std::string text;
    text.reserve(kPersonaSatz.size() + persoenlichkeit.size() + regeln.size() + werkzeuge.size() +
                 kWerkzeugeVorspann.size() + 1);
    text += kPersonaSatz;
    text += persoenlichkeit;
    text += '\n';
    // The rules end with a line feed of their own, so the tool list starts on a new line.
    text += regeln;
    text += kWerkzeugeVorspann;
    text += werkzeuge;
    return text;
}

Ergebnis<void> assistentennachricht_speichern(MitarbeiterDb& db, std::int64_t arbeit,
                                              std::string_view text, std::int64_t zeit) {
    if (core::utf8::ist_leer(text)) return {};
    // The model may not write approval answers as suggestions.
    auto wartet = aktion_wartet_auf_freigabe(db);
    if (!wartet) return std::unexpected(wartet.error());
    const auto bereinigt = freigabevorschlaege_entfernen(text, *wartet);
    // Checked again because an answer made up of nothing but a removed suggestion block is blank
    // by now.
    if (core::utf8::ist_leer(bereinigt)) return {};
    auto n =
        nachricht_zur_arbeit_einfuegen(db, arbeit, "assistent", bereinigt, zeit < 0 ? 0 : zeit);
    if (!n) return std::unexpected(n.error());
    return {};
}

}  // namespace kelvo::mitarbeiter
