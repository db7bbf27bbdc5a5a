/*
 * Turns a question into lower-case search terms and uses them in two ways: as a full-text
 * expression over the chat messages, and as a plain substring count that ranks the topic's
 * sections. Both section searches and the combined word search share one ranking step, then attach
 * a review state to each section they return. The ranking works on JSON already built for the
 * answer, so the `id` and `inhalt` keys set there are read again later. Each public search
 * resolves the conversation first and stops at the first error.
 */
#include "mitarbeiter/kontext/wortsuche.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/kontext/bezuege.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/kontext/tabellen/abschnitte.hpp"
#include "mitarbeiter/kontext/tabellen/belege.hpp"

namespace kelvo::kontext {

namespace {

using nlohmann::json;

constexpr std::size_t kHoechstBegriffe = 16;

// The keys matter beyond the answer: abschnitte_bewerten scores the text under `inhalt`, and the
// searches look up the review state by `id`.
json abschnitt_json(const Abschnittszeile& z) {
    // A stored compaction that is no JSON is shown as null, not as its text.
    auto wert = json::parse(z.inhalt, nullptr, false);
    if (wert.is_discarded()) wert = nullptr;
    Objektbau b;
    b.mit("bis", z.bis)
        .mit("gespraech", z.gespraech)
        .mit("herkunft", std::string(kVerdichtungsherkunft))
        .mit("id", z.id)
        .mit("inhalt", std::move(wert))
        .mit("von", z.von)
        .mit("zeit", z.zeit);
    return b.fertig();
}

json auszug_json(Auszugszeile&& z) {
    Objektbau b;
    // By default nlohmann's dump throws on invalid UTF-8, so the text is repaired before it enters
    // the object.
    b.mit("auszug", core::utf8::reparieren(z.text))
        .mit("gespraech", z.gespraech)
        .mit("nachricht", z.id)
        .mit("rolle", std::move(z.rolle))
        .mit("zeit", z.zeit);
    return b.fertig();
}

}  // namespace

// Splits at the characters that are no word characters and keeps the first 16 words that are long
// enough. Sixteen times the same word followed by another one therefore yields a single term, as
// the later word is never reached.
std::vector<std::string> suchbegriffe(std::string_view frage) {
    std::vector<std::string> begriffe;
    std::string wort;
    std::size_t zeichen = 0;
    // Duplicates count toward the limit: they are removed only at the end.
    const auto abschliessen = [&] {
        // Counts decoded characters, not bytes: "für" has four bytes but 3 characters and stays,
        // "öl" has three bytes but 2 characters and is dropped.
        if (zeichen >= 3) begriffe.push_back(core::klein(wort));
        wort.clear();
        zeichen = 0;
    };
    // The header has no increment because `naechstes` moves `pos` past the character it decodes;
    // `anfang` keeps where that character began, so its bytes can be copied unchanged.
    for (std::size_t pos = 0; pos < frage.size() && begriffe.size() < kHoechstBegriffe;) {
        const auto anfang = pos;
        if (core::ist_wortzeichen(core::utf8::naechstes(frage, pos))) {
            wort.append(frage.substr(anfang, pos - anfang));
            ++zeichen;
        } else {
            abschliessen();
        }
    }
    // A word that runs to the end of the question has no separator behind it, so it is closed
    // here.
    if (begriffe.size() < kHoechstBegriffe) abschliessen();
    // std::unique drops only neighbouring duplicates, so the sort has to come first.
    std::sort(begriffe.begin(), begriffe.end());
    begriffe.erase(std::unique(begriffe.begin(), begriffe.end()), begriffe.end());
    return begriffe;
}

// The terms anna and rechnung become "anna"* OR "rechnung"*, which also finds words that merely
// begin with them. Terms go in as they are, so they must hold no double quote. An empty list gives
// an empty expression.
std::string volltextausdruck(const std::vector<std::string>& begriffe) {
    std::string ausdruck;
    for (const auto& b : begriffe) {
        if (!ausdruck.empty()) ausdruck += " OR ";
        ausdruck += '"' + b + "\"*";
    }
    return ausdruck;
}

// Without the star of volltextausdruck, and with quotes escaped: the term a"b becomes "a""b". An
// empty list gives an empty expression.
std::string woerterausdruck(const std::vector<std::string>& begriffe) {
    std::string ausdruck;
    for (const auto& b : begriffe) {
        if (!ausdruck.empty()) ausdruck += " OR ";
        // A phrase of its own, its quotes doubled: nothing in it is read as query syntax.
        ausdruck += '"';
        for (const char c : b) {
            if (c == '"') ausdruck += '"';
            ausdruck += c;
        }
        ausdruck += '"';
    }
    return ausdruck;
}

namespace {

// The topic's sections, the most matching words first, then the newest.
Ergebnis<std::vector<json>> abschnitte_bewerten(store::Verbindung& v, std::int64_t gespraech,
                                                std::string_view frage) {
    auto gelesen = abschnitte_des_themas_laden(v, gespraech);
    if (!gelesen) return std::unexpected(gelesen.error());
    // No terms is no error here: each section then scores 0 and the loaded order stays.
    const auto begriffe = suchbegriffe(frage);
    std::vector<std::pair<std::size_t, json>> bewertet;
    bewertet.reserve(gelesen->size());
    for (const auto& z : *gelesen) {
        auto s = abschnitt_json(z);
        // Searches the serialised content, so key names inside a section match as well as its
        // values. A term counts once however often it occurs, and a match inside a longer word
        // counts too.
        const auto text = core::klein(s["inhalt"].dump());
        const auto treffer = std::ranges::count_if(
            begriffe, [&](const std::string& b) { return text.find(b) != std::string::npos; });
        bewertet.emplace_back(static_cast<std::size_t>(treffer), std::move(s));
    }
    // The rows come newest first: a stable sort keeps that order among equal scores.
    std::ranges::stable_sort(bewertet,
                             [](const auto& x, const auto& y) { return x.first > y.first; });
    std::vector<json> abschnitte;
    abschnitte.reserve(bewertet.size());
    for (auto& [_, s] : bewertet) abschnitte.push_back(std::move(s));
    return abschnitte;
}

}  // namespace

// Asks for the review state of all sections in one call.
Ergebnis<json> abschnitte_suchen(store::Verbindung& v, std::int64_t gespraech,
                                 std::string_view frage) {
    if (auto k = gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    auto abschnitte = abschnitte_bewerten(v, gespraech, frage);
    if (!abschnitte) return std::unexpected(abschnitte.error());
    // Only the statements of the memories the sections refer to decide their need for review.
    std::vector<Pruefgegenstand> gegenstaende;
    gegenstaende.reserve(abschnitte->size());
    for (const auto& s : *abschnitte)
        gegenstaende.push_back({"abschnitt", s["id"].get<std::int64_t>()});
    auto bedarf = pruefbedarf_ermitteln(v, gespraech, gegenstaende);
    if (!bedarf) return std::unexpected(bedarf.error());
    json ergebnis = json::array();
    // Pairs by position: `bedarf` has to hold one entry per section, in the order of
    // `gegenstaende`.
    for (std::size_t i = 0; i < abschnitte->size(); ++i) {
        (*abschnitte)[i]["pruefbedarf"] = std::move((*bedarf)[i]);
        ergebnis.push_back(std::move((*abschnitte)[i]));
    }
    return ergebnis;
}

// Ranks in the same way but asks section by section, handing on the caller's rows each time. One
// failing section fails the whole search.
Ergebnis<json> abschnitte_suchen(store::Verbindung& v, std::int64_t gespraech,
                                 std::string_view frage, const Themenzeilen& zeilen) {
    if (auto k = gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    auto abschnitte = abschnitte_bewerten(v, gespraech, frage);
    if (!abschnitte) return std::unexpected(abschnitte.error());
    json ergebnis = json::array();
    for (auto& s : *abschnitte) {
        auto bedarf =
            pruefbedarf_ermitteln(v, gespraech, "abschnitt", s["id"].get<std::int64_t>(), zeilen);
        if (!bedarf) return std::unexpected(bedarf.error());
        s["pruefbedarf"] = std::move(*bedarf);
        ergebnis.push_back(std::move(s));
    }
    return ergebnis;
}

Ergebnis<json> gedaechtnis_wortsuche(store::Verbindung& v, std::int64_t gespraech,
                                     std::string_view frage) {
    if (auto k = gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    const auto begriffe = suchbegriffe(frage);
    // Refused before an expression is built, since no terms would give an empty one.
    if (begriffe.empty()) return kontext::ohne_art(std::string(kKeinSuchbegriff));
    auto zeilen = auszuege_suchen(v, volltextausdruck(begriffe), gespraech);
    if (!zeilen) return std::unexpected(zeilen.error());
    std::vector<json> originale;
    originale.reserve(zeilen->size());
    for (auto& z : *zeilen) originale.push_back(auszug_json(std::move(z)));
    auto thema = gespraech_thema_json(v, gespraech);
    if (!thema) return std::unexpected(thema.error());
    // Only the four shown need their review state, and so only their memories' statements.
    auto abschnitte = abschnitte_bewerten(v, gespraech, frage);
    if (!abschnitte) return std::unexpected(abschnitte.error());
    // The list is already ranked, so the cut keeps the best matches. With fewer than four sections
    // nothing changes, and resize never has to add null entries.
    if (abschnitte->size() > 4) abschnitte->resize(4);
    std::vector<Pruefgegenstand> gegenstaende;
    for (const auto& s : *abschnitte)
        gegenstaende.push_back({"abschnitt", s["id"].get<std::int64_t>()});
    auto bedarf = pruefbedarf_ermitteln(v, gespraech, gegenstaende);
    if (!bedarf) return std::unexpected(bedarf.error());
    for (std::size_t i = 0; i < abschnitte->size(); ++i)
        (*abschnitte)[i]["pruefbedarf"] = std::move((*bedarf)[i]);
    Objektbau b;
    b.mit("hinweis", std::string(kAuszugHinweis))
        .mit("originale", als_array(std::move(originale)))
        .mit("thema", std::move(*thema))
        .mit("verdichtungen", als_array(std::move(*abschnitte)));
    return b.fertig();
}

}  // namespace kelvo::kontext
