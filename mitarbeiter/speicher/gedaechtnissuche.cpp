/*
 * Answers a memory search for the conversation in `db.gespraech`: the archive word search supplies
 * the base object, and the topic's statements are then matched against the query's words and added
 * under "erinnerungen". No transaction is opened here, so the revision is read before the first
 * query and again after the last. If the two differ, the result is dropped, and parts read at
 * different states are not combined.
 */
#include "mitarbeiter/speicher/gedaechtnissuche.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/kontext/wortsuche.hpp"
#include "mitarbeiter/speicher/einstellungen.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;

constexpr std::size_t kHoechstTreffer = 12;

// The view points into `aussage` and holds only while that object lives unchanged. A missing key
// or a value that is not a string gives an empty view.
std::string_view textfeld(const json& aussage, std::string_view name) {
    const auto it = aussage.find(name);
    return it != aussage.end() && it->is_string() ? std::string_view(it->get_ref<const std::string&>())
                                                  : std::string_view();
}

// thema, schluessel and text joined by line feeds, lower-cased for the word match.
std::string suchtext(const json& aussage) {
    std::string text(textfeld(aussage, "thema"));
    // The line feed keeps a match from running across two fields: "ab" followed by "cd" must not
    // satisfy the word "abcd".
    text += '\n';
    text += textfeld(aussage, "schluessel");
    text += '\n';
    text += textfeld(aussage, "text");
    return core::klein(text);
}

// A missing field becomes JSON null, so statements without one compare equal to each other in the
// grouping of `gedaechtnis_suchen`.
json erinnerungsfeld(const json& aussage) {
    const auto it = aussage.find("erinnerung");
    return it == aussage.end() ? json() : *it;
}

}  // namespace

Ergebnis<json> gedaechtnis_suchen(MitarbeiterDb& db, std::string_view frage) {
    const auto zeichen = core::utf8::zeichen_zahl(frage);
    // The lower limit counts the trimmed text, the upper one the text as given: "  ab  " counts as
    // 2 and is refused, while 2001 characters are refused even if some are blanks.
    if (core::utf8::zeichen_zahl(core::utf8::trimmen(frage)) < 3 || zeichen > 2000)
        return std::unexpected(std::string(kSuchfrageLaenge));
    auto& v = db.verbindung;
    auto vorher = kontext::gedaechtnis_revision_lesen(v);
    if (!vorher) return std::unexpected(vorher.error());
    auto ergebnis = kontext::gedaechtnis_wortsuche(v, db.gespraech, frage);
    if (!ergebnis) return ergebnis;
    auto aussagen = kontext::erinnerungen_des_themas(v, db.gespraech);
    if (!aussagen) return std::unexpected(aussagen.error());

    // Word ranking: the statements holding a query word, in the order considered.
    const auto woerter = kontext::suchbegriffe(frage);
    std::vector<std::size_t> treffer;
    // A statement is taken once however many words it holds, and the scan ends at the twelfth hit.
    for (std::size_t p = 0; p < aussagen->size() && treffer.size() < kHoechstTreffer; ++p) {
        const auto text = suchtext((*aussagen)[p]);
        if (std::ranges::any_of(woerter, [&](const std::string& w) {
                return text.find(w) != std::string::npos;
            }))
            treffer.push_back(p);
    }
    auto einstellungen = mitarbeiter_einstellungen_laden(db);
    if (!einstellungen) return std::unexpected(einstellungen.error());
    const auto hinweis =
        einstellungen->kontext.semantischeSuche ? kOhneEinbettungsmodell : kBedeutungssucheAus;

    auto nachher = kontext::gedaechtnis_revision_lesen(v);
    if (!nachher) return std::unexpected(nachher.error());
    if (*nachher != *vorher) return std::unexpected(std::string(kSucheVeraltet));

    json erinnerungen = json::array();
    for (const auto p : treffer) {
        // A copy, because the inner loop still reads the unchanged list for later hits. The group
        // it collects includes the hit itself.
        json aussage = (*aussagen)[p];
        json zusammenhang = json::array();
        const auto eigene = erinnerungsfeld(aussage);
        for (const auto& andere : *aussagen)
            if (erinnerungsfeld(andere) == eigene) zusammenhang.push_back(andere);
        aussage["zusammenhang"] = std::move(zusammenhang);
        erinnerungen.push_back(std::move(aussage));
    }
    auto& o = *ergebnis;
    o["erinnerungen"] = std::move(erinnerungen);
    o["gesamt"] = aussagen->size();
    o["indexiert"] = 0;
    o["modus"] = "wortsuche";
    o["suchHinweis"] = std::string(hinweis);
    return ergebnis;
}

}  // namespace kelvo::mitarbeiter
