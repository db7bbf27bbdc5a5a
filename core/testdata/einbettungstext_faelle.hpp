/*
 * Builds a list of named inputs, each with a subject, an optional body and a limit. One function
 * appends them in stages: fixed texts, broken UTF-8, cuts inside characters, quotes at growing
 * distances and mixtures from a small generator. Nothing outside the function feeds into it, so
 * names, texts and order are the same on every run. A stored result belongs to exactly one of
 * these inputs, so a changed text or a changed order of random draws no longer fits what was
 * recorded.
 */
#pragma once

// Inputs for the index text of a mail: subjects and bodies in ASCII, with
// umlauts and other multi-byte characters, with ill-formed UTF-8, with quote
// markers in every case and at every distance from the cut, and the cut
// itself falling inside a multi-byte character. einbettungstext_hashes.txt
// holds what the earlier implementation made of each.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::core::testdaten {

// A missing body is a case of its own beside an empty one. `max` is the limit the case runs with,
// 2000 in most of the fixed texts.
struct Einbettungsfall {
    std::string name;
    std::string betreff;
    std::optional<std::string> text;
    std::size_t max;
};

inline std::vector<Einbettungsfall> einbettungsfaelle() {
    std::vector<Einbettungsfall> f;
    const auto wiederholt = [](const std::string& stueck, std::size_t bytes) {
        std::string aus;
        while (aus.size() < bytes) aus += stueck;
        return aus;
    };
    // Both fillers are at least three times as long as the usual limit, so a text that ends in one
    // of them is always cut.
    const std::string lang = wiederholt("Lorem ipsum dolor sit amet, vom Fuss bis oben. ", 6000);
    const std::string umlaute = wiederholt("Gr\u00fc\u00dfe \u00fcber \u00c4rger \u20ac ", 6000);

    // Fixed texts.
    f.push_back({"ascii_kurz", "Angebot", "Hallo Welt", 2000});
    f.push_back({"ascii_lang", "Angebot", lang, 2000});
    f.push_back({"umlaute_lang", "\u00c4rger", umlaute, 2000});
    f.push_back({"ohne_text", "Betreff", std::nullopt, 2000});
    f.push_back({"ohne_text_gekuerzt", "Gr\u00fc\u00dfe", std::nullopt, 3});
    f.push_back({"leerer_text", " Betreff\t", "\r\n \u00a0\u3000", 2000});
    // The leading white space is longer than the limit, so the result tells whether it is dropped
    // before the cut or after it. The next case does the same with a two-byte space, 2000 of them
    // in 4000 bytes.
    f.push_back({"leerraum_vorn", "B", std::string(3000, ' ') + "Text\n> alt", 2000});
    f.push_back({"nbsp_vorn", "B", wiederholt("\u00a0", 4000) + "Text", 2000});
    f.push_back({"max_null", "Betreff", "Text", 0});
    f.push_back({"max_eins", "\u00dc", "Text", 1});
    f.push_back({"weiterleitung_wg", "WG: Angebot", "Hi\n> alt\n" + lang, 2000});
    f.push_back({"weiterleitung_fwd", "Fwd: x", "\n-----Original Message-----\n" + lang, 2000});
    f.push_back({"weiterleitung_wort", "WEITERGELEITET: x", "a\n> b", 2000});
    // No colon follows the "wg", unlike in the forwarding subjects above.
    f.push_back({"kein_praefix_wg", "wg", "a\n> b", 2000});
    f.push_back({"betreff_umlaut_gross", "\u00c4RGER \u00dcBER", "\u00dcbel\n> alt", 2000});
    // The body's lead byte stands right before the line break that opens the quote; a decoder that
    // swallowed the following byte would lose the break and with it the quote.
    f.push_back({"betreff_ungueltig", "\xc3 WG: \xff", "x\xc3\n> y", 2000});
    f.push_back({"gross_von", "B", "Danke\nVON: Max\nGESENDET: Mo", 2000});
    // Both header words stand in the middle of a single line, with no line break before them.
    f.push_back({"gross_from", "B", "Ok FROM: a DATE: b", 2000});
    f.push_back({"gross_trennlinie", "B", "Ok\n-----URSPR\u00dcNGLICHE NACHRICHT-----\nx", 2000});
    f.push_back({"gross_wrote", "B", "Fine\nON Mon 3 Jun, Bob WROTE:\n> x", 2000});
    f.push_back({"gross_schrieb", "B", "Gut\nAM 1.2.2024 SCHRIEB Eva:\n> x", 2000});
    f.push_back({"zitat_als_entitaet", "B", "Gut\n&gt; alt", 2000});
    // The counterpart of the case above: only the case of the entity's letters differs.
    f.push_back({"entitaet_gross_kein_zitat", "B", "Gut\n&GT; alt\n&Gt; x", 2000});
    f.push_back({"nur_zitat", "B", "> alt\n> alter", 2000});

    // Ill-formed UTF-8: lone continuation bytes, a sequence cut short, overlong
    // forms, surrogates, bytes that never occur, at and around the cut.
    const std::string kaputt[] = {"\x80",         "\xbf\xbf",     "\xc3",
                                  "\xe2\x82",     "\xf0\x9f\x98", "\xc0\xaf",
                                  "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80",
                                  "\xff",         "\xfe\xfe",     "\xc3\xc3\xa4"};
    // Twelve broken pieces at eight positions give 96 cases. Each piece occurs twice, after `vor`
    // letters and again after "Text ". With 1998 letters the three bytes of "\xf0\x9f\x98" lie on
    // both sides of byte 2000.
    for (std::size_t k = 0; k < std::size(kaputt); ++k) {
        for (const std::size_t vor : {0u, 1u, 7u, 8u, 1990u, 1998u, 1999u, 2000u}) {
            f.push_back({"ungueltig_" + std::to_string(k) + "_nach_" + std::to_string(vor), "B",
                         std::string(vor, 'a') + kaputt[k] + "Text " + kaputt[k] + lang, 2000});
        }
    }

    // The cut inside a multi-byte character: the body's characters before it
    // put the last kept character's bytes across the limit.
    const std::string mehrbyte[] = {"\u00e4", "\u20ac", "\U0001F600", "a\u0308"};
    for (std::size_t m = 0; m < std::size(mehrbyte); ++m) {
        for (std::size_t vor = 1994; vor <= 2001; ++vor) {
            f.push_back({"schnitt_" + std::to_string(m) + "_" + std::to_string(vor), "B",
                         std::string(vor, 'x') + wiederholt(mehrbyte[m], 40) + lang, 2000});
            // Here the body is multi-byte from its start and the limit moves from 500 to 507. With
            // four-byte characters 500 bytes end between two of them, 501 to 503 inside the next.
            f.push_back({"schnitt_mehrbyte_" + std::to_string(m) + "_" + std::to_string(vor), "B",
                         wiederholt(mehrbyte[m], vor) + " Ende", 500 + vor - 1994});
        }
    }

    // Each quote kind before, at and after the cut and past the search window.
    const std::string zitate[] = {
        "\nAm 12.03.2024 um 10:15 schrieb Max Muster:\n> alt\n",
        "\nOn Mon, 3 Jun 2024 at 10:00, Bob wrote:\n> hi\n",
        "\nVon: Max\nGesendet: Montag\nAn: Anna\n",
        "\nFrom: Max Sent: Monday\n",
        "\nvon: Max\ndatum: heute\n",
        "\nfrom: a date: b\n",
        "\n-----Urspr\u00fcngliche Nachricht-----\n",
        "\n---------- Forwarded message ---------\n",
        "\n-- Weitergeleitete Nachricht --\n",
        "\n----- Original Message -----\n",
        "\n> zitiert\n",
        "\n   &gt; zitiert\n",
        "\n  From: someone\n",
    };
    // Thirteen quote forms behind eight lengths of own text, each in an ASCII and an umlaut
    // version: 208 cases.
    for (std::size_t z = 0; z < std::size(zitate); ++z) {
        for (const std::size_t eigen : {0u, 100u, 1990u, 2000u, 2150u, 2400u, 2600u, 9000u}) {
            const std::string n = std::to_string(z) + "_" + std::to_string(eigen);
            f.push_back({"zitat_ascii_" + n, "AW: Angebot",
                         wiederholt("Wort ", eigen) + zitate[z] + lang, 2000});
            // In this version bytes and characters drift apart: for 2000, 334 pieces make 2004
            // bytes but only 1670 characters.
            f.push_back({"zitat_umlaute_" + n, "AW: \u00c4rger",
                         wiederholt("\u00fcber ", eigen) + zitate[z] + umlaute, 2000});
        }
    }

    // Pseudo-random texts from pieces of all of the above, the same on every
    // machine (a fixed linear congruential generator, no library distribution).
    const std::string stuecke[] = {"Wort ",
                                   "von ",
                                   "Von: ",
                                   "from:",
                                   "FROM ",
                                   "Gesendet: ",
                                   "Sent:",
                                   "date: ",
                                   "Datum:",
                                   "urspr",
                                   "Urspr\u00fcnglich",
                                   "weitergeleit",
                                   "original message",
                                   "forwarded message",
                                   "--",
                                   "---- ",
                                   "schrieb",
                                   "wrote",
                                   "am ",
                                   "Am 3.",
                                   "on ",
                                   "On 1, ",
                                   ":",
                                   "\n",
                                   "\r\n",
                                   "\n> ",
                                   "\n&gt; ",
                                   " \t",
                                   "\u00a0",
                                   "\u3000",
                                   "\u00fc",
                                   "\u00c4",
                                   "\u20ac",
                                   "\U0001F600",
                                   "\xc3",
                                   "\x80",
                                   "\xff",
                                   "1",
                                   "12.03.2024 ",
                                   "aW: ",
                                   "Oo",
                                   "ss",
                                   "Uu",
                                   "Vv",
                                   "Ff",
                                   "Ww",
                                   "Ss"};
    std::uint64_t zustand = 0x4b656c766f;
    // The product wraps modulo 2^64, which unsigned arithmetic defines. The low bits of such a
    // generator repeat after short periods, so only the upper 31 are used. `grenze` must be above
    // 0, and the result lies below it.
    const auto zufall = [&](std::uint64_t grenze) {
        zustand = zustand * 6364136223846793005ull + 1442695040888963407ull;
        return (zustand >> 33) % grenze;
    };
    const std::string betreffe[] = {"Angebot",        "WG: Angebot", "fwd: x",
                                    "Weitergeleitet", "\u00c4rger",  "",
                                    "  AW: x  ",      "Fw:y"};
    // Each text draws its number of pieces, the pieces, for every fifth text a limit, and last the
    // subject. All draws share one state, so one more or one fewer changes everything after it.
    for (int i = 0; i < 300; ++i) {
        std::string text;
        // Texts 0, 3, 6 and so on have up to 1999 pieces, the others up to 299; a draw of 0 gives
        // an empty body, which is still present.
        const std::uint64_t teile = zufall(i % 3 == 0 ? 2000 : 300);
        for (std::uint64_t t = 0; t < teile; ++t) text += stuecke[zufall(std::size(stuecke))];
        const std::size_t max = i % 5 == 0 ? zufall(3000) : 2000;
        f.push_back(
            {"zufall_" + std::to_string(i), betreffe[zufall(std::size(betreffe))], text, max});
    }
    return f;
}

}  // namespace kelvo::core::testdaten
