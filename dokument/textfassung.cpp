/*
 * Flattens a document or a workbook into one string by walking its blocks or sheets in order and
 * appending to a single output. Paragraph text is copied as it stands, whereas cell text and sheet
 * names have tabs and line breaks replaced, since those characters separate cells and rows here.
 */
#include "dokument/textfassung.hpp"

#include <algorithm>
#include <string_view>

namespace kelvo::dokument {

namespace {

// A cell keeps its row on one line.
void zellentext_anhaengen(std::string& aus, std::string_view text) {
    for (const char c : text) aus.push_back(c == '\t' || c == '\n' || c == '\r' ? ' ' : c);
}

void laeufe_anhaengen(std::string& aus, const std::vector<Lauf>& laeufe) {
    for (const auto& l : laeufe) aus += l.text;
}

// Levels are clamped before they become a repeat count, so a negative one cannot turn into a huge
// size: heading 9 gives six "#", and list depth 1 gives two spaces before the mark. Numbered items
// all get "1. ".
std::string vorsatz(const Absatzstil& stil) {
    if (const auto* u = std::get_if<StilUeberschrift>(&stil))
        return std::string(static_cast<std::size_t>(std::clamp<std::int64_t>(u->grad, 1, 6)), '#') +
               " ";
    if (const auto* l = std::get_if<StilListe>(&stil))
        return std::string(static_cast<std::size_t>(std::clamp<std::int64_t>(l->tiefe, 0, 8)) * 2,
                           ' ') +
               (l->nummeriert ? "1. " : "- ");
    if (std::holds_alternative<StilZitat>(stil)) return "> ";
    return {};
}

void tabelle_anhaengen(std::string& aus, const BlockTabelle& t) {
    for (const auto& zeile : t.zeilen) {
        for (std::size_t i = 0; i < zeile.size(); ++i) {
            if (i > 0) aus += '\t';
            std::string zelle;
            for (const auto& a : zeile[i].absaetze) {
                // The space depends on text already collected, so empty paragraphs at the start of
                // a cell add nothing.
                if (!zelle.empty()) zelle += ' ';
                laeufe_anhaengen(zelle, a.laeufe);
            }
            zellentext_anhaengen(aus, zelle);
        }
        aus += '\n';
    }
}

}  // namespace

std::string dokument_als_text(const Dokument& d) {
    std::string aus;
    for (const auto& block : d.bloecke) {
        if (const auto* a = std::get_if<BlockAbsatz>(&block)) {
            std::string zeile;
            laeufe_anhaengen(zeile, a->laeufe);
            // An empty heading or list item becomes a bare empty line without its mark.
            if (!zeile.empty()) aus += vorsatz(a->stil);
            aus += zeile;
            aus += '\n';
        } else {
            // std::get throws for any other alternative, so a new kind of block needs its own
            // branch here.
            tabelle_anhaengen(aus, std::get<BlockTabelle>(block));
        }
    }
    return aus;
}

std::string mappe_als_text(const Mappe& m) {
    std::string aus;
    for (const auto& blatt : m.blaetter) {
        // The previous sheet already ended its last line, so one more line break yields the empty
        // line between sheets.
        if (!aus.empty()) aus += '\n';
        aus += "# ";
        zellentext_anhaengen(aus, blatt.name);
        aus += '\n';
        for (const auto& zeile : blatt.zeilen) {
            // Only the end is trimmed; empty cells further left keep their tab, so columns stay in
            // place. A row with no text still gives an empty line.
            auto ende = zeile.size();
            while (ende > 0 && zeile[ende - 1].text.empty()) --ende;
            for (std::size_t i = 0; i < ende; ++i) {
                if (i > 0) aus += '\t';
                zellentext_anhaengen(aus, zeile[i].text);
            }
            aus += '\n';
        }
    }
    return aus;
}

}  // namespace kelvo::dokument
