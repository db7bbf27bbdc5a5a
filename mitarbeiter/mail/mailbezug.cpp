/*
 * Turns a mail reference, an account plus a message id, into a description read from the mail
 * store. The resolver with an explicit folder loader does the work: it checks the reference, loads
 * the mail and then the folders, and builds the JSON. The job list functions call it for one
 * member of each record and put a fixed placeholder where it fails, while the notification
 * function collects its results into a list without duplicates and requeues the job. Reading back
 * the references of the last answer goes through the job database alone and resolves nothing.
 */
#include "mitarbeiter/mail/mailbezug.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/mail/mail_laden.hpp"
#include "app/mail/ordner/ordner_sicht.hpp"
#include "core/json.hpp"
#include "core/json_felder.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/leser.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;

// The folder's names from the top down, joined by " / ": at most 32, a parent
// loop or a parent the list lacks ends the path; a folder the list does not
// know gives the empty text.
std::string ordnerpfad(const std::vector<app::OrdnerDto>& ordner, const std::string& id) {
    // One more than the 32 names allowed: the id is counted before its name is added, so the 33rd
    // id ends the loop with 32 names collected.
    constexpr std::size_t kGrenze = 33;
    std::vector<std::string> namen;
    std::set<std::string> gesehen;
    std::optional<std::string> aktuell = id;
    while (aktuell) {
        // The set of visited ids serves both limits. With a under b and b under a, starting at a
        // collects A and B, and the second a fails to insert, which stops the walk.
        if (!gesehen.insert(*aktuell).second || gesehen.size() >= kGrenze || ordner.empty()) break;
        const app::OrdnerDto* f = nullptr;
        for (const auto& o : ordner)
            if (o.id == *aktuell) {
                f = &o;
                break;
            }
        if (!f) break;
        namen.push_back(f->name);
        aktuell = f->parent;
    }
    std::string pfad;
    // The walk went from the folder up to the root, so the names are joined in reverse to put the
    // root first.
    for (auto it = namen.rbegin(); it != namen.rend(); ++it)
        pfad += (pfad.empty() ? "" : " / ") + *it;
    return pfad;
}

}  // namespace

Ergebnis<json> mailbezug_aufloesen(store::Store& speicher, const json& bezug) {
    // The lambda holds the store by reference, which is enough because the loader is called only
    // during this call.
    return mailbezug_aufloesen(speicher, bezug, [&](const std::string& konto) {
        return app::konto_ordner_laden(konto, speicher);
    });
}

Ergebnis<json> mailbezug_aufloesen(store::Store& speicher, const json& bezug,
                                   const Ordnerlader& ordner_laden) {
    const auto* konto = core::json::textfeld(bezug, "konto");
    if (!konto || core::utf8::ist_leer(*konto))
        return kontext::ohne_art(std::string(kMailbezugOhnePostfach));
    const auto* kennung = core::json::textfeld(bezug, "kennung");
    if (!kennung || core::utf8::ist_leer(*kennung))
        return kontext::ohne_art(std::string(kMailbezugOhneKennung));
    const auto* art = core::json::textfeld(bezug, "art");
    // The size is measured on the whole reference as given, and exactly 4,000 bytes still pass.
    if (!art || *art != "mail" || json_kompakt(bezug).size() > kMailbezugGroesse)
        return kontext::ohne_art(std::string(kMailbezugUngueltig));
    auto mail = app::mail_laden(speicher, *konto, *kennung);
    // Two levels of failure: the outer result is a store error with its own text, the inner empty
    // value means the store has no such mail.
    if (!mail) return kontext::ohne_art(app::appfehler_text(mail.error()));
    if (!*mail) return kontext::ohne_art(std::string(kMailbezugFort));
    // Folders are loaded only once the mail is found, so a refused or missing reference never
    // costs a folder listing.
    auto ordner = ordner_laden(*konto);
    if (!ordner) return kontext::ohne_art(app::appfehler_text(ordner.error()));
    const auto& m = (*mail)->zeile;
    // nlohmann's object keeps its keys sorted, as the stored form wants them.
    return json{
        {"art", "mail"},
        {"konto", *konto},
        {"kennung", *kennung},
        {"titel", core::utf8::ist_leer(m.subject) ? std::string("Ohne Betreff") : m.subject},
        {"senderName", m.fromLabel},
        {"senderEmail", m.fromEmail},
        {"receivedAt", m.receivedAt},
        {"folder", ordnerpfad(*ordner, m.folder)},
        {"resolved", true}};
}

void auftrag_mailbezug_aufloesen(app::Betrieb& b, json& auftraege) {
    mailquellen_aufloesen(b, auftraege, "context");
}

void mailquellen_aufloesen(app::Betrieb& b, json& auftraege, std::string_view schluessel) {
    if (!auftraege.is_array()) return;
    std::optional<Leserzugriff> speicher;
    // Set at the first attempt, successful or not. The reader is therefore requested at most once
    // per list, and not at all when no record needs resolving; after a failed attempt all
    // remaining open contexts get the placeholder.
    bool geoeffnet = false;
    for (auto& auftrag : auftraege) {
        if (!auftrag.is_object()) continue;
        auto it = auftrag.find(schluessel);
        if (it == auftrag.end() || !it->is_object()) continue;
        auto& kontext = *it;
        if (const auto* r = core::json::feld(kontext, "resolved"); r && *r == true) continue;
        if (!geoeffnet) {
            geoeffnet = true;
            if (auto s = leser_sperren(b)) speicher.emplace(std::move(*s));
        }
        // Both values are copied out before the context is overwritten below. A missing member
        // becomes null, which the resolver refuses, so such a record ends up with the placeholder
        // too.
        const json konto = kontext.value("konto", json());
        const json kennung = kontext.value("kennung", json());
        if (speicher) {
            // The reference is rebuilt from account and id alone: a context without `art` can
            // still resolve, and its extra keys do not count towards the size limit.
            auto beschreibung = mailbezug_aufloesen(
                **speicher, json{{"art", "mail"}, {"konto", konto}, {"kennung", kennung}});
            if (beschreibung) {
                kontext = std::move(*beschreibung);
                continue;
            }
        }
        // The whole object is replaced, so other members are dropped. No `resolved` is set, which
        // means a later pass over the same list tries this record again.
        kontext = json{{"art", "mail"},
                       {"konto", konto},
                       {"kennung", kennung},
                       {"titel", std::string(kMailangabenFort)}};
    }
}

Ergebnis<std::vector<json>> letzte_antwort_mailbezuege(store::Verbindung& db,
                                                       std::int64_t gespraech) {
    auto zeile = letzte_antwort_quellen_lesen(db, gespraech);
    if (!zeile) return std::unexpected(zeile.error());
    // A payload that is no valid JSON is passed over in the query: no references.
    std::vector<json> bezuege;
    // The result, the row and its payload are unwrapped one after the other; an empty row or an
    // empty payload is a normal case and yields no references, not an error.
    if (!*zeile || !**zeile) return bezuege;
    auto wert = core::json::parse(***zeile);
    if (!wert || !wert->is_array()) return bezuege;
    for (auto& b : *wert) bezuege.push_back(std::move(b));
    return bezuege;
}

Ergebnis<void> benachrichtigungsquellen_eintragen(MitarbeiterDb& db, std::int64_t arbeit,
                                                  app::Betrieb& b, json& inhalt) {
    json quellen = json::array();
    {
        auto speicher = leser_sperren(b);
        if (!speicher) return std::unexpected(speicher.error());
        if (const auto* ereignisse = core::json::feld(inhalt, "ereignisse");
            ereignisse && ereignisse->is_array())
            for (const auto& e : *ereignisse) {
                if (const auto* art = core::json::textfeld(e, "art"); !art || *art != "mail")
                    continue;
                const auto wert = [&](const char* k) {
                    const auto* w = core::json::feld(e, k);
                    return w ? *w : json();
                };
                auto beschreibung = mailbezug_aufloesen(
                    **speicher,
                    {{"art", "mail"}, {"konto", wert("konto")}, {"kennung", wert("kennung")}});
                // Whatever the reason for the refusal, the event still gets an entry built from
                // its own values, with null for those it lacks.
                json eintrag = beschreibung ? std::move(*beschreibung)
                                            : json{{"art", "mail"},
                                                   {"konto", wert("konto")},
                                                   {"kennung", wert("kennung")},
                                                   {"titel", wert("titel")},
                                                   {"resolved", false}};
                // Both forms of an entry carry `konto` and `kennung`, which the constant lookup in
                // `q` relies on. The comparison is exact, so accounts differing in case count as
                // two.
                const bool doppelt =
                    std::any_of(quellen.begin(), quellen.end(), [&](const json& q) {
                        return q["konto"] == eintrag["konto"] && q["kennung"] == eintrag["kennung"];
                    });
                if (!doppelt) quellen.push_back(std::move(eintrag));
            }
    }
    // An earlier list is replaced, with an empty array if there were no mail events. It must be in
    // place before the next call, which stores this payload.
    inhalt["notificationSources"] = std::move(quellen);
    return arbeit_erneut_einreihen(db, arbeit, inhalt);
}

}  // namespace kelvo::mitarbeiter
