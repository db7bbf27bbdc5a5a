/*
 * Measures context sizes through token estimates taken from byte lengths, and acts on them in two
 * ways. verdichtung_faellig adds up a request with its history and compares the sum with a share
 * of the window; dialog_auslagern stores oversized dialog entries as archive objects and leaves
 * short references in their place. Both measure compact JSON, so the estimates relate to the same
 * form of text.
 */
#include "mitarbeiter/kontext/auslagerung.hpp"

#include "core/utf8.hpp"
#include "mitarbeiter/kontext/abschnitte.hpp"
#include "mitarbeiter/kontext/auswahl.hpp"

namespace kelvo::kontext {

namespace {

using nlohmann::json;

constexpr std::uint64_t kGrosserEintrag = 800;
constexpr std::uint64_t kLetzterEintrag = 6'000;
constexpr std::size_t kVorschauZeichen = 400;

std::string kompakt(const json& wert) {
    return wert.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::uint64_t schaetzen(std::string_view text) { return token_schaetzen_laenge(text.size()); }

}  // namespace

// The history is read before the switch is looked at, so a failed read is reported even when
// automatic compaction is off.
Ergebnis<bool> verdichtung_faellig(store::Verbindung& v, std::int64_t gespraech,
                                   const Verdichtungsgrenze& grenze, std::string_view anweisung,
                                   const json& eingabe) {
    auto verlauf = verlaufszeilen_laden(v, gespraech, std::nullopt, {});
    if (!verlauf) return std::unexpected(verlauf.error());
    if (!grenze.automatisch) return false;
    // The length of the history's compact list, each message written into one buffer in turn:
    // the list itself is never built.
    std::uint64_t laenge = verlauf->empty() ? 2 : verlauf->size() + 1;
    std::string text;
    // The start value covers brackets and commas: three messages need two brackets and two commas,
    // which is 3 + 1 = 4.
    for (const auto& n : *verlauf) {
        text.clear();
        nachricht_schreiben(text, n);
        laenge += text.size();
    }
    const auto summe = schaetzen(anweisung) + schaetzen(kompakt(eingabe)) +
                       token_schaetzen_laenge(laenge) + grenze.antwort_token;
    // Multiplied before dividing to keep precision: a window of 100,000 at 80 percent gives
    // 80,000, and a sum of exactly 80,000 is already due.
    return summe >= grenze.fenster_token * grenze.ab_prozent / 100;
}

// The result has one entry per input entry, in the same order.
Ergebnis<json> dialog_auslagern(store::Verbindung& v, std::int64_t gespraech, std::int64_t arbeit,
                                const json& dialog) {
    json aus = json::array();
    if (!dialog.is_array()) return aus;
    for (std::size_t p = 0; p < dialog.size(); ++p) {
        const auto& eintrag = dialog[p];
        const auto text = kompakt(eintrag);
        const auto token = schaetzen(text);
        const bool letzter = p + 1 == dialog.size();
        // Both limits are inclusive. An entry of 5,000 tokens stays whole in last place but is
        // moved out once another entry follows it.
        if (token <= kGrosserEintrag || (letzter && token <= kLetzterEintrag)) {
            aus.push_back(eintrag);
            continue;
        }
        auto id = objekt_speichern(v, gespraech, arbeit, static_cast<std::int64_t>(p), eintrag);
        if (!id) return std::unexpected(id.error());
        // The tool is carried over so the reference still shows where the entry came from; without
        // one it is null.
        const auto w = eintrag.is_object() ? eintrag.find("werkzeug") : eintrag.end();
        // The preview is cut from the entry's JSON text, so it can stop in the middle of a
        // structure and is not meant to be parsed.
        aus.push_back(
            {{"archivObjekt", *id},
             {"hinweis", kArchivverweisHinweis},
             {"vorschau", std::string(core::utf8::zeichen_anfang(text, kVorschauZeichen))},
             {"werkzeug", w != eintrag.end() ? *w : json()}});
    }
    return aus;
}

}  // namespace kelvo::kontext
