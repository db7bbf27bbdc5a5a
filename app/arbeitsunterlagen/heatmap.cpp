/*
 * Draws one table as a heatmap, as SVG text or as a PNG rendered from it. `zeichnung` does the
 * main work: it checks the table, reads the cells as numbers, lays out title, header, grid, legend
 * and accompanying text, and refuses a picture that would be too high before drawing any of it.
 * Positions are computed from counted lines and characters, not from measured text, so font sizes,
 * line steps and wrapping widths belong together and must be changed together.
 */
#include "app/arbeitsunterlagen/heatmap.hpp"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>

#include <fmt/format.h>

#include "core/utf8.hpp"
#include "dokument/vorlage.hpp"
#include "platform/anzeige_modul.hpp"
#include "platform/text.hpp"

namespace kelvo::app {

namespace {

constexpr std::string_view kKeineSchrift =
    "Für die PNG-Beschriftung ist keine Systemschrift verfügbar.";
constexpr std::string_view kEineTabelle =
    "Eine PNG-Heatmap braucht genau eine Tabelle: erste Spalte Zeilenbeschriftung, weitere Spalten "
    "vergleichbare Zahlen.";
constexpr std::string_view kGroesse =
    "Eine PNG-Heatmap unterstützt 1–16 Wertspalten und 1–40 Zeilen. Die erste Spalte enthält die "
    "Zeilenbeschriftungen.";
constexpr std::string_view kBeschriftung =
    "Bitte Heatmap-Spalten auf 26 und Zeilenbeschriftungen auf 60 Zeichen kürzen.";
constexpr std::string_view kKeineZahl = "Für die Heatmap fehlt mindestens ein Zahlenwert.";
constexpr std::string_view kZuHoch =
    "Die Heatmap mit Beschriftungen ist zu hoch. Bitte Zeilen oder Begleittext aufteilen.";

// The installed fonts are looked at once per process; later installations are not seen.
bool systemschrift_vorhanden() {
    // `call_once` lets several threads ask at the same time; later callers wait for the first
    // result and then reuse it.
    static std::once_flag einmal;
    static bool vorhanden = false;
    std::call_once(einmal, [] {
        // If fontconfig can't start, the answer stays false for the rest of the process.
        if (!FcInit()) return;
        FcPattern* muster = FcPatternCreate();
        FcObjectSet* felder = FcObjectSetBuild(FC_FAMILY, nullptr);
        // The empty pattern sets no condition, so one installed font of whatever family is enough.
        FcFontSet* schriften = FcFontList(nullptr, muster, felder);
        vorhanden = schriften && schriften->nfont > 0;
        if (schriften) FcFontSetDestroy(schriften);
        FcObjectSetDestroy(felder);
        FcPatternDestroy(muster);
    });
    return vorhanden;
}

// Without a precision, `to_chars` writes the shortest decimal that reads back as the same double,
// here without an exponent. Such a number can run to more than 300 characters, which the buffer
// holds.
std::string kuerzeste_zahl(double v) {
    char puffer[400];
    const auto r = std::to_chars(puffer, puffer + sizeof puffer, v, std::chars_format::fixed);
    return std::string(puffer, r.ptr);
}

// Maps a value to 0 to 1 between minimum and maximum: 15 between 10 and 20 gives (7.5 - 5) / (10 -
// 5) = 0.5. Halving first keeps the difference finite when the limits are near opposite ends of
// the double range. Equal limits would divide by zero and get the middle instead.
double skalenwert(double v, double m, double M) {
    if (m == M) return 0.5;
    return std::clamp(((v * 0.5) - (m * 0.5)) / ((M * 0.5) - (m * 0.5)), 0.0, 1.0);
}

// Each channel falls linearly from light to dark: t = 0 gives #e8f6f7, t = 1 gives #124c7a.
std::string skalenfarbe(double t) {
    const auto kanal = [t](double a, double b) {
        return static_cast<int>(std::clamp(std::round(a - b * t), 0.0, 255.0));
    };
    return fmt::format("#{:02x}{:02x}{:02x}", kanal(232, 214), kanal(246, 170), kanal(247, 125));
}

// The text is escaped, whereas colour and anchor go into the markup unchanged and must be valid
// attribute values. `y` is the baseline, not the top edge.
void text_schreiben(std::string& svg, long x, long y, int groesse, std::string_view farbe,
                    std::string_view anker, std::string_view text) {
    fmt::format_to(std::back_inserter(svg),
                   R"(<text x="{}" y="{}" font-size="{}" fill="{}" text-anchor="{}">)", x, y,
                   groesse, farbe, anker);
    svg += unterlage_xml_maskieren(text);
    svg += "</text>";
}

struct Masse {
    long breite = 0;
    long hoehe = 0;
};

Unterlagenergebnis<std::pair<std::string, Masse>> zeichnung(const Unterlage& u) {
    if (u.tabellen.size() != 1) return std::unexpected(std::string(kEineTabelle));
    const Tabelle& t = u.tabellen.front();
    // The label column counts as well, so 2 to 17 columns mean 1 to 16 value columns.
    if (t.spalten.size() < 2 || t.spalten.size() > 17 || t.zeilen.empty() || t.zeilen.size() > 40)
        return std::unexpected(std::string(kGroesse));
    for (const auto& s : t.spalten)
        if (core::utf8::zeichen_zahl(s) > 26) return std::unexpected(std::string(kBeschriftung));
    // Has to come before the label check and the reading of cells: both index into the rows and
    // rely on each having as many cells as there are columns.
    for (const auto& z : t.zeilen)
        if (z.size() != t.spalten.size()) return std::unexpected(std::string(kTabellenGrenzen));
    for (const auto& z : t.zeilen)
        if (core::utf8::zeichen_zahl(z.front()) > 60)
            return std::unexpected(std::string(kBeschriftung));

    const std::size_t V = t.spalten.size() - 1;
    const std::size_t R = t.zeilen.size();
    std::vector<std::vector<std::optional<double>>> werte(R);
    std::optional<double> m, M;
    for (std::size_t r = 0; r < R; ++r) {
        // Column 0 holds the label, so the value of column c is stored at c - 1. Empty cells are
        // stored too, which keeps the positions aligned, but they don't affect minimum or maximum.
        for (std::size_t c = 1; c <= V; ++c) {
            auto w = heatmap_zelle_lesen(t.zeilen[r][c]);
            if (!w) return std::unexpected(std::move(w.error()));
            if (*w) {
                m = m ? std::min(*m, **w) : **w;
                M = M ? std::max(*M, **w) : **w;
            }
            werte[r].push_back(*w);
        }
    }
    // A table whose value cells are all empty has no scale; past this point `m` and `M` are both
    // set.
    if (!m) return std::unexpected(std::string(kKeineZahl));

    // From nine value columns on the cells get narrower. Four columns need 320 + 480 = 800 and are
    // raised to the minimum of 960; sixteen give 320 + 1664 = 1984.
    const long cw = V <= 8 ? 120 : 104;
    const long W = std::max<long>(320 + static_cast<long>(V) * cw, 960);
    const auto titel = text_umbrechen(u.titel, static_cast<std::size_t>(W - 80) / 19);
    const auto tabellentitel = text_umbrechen(t.titel, static_cast<std::size_t>(W - 80) / 10);
    std::vector<std::string> begleittext;
    for (const auto& a : u.abschnitte)
        for (auto& z :
             text_umbrechen(a.ueberschrift + ": " + a.text, static_cast<std::size_t>(W - 80) / 9))
            begleittext.push_back(std::move(z));
    const long T = static_cast<long>(titel.size());
    const long S = static_cast<long>(tabellentitel.size());
    // The grid starts at `kopf` and ends at `B`. One title line, one table title line and ten rows
    // give 40 + 24 + 124 = 188 and 188 + 520 = 708; without accompanying text the height is 848.
    const long kopf = 40 * T + 24 * S + 124;
    const long B = kopf + 52 * static_cast<long>(R);
    const long H = B + 24 * static_cast<long>(begleittext.size()) + 140;
    if (H > 4'096) return std::unexpected(std::string(kZuHoch));

    std::string svg = fmt::format(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="{}" height="{}"><rect width="100%" height="100%" fill="white"/><g font-family="Arial,DejaVu Sans,sans-serif">)",
        W, H);
    for (std::size_t i = 0; i < titel.size(); ++i)
        text_schreiben(svg, 40, 58 + 40 * static_cast<long>(i), 30, "#142c3b", "start", titel[i]);
    for (std::size_t j = 0; j < tabellentitel.size(); ++j)
        text_schreiben(svg, 40, 40 * T + 64 + 24 * static_cast<long>(j), 17, "#435969", "start",
                       tabellentitel[j]);
    text_schreiben(svg, 40, 40 * T + 24 * S + 104, 15, "#435969", "start", t.spalten.front());
    // `c` counts value columns, hence the c + 1 for the heading. The text is centred over its
    // cell: with a width of 120 the first lies at 280 + 60 = 340.
    for (std::size_t c = 0; c < V; ++c) {
        const auto zeilen = text_umbrechen(t.spalten[c + 1], 13);
        for (std::size_t l = 0; l < zeilen.size(); ++l)
            text_schreiben(svg, 280 + static_cast<long>(c) * cw + cw / 2,
                           40 * T + 24 * S + 86 + 20 * static_cast<long>(l), 14, "#243d4e",
                           "middle", zeilen[l]);
    }
    for (std::size_t r = 0; r < R; ++r) {
        const long y0 = kopf + 52 * static_cast<long>(r);
        const auto beschriftung = text_umbrechen(t.zeilen[r].front(), 30);
        for (std::size_t l = 0; l < beschriftung.size(); ++l)
            text_schreiben(svg, 40,
                           y0 + 19 * static_cast<long>(l) + (beschriftung.size() < 2 ? 32 : 21), 14,
                           "#243d4e", "start", beschriftung[l]);
        for (std::size_t c = 0; c < V; ++c) {
            const long x = 280 + static_cast<long>(c) * cw;
            const auto& w = werte[r][c];
            // For an empty cell the 0 is a mere filler: fill, text and text colour each test `w`
            // first, so it doesn't look like the minimum.
            const double tw = w ? skalenwert(*w, *m, *M) : 0.0;
            fmt::format_to(std::back_inserter(svg),
                           R"(<rect x="{}" y="{}" width="{}" height="50" fill="{}"/>)", x, y0,
                           cw - 2, w ? skalenfarbe(tw) : std::string("#eef1f4"));
            const std::string& zelle = t.zeilen[r][c + 1];
            // Up to 12 characters the cell appears as written, with its percent sign or decimal
            // comma. A longer one is replaced by the number with three decimals: "1234567,891011"
            // becomes 1234567.891.
            std::string text = !w                                      ? std::string("–")
                               : core::utf8::zeichen_zahl(zelle) <= 12 ? zelle
                                                                       : fmt::format("{:.3f}", *w);
            // Fills beyond 0.55 are dark enough to need white text.
            text_schreiben(svg, x + cw / 2, y0 + 32, 16, w && tw > 0.55 ? "#ffffff" : "#102a3a",
                           "middle", text);
        }
    }
    // 160 strips of width 2 run from 280 to 600, where the two limit texts below begin and end.
    // Dividing by 159 makes the last strip exactly t = 1, the colour of the maximum.
    for (int k = 0; k < 160; ++k)
        fmt::format_to(std::back_inserter(svg),
                       R"(<rect x="{}" y="{}" width="2" height="14" fill="{}"/>)", 280 + 2 * k,
                       B + 30, skalenfarbe(k / 159.0));
    text_schreiben(svg, 280, B + 67, 14, "#435969", "start", "Minimum: " + kuerzeste_zahl(*m));
    text_schreiben(svg, 600, B + 67, 14, "#435969", "end", "Maximum: " + kuerzeste_zahl(*M));
    text_schreiben(svg, 40, B + 98, 14, "#435969", "start", "Leere Zellen: keine Daten");
    // The height has allowed 24 per line plus 140 below the grid, so the last baseline ends 34
    // above the lower edge.
    for (std::size_t i = 0; i < begleittext.size(); ++i)
        text_schreiben(svg, 40, B + 130 + 24 * static_cast<long>(i), 15, "#435969", "start",
                       begleittext[i]);
    svg += "</g></svg>";
    return std::pair{std::move(svg), Masse{W, H}};
}

}  // namespace

// Three outcomes: a number, an empty optional for a cell without data, or an error that quotes the
// trimmed cell.
Unterlagenergebnis<std::optional<double>> heatmap_zelle_lesen(std::string_view zelle) {
    const std::string_view getrimmt = core::utf8::trimmen(zelle);
    if (getrimmt.empty() || getrimmt == "-" || getrimmt == "–" || getrimmt == "—")
        return std::optional<double>{};
    std::string_view ohne_prozent = getrimmt;
    while (ohne_prozent.ends_with('%')) ohne_prozent.remove_suffix(1);
    ohne_prozent = core::utf8::trimmen(ohne_prozent);
    std::string zahl;
    for (std::size_t i = 0; i < ohne_prozent.size(); ++i) {
        if (ohne_prozent[i] == ' ') continue;
        // The no-break space takes two bytes in UTF-8: one is skipped here, the other by the loop.
        // Spaces that group digits thus vanish, and "1 234" becomes 1234.
        if (ohne_prozent.substr(i).starts_with("\u00A0")) {
            ++i;
            continue;
        }
        zahl += ohne_prozent[i];
    }
    // A comma marks the German notation, in which points group the digits: "1.234,5" becomes
    // 1234.5. Without a comma a point is the decimal point, so "1.234" stays 1.234.
    if (zahl.find(',') != std::string::npos) {
        std::erase(zahl, '.');
        std::ranges::replace(zahl, ',', '.');
    }
    const auto wert = dokument::gleitzahl_lesen(zahl);
    if (!wert)
        return std::unexpected("Heatmap-Zellen brauchen Zahlen oder leere Werte; ungültig: " +
                               std::string(getrimmt));
    return wert;
}

// Breaks text at white space into lines counted in characters, not bytes, and keeps existing line
// breaks. Runs of white space shrink to one space.
std::vector<std::string> text_umbrechen(std::string_view text, std::size_t hoechstens) {
    std::vector<std::string> aus;
    for (auto zeile : zeilen_trennen(text)) {
        std::string puffer;
        std::size_t zeichen = 0;
        const auto ausgeben = [&] {
            // A moved-from string has no specified content, so it is cleared before the next line
            // is collected.
            aus.push_back(std::move(puffer));
            puffer.clear();
            zeichen = 0;
        };
        std::size_t pos = 0;
        while (pos < zeile.size()) {
            std::size_t weiter = pos;
            // Looks ahead with a copy of the position, so the first character of a word is not
            // consumed here.
            if (platform::ist_leerraum(core::utf8::naechstes(zeile, weiter))) {
                pos = weiter;
                continue;
            }
            // One word: the run of characters up to the next white space.
            std::vector<std::string_view> wort;
            while (pos < zeile.size()) {
                std::size_t nach = pos;
                if (platform::ist_leerraum(core::utf8::naechstes(zeile, nach))) break;
                wort.push_back(zeile.substr(pos, nach - pos));
                pos = nach;
            }
            // The space after the word is counted as well: with a limit of 5, "ab cd" needs 3 + 2
            // + 1 = 6 and goes onto two lines.
            if (zeichen > 0 && zeichen + wort.size() + 1 > hoechstens) ausgeben();
            for (auto z : wort) {
                // A word longer than the limit is cut hard: "abcdefg" at 3 gives "abc", "def",
                // "g".
                if (zeichen >= hoechstens) ausgeben();
                puffer += z;
                ++zeichen;
            }
            puffer += ' ';
            ++zeichen;
        }
        // Also runs for a line without words, which yields an empty entry and so keeps the gap in
        // the text.
        aus.emplace_back(core::utf8::trimmen_ende(puffer));
    }
    return aus;
}

// Needs no installed font, as nothing is rendered.
Unterlagenergebnis<std::string> heatmap_svg(const Unterlage& u) {
    auto z = zeichnung(u);
    if (!z) return std::unexpected(std::move(z.error()));
    return std::move(z->first);
}

Unterlagenergebnis<std::string> heatmap_erstellen(const Unterlage& u) {
    // Tested first, so a missing font is reported before anything about the table.
    if (!systemschrift_vorhanden()) return std::unexpected(std::string(kKeineSchrift));
    auto z = zeichnung(u);
    if (!z) return std::unexpected(std::move(z.error()));
    const auto& [svg, masse] = *z;
    // The conversions to int lose nothing, as `zeichnung` yields at most 1984 by 4096.
    auto png =
        platform::svg_als_png(svg, static_cast<int>(masse.breite), static_cast<int>(masse.hoehe));
    if (png) return std::move(*png);
    switch (png.error().art) {
        case platform::SvgFehler::Art::Modul:
            return std::unexpected(std::move(png.error().detail));
        case platform::SvgFehler::Art::Flaeche:
            return std::unexpected(std::string("Heatmap ist zu groß."));
        case platform::SvgFehler::Art::Png:
            return std::unexpected("PNG konnte nicht gespeichert werden: " + png.error().detail);
        // Leaves the switch for the general drawing message at the end.
        case platform::SvgFehler::Art::Zeichnen:
            break;
    }
    return std::unexpected("Heatmap konnte nicht gezeichnet werden: " + png.error().detail);
}

}  // namespace kelvo::app
