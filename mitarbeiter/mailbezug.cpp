/*
 * Turns a mail reference into a description read from the mail store, for a single reference or
 * for a whole array of jobs. mailbezug_aufloesen checks the reference, loads the message and the
 * account's folders and builds the object, with ordnerpfad supplying the folder text.
 * auftrag_mailbezug_aufloesen runs that for each job context still unresolved and replaces the
 * context in place, falling back to a short placeholder when no description comes back.
 */
#include "mitarbeiter/mailbezug.hpp"

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/utf8.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/ordner.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;

// The folder's names from the top down, joined by " / "; its id when the
// folder list does not know it. A parent chain that loops stops at the loop.
std::string ordnerpfad(const std::vector<core::Folder>& ordner, const std::string& id) {
    // Climbs from the given folder to its parents, putting each name in front: `pr` with parent
    // `in` gives first "Projekte", then "Posteingang / Projekte". A parent missing from the list
    // ends the climb, and the names found so far remain.
    std::vector<std::string> namen;
    std::set<std::string> gesehen;
    std::optional<std::string> aktuell = id;
    while (aktuell && gesehen.insert(*aktuell).second) {
        const core::Folder* f = nullptr;
        for (const auto& o : ordner)
            if (o.id == *aktuell) f = &o;
        if (!f) break;
        namen.insert(namen.begin(), f->name);
        aktuell = f->parent;
    }
    if (namen.empty()) return id;
    std::string pfad;
    for (const auto& n : namen) pfad += (pfad.empty() ? "" : " / ") + n;
    return pfad;
}

}  // namespace

Ergebnis<json> mailbezug_aufloesen(store::Store& speicher, const json& bezug) {
    const auto* art = json_feld(bezug, "art");
    const auto* konto = json_textfeld(bezug, "konto");
    const auto* kennung = json_textfeld(bezug, "kennung");
    // A missing `art` passes; only a differing one is refused.
    if ((art && *art != "mail") || !konto || !kennung || core::utf8::ist_leer(*konto) ||
        core::utf8::ist_leer(*kennung))
        return std::unexpected(std::string(kMailbezugUngueltig));
    auto mail = store::store_get_message(speicher, *konto, *kennung);
    if (!mail) return std::unexpected(mail.error().text());
    // The outer result reports a store failure, the inner optional a mail that does not exist; the
    // two get different error texts.
    if (!*mail) return std::unexpected(std::string(kMailbezugUngueltig));
    auto ordner = store::store_list_folders(speicher, *konto);
    if (!ordner) return std::unexpected(ordner.error().text());
    const auto& m = **mail;
    // Trimmed only to detect a blank subject; the title keeps the subject as stored.
    const auto betreff = core::utf8::trimmen(m.subject);
    // nlohmann's object keeps its keys sorted, as the stored form wants them.
    return json{{"art", "mail"},
                {"konto", *konto},
                {"kennung", *kennung},
                {"titel", betreff.empty() ? std::string("Ohne Betreff") : m.subject},
                {"senderName", m.from_name.value_or("")},
                {"senderEmail", m.from_email},
                {"receivedAt", m.received_at},
                {"folder", ordnerpfad(*ordner, m.folder)},
                {"resolved", true}};
}

void auftrag_mailbezug_aufloesen(const std::filesystem::path& datenordner, json& auftraege) {
    if (!auftraege.is_array()) return;
    std::optional<store::Store> speicher;
    bool geoeffnet = false;
    for (auto& auftrag : auftraege) {
        if (!auftrag.is_object()) continue;
        auto it = auftrag.find("context");
        if (it == auftrag.end() || !it->is_object()) continue;
        auto& kontext = *it;
        if (const auto* r = json_feld(kontext, "resolved"); r && *r == true) continue;
        // Opened at the first unresolved context and tried once per call, so a failed opening is
        // not repeated for each job.
        if (!geoeffnet) {
            geoeffnet = true;
            if (auto s = store::store_open_in_data_dir(datenordner))
                speicher.emplace(std::move(*s));
        }
        // Copied out first, because assigning to `kontext` below replaces the object they come
        // from; a missing key becomes null and ends in the placeholder.
        const json konto = kontext.value("konto", json());
        const json kennung = kontext.value("kennung", json());
        if (speicher) {
            auto beschreibung = mailbezug_aufloesen(
                *speicher, json{{"art", "mail"}, {"konto", konto}, {"kennung", kennung}});
            if (beschreibung) {
                kontext = std::move(*beschreibung);
                continue;
            }
        }
        // Written without `resolved`, so a later call tries this context again.
        kontext = json{{"art", "mail"},
                       {"konto", konto},
                       {"kennung", kennung},
                       {"titel", std::string(kMailangabenFort)}};
    }
}

}  // namespace kelvo::mitarbeiter
