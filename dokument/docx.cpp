/*
 * Turns the main part of a .docx into a list of paragraphs and tables with simple formatting.
 * `docx_to_text` opens the package and feeds the XML events one by one to `DocxLeser`, which
 * remembers in flags and buffers where in the document it stands. Text gathers in runs, runs in a
 * paragraph, and paragraphs go to the block list or, inside a table, to cell, row and table in
 * turn. Limits on text and blocks cut the result short, while a package or XML error gives up the
 * whole result.
 */
#include "dokument/docx.hpp"

#include <array>
#include <string>

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "dokument/xml.hpp"

namespace kelvo::dokument {

// Reads an unsigned decimal number up to `hoechstens`, with one optional leading plus; empty text,
// other characters or a larger value give none. `hoechstens` must be at least 9, or the
// subtraction below could wrap.
std::optional<std::uint64_t> dezimal_lesen(std::string_view text, std::uint64_t hoechstens) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t wert = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto z = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so the value cannot overflow. With a limit of 255 and 25 read
        // so far, a 5 passes (250 / 10 = 25), while a 6 fails (249 / 10 = 24).
        if (wert > (hoechstens - z) / 10) return std::nullopt;
        wert = wert * 10 + z;
    }
    return wert;
}

// Maps a style id to a style regardless of case. "Heading2" and "heading 2" give level 2;
// "heading7" is out of range, falls through to the later checks and ends as none.
std::optional<Absatzstil> stil_aus_kennung(std::string_view kennung) {
    const auto id = core::klein(kennung);
    static constexpr std::array<std::string_view, 5> praefixe{"heading", "berschrift",
                                                              "überschrift", "titre", "kop"};
    for (const auto p : praefixe) {
        if (!std::string_view(id).starts_with(p)) continue;
        const auto rest = core::utf8::trimmen(std::string_view(id).substr(p.size()));
        const auto grad = dezimal_lesen(rest, 255);
        if (grad && *grad >= 1 && *grad <= 6)
            return StilUeberschrift{static_cast<std::int64_t>(*grad)};
    }
    if (id == "title" || id == "titel") return StilUeberschrift{1};
    if (id.find("quote") != std::string::npos || id.find("zitat") != std::string::npos)
        return StilZitat{};
    if (id.find("listparagraph") != std::string::npos ||
        id.find("listenabsatz") != std::string::npos)
        return StilListe{0, false};
    return std::nullopt;
}

// A switch element without a value means on, so an absent `val` gives true; off takes one of the
// three words.
bool schalter_wert(std::optional<std::string_view> val) {
    return !(val == "false" || val == "off" || val == "0");
}

namespace {

struct Format {
    bool fett = false, kursiv = false, unterstrichen = false, durchgestrichen = false;
    friend bool operator==(const Format&, const Format&) = default;
};

Format format_von(const Lauf& l) {
    return {l.fett.value_or(false), l.kursiv.value_or(false), l.unterstrichen.value_or(false),
            l.durchgestrichen.value_or(false)};
}

// A flag that is off is stored as absent; `format_von` reads absent as false again, so the two fit
// together when runs are compared.
std::optional<bool> nur_wahr(bool b) { return b ? std::optional<bool>(true) : std::nullopt; }

class DocxLeser {
  public:
    explicit DocxLeser(const Paketgrenzen& g) : g_(g) {}

    Warnzaehler warnungen;
    bool stopp = false;

    void anfang(const XmlEreignis& e) {
        const auto& n = e.name;
        if (n == "t") {
            im_text_ = true;
        } else if (n == "pPr") {
            in_ppr_ = true;
        } else if (n == "rPr") {
            in_rpr_ = true;
        } else if (n == "b" || n == "i" || n == "strike" || n == "u") {
            // The properties inside `pPr` belong to the paragraph mark, not to a run, and must not
            // format the text that follows.
            if (!in_rpr_ || in_ppr_) return;
            const auto val = xml_attribut(e, "val");
            if (n == "b") format_.fett = schalter_wert(val);
            if (n == "i") format_.kursiv = schalter_wert(val);
            if (n == "strike") format_.durchgestrichen = schalter_wert(val);
            // Underlining names a line kind rather than on or off, so everything but "none"
            // counts, a missing value included.
            if (n == "u") format_.unterstrichen = val != "none";
        } else if (n == "pStyle") {
            const auto val = xml_attribut(e, "val");
            if (!in_ppr_ || !val) return;
            if (auto s = stil_aus_kennung(*val)) stil_ = *s;
        } else if (n == "numPr") {
            // A heading with numbering stays a heading. This relies on `pStyle` coming before
            // `numPr`, and `ilvl` in turn finds its list because `numPr` has set it.
            if (!in_ppr_ || std::holds_alternative<StilUeberschrift>(stil_)) return;
            stil_ = StilListe{0, false};
        } else if (n == "ilvl") {
            const auto val = xml_attribut(e, "val");
            auto* liste = std::get_if<StilListe>(&stil_);
            if (!in_ppr_ || !val || !liste) return;
            // An unsigned byte, capped at 8; anything else is level 0.
            const auto t = dezimal_lesen(*val, 255);
            liste->tiefe = t ? static_cast<std::int64_t>(std::min<std::uint64_t>(*t, 8)) : 0;
        } else if (n == "del" || n == "delText") {
            geloescht_ = true;
        } else if (n == "instrText") {
            warnungen.zaehlen(Warnart::feldfunktion);
            feld_ = true;
        } else if (n == "object" || n == "OLEObject") {
            warnungen.zaehlen(Warnart::eingebettetes_objekt);
        } else if (n == "drawing" || n == "pict") {
            warnungen.zaehlen(Warnart::ohne_bilder);
        } else if (n == "tbl") {
            // Only the outermost table is built. Rows and cells of a nested one are not opened or
            // closed, so its paragraphs land in the outer cell that surrounds it.
            if (tiefe_++ == 0) {
                absatz_abschliessen(false);
                tabelle_ = BlockTabelle{};
            }
        } else if (n == "tr") {
            if (tiefe_ == 1) zeile_.clear();
        } else if (n == "tc") {
            if (tiefe_ == 1) zelle_.clear();
        }
    }

    void ende(const XmlEreignis& e) {
        const auto& n = e.name;
        if (n == "p") {
            absatz_abschliessen(true);
        } else if (n == "t") {
            im_text_ = false;
        } else if (n == "r") {
            // Formatting lasts for one run; without the reset, bold would spill into the next run.
            format_ = {};
        } else if (n == "pPr") {
            in_ppr_ = false;
        } else if (n == "rPr") {
            in_rpr_ = false;
        } else if (n == "del" || n == "delText") {
            geloescht_ = false;
        } else if (n == "instrText") {
            feld_ = false;
        } else if (n == "br" || n == "cr") {
            text_anhaengen("\n");
        } else if (n == "tab") {
            // Inside `pPr` the same element defines a tab stop and is no character.
            if (!in_ppr_) text_anhaengen("\t");
        } else if (n == "tc") {
            if (tiefe_ == 1) {
                zeile_.push_back(Tabellenzelle{std::move(zelle_)});
                // A moved-from vector has no guaranteed content, so it is cleared before the next
                // cell uses it.
                zelle_.clear();
            }
        } else if (n == "tr") {
            if (tiefe_ == 1) {
                if (tabelle_) tabelle_->zeilen.push_back(std::move(zeile_));
                zeile_.clear();
            }
        } else if (n == "tbl") {
            // The depth before the decrement tells whether this closes the outermost table; the
            // check keeps the unsigned counter from wrapping at 0.
            const auto war = tiefe_;
            if (tiefe_ > 0) --tiefe_;
            if (war <= 1 && tabelle_) {
                auto t = std::move(*tabelle_);
                tabelle_.reset();
                if (t.zeilen.empty()) return;
                if (bloecke_.size() < g_.max_bloecke) {
                    bloecke_.emplace_back(std::move(t));
                } else {
                    // With no room for the table it is dropped, and the loop in `docx_to_text`
                    // ends with the blocks gathered so far.
                    stopp = true;
                }
            }
        }
    }

    void text(const std::string& t) {
        if (im_text_ && !geloescht_ && !feld_) text_anhaengen(t);
    }

    // Uses up the reader, as the blocks are moved out. A table still open contributes its finished
    // rows.
    Dokument fertig() && {
        absatz_abschliessen(false);
        if (tabelle_ && !tabelle_->zeilen.empty()) bloecke_.emplace_back(std::move(*tabelle_));
        return Dokument{std::move(bloecke_), warnungen_erstellen(warnungen)};
    }

  private:
    void text_anhaengen(std::string_view t) {
        if (abgeschnitten_) return;
        // A piece that does not fit is dropped whole, and so is what comes after it, even if
        // shorter: with a limit of 10 and 8 bytes counted, "abc" ends the text and a later "x" is
        // not added. The flag also keeps the warning to one.
        if (textzahl_ + t.size() > g_.max_text_bytes) {
            abgeschnitten_ = true;
            warnungen.zaehlen(Warnart::abgeschnitten);
            return;
        }
        textzahl_ += t.size();
        // Neighbouring pieces of equal format become one run, however the XML split them.
        if (!laeufe_.empty() && format_von(laeufe_.back()) == format_) {
            laeufe_.back().text.append(t);
        } else {
            laeufe_.push_back(Lauf{std::string(t), nur_wahr(format_.fett), nur_wahr(format_.kursiv),
                                   nur_wahr(format_.unterstrichen),
                                   nur_wahr(format_.durchgestrichen)});
        }
    }

    // Closes the current paragraph and resets the style for the next. `erzwingen` is set at a real
    // paragraph end and keeps an empty standard paragraph as a blank line, though not inside a
    // table.
    void absatz_abschliessen(bool erzwingen) {
        const bool standard = std::holds_alternative<StilStandard>(stil_);
        if (laeufe_.empty() && standard && !(erzwingen && !tabelle_)) {
            stil_ = StilStandard{};
            return;
        }
        auto laeufe = std::move(laeufe_);
        laeufe_.clear();
        auto stil = std::exchange(stil_, StilStandard{});
        if (!tabelle_) {
            bloecke_.emplace_back(BlockAbsatz{std::move(stil), std::move(laeufe)});
            return;
        }
        // A cell takes the paragraph once one run holds more than white space; otherwise it is
        // dropped. The return must follow the move at once, since the loop runs over the vector
        // just moved from.
        for (const auto& l : laeufe) {
            if (!core::utf8::ist_leer(l.text)) {
                zelle_.push_back(Absatz{std::move(stil), std::move(laeufe)});
                return;
            }
        }
    }

    // A reference, so the limits must outlive the reader.
    const Paketgrenzen& g_;
    std::vector<Dokumentblock> bloecke_;
    std::vector<Lauf> laeufe_;
    Absatzstil stil_ = StilStandard{};
    Format format_;
    bool in_ppr_ = false, in_rpr_ = false, im_text_ = false, geloescht_ = false, feld_ = false;
    // Nesting depth of open tables; 0 means outside, 1 the table being built.
    std::uint64_t tiefe_ = 0;
    std::optional<BlockTabelle> tabelle_;
    std::vector<Tabellenzelle> zeile_;
    std::vector<Absatz> zelle_;
    std::uint64_t textzahl_ = 0;
    bool abgeschnitten_ = false;
};

}  // namespace

Officeergebnis<Dokument> docx_to_text(std::vector<std::uint8_t> bytes,
                                      const Paketgrenzen& grenzen) {
    auto paket = office_paket_oeffnen(std::move(bytes), grenzen);
    if (!paket) return std::unexpected(std::move(paket.error()));
    DocxLeser leser(grenzen);
    makroteile_vermerken(*paket, leser.warnungen);
    auto teil = office_teil_lesen(*paket, "word/document.xml");
    if (!teil) return std::unexpected(std::move(teil.error()));
    auto xml = xml_leser(*teil, grenzen.max_tiefe);
    while (!leser.stopp) {
        auto e = xml.naechstes();
        if (!e) return std::unexpected(std::move(e.error()));
        const auto& ev = **e;
        // Checked before the switch, where a `break` would leave the switch and not the loop.
        if (ev.art == XmlEreignis::Art::Dateiende) break;
        switch (ev.art) {
            case XmlEreignis::Art::Anfang:
                leser.anfang(ev);
                break;
            case XmlEreignis::Art::Ende:
                leser.ende(ev);
                break;
            case XmlEreignis::Art::Text:
                leser.text(ev.text);
                break;
            case XmlEreignis::Art::Dateiende:
                break;
        }
    }
    return std::move(leser).fertig();
}

}  // namespace kelvo::dokument
