#include "mitarbeiter/freigabe/antwortstuecke.hpp"

#include <algorithm>
#include <span>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter::antwortstuecke {

using nlohmann::json;

std::vector<std::string_view> saetze(std::string_view text) {
    std::vector<std::string_view> aus;
    std::size_t anfang = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || ((c == '.' || c == '!' || c == '?') &&
                          (i + 1 == text.size() || text[i + 1] == ' ' || text[i + 1] == '\n'))) {
            std::size_t ende = i + 1;
            while (ende < text.size() && text[ende] == ' ') ++ende;
            aus.push_back(text.substr(anfang, ende - anfang));
            anfang = ende;
            i = ende - 1;
        }
    }
    if (anfang < text.size()) aus.push_back(text.substr(anfang));
    return aus;
}

namespace {

bool ist_listenpunkt(std::string_view zeile) {
    const auto z = core::utf8::trimmen_anfang(zeile);
    if (z.starts_with("- ") || z.starts_with("* ") || z.starts_with("+ ")) return true;
    std::size_t i = 0;
    while (i < z.size() && std::isdigit(static_cast<unsigned char>(z[i]))) ++i;
    return i > 0 && i + 1 < z.size() && (z[i] == '.' || z[i] == ')') && z[i + 1] == ' ';
}

bool ist_tabellenzeile(std::string_view zeile) {
    return core::utf8::trimmen_anfang(zeile).starts_with('|');
}

// A table row's cells as one text the check reads.
std::string zellentext(std::string_view zeile) {
    std::string aus;
    for (const char c : zeile) aus += c == '|' ? ' ' : c;
    return std::string(core::utf8::trimmen(aus)) + ".";
}

// Blocks the program fills from its own data: no text of the model's in them.
bool programmblock(std::string_view name) {
    return name == "regeln" || name == "hintergrund" || name == "arbeitsplan";
}

// Blocks whose JSON list the chat shows entry by entry.
bool listenblock(std::string_view name) {
    return name == "notices" || name == "vorschlaege" || name == "karten" || name == "kennzahlen";
}

// Every text a block's JSON value shows, each as a sentence; a notice's kind, tone, date and
// account and a card's kind are labels of the program's, not sentences.
void texte_sammeln(const json& wert, std::string& aus) {
    if (wert.is_string()) {
        const auto t = core::utf8::trimmen(wert.get_ref<const std::string&>());
        if (t.empty()) return;
        aus += t;
        if (!t.ends_with('.') && !t.ends_with('!') && !t.ends_with('?')) aus += ".";
        aus += " ";
    } else if (wert.is_array()) {
        for (const auto& e : wert) texte_sammeln(e, aus);
    } else if (wert.is_object()) {
        for (const auto& [k, v] : wert.items())
            if (k != "art" && k != "category" && k != "tone" && k != "date" && k != "account")
                texte_sammeln(v, aus);
    }
}

std::string lesetext(const json& wert) {
    std::string aus;
    texte_sammeln(wert, aus);
    return aus;
}

}  // namespace

std::vector<Stueck> stuecke(std::string_view antwort) {
    std::vector<std::string_view> zeilen;
    for (std::size_t anfang = 0; anfang < antwort.size();) {
        const auto ende = antwort.find('\n', anfang);
        const auto bis = ende == std::string_view::npos ? antwort.size() : ende + 1;
        zeilen.push_back(antwort.substr(anfang, bis - anfang));
        anfang = bis;
    }
    std::vector<Stueck> aus;
    std::size_t gruppe = 0;
    const auto leer = [](std::string_view z) { return core::utf8::ist_leer(z); };
    for (std::size_t i = 0; i < zeilen.size();) {
        const auto z = zeilen[i];
        if (leer(z)) {
            aus.push_back({Stueck::Art::Block, std::string(z), {}, ++gruppe});
            ++i;
            continue;
        }
        ++gruppe;
        if (core::utf8::trimmen_anfang(z).starts_with("```")) {
            const auto name =
                core::klein(core::utf8::trimmen(core::utf8::trimmen_anfang(z).substr(3)));
            std::size_t j = i + 1;
            while (j < zeilen.size() && !core::utf8::trimmen_anfang(zeilen[j]).starts_with("```"))
                ++j;
            std::string innen;
            for (std::size_t k = i + 1; k < j && k < zeilen.size(); ++k) innen += zeilen[k];
            std::string ganz;
            for (std::size_t k = i; k <= j && k < zeilen.size(); ++k) ganz += zeilen[k];
            if (j >= zeilen.size()) {
                // An opener without its closer shows as text.
                aus.push_back({Stueck::Art::Absatz, ganz, ganz, gruppe});
                i = j;
                continue;
            }
            const auto eintraege = json::parse(innen, nullptr, false);
            if (programmblock(name)) {
                aus.push_back({Stueck::Art::Block, std::move(ganz), {}, gruppe});
            } else if (listenblock(name) && eintraege.is_array()) {
                for (const auto& e : eintraege) {
                    Stueck eintrag{Stueck::Art::Hinweis, json_kompakt(e), lesetext(e), gruppe};
                    eintrag.block = name;
                    aus.push_back(std::move(eintrag));
                }
                // The block's line end after its closing fence.
                const auto nach = zeilen[j].ends_with('\n') ? "\n" : "";
                aus.push_back({Stueck::Art::Block, nach, {}, gruppe});
            } else {
                // A chart, or a block shown as written: read whole, kept or dropped whole.
                auto lesen = eintraege.is_discarded() ? innen : lesetext(eintraege);
                aus.push_back({Stueck::Art::Absatz, std::move(ganz), std::move(lesen), gruppe});
            }
            i = j + 1;
            continue;
        }
        if (ist_tabellenzeile(z)) {
            for (std::size_t k = 0; i < zeilen.size() && ist_tabellenzeile(zeilen[i]); ++i, ++k) {
                const bool kopf = k < 2;
                aus.push_back({kopf ? Stueck::Art::Kopf : Stueck::Art::Zeile,
                               std::string(zeilen[i]), kopf ? std::string() : zellentext(zeilen[i]),
                               gruppe});
            }
            continue;
        }
        if (ist_listenpunkt(z)) {
            for (; i < zeilen.size() && !leer(zeilen[i]) && !ist_tabellenzeile(zeilen[i]) &&
                   !core::utf8::trimmen_anfang(zeilen[i]).starts_with("```");
                 ++i) {
                if (ist_listenpunkt(zeilen[i]) || aus.back().art != Stueck::Art::Zeile ||
                    aus.back().gruppe != gruppe)
                    aus.push_back({Stueck::Art::Zeile, "", "", gruppe});
                aus.back().text += zeilen[i];
                aus.back().lesen += zeilen[i];
            }
            continue;
        }
        Stueck absatz{Stueck::Art::Absatz, "", "", gruppe};
        for (; i < zeilen.size() && !leer(zeilen[i]) && !ist_tabellenzeile(zeilen[i]) &&
               !ist_listenpunkt(zeilen[i]) &&
               !core::utf8::trimmen_anfang(zeilen[i]).starts_with("```");
             ++i)
            absatz.text += zeilen[i];
        absatz.lesen = absatz.text;
        aus.push_back(std::move(absatz));
    }
    return aus;
}

std::string schreiben(const std::vector<Stueck>& teile, std::size_t von, std::size_t bis) {
    const auto lebt = [&](std::size_t g, Stueck::Art art) {
        return std::ranges::any_of(
            teile, [&](const Stueck& t) { return t.gruppe == g && t.art == art && !t.weg; });
    };
    std::string aus;
    for (std::size_t i = von; i < bis; ++i) {
        const auto& t = teile[i];
        if (t.weg) continue;
        if (t.art == Stueck::Art::Kopf && !lebt(t.gruppe, Stueck::Art::Zeile)) continue;
        if (t.art == Stueck::Art::Hinweis) {
            // The block is written once, by its first notice still there.
            if (std::ranges::any_of(std::span(teile).first(i), [&](const Stueck& v) {
                    return v.gruppe == t.gruppe && v.art == Stueck::Art::Hinweis && !v.weg;
                }))
                continue;
            json liste = json::array();
            for (const auto& h : teile)
                if (h.gruppe == t.gruppe && h.art == Stueck::Art::Hinweis && !h.weg)
                    liste.push_back(json::parse(h.text));
            aus += "```" + t.block + "\n" + json_kompakt(liste) + "\n```";
            continue;
        }
        // A list block's closing line end stays only with the block.
        if (t.art == Stueck::Art::Block && i > von && teile[i - 1].gruppe == t.gruppe &&
            teile[i - 1].art == Stueck::Art::Hinweis && !lebt(t.gruppe, Stueck::Art::Hinweis))
            continue;
        aus += t.text;
    }
    // A dropped paragraph leaves no gap.
    for (auto pos = aus.find("\n\n\n"); pos != std::string::npos; pos = aus.find("\n\n\n"))
        aus.erase(pos, 1);
    return std::string(core::utf8::trimmen(aus));
}

namespace {

// Two parts of an answer, a blank line between them when both hold something.
std::string absaetze(std::string a, std::string_view b) {
    if (b.empty()) return a;
    return a + (a.empty() ? "" : "\n\n") + std::string(b);
}

}  // namespace

std::string zusammensetzen(const std::vector<Stueck>& teile, std::optional<std::size_t> vor,
                           std::string_view einschub) {
    std::size_t stelle = teile.size();
    if (vor) {
        stelle = *vor;
        while (stelle > 0 && teile[stelle - 1].gruppe == teile[*vor].gruppe) --stelle;
    } else {
        while (stelle > 0 && teile[stelle - 1].art == Stueck::Art::Block &&
               (core::utf8::ist_leer(teile[stelle - 1].text) ||
                core::utf8::trimmen_anfang(teile[stelle - 1].text).starts_with("```")))
            --stelle;
        // A notices block closes the answer too.
        while (stelle > 0 &&
               (teile[stelle - 1].art == Stueck::Art::Hinweis ||
                (teile[stelle - 1].art == Stueck::Art::Block &&
                 (core::utf8::ist_leer(teile[stelle - 1].text) ||
                  core::utf8::trimmen_anfang(teile[stelle - 1].text).starts_with("```")))))
            --stelle;
    }
    return absaetze(absaetze(schreiben(teile, 0, stelle), einschub),
                    schreiben(teile, stelle, teile.size()));
}

}  // namespace kelvo::mitarbeiter::antwortstuecke
