/*
 * Turns the package's AllFonts.js and the font files of some folders into a new script text, a
 * list of entries and a list of complaints. schriftkatalog_bauen drives it: the script is cut
 * apart by plain text search, faces from the folders are collected unless the package has their
 * family, and all of it is written out again. A file's position in the list is its number, and
 * this number ties the file list to the family lines. Package files therefore come first, and
 * machine files follow without gaps.
 */
#include "app/schriftkatalog/katalog.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "core/base64url.hpp"
#include "core/text.hpp"

namespace kelvo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLeer = " \t\r\n\f\v";

// The result is a view into s. Text of nothing but blanks returns early, because the position npos
// must not reach substr, which would throw.
std::string_view trimmen(std::string_view s) {
    const auto a = s.find_first_not_of(kLeer);
    if (a == std::string_view::npos) return {};
    return s.substr(a, s.find_last_not_of(kLeer) - a + 1);
}

// Accepts 1 to 16 ASCII digits or lowercase letters. The mark is pasted unescaped into quoted
// script strings and stands before the slash of each entry id, so a quote or slash in it would
// break both.
bool kennzeichen_tauglich(std::string_view k) {
    return !k.empty() && k.size() <= 16 && std::ranges::all_of(k, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
    });
}

// Lowest byte first, whatever the byte order of the machine: 10 becomes 0A 00 00 00.
void u32_le(std::string& aus, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) aus += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void u16_le(std::string& aus, std::uint16_t v) {
    aus += static_cast<char>(v & 0xFF);
    aus += static_cast<char>(v >> 8);
}

// A place in a family: file number and face number.
struct Platz {
    std::uint64_t datei = 0;
    std::uint32_t schnitt = 0;
};
using Familienplaetze = std::array<std::optional<Platz>, 4>;  // regular, bold, italic, bold italic

// Needed only for the quoted name in the script: A"B\C becomes A\"B\\C. The binary records carry a
// length and take the name as it is.
std::string familie_maskieren(std::string_view f) {
    std::string aus;
    aus.reserve(f.size());
    for (char c : f) {
        if (c == '\\' || c == '"') aus += '\\';
        aus += c;
    }
    return aus;
}

std::optional<std::string> datei_lesen(const fs::path& p, std::uintmax_t groesse) {
    std::ifstream ein(p, std::ios::binary);
    if (!ein) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(groesse), '\0');
    ein.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The size was asked for before the file was opened, so the file may have shrunk since. A
    // short read counts as a failure and does not hand on a text padded with zeros.
    if (ein.gcount() != static_cast<std::streamsize>(bytes.size())) return std::nullopt;
    return bytes;
}

bool schriftendung(const fs::path& p) {
    const std::string endung = p.extension().string();
    // extension() includes the dot, so the four endings looked for have exactly four characters.
    // ".TTF" becomes "ttf" below.
    if (endung.size() != 4) return false;
    std::string klein;
    for (char c : endung.substr(1))
        klein += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return klein == "ttf" || klein == "otf" || klein == "ttc" || klein == "otc";
}

// The font files of the folders, each once, ordered by path.
std::set<fs::path> schriftdateien(const std::vector<fs::path>& ordner) {
    // The set drops a path found twice and fixes the order, which later decides the file numbers
    // and which face gets a place first.
    std::set<fs::path> pfade;
    for (const auto& o : ordner) {
        std::error_code ec;
        fs::directory_iterator it(o, ec);
        // A folder that is missing or cannot be opened is passed over in silence; the other
        // folders still count.
        if (ec) continue;
        for (const fs::directory_iterator ende; it != ende; it.increment(ec)) {
            // A failed step ends the walk of this folder, but the paths found so far stay in the
            // set.
            if (ec) break;
            std::error_code ec2;
            if (!it->is_regular_file(ec2) || ec2) continue;
            if (schriftendung(it->path())) pfade.insert(it->path());
        }
    }
    return pfade;
}

}  // namespace

// The result points into text and lives no longer than it. An empty section gives an empty view,
// while nothing is returned if either marker is absent, so callers can tell the two apart.
std::optional<std::string_view> allfonts_abschnitt(std::string_view text, std::string_view anfang,
                                                   std::string_view ende) {
    const auto a = text.find(anfang);
    if (a == std::string_view::npos) return std::nullopt;
    const auto von = a + anfang.size();
    const auto e = text.find(ende, von);
    if (e == std::string_view::npos) return std::nullopt;
    return text.substr(von, e - von);
}

// Files and info lines are required; ranges and selection may be missing and are then left empty.
// The order of dateien must be kept, since the info lines refer to files by position.
std::expected<Grundkatalog, std::string> allfonts_zerlegen(std::string_view text) {
    Grundkatalog g;
    const auto dateien = allfonts_abschnitt(text, "window[\"__fonts_files\"] = [", "];");
    if (!dateien) return std::unexpected("In AllFonts.js fehlt __fonts_files.");
    // Cuts the section at every quote, so names and the text between them take turns. From
    // "000",\n"001"\n come an empty piece, 000, a comma with newline, 001 and a newline; the test
    // below keeps 000 and 001. The <= lets the piece after the last quote through, and von = size
    // + 1 then ends the loop.
    for (std::size_t von = 0; von <= dateien->size();) {
        auto bis = dateien->find('"', von);
        if (bis == std::string_view::npos) bis = dateien->size();
        const auto stueck = dateien->substr(von, bis - von);
        if (!trimmen(stueck).empty() && stueck.find_first_of(",\n\r") == std::string_view::npos)
            g.dateien.emplace_back(stueck);
        von = bis + 1;
    }
    const auto infos = allfonts_abschnitt(text, "window[\"__fonts_infos\"] = [", "];");
    if (!infos) return std::unexpected("In AllFonts.js fehlt __fonts_infos.");
    // Works line by line, so an info entry has to stand on a line of its own. Lines without outer
    // brackets, such as comments, are ignored.
    for (std::size_t von = 0; von <= infos->size();) {
        auto bis = infos->find('\n', von);
        if (bis == std::string_view::npos) bis = infos->size();
        auto zeile = trimmen(infos->substr(von, bis - von));
        while (zeile.ends_with(',')) zeile.remove_suffix(1);
        if (zeile.size() >= 2 && zeile.front() == '[' && zeile.back() == ']') {
            const auto innen = zeile.substr(1, zeile.size() - 2);
            // Kept word for word without the brackets, because the builder puts this text back
            // into the new script unchanged.
            g.infozeilen.emplace_back(innen);
            std::string familie;
            if (const auto q = innen.find('"'); q != std::string_view::npos) {
                const auto q2 = innen.find('"', q + 1);
                familie = innen.substr(
                    q + 1, q2 == std::string_view::npos ? std::string_view::npos : q2 - q - 1);
            }
            // Pushed even when no quoted name was found, so familien and infozeilen stay the same
            // length.
            g.familien.push_back(std::move(familie));
        }
        von = bis + 1;
    }
    if (g.infozeilen.empty()) return std::unexpected("__fonts_infos in AllFonts.js ist leer.");
    g.bereiche = allfonts_abschnitt(text, "window[\"__fonts_ranges\"] = [", "];").value_or("");
    g.auswahl =
        allfonts_abschnitt(text, "window[\"g_fonts_selection_bin\"] = \"", "\"").value_or("");
    return g;
}

// Collects four characters of six bits into 24 bits and emits three bytes. "QUJD" has the values
// 16, 20, 9 and 3, which make 0x414243, the bytes "ABC".
std::string auswahl_dekodieren(std::string_view text) {
    auto wert = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string aus;
    aus.reserve(text.size() / 4 * 3 + 3);
    std::uint32_t gruppe = 0;
    int zahl = 0;
    for (char c : text) {
        const int v = wert(c);
        // Line breaks and the padding sign fall out here, so the end of the data is judged by the
        // characters left over and not by padding.
        if (v < 0) continue;
        gruppe = (gruppe << 6) | static_cast<std::uint32_t>(v);
        if (++zahl == 4) {
            aus += static_cast<char>(gruppe >> 16);
            aus += static_cast<char>((gruppe >> 8) & 0xFF);
            aus += static_cast<char>(gruppe & 0xFF);
            gruppe = 0;
            zahl = 0;
        }
    }
    // Three left-over characters hold 18 bits and give two bytes, two hold 12 bits and give one. A
    // single one has just six bits, which become the upper bits of a last byte.
    if (zahl == 3) {
        gruppe <<= 6;
        aus += static_cast<char>(gruppe >> 16);
        aus += static_cast<char>((gruppe >> 8) & 0xFF);
    } else if (zahl == 2) {
        aus += static_cast<char>(gruppe >> 4);
    } else if (zahl == 1) {
        aus += static_cast<char>(gruppe << 2);
    }
    return aus;
}

std::string auswahlsatz_schreiben(const Schriftschnitt& s, std::string_view pfad) {
    // 92 is the sum of the fixed parts: nine 32-bit fields (36), panose (10), four Unicode and two
    // code page words (24) and eleven 16-bit values (22). The length counts its own four bytes
    // too. A change to the layout below must change this sum as well.
    std::size_t laenge = 92 + s.familie.size() + pfad.size();
    for (const auto& n : s.andere_namen) laenge += 4 + n.size();
    std::string aus;
    aus.reserve(laenge);
    u32_le(aus, static_cast<std::uint32_t>(laenge));
    u32_le(aus, static_cast<std::uint32_t>(s.familie.size()));
    aus += s.familie;
    u32_le(aus, static_cast<std::uint32_t>(s.andere_namen.size()));
    for (const auto& n : s.andere_namen) {
        u32_le(aus, static_cast<std::uint32_t>(n.size()));
        aus += n;
    }
    u32_le(aus, static_cast<std::uint32_t>(pfad.size()));
    aus += pfad;
    u32_le(aus, s.schnittnummer);
    u32_le(aus, s.kursiv ? 1 : 0);
    u32_le(aus, s.fett ? 1 : 0);
    u32_le(aus, s.festbreite ? 1 : 0);
    // The number of panose bytes that follow.
    u32_le(aus, 10);
    for (auto b : s.panose) aus += static_cast<char>(b);
    for (auto r : s.unicode_bereiche) u32_le(aus, r);
    for (auto r : s.codepage_bereiche) u32_le(aus, r);
    // The casts to unsigned keep the bit pattern, so a negative descender of -1 is written as FF
    // FF. The order of the values is part of the record format.
    for (std::uint16_t v :
         {s.gewicht, s.breite, static_cast<std::uint16_t>(s.familienklasse), s.format,
          static_cast<std::uint16_t>(s.mittlere_breite), static_cast<std::uint16_t>(s.oberlaenge),
          static_cast<std::uint16_t>(s.unterlaenge), static_cast<std::uint16_t>(s.zeilenabstand),
          static_cast<std::uint16_t>(s.x_hoehe), static_cast<std::uint16_t>(s.versalhoehe),
          s.einbettung})
        u16_le(aus, v);
    return aus;
}

AppResult<Katalogbau> schriftkatalog_bauen(std::string_view paketskript,
                                           const fs::path& paketschriften,
                                           const std::vector<fs::path>& ordner,
                                           std::string_view kennzeichen) {
    if (!kennzeichen_tauglich(kennzeichen))
        return std::unexpected(AppError::ablage(fmt::format(
            "„{}“ taugt nicht als Kennzeichen eines Katalogs — erlaubt sind a–z und 0–9.",
            kennzeichen)));
    auto grund = allfonts_zerlegen(paketskript);
    if (!grund) return std::unexpected(AppError::ablage(std::move(grund.error())));
    std::set<std::string> eigene;
    // Both sides of the later comparison go through core::gross, so DEJAVU SANS MONO in the
    // package also shuts out a face called DejaVu Sans Mono.
    for (const auto& f : grund->familien) eigene.insert(core::gross(f));

    Katalogbau bau;
    bau.kennzeichen = kennzeichen;
    // Complaints beyond the limit are dropped, but the files behind them are still handled in the
    // same way.
    auto klagen = [&](std::string text) {
        if (bau.klagen.size() < kSchriftklagenHoechstens) bau.klagen.push_back(std::move(text));
    };
    const std::uint64_t paketzahl = grund->dateien.size();
    std::vector<std::string> maschinenpfade;
    std::map<std::string, Familienplaetze> familien;
    std::string neue_saetze;
    std::uint32_t neue_satzzahl = 0;
    std::size_t genommen = 0;
    for (const auto& pfad : schriftdateien(ordner)) {
        // Counts every path looked at, including those skipped further down, so at most 4000 files
        // are examined.
        if (genommen++ == kSchriftpfadeHoechstens) break;
        std::error_code ec;
        const auto groesse = fs::file_size(pfad, ec);
        // Files outside the size range are left out without a complaint. The upper limit also
        // bounds the memory that datei_lesen allocates in one go.
        if (ec || groesse < 64 || groesse > kSchriftdateiHoechstBytes) continue;
        const std::string pfadtext = pfad.string();
        auto bytes = datei_lesen(pfad, groesse);
        if (!bytes) {
            klagen(fmt::format("{} liess sich nicht lesen", pfadtext));
            continue;
        }
        // Provisional until the path is stored below. A file that is refused or keeps no face does
        // not use up its number, and the next file gets the same one.
        const std::uint64_t nummer = paketzahl + maschinenpfade.size();
        auto schnitte = schriftdatei_lesen(*bytes, nummer);
        if (!schnitte) {
            klagen(fmt::format("{}: {}", pfadtext, schnitte.error()));
            continue;
        }
        // Works face by face, so a collection may lose some faces and keep the others.
        std::erase_if(*schnitte, [&](const Schriftschnitt& s) {
            return eigene.contains(core::gross(s.familie));
        });
        if (schnitte->empty()) continue;
        maschinenpfade.push_back(pfadtext);
        for (const auto& s : *schnitte) {
            auto& plaetze = familien[s.familie];
            // Bold adds 1 and italic adds 2, so a bold italic face lands in place 3.
            auto& platz = plaetze[(s.fett ? 1 : 0) + (s.kursiv ? 2 : 0)];
            // The first face in path order keeps the place. Later ones with the same style still
            // get a record in the selection list.
            if (!platz) platz = Platz{s.dateinummer, s.schnittnummer};
            neue_saetze += auswahlsatz_schreiben(s, pfadtext);
            ++neue_satzzahl;
        }
    }

    const std::uint64_t gesamt = paketzahl + maschinenpfade.size();
    bau.eintraege.reserve(gesamt);
    for (const auto& name : grund->dateien)
        bau.eintraege.push_back(
            {fmt::format("{}/{}", kennzeichen, name), (paketschriften / name).string(), true});
    // The number is padded to three digits, or to four once the total reaches 1000: machine file 2
    // of 4 files is "002", number 998 of 1003 files is "0998".
    for (std::size_t i = 0; i < maschinenpfade.size(); ++i)
        bau.eintraege.push_back(
            {fmt::format("{}/{:0{}}", kennzeichen, paketzahl + i, gesamt < 1000 ? 3 : 4),
             std::move(maschinenpfade[i]), false});

    std::string auswahl = auswahl_dekodieren(grund->auswahl);
    // The decoded list opens with a 32-bit record count, so anything shorter cannot be extended.
    if (auswahl.size() < 4)
        return std::unexpected(
            AppError::ablage("Die Schriftliste in AllFonts.js ist zu kurz für ihre Satzzahl."));
    std::uint64_t zahl = 0;
    // The step through uint8_t prevents sign extension; a byte of 0x80 or more would otherwise set
    // all the higher bits.
    for (int i = 0; i < 4; ++i)
        zahl |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(auswahl[i])) << (8 * i);
    zahl += neue_satzzahl;
    // The sum is held in 64 bits so that passing the 32-bit limit shows up here instead of
    // wrapping round to a small count.
    if (zahl > 0xFFFFFFFFull)
        return std::unexpected(AppError::ablage("Zu viele Schriften für eine Schriftliste."));
    // Only the count is overwritten in place. The package's records behind it stay as they are,
    // and the new ones go at the end.
    for (int i = 0; i < 4; ++i) auswahl[i] = static_cast<char>((zahl >> (8 * i)) & 0xFF);
    auswahl += neue_saetze;

    std::string& t = bau.text;
    t.reserve(paketskript.size() + 65536);
    t += "window[\"__all_fonts_js_version__\"] = 2;\n\nwindow[\"__fonts_files\"] = [\n";
    for (std::size_t i = 0; i < bau.eintraege.size(); ++i) {
        t += '"';
        t += bau.eintraege[i].id;
        t += i + 1 < bau.eintraege.size() ? "\",\n" : "\"\n";
    }
    t += "];\n\nwindow[\"__fonts_infos\"] = [\n";
    bool erste = true;
    // Two loops feed the same array, so the shared flag puts the comma before every line but the
    // first.
    auto zeile = [&](std::string_view z) {
        if (!erste) t += ",\n";
        erste = false;
        t += z;
    };
    for (const auto& info : grund->infozeilen) zeile(fmt::format("[{}]", info));
    for (const auto& [familie, plaetze] : familien) {
        std::string z = fmt::format("[\"{}\"", familie_maskieren(familie));
        // The script wants regular, italic, bold, bold italic, while the array holds bold before
        // italic; hence 0, 2, 1, 3. An empty place is written as -1,-1 so that the later pairs
        // keep their position.
        for (const int p : {0, 2, 1, 3}) {
            if (plaetze[p])
                z += fmt::format(",{},{}", plaetze[p]->datei, plaetze[p]->schnitt);
            else
                z += ",-1,-1";
        }
        z += ']';
        zeile(z);
    }
    t += "\n];\n\nwindow[\"__fonts_ranges\"] = [\n";
    t += grund->bereiche;
    t += "];\n\nwindow[\"g_fonts_selection_bin\"] = \"";
    t += core::base64_kodieren(auswahl);
    t += "\";\n";

    bau.neue_familien = familien.size();
    bau.neue_dateien = gesamt - paketzahl;
    return bau;
}

}  // namespace kelvo::app
