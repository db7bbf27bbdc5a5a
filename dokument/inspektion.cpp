/*
 * Reads a saved presentation or workbook from its zip package into an Officeinhalt and renders the
 * slides as preview text. office_dokument_lesen opens the package, notes macro parts and hands
 * over to praesentation_lesen or mappe_lesen, depending on which main part exists. Both work in
 * the same order: load the main part's relationships, collect the targets in document order, then
 * read each target in a streaming pass. Errors travel upwards as std::unexpected, so a failing
 * part fails the whole read. The size of the collected text is checked once at the end.
 */
#include "dokument/inspektion.hpp"

#include "dokument/dateiart.hpp"
#include "dokument/docx.hpp"
#include "dokument/xml.hpp"

namespace kelvo::dokument {

namespace {

using A = XmlEreignis::Art;

// These notices are shown to the user and end up in limitations, so their wording is part of the
// output.
constexpr std::string_view kGespeichert =
    "Gespeicherte Dateifassung; ungespeicherte Änderungen nur über den Euro-Office-Kontext lesen. "
    "Externe Verweise werden nicht abgerufen.";
constexpr std::string_view kMakros =
    "Eingebettete Makroteile sind vorhanden. Binärer VBA-Code wird hier nicht dekodiert oder "
    "ausgeführt; lesbaren Makrotext beziehungsweise Euro-Office-Makroansicht verwenden.";
constexpr std::string_view kFolien =
    "Text und Sprechernotizen; Inhalte von Bildern, Diagrammen und eingebetteten Objekten sind "
    "nicht vollständig als Text enthalten.";
constexpr std::string_view kMappe =
    "Formeln und zuletzt gespeicherte Werte. Keine Neuberechnung; gemeinsame Formeln sind mit "
    "Gruppenkennung und Ausgangsformel ausgewiesen.";
// The error text in praesentation_lesen spells out this number, so both have to change together.
constexpr std::size_t kFolienGrenze = 200;

// The texts of the "t" elements, one entry per `element` that ends. A
// DrawingML paragraph also takes its line breaks and keeps a last text
// without its end; a shared string does neither.
Officeergebnis<std::vector<std::string>> texte_je_element(std::string_view bytes,
                                                          std::uint64_t max_tiefe,
                                                          std::string_view element, bool absaetze) {
    // puffer outlives the single t element, so split runs come together: an si with the runs "Ton"
    // and "kyo" gives the one entry "Tonkyo". Names are compared without their prefix, which makes
    // a:t and t the same.
    std::vector<std::string> out;
    std::string puffer;
    bool im_text = false;
    auto r = xml_durchlaufen(bytes, max_tiefe, [&](const XmlEreignis& e) -> Officeergebnis<void> {
        if (e.art == A::Anfang && e.name == "t") im_text = true;
        if (absaetze && e.art == A::Anfang && e.name == "br") puffer.push_back('\n');
        // Text outside a t element, such as whitespace between tags, is dropped here.
        if (e.art == A::Text && im_text) puffer += e.text;
        if (e.art == A::Ende && e.name == "t") im_text = false;
        // exchange hands over the text and leaves the buffer empty for the next element. An
        // element without text still adds an empty entry, which keeps shared string indexes
        // aligned with their position in the table.
        if (e.art == A::Ende && e.name == element) out.push_back(std::exchange(puffer, {}));
        return {};
    });
    if (!r) return std::unexpected(std::move(r.error()));
    if (absaetze && !puffer.empty()) out.push_back(std::move(puffer));
    return out;
}

// The position in the returned list is the index that cells of type "s" refer to. Each t in an si
// counts, phonetic readings included.
Officeergebnis<std::vector<std::string>> gemeinsame_texte_lesen(std::string_view bytes,
                                                                std::uint64_t max_tiefe) {
    return texte_je_element(bytes, max_tiefe, "si", false);
}

// Fills out.slides in the order of the slide list in presentation.xml, not by part name.
Officeergebnis<void> praesentation_lesen(OfficePaket& paket, Officeinhalt& out) {
    const auto tiefe = paket.grenzen().max_tiefe;
    out.kind = "presentation";
    // Loaded before the main part is walked, because the callback below resolves ids against this
    // map.
    auto bez = beziehungen_lesen(paket, "ppt/presentation.xml", tiefe);
    if (!bez) return std::unexpected(std::move(bez.error()));
    auto teil = office_teil_lesen(paket, "ppt/presentation.xml");
    if (!teil) return std::unexpected(std::move(teil.error()));
    std::vector<std::string> folien;
    auto r = xml_durchlaufen(*teil, tiefe, [&](const XmlEreignis& e) -> Officeergebnis<void> {
        if (e.art != A::Anfang || e.name != "sldId") return {};
        // A sldId carries a plain numeric id and a prefixed one such as r:id. Only the prefixed
        // one names a relationship, so attributes without a colon are passed over and the search
        // ends at the first prefixed id.
        for (const auto& [k, v] : e.attribute) {
            const auto p = k.find(':');
            if (p == std::string::npos || std::string_view(k).substr(p + 1) != "id") continue;
            const auto it = bez->find(v);
            // Comparing just the end of the type ignores the namespace before it, while the
            // leading slash and the end anchor keep out types like "/slideLayout". An id without a
            // matching slide relationship is skipped without an error.
            if (it != bez->end() && it->second.typ.ends_with("/slide"))
                folien.push_back(it->second.ziel);
            break;
        }
        return {};
    });
    if (!r) return r;
    // Checked before a slide part is opened: exactly 200 slides pass, 201 fail without any of them
    // being read.
    if (folien.size() > kFolienGrenze)
        return std::unexpected(Officefehler::zu_gross("mehr als 200 Folien"));
    // Counts the slides that were kept, starting at 1, so skipped entries leave no gap in the
    // numbers.
    std::uint64_t nummer = 0;
    for (auto& ziel : folien) {
        auto folie = office_teil_lesen(paket, ziel);
        if (!folie) return std::unexpected(std::move(folie.error()));
        auto absaetze = absaetze_lesen(*folie, tiefe);
        if (!absaetze) return std::unexpected(std::move(absaetze.error()));
        // Speaker notes are found only through the slide's own relationships; the main part
        // doesn't list them.
        auto fb = beziehungen_lesen(paket, ziel, tiefe);
        if (!fb) return std::unexpected(std::move(fb.error()));
        std::vector<std::string> notizen;
        for (const auto& [id, b] : *fb) {
            if (!b.typ.ends_with("/notesSlide")) continue;
            auto n = office_teil_lesen(paket, b.ziel);
            if (!n) return std::unexpected(std::move(n.error()));
            auto na = absaetze_lesen(*n, tiefe);
            if (!na) return std::unexpected(std::move(na.error()));
            for (auto& a : *na) notizen.push_back(std::move(a));
        }
        // ziel is moved from here, so its uses as a part name and relationship source have to come
        // earlier.
        out.slides.push_back(
            Folie{++nummer, std::move(ziel), std::move(*absaetze), std::move(notizen)});
    }
    out.limitations.emplace_back(kFolien);
    return {};
}

// Reads sheets in workbook order. The shared strings must be complete before the first sheet,
// because a cell's index is resolved as soon as the cell ends.
Officeergebnis<void> mappe_lesen(OfficePaket& paket, Officeinhalt& out) {
    const auto& g = paket.grenzen();
    out.kind = "spreadsheet";
    auto bez = beziehungen_lesen(paket, "xl/workbook.xml", g.max_tiefe);
    if (!bez) return std::unexpected(std::move(bez.error()));
    auto teil = office_teil_lesen(paket, "xl/workbook.xml");
    if (!teil) return std::unexpected(std::move(teil.error()));
    std::vector<std::pair<std::string, std::string>> blaetter;
    auto r = xml_durchlaufen(*teil, g.max_tiefe, [&](const XmlEreignis& e) -> Officeergebnis<void> {
        if (e.art != A::Anfang || e.name != "sheet") return {};
        const auto name = xml_attribut(e, "name");
        const auto id = xml_attribut(e, "id");
        // A sheet entry without a name or relationship id is skipped, as is one whose relationship
        // isn't a worksheet.
        if (!name || !id) return {};
        const auto it = bez->find(std::string(*id));
        if (it != bez->end() && it->second.typ.ends_with("/worksheet"))
            blaetter.emplace_back(std::string(*name), it->second.ziel);
        return {};
    });
    if (!r) return r;
    std::vector<std::string> texte;
    // The shared string part is optional. Without it texte stays empty and each cell of type "s"
    // gets the invalid reference text.
    if (office_teil_vorhanden(paket, "xl/sharedStrings.xml")) {
        auto t = office_teil_lesen(paket, "xl/sharedStrings.xml");
        if (!t) return std::unexpected(std::move(t.error()));
        auto l = gemeinsame_texte_lesen(*t, g.max_tiefe);
        if (!l) return std::unexpected(std::move(l.error()));
        texte = std::move(*l);
    }
    // Declared outside the loop, so the cell limit holds for the whole workbook and not per sheet.
    std::uint64_t zellen = 0;
    for (auto& [name, ziel] : blaetter) {
        auto blatt = office_teil_lesen(paket, ziel);
        if (!blatt) return std::unexpected(std::move(blatt.error()));
        Tabellenblatt tb{std::move(name), ziel, {}};
        // The state of the sheet walk: offen is the cell between its start and end tag, element
        // the f, t or v whose text is being read. Text counts only while both are set.
        std::optional<Inhaltszelle> offen;
        std::string element;
        auto rb =
            xml_durchlaufen(*blatt, g.max_tiefe, [&](const XmlEreignis& e) -> Officeergebnis<void> {
                if (e.art == A::Anfang) {
                    if (e.name == "c") {
                        // Tested before the cell is created, so at most max_zellen cells are ever
                        // stored. With a limit of 2 the third cell ends the read.
                        if (++zellen > g.max_zellen)
                            return std::unexpected(
                                Officefehler::zu_gross("die Zahl der Tabellenzellen"));
                        const auto adr = xml_attribut(e, "r");
                        const auto typ = xml_attribut(e, "t");
                        // A cell without a t attribute is a number, hence "n".
                        offen = Inhaltszelle{adr ? std::string(*adr) : "",
                                             "",
                                             typ ? std::string(*typ) : "n",
                                             std::nullopt,
                                             std::nullopt,
                                             std::nullopt};
                    } else if (e.name == "f" || e.name == "t" || e.name == "v") {
                        element = e.name;
                        if (e.name == "f" && offen) {
                            // An empty string, not nullopt: a cell that merely follows a shared
                            // formula has an f element without text, and it must stay
                            // distinguishable from a cell with no formula.
                            offen->formula = "";
                            const auto si = xml_attribut(e, "si");
                            const auto ref = xml_attribut(e, "ref");
                            offen->sharedFormulaIndex =
                                si ? std::optional<std::string>(*si) : std::nullopt;
                            offen->formulaRange =
                                ref ? std::optional<std::string>(*ref) : std::nullopt;
                        }
                    }
                } else if (e.art == A::Text && offen) {
                    if (element == "f" && offen->formula) {
                        *offen->formula += e.text;
                    } else if (element == "t" || element == "v") {
                        offen->value += e.text;
                    }
                } else if (e.art == A::Ende) {
                    if (e.name == "c") {
                        if (offen) {
                            if (offen->valueType == "s") {
                                // For example "3" with four shared strings picks the last one,
                                // while "-1", an empty value or "4" gives the invalid reference
                                // text. The index is compared at 64 bits before the cast, so a
                                // huge number can't be narrowed into a valid one. valueType
                                // remains "s" after the replacement.
                                const auto i = dezimal_lesen(offen->value, UINT64_MAX);
                                offen->value = i && *i < texte.size()
                                                   ? texte[static_cast<std::size_t>(*i)]
                                                   : "[Ungültiger Textverweis]";
                            }
                            tb.cells.push_back(std::move(*offen));
                            // A moved-from optional still holds a value, so only reset closes the
                            // cell.
                            offen.reset();
                        }
                    } else if (e.name == element) {
                        // Without this, whitespace after the closing tag would be added to the
                        // value or formula.
                        element.clear();
                    }
                }
                return {};
            });
        if (!rb) return rb;
        out.sheets.push_back(std::move(tb));
    }
    out.limitations.emplace_back(kMappe);
    return {};
}

// Counts bytes of paragraphs, notes, values and formulas, but not names or addresses. Value "2"
// with formula "A1*2" counts 5. A shared string counts once for each cell that uses it, because
// every such cell holds its own copy.
std::uint64_t inhaltsgroesse(const Officeinhalt& inhalt) {
    std::uint64_t n = 0;
    for (const auto& f : inhalt.slides) {
        for (const auto& p : f.paragraphs) n += p.size();
        for (const auto& p : f.notes) n += p.size();
    }
    for (const auto& b : inhalt.sheets)
        for (const auto& z : b.cells) n += z.value.size() + (z.formula ? z.formula->size() : 0);
    return n;
}

}  // namespace

Officeergebnis<std::vector<std::string>> absaetze_lesen(std::string_view bytes,
                                                        std::uint64_t max_tiefe) {
    return texte_je_element(bytes, max_tiefe, "p", true);
}

// Takes the bytes over and moves them into the package. The limitations are built up in a fixed
// order: the saved-version notice, the macro notice if there are macro parts, then the one for the
// document kind.
Officeergebnis<Officeinhalt> office_dokument_lesen(std::vector<std::uint8_t> bytes,
                                                   const Paketgrenzen& grenzen) {
    auto paket = office_paket_oeffnen(std::move(bytes), grenzen);
    if (!paket) return std::unexpected(std::move(paket.error()));
    Officeinhalt out;
    for (const auto& t : paket->teilnamen())
        if (ist_makroteil(t)) out.macroParts.push_back(t);
    out.limitations.emplace_back(kGespeichert);
    if (!out.macroParts.empty()) out.limitations.emplace_back(kMakros);
    Officeergebnis<void> r;
    // A package with both main parts is read as a presentation, since that test comes first.
    if (office_teil_vorhanden(*paket, "ppt/presentation.xml")) {
        r = praesentation_lesen(*paket, out);
    } else if (office_teil_vorhanden(*paket, "xl/workbook.xml")) {
        r = mappe_lesen(*paket, out);
    } else {
        return std::unexpected(
            Officefehler::ungueltig("Erwartet wird eine Tabellenmappe oder Präsentation."));
    }
    if (!r) return std::unexpected(std::move(r.error()));
    // A total equal to the limit is still accepted.
    if (inhaltsgroesse(out) > grenzen.max_text_bytes)
        return std::unexpected(Officefehler::zu_gross("die ausgelesenen Office-Inhalte"));
    return out;
}

std::string praesentation_vorschau_text(const Officeinhalt& inhalt) {
    std::string out =
        "Textvorschau der Präsentation. Das Folienlayout ist in Euro-Office sichtbar.\n\n";
    // Puts line breaks between entries and none after the last, so callers add the closing one
    // themselves. An empty list adds nothing.
    const auto verbinden = [&](const std::vector<std::string>& zeilen) {
        for (std::size_t i = 0; i < zeilen.size(); ++i) {
            if (i) out.push_back('\n');
            out += zeilen[i];
        }
    };
    // A slide with paragraph "B" and note "N" becomes "Folie 2\nB\n\nSprechernotizen\nN\n\n";
    // without notes the heading is left out too.
    for (const auto& f : inhalt.slides) {
        out += "Folie " + std::to_string(f.number) + "\n";
        verbinden(f.paragraphs);
        out.push_back('\n');
        if (!f.notes.empty()) {
            out += "\nSprechernotizen\n";
            verbinden(f.notes);
            out.push_back('\n');
        }
        out.push_back('\n');
    }
    verbinden(inhalt.limitations);
    return out;
}

}  // namespace kelvo::dokument
