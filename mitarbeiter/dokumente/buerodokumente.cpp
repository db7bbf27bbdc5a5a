/*
 * Answers tool calls on the office files of a conversation's topic: paging through an inspection,
 * reading template styles, comparing two stored texts and writing a presentation. A call enters
 * through office_dokumente_werkzeug_ausfuehren, which finds the body by name in the table of
 * dokumentkoerper. Each body turns the JSON arguments into a small typed struct and loads its
 * documents through arbeitsdokument_laden, which checks the topic before reading content. Failures
 * travel back as the error side of Ergebnis, and the first one ends the call. No reading position
 * is kept between calls, so the caller passes nextOffset back in as offset.
 */
#include "mitarbeiter/dokumente/buerodokumente.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "app/arbeitsunterlagen/praesentation.hpp"
#include "app/arbeitsunterlagen/unterlage.hpp"
#include "app/dateien/dateiname.hpp"
#include "core/json.hpp"
#include "core/utf8.hpp"
#include "dokument/inspektion.hpp"
#include "dokument/vorlage.hpp"
#include "mitarbeiter/dokumente/arbeitsdokumente.hpp"
#include "mitarbeiter/dokumente/unterlagen.hpp"
#include "mitarbeiter/speicher/auftraege/aktionen.hpp"
#include "mitarbeiter/werkzeuge/argumente.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;

// Length of one inspection page in UTF-8 characters, so a page with umlauts takes more than 12,000
// bytes.
constexpr std::size_t kSeite = 12'000;
// Upper limit of lines returned for each side of a comparison; the reported line counts are not
// cut by it.
constexpr std::size_t kBereichHoechstens = 400;
constexpr std::string_view kVergleichHinweis =
    "Vergleich des extrahierten Inhalts; gemeinsame Zeilen innerhalb des geänderten Bereichs "
    "können enthalten sein. Format-, Bild- und Diagrammänderungen separat im Editor prüfen.";
constexpr std::string_view kPraesentationHinweis =
    "Präsentation ist im Themenarchiv gespeichert und kann mit desktop.edit_document in "
    "Euro-Office geöffnet werden.";

namespace j = core::json;

// A document to inspect and where to read from (no non-negative integer: the start).
struct Inspektion {
    std::int64_t id = 0;
    std::uint64_t offset = 0;
    // Only id is required. An offset that is negative, fractional or of another type leaves the
    // default 0, so reading starts at the beginning instead of failing.
    static constexpr auto json_fields() {
        return j::record("Inspektion",
                         j::field("id", &Inspektion::id, j::required("Dokumentkennung fehlt.")),
                         j::field("offset", &Inspektion::offset))
            .lenient();
    }
};
struct Vorlagenwahl {
    std::int64_t id = 0;
    static constexpr auto json_fields() {
        return j::record("Vorlagenwahl",
                         j::field("id", &Vorlagenwahl::id, j::required("Vorlagenkennung fehlt.")))
            .lenient();
    }
};
struct Vergleichswahl {
    std::int64_t before = 0;
    std::int64_t after = 0;
    // The order of the fields matters: if both ids are unusable, the message for before is the one
    // returned.
    static constexpr auto json_fields() {
        return j::record("Vergleichswahl",
                         j::field("before", &Vergleichswahl::before,
                                  j::required("Ausgangsdokument fehlt.")),
                         j::field("after", &Vergleichswahl::after,
                                  j::required("Vergleichsdokument fehlt.")))
            .lenient();
    }
};
// The presentation (checked by its own reader); the sources after it is checked.
struct Vortragsangaben {
    // Raw JSON takes any type, so a wrong title or slide list gets past this struct and is turned
    // down by app::praesentation_lesen with its own message.
    json title;  // missing: null
    json slides;
    static constexpr auto json_fields() {
        return j::record("Vortragsangaben", j::field("title", &Vortragsangaben::title),
                         j::field("slides", &Vortragsangaben::slides))
            .lenient();
    }
};
struct Vortragsquellen {
    // Required below, so after a successful read the optional holds a list and may be
    // dereferenced.
    std::optional<std::vector<json>> sources;
    static constexpr auto json_fields() {
        return j::record("Vortragsquellen", j::field("sources", &Vortragsquellen::sources,
                                                     j::required("Quellenliste fehlt.")))
            .lenient();
    }
};

std::vector<std::uint8_t> bytes_von(const std::string& s) { return {s.begin(), s.end()}; }

// The characters from `start` on, at most `n` of them.
std::string_view zeichen_ab(std::string_view text, std::uint64_t start, std::size_t n) {
    // UTF-8 characters differ in length, so the byte position is found by walking from the front.
    // For "äbc" and start 1, pos becomes 2 and the result begins at "b". The size check ends the
    // walk at the end of the text, which gives an empty view.
    std::size_t pos = 0;
    for (std::uint64_t i = 0; i < start && pos < text.size(); ++i)
        (void)core::utf8::naechstes(text, pos);
    return core::utf8::zeichen_anfang(text.substr(pos), n);
}

}  // namespace

Ergebnis<json> office_dokument_inspizieren(store::Verbindung& v, std::int64_t gespraech,
                                           const json& a) {
    auto wahl = argumente_lesen<Inspektion>(a);
    if (!wahl) return std::unexpected(std::move(wahl.error()));
    const std::int64_t id = wahl->id;
    auto d = arbeitsdokument_laden(v, gespraech, id);
    if (!d) return std::unexpected(std::move(d.error()));
    auto inhalt =
        dokument::office_dokument_lesen(bytes_von(d->original), dokument::paketgrenzen_standard());
    if (!inhalt) return kontext::ohne_art(dokument::officefehler_text(inhalt.error()));
    // The whole inspection is built again for each page. The page cut from it below is a view into
    // this string, so the string has to live until the page is copied into the answer.
    const std::string text = core::json::to_json(*inhalt);
    const std::uint64_t gesamt = core::utf8::zeichen_zahl(text);
    const std::uint64_t offset = wahl->offset;
    // An offset equal to the total is still valid and yields an empty page; only a position beyond
    // it is an error.
    if (offset > gesamt)
        return kontext::ohne_art(std::string("Leseposition liegt außerhalb des Dokuments."));
    const auto seite = zeichen_ab(text, offset, kSeite);
    // Advances by the characters really returned, not by kSeite. With 30,000 characters and offset
    // 24,000 the page has 6,000, weiter equals the total and nextOffset becomes null, which tells
    // the caller to stop.
    const std::uint64_t weiter = offset + core::utf8::zeichen_zahl(seite);
    return json{{"id", id},
                {"name", std::move(d->name)},
                {"sha256", std::move(d->sha)},
                {"format", "json"},
                {"text", std::string(seite)},
                {"offset", offset},
                {"totalCharacters", gesamt},
                {"nextOffset", weiter < gesamt ? json(weiter) : json(nullptr)},
                {"savedVersion", true}};
}

Ergebnis<json> office_stile_lesen(store::Verbindung& v, std::int64_t gespraech, const json& a) {
    auto wahl = argumente_lesen<Vorlagenwahl>(a);
    if (!wahl) return std::unexpected(std::move(wahl.error()));
    const std::int64_t id = wahl->id;
    auto d = arbeitsdokument_laden(v, gespraech, id);
    if (!d) return std::unexpected(std::move(d.error()));
    // Works on the original bytes, not on the stored text; a file that cannot be read as a DOCX
    // template ends here with the reader's message.
    auto vorlage =
        dokument::docx_template_import(bytes_von(d->original), dokument::paketgrenzen_standard());
    if (!vorlage) return kontext::ohne_art(dokument::officefehler_text(vorlage.error()));
    json stile = json::array();
    for (const auto& f : vorlage->styles) stile.push_back(dokument::formatvorlage_json(f));
    return json{{"id", id},
                {"name", std::move(d->name)},
                {"sha256", std::move(d->sha)},
                {"styles", std::move(stile)},
                {"page", vorlage->page ? dokument::seitenmass_json(*vorlage->page) : json(nullptr)},
                {"sections", vorlage->sections},
                {"limitations", vorlage->limitations}};
}

namespace {

// Copies the half-open range from von to bis, cut after kBereichHoechstens lines. Equal bounds
// give an empty array, as for the side of a pure insertion that has no lines of its own.
json bereich(const std::vector<std::string>& zeilen, std::size_t von, std::size_t bis) {
    json aus = json::array();
    for (std::size_t i = von; i < bis && i < von + kBereichHoechstens; ++i)
        aus.push_back(zeilen[i]);
    return aus;
}

}  // namespace

// Reduces the difference to one region per side by cutting off the equal lines at the start and at
// the end. Two separate changes share that region: for a b c d e against a X c Y e it is b c d
// against X c Y, with the unchanged c inside.
Ergebnis<json> dokumente_vergleichen(store::Verbindung& v, std::int64_t gespraech, const json& a) {
    auto wahl = argumente_lesen<Vergleichswahl>(a);
    if (!wahl) return std::unexpected(std::move(wahl.error()));
    const std::int64_t vorher_id = wahl->before;
    const std::int64_t nachher_id = wahl->after;
    auto vorher = arbeitsdokument_laden(v, gespraech, vorher_id);
    if (!vorher) return std::unexpected(std::move(vorher.error()));
    auto nachher = arbeitsdokument_laden(v, gespraech, nachher_id);
    if (!nachher) return std::unexpected(std::move(nachher.error()));
    // An empty stored text is refused, since a document without extracted text would otherwise be
    // compared as if it had no lines.
    if (vorher->text.empty() || nachher->text.empty())
        return kontext::ohne_art(
            std::string("Beide Dokumente müssen zuerst vollständig als Text ausgewertet werden."));
    const auto B = vergleichszeilen(vorher->text);
    const auto A = vergleichszeilen(nachher->text);
    std::size_t p = 0;
    while (p < B.size() && p < A.size() && B[p] == A[p]) ++p;
    // Counts equal lines from the end, but never into the common start. For a a against a a a, p
    // is 2 and s stays 0, leaving one added line. Without the p + s bounds a line would count
    // twice and the unsigned subtractions below would wrap around.
    std::size_t s = 0;
    while (p + s < B.size() && p + s < A.size() && B[B.size() - 1 - s] == A[A.size() - 1 - s]) ++s;
    // For equal texts p covers all lines and s is 0, so both regions are empty and p + 1 would
    // name a line that does not exist; firstChangedLine is null then.
    const bool gleich = A == B;
    const std::size_t b_zahl = B.size() - p - s;
    const std::size_t a_zahl = A.size() - p - s;
    // Moves the name out of the document, so it may run once per loaded document. Comparing an id
    // with itself still works, because both sides are loaded separately.
    const auto kopf = [](std::int64_t id, Arbeitsdokument& d) {
        return json{{"id", id}, {"name", std::move(d.name)}, {"sha256", d.sha}};
    };
    // Judged by the stored hashes and independent of the text result: a JSON file laid out
    // differently has other bytes but equal lines.
    const bool gleiche_bytes = vorher->sha == nachher->sha;
    return json{{"before", kopf(vorher_id, *vorher)},
                {"after", kopf(nachher_id, *nachher)},
                {"identicalBytes", gleiche_bytes},
                {"identicalExtractedText", gleich},
                {"firstChangedLine", gleich ? json(nullptr) : json(p + 1)},
                {"beforeChangedRegion", bereich(B, p, B.size() - s)},
                {"afterChangedRegion", bereich(A, p, A.size() - s)},
                {"beforeChangedLineCount", b_zahl},
                {"afterChangedLineCount", a_zahl},
                {"truncated", b_zahl > kBereichHoechstens || a_zahl > kBereichHoechstens},
                {"hint", kVergleichHinweis}};
}

Ergebnis<json> praesentation_erstellen(store::Verbindung& v, std::int64_t gespraech,
                                       const json& a) {
    auto angaben = argumente_lesen<Vortragsangaben>(a);
    if (!angaben) return std::unexpected(std::move(angaben.error()));
    auto vortrag = app::praesentation_lesen(
        json{{"title", std::move(angaben->title)}, {"slides", std::move(angaben->slides)}});
    if (!vortrag) return kontext::ohne_art(std::move(vortrag.error()));
    if (auto r = app::praesentation_pruefen(*vortrag); !r)
        return kontext::ohne_art(std::move(r.error()));
    // Reads the same arguments a second time, so a faulty presentation is reported before a
    // missing source list.
    auto quellen = argumente_lesen<Vortragsquellen>(a);
    if (!quellen) return std::unexpected(std::move(quellen.error()));
    std::string quelltext;
    std::vector<Quellbezug> bezuege;
    for (const auto& element : *quellen->sources) {
        const auto id = json_ganzzahl(&element);
        if (!id) return kontext::ohne_art(std::string(kUngueltigeQuelle));
        auto d = arbeitsdokument_laden(v, gespraech, *id);
        if (!d) return std::unexpected(std::move(d.error()));
        // Builds one line per source with name, id and hash. It has to run before the hash is
        // moved into bezuege below.
        quelltext +=
            "\nQuelle: " + d->name + " · Dokument " + std::to_string(*id) + " · SHA256 " + d->sha;
        bezuege.push_back({*id, std::move(d->sha)});
    }
    // Each slide gets the full list of sources. The added text starts with a line break, so it
    // stands on its own line after the speaker's notes; with no sources the notes stay unchanged.
    if (!quelltext.empty())
        for (auto& folie : vortrag->slides) folie.notes += quelltext;
    // The notes have grown since the check above, so the writer's error must be handled as well:
    // source lines can push them over the length limit.
    auto bytes = app::pptx_writer(*vortrag);
    if (!bytes) return kontext::ohne_art(std::move(bytes.error()));
    const std::string name = app::sicherer_dateiname(vortrag->title + ".pptx");
    const auto folien = vortrag->slides.size();
    // The first write of this body. All arguments and sources have been checked and the file has
    // been built by now, so a refusal above leaves no document behind.
    auto id = arbeitsdokument_ablegen(
        v, gespraech, name, *bytes,
        json{{"art", "erstellt"}, {"format", "pptx"}, {"slideCount", folien}, {"entwurf", true}});
    if (!id) return std::unexpected(std::move(id.error()));
    // Needs the id that filing has just given out, so the links can only follow it.
    if (auto r = quellen_verknuepfen(v, *id, bezuege); !r) return std::unexpected(r.error());
    return json{{"documentId", *id},
                {"dokument", *id},
                {"name", name},
                {"slideCount", folien},
                {"created", true},
                {"receipt", {{"kind", "document"}, {"state", "confirmed"}}},
                {"hint", kPraesentationHinweis}};
}

Ergebnis<Arbeitsdokument> arbeitsdokument_laden(store::Verbindung& v, std::int64_t gespraech,
                                                std::int64_t dokument) {
    // The content reader below is not given the conversation, so this check alone ties the
    // document to the topic and has to come first.
    if (auto r = arbeitsdokument_im_thema(v, gespraech, dokument); !r)
        return std::unexpected(std::move(r.error()));
    return arbeitsdokument_inhalt_lesen(v, dokument);
}

std::vector<std::string> vergleichszeilen(std::string_view text) {
    std::string gestaltet;
    // Anything that parses as JSON is laid out again, even a bare number; other text is split as
    // it stands.
    if (auto wert = core::json::parse(text))
        gestaltet = wert->dump(2, ' ', false, json::error_handler_t::replace);
    else
        gestaltet = std::string(text);
    std::vector<std::string> zeilen;
    // Each line is copied into a string of its own, since gestaltet ends with this function.
    for (auto z : app::zeilen_trennen(gestaltet)) zeilen.emplace_back(z);
    return zeilen;
}

std::span<const Dokumentkoerper> dokumentkoerper() {
    // Static storage keeps the returned span valid after the call.
    static constexpr std::array<Dokumentkoerper, 4> koerper{{
        {"documents.create_presentation", praesentation_erstellen},
        {"documents.inspect_office", office_dokument_inspizieren},
        {"documents.compare", dokumente_vergleichen},
        {"documents.read_styles", office_stile_lesen},
    }};
    return koerper;
}

Ergebnis<json> office_dokumente_werkzeug_ausfuehren(store::Verbindung& v, std::int64_t gespraech,
                                                    std::string_view name, const json& a) {
    // Names are matched exactly, including case; without a match the caller gets an error and no
    // body runs.
    for (const auto& k : dokumentkoerper())
        if (k.name == name) return k.koerper(v, gespraech, a);
    return kontext::ohne_art(std::string("Unbekanntes Dokumentwerkzeug."));
}

}  // namespace kelvo::mitarbeiter
