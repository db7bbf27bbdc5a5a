/*
 * Derives a conversation title from a chat message and stores it while the conversation still
 * carries a placeholder title. The text passes through stages: first non-blank line, rejection of
 * commands and approval answers, removal of Markdown signs, joining of words by single blanks,
 * rejection of bare greetings, removal of a leading greeting, and finally shortening. Lengths are
 * counted on a UTF-32 copy, so a cut never splits a character. All of this works on the text
 * alone; only the last function touches the database, and it leaves the stored title alone when no
 * title comes out.
 */
#include "mitarbeiter/chat/titel.hpp"

#include <array>
#include <vector>

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/freigabe/freigaben.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "platform/text.hpp"

namespace kelvo::mitarbeiter {

namespace {

// Counted in code points, not bytes, and without the ellipsis that a shortened title gets on top.
constexpr std::size_t kTitelZeichen = 56;

// Compared with the whole lower-cased line after its closing punctuation is gone, so "Hallo Kel!"
// matches but "Hallo Kel, hilf mir" does not.
constexpr std::array<std::string_view, 6> kGruesse = {
    "kel", "hi kel", "hey kel", "hallo kel", "guten tag kel", "guten morgen kel"};
// No entry begins with another one, so at most one can match and their order has no effect.
constexpr std::array<std::string_view, 6> kGrussanfaenge = {
    "hallo kel", "hi kel", "hey kel", "guten morgen kel", "guten tag kel", "kel"};

std::u32string zeichen(std::string_view text) {
    std::u32string aus;
    std::size_t pos = 0;
    while (pos < text.size()) aus += core::utf8::naechstes(text, pos);
    return aus;
}

std::string als_utf8(std::u32string_view text) {
    std::string aus;
    for (char32_t c : text) core::utf8::anhaengen(aus, c);
    return aus;
}

// Removes from the end as long as the last character is in the list, so a run such as "?!." goes
// completely.
void hinten_entfernen(std::u32string& text, std::u32string_view zeichenliste) {
    while (!text.empty() && zeichenliste.find(text.back()) != std::u32string_view::npos)
        text.pop_back();
}

// The first line that is not blank, trimmed; "\r\n" ends a line too.
std::optional<std::string_view> erste_zeile(std::string_view text) {
    while (!text.empty()) {
        const auto ende = text.find('\n');
        // Without a line break `ende` is npos and substr takes the whole rest.
        auto zeile = text.substr(0, ende);
        if (!zeile.empty() && zeile.back() == '\r') zeile.remove_suffix(1);
        zeile = core::utf8::trimmen(zeile);
        if (!zeile.empty()) return zeile;
        if (ende == std::string_view::npos) break;
        text.remove_prefix(ende + 1);
    }
    return std::nullopt;
}

// The words joined by single blanks.
std::string woerter_verbinden(std::string_view text) {
    std::string aus;
    std::string wort;
    std::size_t pos = 0;
    const auto abschliessen = [&] {
        if (wort.empty()) return;
        if (!aus.empty()) aus += ' ';
        aus += wort;
        wort.clear();
    };
    while (pos < text.size()) {
        // The bytes are copied as they stood in the input; the decoded character only decides
        // whether a word ends here.
        const std::size_t vorher = pos;
        const char32_t c = core::utf8::naechstes(text, pos);
        if (platform::ist_leerraum(c))
            abschliessen();
        else
            wort.append(text.substr(vorher, pos - vorher));
    }
    abschliessen();
    return aus;
}

// The rest of `w` after the greeting `anfang` when its lower case begins
// with it at a character boundary.
std::optional<std::string_view> nach_grussanfang(std::string_view w, std::string_view anfang) {
    std::string klein;
    std::size_t pos = 0;
    // Lower case can have another byte length than the original. The lowered copy therefore grows
    // one character at a time, while `pos` keeps the matching place in `w`.
    while (pos < w.size() && klein.size() < anfang.size()) {
        const std::size_t vorher = pos;
        (void)core::utf8::naechstes(w, pos);
        klein += core::klein(w.substr(vorher, pos - vorher));
    }
    // Equality also refuses a last character whose lower case overshoots the length of the
    // greeting.
    if (klein != anfang) return std::nullopt;
    return w.substr(pos);
}

// Step 10: a greeting followed by "!", ",", "." or ":" is dropped.
std::string gruss_abtrennen(std::string w) {
    for (auto anfang : kGrussanfaenge) {
        auto rest = nach_grussanfang(w, anfang);
        if (!rest) continue;
        const auto r = core::utf8::trimmen_anfang(*rest);
        // "Hallo Kel, kannst du" leaves ", kannst du" and is cut to "kannst du". "Hallo Kel fasse"
        // leaves "fasse", whose "f" is no separator, so the text stays whole.
        if (r.empty() || std::string_view("!,.:").find(r.front()) == std::string_view::npos)
            continue;
        return std::string(core::utf8::trimmen_anfang(r.substr(1)));
    }
    return w;
}

}  // namespace

std::string markdown_zeichen_entfernen(std::string_view text) {
    std::string aus;
    aus.reserve(text.size());
    for (char c : text)
        if (c != '#' && c != '*' && c != '_' && c != '`') aus += c;
    return aus;
}

std::string erstes_zeichen_gross(std::string_view text) {
    if (text.empty()) return {};
    std::size_t pos = 0;
    (void)core::utf8::naechstes(text, pos);
    // `pos` is now the byte length of the first character: 2 for "ß", which becomes "SS" while the
    // rest is copied unchanged.
    return core::gross(text.substr(0, pos)) + std::string(text.substr(pos));
}

std::optional<std::string> titel_aus_nachricht(std::string_view text) {
    const auto zeile = erste_zeile(text);
    if (!zeile || zeile->starts_with('/')) return std::nullopt;
    if (freigabe_antwort_erkennen(*zeile)) return std::nullopt;
    if (zeile->starts_with("Freigabe ")) return std::nullopt;
    std::string w = woerter_verbinden(markdown_zeichen_entfernen(*zeile));

    // The greeting check works on a lowered copy; `w` keeps its case for the title.
    auto gruss = zeichen(core::klein(w));
    hinten_entfernen(gruss, U"!.,?");
    const auto gruss_text = als_utf8(gruss);
    const auto ganz = core::utf8::trimmen(gruss_text);
    for (auto g : kGruesse)
        if (ganz == g) return std::nullopt;

    auto z = zeichen(gruss_abtrennen(std::move(w)));
    // Runs after the greeting is cut off, so "Kel: Danke" is left with a single word and gives no
    // title.
    if (z.size() < 4 || z.find(U' ') == std::u32string::npos) return std::nullopt;
    // Exactly 56 characters still fit whole and get no ellipsis. A question or exclamation mark at
    // the end stays.
    if (z.size() <= kTitelZeichen) {
        hinten_entfernen(z, U".,;:");
        return erstes_zeichen_gross(als_utf8(z));
    }
    std::u32string t;
    std::size_t anfang = 0;
    bool eines = false;
    while (anfang <= z.size()) {
        auto ende = z.find(U' ', anfang);
        if (ende == std::u32string::npos) ende = z.size();
        const auto wort = std::u32string_view(z).substr(anfang, ende - anfang);
        // The comparison with >= leaves room for the joining blank: 50 characters plus a word of 5
        // give 55 and pass, making 56 with the blank.
        if (t.size() + wort.size() >= kTitelZeichen) break;
        if (eines) t += U' ';
        t += wort;
        eines = true;
        anfang = ende + 1;
    }
    // The first word alone was too long, so it is cut hard at the limit.
    if (!eines) t = z.substr(0, kTitelZeichen);
    // A cut can end on a separator: "Ein – Gedankenstrich;" loses its ";" before the ellipsis
    // follows.
    hinten_entfernen(t, U".,;:-\u2013");
    return erstes_zeichen_gross(als_utf8(t)) + "\u2026";
}

Ergebnis<void> gespraech_titel_ableiten(MitarbeiterDb& db, std::string_view text) {
    if (db.gespraech == 1) return {};
    auto stand = gespraech_titel_lesen(db.verbindung, db.gespraech);
    if (!stand) return std::unexpected(stand.error());
    // The read succeeded but found no such conversation, which is not an error.
    if (!*stand) return {};
    const auto alt = core::utf8::trimmen((*stand)->titel);
    if (alt != kNeuesGespraech && alt != kNeuesThema) return {};
    auto titel = titel_aus_nachricht(text);
    if (!titel) return {};
    // The archive flag is passed on as it was read, so that giving a title does not change it.
    if (auto r = gespraech_aendern(db, db.gespraech, *titel, (*stand)->archiviert); !r) return r;
    // The topic has its own title and is renamed only if that is one of these two placeholders.
    return gespraechsthema_umbenennen(db, *titel, {kNeuesGespraech, kNeuesThema});
}

}  // namespace kelvo::mitarbeiter
