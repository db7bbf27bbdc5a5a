/*
 * Scans the search text once into views of its words and joins them, in their order and with
 * duplicates kept, into one AND expression; the subject filter wraps the finished expression last,
 * and text without a word passes through as nullopt.
 */
#include "store/mail/fts_ausdruck.hpp"

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "store/mail/fts_suche.hpp"

namespace kelvo::store {

namespace fts {

// The runs of letters and digits of the search text; ill-formed bytes count
// as separators. Words of one or two characters match whole tokens only.
std::vector<Suchwort> suchwoerter(std::string_view text) {
    std::vector<Suchwort> woerter;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t p = i;
        if (!core::ist_wortzeichen(core::utf8::naechstes(text, p))) {
            i = p;
            continue;
        }
        const std::size_t anfang = i;
        std::size_t zeichen = 0;
        while (i < text.size()) {
            std::size_t q = i;
            if (!core::ist_wortzeichen(core::utf8::naechstes(text, q))) break;
            i = q;
            ++zeichen;
        }
        // The view points into `text`, which must outlive the result. The length is counted in
        // decoded characters, not bytes, so "zü" (three bytes) stays a whole word.
        woerter.push_back({text.substr(anfang, i - anfang), zeichen > 2});
    }
    return woerter;
}

void anfuegen(std::string& ausdruck, std::string_view wort, bool praefix) {
    if (!ausdruck.empty()) ausdruck += " AND ";
    ausdruck += '"';
    // Nothing is escaped here: `wort` must hold no double quote, as words from suchwoerter do.
    ausdruck += wort;
    ausdruck += '"';
    if (praefix) ausdruck += '*';
}

std::string im_betreff(std::string ausdruck, bool nur_betreff) {
    // The parentheses spread the column filter over every word; without them `subject:"an" AND
    // "rech"*` would limit only the first.
    return nur_betreff ? "subject:(" + ausdruck + ")" : ausdruck;
}

std::optional<std::string> suchausdruck(std::string_view text, bool nur_betreff) {
    auto ausdruck = mail_fts_ausdruck(text);
    if (ausdruck) return im_betreff(std::move(*ausdruck), nur_betreff);
    return ausdruck;
}

}  // namespace fts

using namespace fts;

std::optional<std::string> mail_fts_ausdruck(std::string_view text) {
    std::string ausdruck;
    for (const auto& w : suchwoerter(text)) anfuegen(ausdruck, w.text, w.praefix);
    if (ausdruck.empty()) return std::nullopt;
    return ausdruck;
}

}  // namespace kelvo::store
