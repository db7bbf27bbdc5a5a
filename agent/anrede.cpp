/*
 * Judges whether a German mail addresses its reader as du or Sie by collecting weighted hints and
 * comparing their sums. anrede_erkennen drives it: the text is cut down to the writer's own lines,
 * texts taken for another language are dropped, then the first filled line, the words and the last
 * filled line are read in that order. These steps share one Sammlung, which writes straight into
 * the result; entscheiden must run last, since it sums what was collected. Phrases for header,
 * greeting and sign-off lines are matched against text folded by anrede_vergleichsform, so their
 * umlauts are spelled with two letters.
 */
#include "agent/anrede.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>

#include "agent/woerter.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "core/zitat.hpp"
#include "platform/text.hpp"

namespace kelvo::agent {

namespace utf8 = core::utf8;

namespace {

// The letters of ASCII are A to Z and a to z; ICU decides for the rest.
bool ist_buchstabe(char32_t c) {
    // Setting bit 0x20 maps A (0x41) to a (0x61), so one range test covers both cases. The
    // neighbours stay out: @ becomes 0x60, just below a, and [ becomes 0x7B, just above z.
    if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
    return u_isUAlphabetic(static_cast<UChar32>(c)) != 0;
}

bool beginnt(std::string_view t, std::string_view p) { return t.starts_with(p); }
bool enthaelt(std::string_view t, std::string_view p) {
    return t.find(p) != std::string_view::npos;
}

template <class T, std::size_t N>
bool eines_von(const T& w, const std::array<T, N>& liste) {
    return std::find(liste.begin(), liste.end(), w) != liste.end();
}

char32_t letztes_zeichen(std::string_view t) {
    std::size_t pos = utf8::zeichen_davor(t, t.size());
    return utf8::naechstes(t, pos);
}

struct Sammlung {
    AnredeErkennung& erkennung;
    std::vector<std::string> schluessel;

    // The first hint under a key wins; a later one is dropped with its weight and reason. "dein"
    // and "deiner" share a key and give 1 together, while "du" and "dir" have their own and give 2
    // + 2.
    void hinzufuegen(std::string_view key, Anredeform form, std::uint32_t gewicht,
                     std::string grund) {
        if (std::find(schluessel.begin(), schluessel.end(), key) != schluessel.end()) return;
        schluessel.emplace_back(key);
        erkennung.hinweise.push_back({std::move(grund), gewicht, form});
    }
};

// Searched anywhere in a folded line. The array size must equal the number of entries: a spare
// element would be an empty text, which every line contains, and eigene_zeilen would stop at the
// first unquoted line.
constexpr std::array<std::string_view, 4> kWeiterPhrasen = {
    "urspruengliche nachricht", "original message", "weitergeleitete nachricht",
    "forwarded message"};
constexpr std::array<std::string_view, 4> kKopfAnfaenge = {"von:", "gesendet:", "from:", "sent:"};
constexpr std::array<std::string_view, 5> kAnredeSie = {"herr", "frau", "herrn", "herren", "damen"};
constexpr std::array<std::string_view, 6> kGruesseDu = {"hallo", "hi",     "hey",
                                                        "moin",  "servus", "na"};
constexpr std::array<std::string_view, 8> kGruppe = {
    "ihr", "alle", "team", "euch", "leute", "zusammen", "allerseits", "miteinander"};
constexpr std::array<std::string_view, 7> kDein = {"dein",   "deine",  "deins", "deinem",
                                                   "deinen", "deiner", "deines"};
constexpr std::array<std::string_view, 6> kIhrSchwach = {"Ihr",   "Ihre",  "Ihrem",
                                                         "Ihren", "Ihrer", "Ihres"};
// After these characters a capital may just open a sentence. The comma is not among them, because
// the sentence goes on after it and a capital there still counts.
constexpr std::array<char32_t, 21> kSatzanfang = {
    U'!',      U'"',      U'(',      U'*',      U'-',      U'.',      U'/',
    U':',      U';',      U'>',      U'?',      U'[',      U'|',      U'\u00AB',
    U'\u00BB', U'\u2013', U'\u2014', U'\u201C', U'\u201E', U'\u2022', U'\u2026'};
// Third-person singular forms, which do not agree with the polite "Sie"; that takes "haben" or
// "kommen". Entries must be lower-case ASCII to match what klein_fuer_listen returns.
constexpr std::array<std::string_view, 56> kVerben = {
    "hat",      "hatte",   "ist",     "war",      "kam",      "kommt",   "geht",    "ging",
    "macht",    "machte",  "sagt",    "sagte",    "schreibt", "schrieb", "liefert", "lieferte",
    "meldet",   "meldete", "will",    "wollte",   "kann",     "konnte",  "muss",    "musste",
    "soll",     "sollte",  "mag",     "mochte",   "wird",     "wurde",   "bleibt",  "blieb",
    "fehlt",    "fehlte",  "steht",   "stand",    "sitzt",    "sass",    "ruft",    "rief",
    "arbeitet", "wohnt",   "braucht", "brauchte", "bringt",   "brachte", "nimmt",   "nahm",
    "gibt",     "gab",     "sieht",   "sah",      "findet",   "fand",    "weiss",   "wusste"};

struct Grussphrase {
    std::string_view text;
    Grussklasse klasse;
};
// Tried as prefixes, and the first match wins. No entry is the start of another, so the order has
// no effect; a new entry "bis" would have to follow "bis bald" and its like or hide them.
constexpr std::array<Grussphrase, 15> kGrussphrasen = {{
    {"mit freundlichen gruessen", Grussklasse::sie},
    {"mit freundlichem gruss", Grussklasse::sie},
    {"mit besten gruessen", Grussklasse::sie},
    {"freundliche gruesse", Grussklasse::sie},
    {"beste gruesse", Grussklasse::sie},
    {"liebe gruesse", Grussklasse::du},
    {"bis dann", Grussklasse::du},
    {"bis bald", Grussklasse::du},
    {"bis morgen", Grussklasse::du},
    {"herzliche gruesse", Grussklasse::neutral},
    {"viele gruesse", Grussklasse::neutral},
    {"schoene gruesse", Grussklasse::neutral},
    {"sonnige gruesse", Grussklasse::neutral},
    {"gruesse", Grussklasse::neutral},
    {"gruss", Grussklasse::neutral},
}};
constexpr std::array<Grussphrase, 4> kGrusskuerzel = {{
    {"mfg", Grussklasse::sie},
    {"lg", Grussklasse::du},
    {"vg", Grussklasse::du},
    {"vlg", Grussklasse::du},
}};

struct Sprache {
    std::string_view name;
    std::vector<std::string_view> woerter;
};

// The position in this array identifies the language: sprachwoerter uses it as bit number,
// sprache_schaetzen as index into its scores. A sixth language needs a larger score array there,
// and the std::uint8_t mask has room for eight.
const std::array<Sprache, 5>& sprachen() {
    static const std::array<Sprache, 5> s = {{
        {"de", {"der",  "die",    "das",   "den",   "dem",  "ein",   "eine",   "einen", "einem",
                "und",  "oder",   "aber",  "ist",   "sind", "nicht", "mit",    "sich",  "auch",
                "noch", "nur",    "mehr",  "wenn",  "weil", "dass",  "für",    "von",   "vom",
                "zum",  "zur",    "über",  "bitte", "sehr", "ihre",  "ihnen",  "ich",   "wir",
                "wird", "werden", "wurde", "haben", "hat",  "kann",  "können", "muss"}},
        {"en", {"the",   "and",   "is",     "are",    "of",    "to",   "that",  "this",
                "these", "have",  "has",    "had",    "with",  "for",  "you",   "your",
                "our",   "we",    "it",     "not",    "be",    "been", "from",  "will",
                "would", "could", "should", "please", "there", "they", "about", "but"}},
        {"fr", {"le",   "du",   "et",   "ne",    "ce",    "je",   "au",    "les",  "est",  "une",
                "sur",  "pas",  "ils",  "aux",   "pour",  "dans", "nous",  "vous", "avec", "sont",
                "mais", "elle", "leur", "votre", "cette", "être", "aussi", "très"}},
        {"es",
         {"y",   "el",   "es",   "su",   "los",  "las",  "con",   "por",  "que",   "del",    "muy",
          "sus", "para", "pero", "esta", "esto", "como", "usted", "está", "están", "también"}},
        {"it",
         {"il",  "lo",  "di",   "ma",   "ci",    "è",     "gli",   "che",   "dei",    "per",
          "non", "nel", "sono", "alla", "della", "delle", "anche", "molto", "questo", "questa"}},
    }};
    return s;
}

// Each word of the lists with one bit per language that lists it, so that a
// word of the text costs one lookup instead of a walk through every list.
const std::unordered_map<std::string_view, std::uint8_t>& sprachwoerter() {
    // Built once, on first use. The keys are views of string literals and stay valid as long as
    // the map.
    static const auto karte = [] {
        std::unordered_map<std::string_view, std::uint8_t> k;
        for (std::size_t i = 0; i < sprachen().size(); ++i)
            for (const auto w : sprachen()[i].woerter) k[w] |= static_cast<std::uint8_t>(1u << i);
        return k;
    }();
    return karte;
}

// A neutral phrase counts here as well: it ends the own text, although anrede_erkennen draws no
// hint from it.
std::optional<Grussklasse> beendet_eigentext(std::string_view n) {
    const auto k = grussformel_erkennen(n);
    if (k == Grussklasse::keine) return std::nullopt;
    return k;
}

// The lines the writer wrote himself (section order of the checks matters:
// a quoted line is skipped before a header line could end the walk).
std::vector<std::string_view> eigene_zeilen(std::string_view text) {
    std::vector<std::string_view> zeilen;
    std::size_t anfang = 0;
    std::size_t nicht_leer = 0;
    // The stored views point into `text`, which must outlive them. After the last line `anfang`
    // becomes the size and ends the loop, so a final line break adds no empty line.
    while (anfang < text.size()) {
        auto ende = text.find('\n', anfang);
        std::string_view zeile = text.substr(
            anfang, ende == std::string_view::npos ? std::string_view::npos : ende - anfang);
        anfang = ende == std::string_view::npos ? text.size() : ende + 1;
        if (zeile.ends_with('\r')) zeile.remove_suffix(1);

        const auto t = utf8::trimmen(zeile);
        const std::string n = anrede_vergleichsform(t);
        if (beginnt(t, ">") || beginnt(t, "&gt;")) continue;
        if (t == "--") break;
        if (std::any_of(kWeiterPhrasen.begin(), kWeiterPhrasen.end(),
                        [&](std::string_view p) { return enthaelt(n, p); }))
            break;
        if (std::any_of(kKopfAnfaenge.begin(), kKopfAnfaenge.end(),
                        [&](std::string_view p) { return beginnt(n, p); }))
            break;
        if (beginnt(n, "<") && enthaelt_adresse_in_klammern(n)) break;
        // The date words alone are not enough, for "Am Montag schrieb ich ihm." is an ordinary
        // sentence. Only a colon at the end or a bracketed address makes the line the introduction
        // of a quote, as in "Am 3. Mai schrieb Max:".
        if ((beginnt(n, "am ") && enthaelt(n, "schrieb")) ||
            (beginnt(n, "on ") && enthaelt(n, "wrote"))) {
            if (n.ends_with(':') || enthaelt_adresse_in_klammern(n)) break;
        }
        // Stored before the sign-off check, so a sign-off that ends the walk is still the last
        // line, where anrede_erkennen looks for it.
        zeilen.push_back(zeile);
        if (t.empty()) continue;
        ++nicht_leer;
        // From the second filled line on, a sign-off closes the text and whatever stands below is
        // not read. The first is exempt, so a mail may open with "Viele Grüße aus Ulm".
        if (nicht_leer >= 2 && beendet_eigentext(n)) break;
    }
    return zeilen;
}

// Adds at most one hint. The titles are tested before the casual greetings, so "Hallo Herr Meier"
// gives 1 for Sie, "Hallo Jan" 1 for du and a lone "Hallo" nothing. Matching uses the folded line,
// while the reason quotes the original.
void anrede_zeile_lesen(std::string_view l, Sammlung& s) {
    const std::string n = anrede_vergleichsform(l);
    const auto w = woerter(n, core::ist_wortzeichen);
    const std::string grund = "Anrede „" + belegtext_kuerzen(l) + "“";
    if (enthaelt(n, "sehr geehrt")) {
        s.hinzufuegen("anrede", Anredeform::sie, 4, grund);
    } else if (std::any_of(w.begin(), w.end(),
                           [](const Wort& x) { return eines_von(x.text, kAnredeSie); })) {
        s.hinzufuegen("anrede", Anredeform::sie, 1, grund);
    } else if (w.size() >= 2 && eines_von(w[0].text, kGruesseDu) &&
               !eines_von(w[1].text, kGruppe)) {
        s.hinzufuegen("anrede", Anredeform::du, 1, grund);
    }
}

// The lower case of a word when it can be one of the listed words: those are
// ASCII, and no letter outside ASCII lower-cases to one of their letters, so
// other words are left as they are (and match nothing).
std::string klein_fuer_listen(std::string_view wort) {
    // The cast matters where char is signed: a byte from 0x80 up would be negative there and pass
    // for ASCII.
    const bool ascii = std::all_of(wort.begin(), wort.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? platform::klein_ascii(wort) : std::string(wort);
}

void woerter_lesen(std::string_view zeile, std::string_view vorige, Sammlung& s) {
    const auto w = woerter(zeile, ist_buchstabe);
    for (std::size_t i = 0; i < w.size(); ++i) {
        const std::string_view wort = w[i].text;
        const std::string l = klein_fuer_listen(wort);
        if (l == "du" || l == "dir" || l == "dich") {
            s.hinzufuegen(l, Anredeform::du, 2, "„" + std::string(wort) + "“ im Text");
            continue;
        }
        if (eines_von(std::string_view(l), kDein)) {
            s.hinzufuegen("dein", Anredeform::du, 1, "„" + std::string(wort) + "“ im Text");
            continue;
        }
        // Compared as written, not through `l`, because lower-case "sie" and "ihnen" mean she,
        // they or them.
        const bool stark = wort == "Sie" || wort == "Ihnen";
        if (!stark && !eines_von(wort, kIhrSchwach)) continue;
        // A capital at the start of a sentence says nothing about the form.
        const auto davor = utf8::trimmen_ende(zeile.substr(0, w[i].pos));
        // At a line start the previous filled line decides: after a comma the sentence runs on and
        // the capital counts, otherwise it may open a sentence. For the first line `vorige` is
        // empty, so its first word is skipped here.
        if (davor.empty()) {
            if (!utf8::trimmen_ende(vorige).ends_with(',')) continue;
        } else if (eines_von(letztes_zeichen(davor), kSatzanfang)) {
            continue;
        }
        // "Sie hat …" is a third person.
        if (wort == "Sie" && i + 1 < w.size() &&
            eines_von(std::string_view(klein_fuer_listen(w[i + 1].text)), kVerben))
            continue;
        const std::string grund = "„" + std::string(wort) + "“ mitten im Satz";
        // The strong words keep separate keys, "sie" and "ihnen", and can give 4 together; the
        // weak ones share "ihr" and give 1 between them.
        if (stark)
            s.hinzufuegen(l, Anredeform::sie, 2, grund);
        else
            s.hinzufuegen("ihr", Anredeform::sie, 1, grund);
    }
}

void entscheiden(AnredeErkennung& e) {
    std::uint32_t d = 0;
    std::uint32_t sie = 0;
    for (const auto& h : e.hinweise) (h.form == Anredeform::du ? d : sie) += h.gewicht;
    const auto gross = std::max(d, sie);
    const auto klein = std::min(d, sie);
    // A decision needs a sum of 2 and a lead of 2: 2 to 0 passes, 2 to 1 does not. Ties end here
    // too, so the comparison below has a winner.
    if (gross < 2 || gross - klein < 2) return;
    e.form = sie > d ? Anredeform::sie : Anredeform::du;
    // `sicher` takes at least 4 and three times the other side: 4 to 1 and 6 to 2 reach it, 3 to 0
    // and 5 to 2 stay `unsicher`.
    e.entscheidung =
        gross < 4 || gross < 3 * klein ? Anredeentscheidung::unsicher : Anredeentscheidung::sicher;
}

}  // namespace

std::string_view anredeform_text(Anredeform form) { return form == Anredeform::du ? "du" : "sie"; }

namespace {

// ASCII and the German letters ä, ö, ü, ß (either case) have simple one-to-one
// lower cases; lines made of nothing else skip ICU. None for any other text.
std::optional<std::string> vergleichsform_einfach(std::string_view text) {
    std::string aus;
    aus.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            aus.push_back(platform::klein_ascii(static_cast<char>(c)));
            continue;
        }
        // 0xC3 is the first UTF-8 byte of all seven letters accepted below. The length test keeps
        // the read of the second byte inside the text.
        if (c != 0xC3 || i + 1 == text.size()) return std::nullopt;
        switch (static_cast<unsigned char>(text[++i])) {
            case 0x84:
            case 0xA4:
                aus += "ae";
                break;  // Ä ä
            case 0x96:
            case 0xB6:
                aus += "oe";
                break;  // Ö ö
            case 0x9C:
            case 0xBC:
                aus += "ue";
                break;  // Ü ü
            case 0x9F:
                aus += "ss";
                break;  // ß
            default:
                return std::nullopt;
        }
    }
    return aus;
}

}  // namespace

// Both routes must agree, since a single "É" moves a line from the first to the second and the
// same lists are compared with either result.
std::string anrede_vergleichsform(std::string_view text) {
    if (auto einfach = vergleichsform_einfach(text)) return std::move(*einfach);
    const std::string klein = core::klein(text);
    std::string aus;
    aus.reserve(klein.size());
    std::size_t pos = 0;
    while (pos < klein.size()) {
        const std::size_t vor = pos;
        switch (utf8::naechstes(klein, pos)) {
            case U'ä':
                aus += "ae";
                break;
            case U'ö':
                aus += "oe";
                break;
            case U'ü':
                aus += "ue";
                break;
            case U'ß':
                aus += "ss";
                break;
            default:
                aus.append(klein, vor, pos - vor);
        }
    }
    return aus;
}

// Lengths are in characters, not bytes. The limits keep longer sentences that merely begin like a
// sign-off from matching.
Grussklasse grussformel_erkennen(std::string_view n) {
    const auto laenge = utf8::zeichen_zahl(n);
    if (laenge > 40) return Grussklasse::keine;
    for (const auto& p : kGrussphrasen)
        if (beginnt(n, p.text)) return p.klasse;
    if (laenge > 20) return Grussklasse::keine;
    for (const auto& k : kGrusskuerzel) {
        if (!beginnt(n, k.text)) continue;
        // Has to come before the decoding below, which needs a character after the abbreviation.
        if (n.size() == k.text.size()) return k.klasse;
        std::size_t pos = k.text.size();
        if (!ist_buchstabe(utf8::naechstes(n, pos))) return k.klasse;
    }
    return Grussklasse::keine;
}

bool enthaelt_adresse_in_klammern(std::string_view zeile) {
    const auto auf = zeile.find('<');
    if (auf == std::string_view::npos) return false;
    const auto zu = zeile.find('>', auf + 1);
    if (zu == std::string_view::npos) return false;
    const auto innen = zeile.substr(auf + 1, zu - auf - 1);
    return !innen.empty() && enthaelt(innen, "@") && !enthaelt(innen, " ");
}

std::string belegtext_kuerzen(std::string_view text) {
    if (utf8::zeichen_zahl(text) < 49) return std::string(text);
    return std::string(utf8::trimmen_ende(utf8::zeichen_anfang(text, 48))) + "…";
}

// Scores each language by the words of the text found in its list, repeated words counting again.
// An empty result means undecided, and anrede_erkennen then goes on as for German.
std::optional<std::string_view> sprache_schaetzen(std::string_view text) {
    if (utf8::zeichen_zahl(utf8::trimmen(text)) < 40) return std::nullopt;
    const std::string klein = core::klein(text);
    std::array<std::size_t, 5> punkte{};
    const auto& karte = sprachwoerter();
    for (const auto& w : woerter(klein, ist_buchstabe)) {
        const auto treffer = karte.find(w.text);
        if (treffer == karte.end()) continue;
        for (std::size_t i = 0; i < punkte.size(); ++i)
            if (treffer->second & (1u << i)) ++punkte[i];
    }
    const auto beste = std::max_element(punkte.begin(), punkte.end());
    // Scores of 2, 0, 2, 0, 0 name neither "de" nor "fr".
    if (*beste == 0 || std::count(punkte.begin(), punkte.end(), *beste) > 1) return std::nullopt;
    return sprachen()[static_cast<std::size_t>(beste - punkte.begin())].name;
}

std::string mailtext_ohne_zitat(std::string_view text) { return core::text_ohne_zitat(text); }

AnredeErkennung anrede_erkennen(std::string_view text) {
    AnredeErkennung e;
    // The line views below point into this string, so it has to live until the function ends.
    const std::string eigen = mailtext_ohne_zitat(text);
    const auto zeilen = eigene_zeilen(eigen);

    std::string zusammen;
    for (std::size_t i = 0; i < zeilen.size(); ++i) {
        if (i > 0) zusammen += '\n';
        zusammen += zeilen[i];
    }
    if (const auto sprache = sprache_schaetzen(zusammen); sprache && *sprache != "de") return e;

    // Without blank lines, "previous" means the last line with text: the comma of "Sehr geehrte
    // Frau Meier," is still seen across the empty line that follows it.
    std::vector<std::string_view> gefuellt;
    for (const auto z : zeilen)
        if (!utf8::trimmen(z).empty()) gefuellt.push_back(z);

    Sammlung s{e, {}};
    if (!gefuellt.empty()) anrede_zeile_lesen(utf8::trimmen(gefuellt.front()), s);
    for (std::size_t i = 0; i < gefuellt.size(); ++i)
        woerter_lesen(gefuellt[i], i > 0 ? gefuellt[i - 1] : std::string_view(), s);
    // With one filled line, the same text would otherwise serve as greeting and sign-off.
    if (gefuellt.size() >= 2) {
        const auto letzte = utf8::trimmen(gefuellt.back());
        const auto k = grussformel_erkennen(anrede_vergleichsform(letzte));
        if (k == Grussklasse::du || k == Grussklasse::sie)
            s.hinzufuegen("gruss", k == Grussklasse::du ? Anredeform::du : Anredeform::sie, 1,
                          "Grussformel „" + belegtext_kuerzen(letzte) + "“");
    }
    entscheiden(e);
    return e;
}

}  // namespace kelvo::agent
