/*
 * Builds a work paper from the model's arguments and stores it as a draft in the topic. The
 * arguments are read in two passes, first paper and format, then sources. Each source is checked
 * against the topic and adds a line to a closing section, so the references are part of the
 * rendered file. Only then is the file rendered, stored and linked, so a refused argument leaves
 * no document behind.
 */
#include "mitarbeiter/dokumente/unterlagen.hpp"

#include <utility>

#include "app/arbeitsunterlagen/unterlage.hpp"
#include "app/dateien/dateiname.hpp"
#include "core/json.hpp"
#include "mitarbeiter/dokumente/arbeitsdokumente.hpp"
#include "mitarbeiter/speicher/dokumente/arbeitsdokumente.hpp"
#include "mitarbeiter/werkzeuge/argumente.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;

// The limit is inclusive: 50 entries pass, 51 are refused, and repeated ids count each time.
constexpr std::int64_t kHoechstQuellen = 50;

namespace j = core::json;

// The paper (checked by its own reader) and the format; the sources after the paper is checked.
struct Unterlagenangaben {
    // Kept as raw JSON so that a missing paper reaches `unterlage_lesen` and gets that reader's
    // message.
    json inhalt;  // missing: null
    // Stays "docx" when the key is missing or holds no string, such as 7.
    std::string format = "docx";
    static constexpr auto json_fields() {
        return j::record("Unterlagenangaben", j::field("inhalt", &Unterlagenangaben::inhalt),
                         j::field("format", &Unterlagenangaben::format))
            .lenient();
    }
};
struct Unterlagenquellen {
    // Raw elements let one bad id get its own message, while a value that is no list at all counts
    // as missing.
    std::optional<std::vector<json>> quellen;  // each element checked in turn with the store
    static constexpr auto json_fields() {
        return j::record("Unterlagenquellen",
                         j::field("quellen", &Unterlagenquellen::quellen,
                                  j::required(
                                      "Quellenliste fehlt; ohne Quellen eine leere Liste angeben."),
                                  j::within(0, kHoechstQuellen, "Höchstens 50 Quelldokumente.")))
            .lenient();
    }
};

// Name and hash of a source, without loading its bytes.
Ergebnis<std::pair<std::string, std::string>> quelle_lesen(store::Verbindung& v, std::int64_t id) {
    // Two levels: the outer result is a store failure, the inner optional is empty when no row has
    // this id.
    auto zeile = dokumentname_und_sha(v, id);
    if (!zeile) return std::unexpected(zeile.error());
    if (!*zeile) return kontext::ohne_art(std::string("Arbeitsdokument nicht gefunden."));
    return std::move(**zeile);
}

}  // namespace

Ergebnis<json> arbeitsunterlage_anlegen(store::Verbindung& v, std::int64_t gespraech,
                                        const json& argumente) {
    auto papier = argumente_lesen<Unterlagenangaben>(argumente);
    if (!papier) return std::unexpected(std::move(papier.error()));
    auto unterlage = app::unterlage_lesen(papier->inhalt);
    if (!unterlage) return kontext::ohne_art(std::move(unterlage.error()));

    // Read after the paper is checked: a bad paper is named first.
    auto quellen = argumente_lesen<Unterlagenquellen>(argumente);
    if (!quellen) return std::unexpected(std::move(quellen.error()));
    std::string quelltext;
    std::vector<Quellbezug> bezuege;
    for (const auto& element : *quellen->quellen) {
        // Refuses 1.0, "1" and 9223372036854775808, which is one above the largest signed 64-bit
        // value.
        const auto id = json_ganzzahl(&element);
        if (!id) return kontext::ohne_art(std::string(kUngueltigeQuelle));
        // Has to come before the name and hash are read, or a document of another topic could be
        // named in the paper.
        if (auto r = arbeitsdokument_im_thema(v, gespraech, *id); !r)
            return std::unexpected(std::move(r.error()));
        auto q = quelle_lesen(v, *id);
        if (!q) return std::unexpected(std::move(q.error()));
        quelltext +=
            "Dokument " + std::to_string(*id) + ": " + q->first + " · SHA256 " + q->second + "\n";
        // The hash is moved out here, so the text line above must be built first.
        bezuege.push_back({*id, std::move(q->second)});
    }
    // Added before rendering, after the paper's own sections. An empty source list adds no
    // section.
    if (!quelltext.empty()) unterlage->abschnitte.push_back({"Quellen", std::move(quelltext)});

    const std::string& format = papier->format;
    auto bytes = app::arbeitsunterlage_erstellen(*unterlage, format);
    if (!bytes) return kontext::ohne_art(std::move(bytes.error()));
    // The title becomes a file name, with unsuitable characters replaced: "Plan: A/B" gives "Plan_
    // A_B.docx".
    const std::string name = app::sicherer_dateiname(unterlage->titel + "." + format);
    auto id = arbeitsdokument_ablegen(v, gespraech, name, *bytes,
                                      json{{"art", "erstellt"}, {"entwurf", true}});
    if (!id) return std::unexpected(std::move(id.error()));
    // The picture's data stays readable as text.
    if (format == "png")
        if (auto r = dokumenttext_setzen(v, *id, core::json::to_json(*unterlage)); !r)
            return std::unexpected(r.error());
    // Comes last because the links need the id of the stored paper. Storing the same paper again
    // yields the same id, so this also runs for links that already exist.
    if (auto r = quellen_verknuepfen(v, *id, bezuege); !r) return std::unexpected(r.error());
    return json{{"dokument", *id},
                {"name", name},
                {"erstellt", true},
                {"entwurf", true},
                {"hinweis", kUnterlageErstellt}};
}

}  // namespace kelvo::mitarbeiter
