/*
 * Builds the list of recent actions for a chat job's model context and, from that same list, the
 * folder question that may be appended to an answer. Stored rows are reduced to listed JSON keys
 * first, and the folder search then walks this reduced feed, so it sees only what the key lists
 * let through. The last function decides whether the question is due at all and passes the
 * remembered rule text down. Nothing is kept between calls: database, job and clock come in as
 * arguments, and errors from loading go up to the caller.
 */
#include "mitarbeiter/chat/aktivitaeten.hpp"

#include <array>
#include <limits>

#include "core/json.hpp"
#include "core/json_felder.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

namespace {

constexpr std::int64_t kFensterMs = 86'400'000;
// Applied on top of the 24-hour feed, so a value above kFensterMs would find no older folders.
constexpr std::int64_t kOrdnerFensterMs = 7'200'000;

constexpr std::array<std::string_view, 10> kArgumentfelder{
    "konto", "kennung", "ordner", "eltern", "name", "titel", "folder", "parent", "id", "kind"};
// "ordner" has to stay in this list: ordner_rueckfrage_bilden reads the folder's name and account
// from it and would otherwise never ask.
constexpr std::array<std::string_view, 13> kErgebnisfelder{
    "ordner",  "kennung",  "eingereiht",     "gespeichert", "entfernt",  "marke",  "status",
    "applied", "folderId", "refreshPending", "queued",      "requestId", "receipt"};

// Unreadable, NULL or non-object JSON gives an empty object.
template <std::size_t N>
json gefiltert(std::string_view text, const std::array<std::string_view, N>& felder) {
    json aus = json::object();
    auto wert = core::json::parse(text);
    if (!wert || !wert->is_object()) return aus;
    // Only top-level keys are filtered; a listed key's value is copied whole, nested objects
    // included. Keys that are not found are left out.
    for (auto f : felder)
        if (const auto* w = core::json::feld(*wert, f)) aus[std::string(f)] = *w;
    return aus;
}

// The result starts with a blank line so that it can be appended straight to an answer and the
// fence still opens on its own line.
std::string ordnerblock(std::string_view name, std::string_view konto) {
    const std::string body =
        "Ich habe zuletzt den Ordner „" + std::string(core::utf8::zeichen_anfang(name, 180)) +
        "“ im Postfach „" + std::string(core::utf8::zeichen_anfang(konto, 254)) +
        "“ angelegt. Soll ich das Umordnen dieses Ordners nach deiner neuen "
        "Regel prüfen und die Korrektur vorbereiten?";
    const json hinweise = json::array({{{"body", body},
                                        {"category", "question"},
                                        {"title", "Gerade angelegten Ordner berücksichtigen"}}});
    const json vorschlaege = json::array(
        {"Prüfe den gerade angelegten Ordner anhand der neuen Regel und bereite die Korrektur vor.",
         "Die neue Regel nur für zukünftige Ordner verwenden."});
    return "\n\n```notices\n" + json_kompakt(hinweise) + "\n```\n\n```vorschlaege\n" +
           json_kompakt(vorschlaege) + "\n```";
}

}  // namespace

Ergebnis<json> aktivitaeten_laden(MitarbeiterDb& db, std::int64_t arbeit, std::int64_t jetzt_ms) {
    // Saturating, so that a clock near the lower end cannot wrap the window.
    const std::int64_t ab = jetzt_ms < std::numeric_limits<std::int64_t>::min() + kFensterMs
                                ? std::numeric_limits<std::int64_t>::min()
                                : jetzt_ms - kFensterMs;
    auto zeilen = aktivitaetszeilen_laden(db, arbeit, ab);
    if (!zeilen) return std::unexpected(std::move(zeilen.error()));
    json feed = json::array();
    for (const auto& z : *zeilen)
        feed.push_back(json{{"actionId", z.id},
                            {"arguments", gefiltert(z.argumente, kArgumentfelder)},
                            {"hint", kAktivitaetHinweis},
                            {"jobId", z.arbeit},
                            {"result", gefiltert(z.ergebnis, kErgebnisfelder)},
                            {"status", z.status},
                            {"time", z.zeit},
                            {"tool", z.werkzeug}});
    return feed;
}

Ergebnis<std::optional<std::string>> ordner_rueckfrage_bilden(MitarbeiterDb& db,
                                                              std::int64_t arbeit,
                                                              std::string_view text,
                                                              std::int64_t jetzt_ms) {
    // Both text checks are substring searches and run before the database is read: "Unterordner"
    // counts as "ordner", and "spätere" counts as "später" and ends the question.
    const auto klein = core::klein(text);
    if (klein.find("ordner") == std::string::npos) return std::nullopt;
    for (auto zurueck : {"nicht nachfragen", "nie wieder", "keine vorschläge", "später"})
        if (klein.find(zurueck) != std::string::npos) return std::nullopt;
    auto feed = aktivitaeten_laden(db, arbeit, jetzt_ms);
    if (!feed) return std::unexpected(feed.error());
    // The feed is newest first, so the first entry that passes all checks is the latest folder.
    for (const auto& item : *feed) {
        const auto* tool = core::json::textfeld(item, "tool");
        if (!tool || kernzusageform(*tool) != app::werkzeugruf::Zusageform::Ordner) continue;
        // A missing time counts as 0; the difference cannot overflow for
        // stored times, which are never before 1970.
        const auto zeit = json_ganzzahl(item, "time").value_or(0);
        // The limit is inclusive: an age of 7'200'000 ms still passes, 7'200'001 does not. With a
        // present-day clock, a time of 0 is far too old and is skipped.
        if (zeit < 0 || jetzt_ms - zeit > kOrdnerFensterMs) continue;
        const auto* ergebnis = core::json::feld(item, "result");
        const auto* ordner = ergebnis ? core::json::feld(*ergebnis, "ordner") : nullptr;
        const auto* name = ordner ? core::json::textfeld(*ordner, "name") : nullptr;
        // The name is taken from the result, not the arguments, so an action whose result names no
        // folder is passed over.
        if (!name || name->empty()) continue;
        const auto* konto = core::json::textfeld(*ordner, "konto");
        return ordnerblock(*name, konto ? std::string_view(*konto) : std::string_view());
    }
    return std::nullopt;
}

Ergebnis<std::string> antwort_mit_ordnerrueckfrage(MitarbeiterDb& db, std::int64_t arbeit,
                                                   std::string antwort, std::int64_t jetzt_ms) {
    // Keeps an answer from ending with a second question; a question mark anywhere in it is
    // enough, and the database is then not touched.
    if (antwort.find('?') != std::string::npos ||
        antwort.find("```vorschlaege") != std::string::npos)
        return antwort;
    auto text = gemerkter_auftragstext(db, arbeit, kartenname(Weg::RegelMerken));
    if (!text) return std::unexpected(text.error());
    // An empty optional means no remembered rule for this job, which is no error: the answer goes
    // back unchanged.
    if (!*text) return antwort;
    auto block = ordner_rueckfrage_bilden(db, arbeit, **text, jetzt_ms);
    if (!block) return std::unexpected(block.error());
    if (*block) antwort += **block;
    return antwort;
}

}  // namespace kelvo::mitarbeiter
