/*
 * Checks a record of sections and tables and turns it into a DOCX, XLSX, Markdown or PNG file held
 * in memory. arbeitsunterlage_erstellen runs the check first and then picks the writer by format
 * name. The two Office writers build a list of part names and contents, which zip_packen deflates
 * into an archive with a fixed timestamp and file mode. Record text enters their XML through
 * unterlage_xml_anhaengen, which escapes markup and drops forbidden characters. Failures travel
 * back as message texts in the result.
 */
#include "app/arbeitsunterlagen/unterlage.hpp"

#include <zip.h>

#include <array>
#include <cstdint>
#include <memory>

#include "app/arbeitsunterlagen/heatmap.hpp"
#include "core/utf8.hpp"

namespace kelvo::app {

namespace {

constexpr std::string_view kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kCT = "http://schemas.openxmlformats.org/package/2006/content-types";
constexpr std::string_view kPR = "http://schemas.openxmlformats.org/package/2006/relationships";
// Serves twice: as the namespace behind the r: prefix in the workbook and as the stem of
// relationship types, to which eine_beziehung adds "/" and the type name.
constexpr std::string_view kR =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The views need to live only for the call, since their bytes are copied into the result.
std::string verbinden(std::initializer_list<std::string_view> teile) {
    std::string aus;
    for (auto t : teile) aus += t;
    return aus;
}

// A relationships part with its one relationship, as the DOCX and XLSX packages carry them.
std::string eine_beziehung(std::string_view id, std::string_view typ, std::string_view ziel) {
    // The three arguments go into the XML unescaped, so callers must pass fixed names and paths
    // and no text from a record.
    return verbinden({R"(<?xml version="1.0"?><Relationships xmlns=")", kPR,
                      R"("><Relationship Id=")", id, R"(" Type=")", kR, "/", typ, R"(" Target=")",
                      ziel, R"("/></Relationships>)"});
}

// Appends one paragraph with a single run. Without a style the paragraph properties are left out
// and the default style "Normal" applies. The text is escaped but the style name is not.
// xml:space="preserve" keeps spaces at either end of the text, which a reader could otherwise
// drop.
void absatz(std::string& aus, std::string_view stil, std::string_view text) {
    if (stil.empty()) {
        aus += "<w:p>";
    } else {
        aus += R"(<w:p><w:pPr><w:pStyle w:val=")";
        aus += stil;
        aus += R"("/></w:pPr>)";
    }
    aus += R"(<w:r><w:t xml:space="preserve">)";
    unterlage_xml_anhaengen(aus, text);
    aus += "</w:t></w:r></w:p>";
}

// Each cell wraps its text in a paragraph even when the text is empty, because WordprocessingML
// requires a cell to contain one.
void tabellenzeile(std::string& aus, const std::vector<std::string>& zellen) {
    aus += "<w:tr>";
    for (const auto& z : zellen) {
        aus += "<w:tc>";
        absatz(aus, {}, z);
        aus += "</w:tc>";
    }
    aus += "</w:tr>";
}

// Column letters of a 1-based position; the limits keep rows at 50 cells.
std::string spaltenname(std::size_t position) {
    // The letters form a base-26 number without a zero digit, hence the decrement before each
    // division. Position 26 becomes 25 and gives "Z"; 28 becomes 27, gives "B" with 1 left over,
    // and then "A" in front: "AB". The widest table, 50 columns, ends at "AX". Position 0 gives an
    // empty name.
    std::string name;
    while (position > 0) {
        --position;
        name.insert(name.begin(), static_cast<char>('A' + position % 26));
        position /= 26;
    }
    return name;
}

// Releases what zip_packen still holds on an early return. An archive that was not closed is
// discarded without writing, and then the extra reference to the source is given back. zip_packen
// clears archiv after a successful close, so the handle is not released twice.
struct ZipArchiv {
    zip_source_t* quelle = nullptr;
    zip_t* archiv = nullptr;
    ~ZipArchiv() {
        if (archiv) zip_discard(archiv);
        if (quelle) zip_source_free(quelle);
    }
};

// 1980-01-01 00:00:00 in MS-DOS form, independent of the local time zone.
constexpr std::uint16_t kDosZeit = 0;
// Years since 1980 start at bit 9, the month at bit 5 and the day at bit 0, which makes this 0 +
// 32 + 1 = 33.
constexpr std::uint16_t kDosDatum = (0 << 9) | (1 << 5) | 1;
// A regular file with mode 0644. With Unix as the host system, ZIP keeps the mode in the upper 16
// bits of the external attributes.
constexpr std::uint32_t kDateirechte = 0100644U << 16;

}  // namespace

// Checks only that the JSON has the record's shape; sizes and table widths are left to
// unterlage_pruefen.
Unterlagenergebnis<Unterlage> unterlage_lesen(const nlohmann::json& wert) {
    auto u = core::json::from_value<Unterlage>(wert);
    if (!u) return std::unexpected(u.error().text());
    return std::move(*u);
}

// Appends to `aus` and leaves what is already there. Double quotes are escaped, so the result also
// fits attributes in double quotes; apostrophes stay as they are, so it does not fit attributes in
// single quotes.
void unterlage_xml_anhaengen(std::string& aus, std::string_view text) {
    // One pass over the bytes: the forbidden characters are the C0 controls but tab, line feed
    // and carriage return, and U+FFFE and U+FFFF (EF BF BE, EF BF BF); every other byte stays,
    // ill-formed UTF-8 too. A table marks the bytes that may need work, so plain runs are
    // copied whole.
    static constexpr auto kBeachten = [] {
        std::array<bool, 256> t{};
        for (int b = 0; b < 0x20; ++b) t[b] = b != '\t' && b != '\n' && b != '\r';
        for (unsigned char b : {'&', '<', '>', '"'}) t[b] = true;
        // First byte of U+FFFE and U+FFFF, but of many permitted characters too, so the loop still
        // has to look at the two bytes after it.
        t[0xEF] = true;
        return t;
    }();
    std::size_t lauf = 0;  // start of the bytes not yet copied
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (!kBeachten[b]) continue;
        std::string_view ersatz;
        std::size_t laenge = 1;
        if (b == '&') {
            ersatz = "&amp;";
        } else if (b == '<') {
            ersatz = "&lt;";
        } else if (b == '>') {
            ersatz = "&gt;";
        } else if (b == '"') {
            ersatz = "&quot;";
        } else if (b == 0xEF) {
            // The length test comes first so that a sequence cut off at the end is not read past
            // the text. Without a match `lauf` stays put, and the bytes are copied with the
            // surrounding run.
            if (i + 2 >= text.size() || text[i + 1] != '\xBF' ||
                (text[i + 2] != '\xBE' && text[i + 2] != '\xBF'))
                continue;
            // The replacement stays empty here, so the three bytes vanish from the output. Other
            // C0 controls vanish the same way with length 1.
            laenge = 3;
        }
        aus.append(text.substr(lauf, i - lauf));
        aus += ersatz;
        // The loop's own increment covers the last byte. For "a<b" the match at 1 copies "a",
        // appends "&lt;" and sets `lauf` to 2; a three-byte match at 5 moves i to 7 and `lauf` to
        // 8.
        i += laenge - 1;
        lauf = i + 1;
    }
    // Copies the rest, or the whole text if nothing was replaced. `lauf` is at most text.size(),
    // where substr still gives an empty view.
    aus.append(text.substr(lauf));
}

std::string unterlage_xml_maskieren(std::string_view text) {
    std::string aus;
    // Leaves an eighth more room for escapes; a text with more of them just makes the string grow.
    aus.reserve(text.size() + text.size() / 8);
    unterlage_xml_anhaengen(aus, text);
    return aus;
}

// The lines are views into `text`, which must outlive them. Empty text gives no line, and a line
// feed at the end opens no further one: "a\n\nb" gives three lines, "a\n" gives one.
std::vector<std::string_view> zeilen_trennen(std::string_view text) {
    std::vector<std::string_view> zeilen;
    std::size_t anfang = 0;
    while (anfang < text.size()) {
        const auto lf = text.find('\n', anfang);
        auto zeile = text.substr(
            anfang, lf == std::string_view::npos ? std::string_view::npos : lf - anfang);
        // A carriage return belongs to the line end only when a line feed follows; elsewhere it
        // remains part of the line.
        if (lf != std::string_view::npos && zeile.ends_with('\r')) zeile.remove_suffix(1);
        zeilen.push_back(zeile);
        if (lf == std::string_view::npos) break;
        anfang = lf + 1;
    }
    return zeilen;
}

// The first broken rule decides the message. Counts and total size come before the table shapes,
// so a record that breaks both kinds of rule reports kUnterlageGrenzen. The title limit counts
// characters, not bytes, and a title of exactly 200 passes.
Unterlagenergebnis<void> unterlage_pruefen(const Unterlage& u) {
    if (core::utf8::ist_leer(u.titel) || core::utf8::zeichen_zahl(u.titel) > 200 ||
        u.abschnitte.size() > 100 || u.tabellen.size() > 12)
        return std::unexpected(std::string(kUnterlageGrenzen));
    // `roh` adds up the bytes of the texts and `teile` counts the pieces of structure around them;
    // both go to kompakt_hoechstens with the byte limit. A table with 2 columns and 3 rows adds 4
    // + 2 + 3 + 6 = 15 to `teile`. A new field in the record has to be counted here as well.
    std::size_t roh = u.titel.size(), teile = 3;
    for (const auto& a : u.abschnitte) roh += a.ueberschrift.size() + a.text.size(), teile += 3;
    for (const auto& t : u.tabellen) {
        roh += t.titel.size();
        teile += 4 + t.spalten.size() + t.zeilen.size();
        for (const auto& s : t.spalten) roh += s.size();
        for (const auto& z : t.zeilen) {
            teile += z.size();
            for (const auto& zelle : z) roh += zelle.size();
        }
    }
    if (!kompakt_hoechstens(u, roh, teile, kInhaltHoechstBytes))
        return std::unexpected(std::string(kUnterlageGrenzen));
    // A table needs 1 to 50 columns and may have no rows, but each row must be exactly as wide as
    // the header.
    for (const auto& t : u.tabellen) {
        if (t.spalten.empty() || t.spalten.size() > 50 || t.zeilen.size() > 5'000)
            return std::unexpected(std::string(kTabellenGrenzen));
        for (const auto& z : t.zeilen)
            if (z.size() != t.spalten.size()) return std::unexpected(std::string(kTabellenGrenzen));
    }
    return {};
}

// Builds the archive in memory and returns its bytes. Entries keep the order of the list, and
// `fehler` supplies one message each for starting, writing and finishing. The list must stay
// unchanged until zip_close, because the archive refers to its contents without copying them.
Unterlagenergebnis<std::string> zip_packen(const Eintragsliste& eintraege,
                                           const Packfehler& fehler) {
    ZipArchiv z;
    zip_error_t fehlerstand;
    zip_error_init(&fehlerstand);
    // An empty buffer that libzip allocates and grows itself; the finished archive ends up in it
    // instead of in a file.
    z.quelle = zip_source_buffer_create(nullptr, 0, 0, &fehlerstand);
    if (!z.quelle) {
        zip_error_fini(&fehlerstand);
        return std::unexpected(std::string(fehler.anfangen));
    }
    z.archiv = zip_open_from_source(z.quelle, ZIP_TRUNCATE, &fehlerstand);
    zip_error_fini(&fehlerstand);
    if (!z.archiv) return std::unexpected(std::string(fehler.anfangen));
    // The archive owns the source from here on; keep it for reading the bytes back.
    zip_source_keep(z.quelle);
    for (const auto& [name, inhalt] : eintraege) {
        // The last argument 0 tells libzip not to free the buffer, which belongs to the list.
        zip_source_t* daten = zip_source_buffer(z.archiv, inhalt.data(), inhalt.size(), 0);
        if (!daten) return std::unexpected(std::string(fehler.schreiben));
        const zip_int64_t index = zip_file_add(z.archiv, name.c_str(), daten, 0);
        // Only a successful zip_file_add takes over the data source, so it must be freed by hand
        // here and must not be freed after success.
        if (index < 0) {
            zip_source_free(daten);
            return std::unexpected(std::string(fehler.anfangen));
        }
        const auto i = static_cast<zip_uint64_t>(index);
        // The fixed date and mode keep the clock and the environment out of the bytes. Compression
        // flag 0 selects the default level.
        if (zip_set_file_compression(z.archiv, i, ZIP_CM_DEFLATE, 0) != 0 ||
            zip_file_set_dostime(z.archiv, i, kDosZeit, kDosDatum, 0) != 0 ||
            zip_file_set_external_attributes(z.archiv, i, 0, ZIP_OPSYS_UNIX, kDateirechte) != 0)
            return std::unexpected(std::string(fehler.anfangen));
    }
    // The entries' contents are read while the archive is written.
    if (zip_close(z.archiv) != 0) return std::unexpected(std::string(fehler.schreiben));
    // A successful close has already freed the handle, so the destructor must not discard it.
    // After a failed close the handle is still valid and is left to the destructor.
    z.archiv = nullptr;
    zip_stat_t stand;
    if (zip_source_stat(z.quelle, &stand) != 0 || zip_source_open(z.quelle) != 0)
        return std::unexpected(std::string(fehler.abschliessen));
    std::string bytes;
    zip_int64_t gelesen = -1;
    // Reads straight into the string without filling it with zeros first. The callback must return
    // the final length, so a failed read of -1 becomes 0 and is reported through `gelesen` below.
    bytes.resize_and_overwrite(static_cast<std::size_t>(stand.size), [&](char* p, std::size_t n) {
        gelesen = zip_source_read(z.quelle, p, n);
        return gelesen < 0 ? 0 : static_cast<std::size_t>(gelesen);
    });
    zip_source_close(z.quelle);
    // A short read counts as a failure too; otherwise a truncated archive would be returned as
    // complete.
    if (gelesen < 0 || static_cast<zip_uint64_t>(gelesen) != stand.size)
        return std::unexpected(std::string(fehler.abschliessen));
    return bytes;
}

Unterlagenergebnis<std::string> unterlage_packen(const Eintragsliste& eintraege) {
    return zip_packen(eintraege, {"Unterlage konnte nicht gepackt werden.",
                                  "Unterlage konnte nicht geschrieben werden.",
                                  "Unterlage konnte nicht abgeschlossen werden."});
}

// Expects a record that has passed unterlage_pruefen. A section becomes a heading and one
// paragraph per line, so an empty section text leaves only the heading. The column names form the
// first table row, without formatting of their own.
Eintragsliste docx_eintraege(const Unterlage& u) {
    std::string dokument = verbinden(
        {R"(<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w=")", kW, R"("><w:body>)"});
    // The style names used in this function must match a w:styleId in word/styles.xml below.
    absatz(dokument, "Title", u.titel);
    for (const auto& a : u.abschnitte) {
        absatz(dokument, "Heading1", a.ueberschrift);
        for (auto zeile : zeilen_trennen(a.text)) absatz(dokument, {}, zeile);
    }
    for (const auto& t : u.tabellen) {
        absatz(dokument, "Heading1", t.titel);
        dokument += "<w:tbl>";
        tabellenzeile(dokument, t.spalten);
        for (const auto& z : t.zeilen) tabellenzeile(dokument, z);
        dokument += "</w:tbl>";
    }
    dokument += "<w:sectPr/></w:body></w:document>";
    Eintragsliste e;
    // Parts need a content type here: the document and the styles have an override, the rest fall
    // under the defaults by extension. A further part with its own type needs another override.
    e.emplace_back(
        "[Content_Types].xml",
        verbinden(
            {R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns=")", kCT,
             R"("><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/><Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/></Types>)"}));
    e.emplace_back("_rels/.rels", eine_beziehung("rId1", "officeDocument", "word/document.xml"));
    e.emplace_back("word/document.xml", std::move(dokument));
    // The target is relative to the folder of word/document.xml, whereas the root relationship
    // above counts from the top of the package.
    e.emplace_back("word/_rels/document.xml.rels",
                   eine_beziehung("styles", "styles", "styles.xml"));
    e.emplace_back(
        "word/styles.xml",
        verbinden(
            {R"(<?xml version="1.0" encoding="UTF-8"?><w:styles xmlns:w=")", kW,
             R"("><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Arial" w:hAnsi="Arial"/><w:sz w:val="22"/></w:rPr></w:rPrDefault></w:docDefaults><w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:pPr><w:spacing w:after="120"/></w:pPr></w:style><w:style w:type="paragraph" w:styleId="Title"><w:name w:val="Title"/><w:basedOn w:val="Normal"/><w:rPr><w:b/><w:sz w:val="36"/></w:rPr></w:style><w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:qFormat/><w:pPr><w:keepNext/><w:spacing w:before="240" w:after="120"/><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:b/><w:sz w:val="28"/></w:rPr></w:style></w:styles>)"}));
    return e;
}

// Puts the whole record on one sheet. With one section and one table of two rows, the title is row
// 1, the section rows 2 and 3, the table title row 4, the column names row 5 and the data rows 6
// and 7. It can fail, unlike docx_eintraege, because a spreadsheet cell holds at most 32,767
// characters.
Unterlagenergebnis<Eintragsliste> xlsx_eintraege(const Unterlage& u) {
    // The rows as they stand in the sheet; the cells point into the record.
    std::vector<std::vector<std::string_view>> zeilen;
    zeilen.push_back({u.titel});
    for (const auto& a : u.abschnitte) {
        zeilen.push_back({a.ueberschrift});
        zeilen.push_back({a.text});
    }
    for (const auto& t : u.tabellen) {
        zeilen.push_back({t.titel});
        zeilen.emplace_back(t.spalten.begin(), t.spalten.end());
        for (const auto& z : t.zeilen) zeilen.emplace_back(z.begin(), z.end());
    }
    for (const auto& z : zeilen)
        for (auto zelle : z)
            // Bytes bound characters from above: count only the long ones.
            if (zelle.size() > 32'767 && core::utf8::zeichen_zahl(zelle) > 32'767)
                return std::unexpected(std::string(kZelleZuLang));
    std::string blatt = verbinden(
        {R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns=")", kS, R"("><sheetData>)"});
    std::vector<std::string> namen;
    for (std::size_t n = 0; n < zeilen.size(); ++n) {
        const auto nummer = std::to_string(n + 1);
        blatt += R"(<row r=")" + nummer + R"(">)";
        for (std::size_t s = 0; s < zeilen[n].size(); ++s) {
            // Cells are visited from left to right, so at most one name is missing at a time. Each
            // column name is worked out once and reused in later rows.
            if (namen.size() <= s) namen.push_back(spaltenname(s + 1));
            blatt += R"(<c r=")";
            blatt += namen[s];
            blatt += nummer;
            // An inline string needs no shared string part and stays text, so a cell beginning
            // with "=" is not taken for a formula.
            blatt += R"(" t="inlineStr"><is><t xml:space="preserve">)";
            unterlage_xml_anhaengen(blatt, zeilen[n][s]);
            blatt += "</t></is></c>";
        }
        blatt += "</row>";
    }
    blatt += "</sheetData></worksheet>";
    Eintragsliste e;
    e.emplace_back(
        "[Content_Types].xml",
        verbinden(
            {R"(<?xml version="1.0"?><Types xmlns=")", kCT,
             R"("><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>)"}));
    e.emplace_back("_rels/.rels", eine_beziehung("rId1", "officeDocument", "xl/workbook.xml"));
    // The r:id of the sheet must match the Id in xl/_rels/workbook.xml.rels below, which leads to
    // the sheet's part.
    e.emplace_back(
        "xl/workbook.xml",
        verbinden(
            {R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns=")", kS, R"(" xmlns:r=")", kR,
             R"("><sheets><sheet name="Arbeitsunterlage" sheetId="1" r:id="rId1"/></sheets></workbook>)"}));
    e.emplace_back("xl/_rels/workbook.xml.rels",
                   eine_beziehung("rId1", "worksheet", "worksheets/sheet1.xml"));
    e.emplace_back("xl/worksheets/sheet1.xml", std::move(blatt));
    return e;
}

std::string markdown_schreiben(const Unterlage& u) {
    std::string md = "# " + u.titel + "\n\n";
    for (const auto& a : u.abschnitte) md += "## " + a.ueberschrift + "\n\n" + a.text + "\n\n";
    const auto zeile = [](const std::vector<std::string>& zellen) {
        std::string z;
        for (std::size_t i = 0; i < zellen.size(); ++i) {
            if (i > 0) z += " | ";
            z += zellen[i];
        }
        return z;
    };
    // Columns are separated by " | " without outer bars. Two columns and one row give "a | b",
    // "--- | ---" and "1 | 2", each on its own line.
    for (const auto& t : u.tabellen) {
        md += "## " + t.titel + "\n\n" + zeile(t.spalten) + "\n";
        for (std::size_t i = 0; i < t.spalten.size(); ++i) md += i > 0 ? " | ---" : "---";
        md += "\n";
        // The line feed goes between rows only, because the one after the loop ends the last row.
        for (std::size_t i = 0; i < t.zeilen.size(); ++i) {
            if (i > 0) md += "\n";
            md += zeile(t.zeilen[i]);
        }
        md += "\n";
    }
    return md;
}

Unterlagenergebnis<std::string> arbeitsunterlage_erstellen(const Unterlage& u,
                                                           std::string_view format) {
    // The check precedes the choice of format, so an invalid record with an unknown format reports
    // the record's error.
    if (auto r = unterlage_pruefen(u); !r) return std::unexpected(std::move(r.error()));
    if (format == "docx") return unterlage_packen(docx_eintraege(u));
    if (format == "xlsx") {
        auto e = xlsx_eintraege(u);
        if (!e) return std::unexpected(std::move(e.error()));
        return unterlage_packen(*e);
    }
    if (format == "md") return markdown_schreiben(u);
    if (format == "png") return heatmap_erstellen(u);
    // The names are compared exactly, so "DOCX" in capitals ends up here as well.
    return std::unexpected(std::string(kFormatUnbekannt));
}

}  // namespace kelvo::app
