/*
 * Keeps the Kel-Server link going in passes: kel_server_abgleich holds the lock file and calls
 * drain_knowledge_queue until it is stopped. A pass reads the link and its open work from the
 * database, obtains the access, then checks the version, sends deletions and imports, and matches
 * the run threads to the unfinished runs. Passes and run tasks share the live state behind
 * kel_live_zustand_sperren, which is locked just briefly and not across network calls. A rejected
 * key recorded there ends later passes before they send anything.
 */
#include "mitarbeiter/kel_server/abgleich.hpp"

#include <charconv>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/json.hpp"
#include "mitarbeiter/kel_server/laeufe.hpp"
#include "mitarbeiter/kel_server/live.hpp"
#include "mitarbeiter/speicher/kel_server/kel_wissen.hpp"
#include "platform/sperrdatei.hpp"

namespace kelvo::mitarbeiter {

namespace {

using namespace std::chrono_literals;
using Art = auth::KelServerFehler::Art;

constexpr auto kRast = 3s;
// Least time between two health checks, counted from the last one that succeeded.
constexpr auto kPruefabstand = 600s;
// Wait after a failed deletion before the queue is tried again; a rejected key sets no such pause.
constexpr auto kLoeschpause = 60s;
constexpr auto kImportabstand = 60s;

// The mutex guards `naechste`, the earliest time for the next import round; empty means a round
// may start at once.
struct Importzeit {
    std::mutex m;
    std::optional<KelUhrzeit> naechste;
};
Importzeit& importzeit() {
    // Allocated and deliberately not destroyed, so it stays valid for threads that still run while
    // the process exits.
    static auto* i = new Importzeit;
    return *i;
}

// Maps the kind of deletion to its path. An unknown kind is reported as a preparation error, which
// loeschungen_senden answers by dropping the row.
std::expected<void, auth::KelServerFehler> loeschung_senden(const auth::KelServerZugang& zugang,
                                                            const KelLoeschung& l) {
    std::string_view pfad;
    if (l.kind == "knowledge")
        pfad = "/knowledge/";
    else if (l.kind == "conversation")
        pfad = "/conversations/";
    else if (l.kind == "run")
        pfad = "/runs/";
    else
        return std::unexpected(auth::KelServerFehler::vorbereitung("Unbekannte Löschung."));
    // The id is checked before it becomes part of the request path.
    auto id = auth::kel_server_kennung_pruefen(l.target);
    if (!id) return std::unexpected(id.error());
    auto a = auth::kel_server_anfrage_bauen(zugang, "DELETE", std::string(pfad) + *id);
    a.zeitlimit = auth::kKelZeitlimit;
    auto r = auth::kel_server_anfrage_mit_anmeldung(zugang, a);
    if (!r) return std::unexpected(r.error());
    return {};
}

Ergebnis<void> loeschungen_senden(MitarbeiterDb& db, const Connection& c,
                                  const auth::KelServerZugang& zugang) {
    auto liste = kel_loeschungen_laden(db, c.server, c.userId);
    if (!liste) return std::unexpected(liste.error());
    for (const auto& l : *liste) {
        auto r = loeschung_senden(zugang, l);
        // Done, unknown to the server, or impossible to prepare: in all three cases sending again
        // would gain nothing, so the row leaves the queue. Otherwise one bad row would block those
        // behind it.
        if (r || r.error().art == Art::EintragUnbekannt || r.error().art == Art::Vorbereitung) {
            if (auto d = kel_loeschung_entfernen(db, l.id); !d) return d;
            // Only a successful request is taken as proof that the server can be reached; a
            // preparation error may never have been sent.
            if (r) kel_live_zustand_sperren()->erreichbar = true;
            continue;
        }
        auto z = kel_live_zustand_sperren();
        // No pause is needed here, because the flag makes drain_knowledge_queue return before it
        // gets to deletions.
        if (r.error().art == Art::SchluesselAbgelehnt) {
            z->schluessel_abgelehnt = true;
        } else {
            if (r.error().art == Art::KeineAntwort) z->erreichbar = false;
            z->loeschpause = kel_uhr_jetzt() + kLoeschpause;
        }
        // This row and the ones after it stay queued for a later pass.
        break;
    }
    return {};
}

}  // namespace

Ergebnis<void> kel_wissen_importe_senden(MitarbeiterDb& db, const Connection& c,
                                         const auth::KelServerZugang& zugang) {
    auto liste = kel_offene_importe(db, c.server, c.userId);
    if (!liste) return std::unexpected(liste.error());
    bool erste = true;
    for (const auto& i : *liste) {
        // The pace follows the size of the whole list, and there is no wait before the first row:
        // 13 rows mean 12 waits of 2.1 s, about 25 s, while 12 rows go out without any.
        if (!erste) kel_wissen_takt_abwarten(liste->size());
        erste = false;
        auto q =
            auth::kel_server_wissen_importieren(zugang, i.request_key, i.payload, c.userId, false);
        if (q) {
            kel_live_zustand_sperren()->erreichbar = true;
            // The receipt is stored before the next upload starts; if that fails, the round ends
            // with the error.
            if (auto r = kel_wissen_import_quittieren(db, i.id, c, i.payload, *q, kel_jetzt_ms());
                !r)
                return r;
            continue;
        }
        if (q.error().art == Art::SchluesselAbgelehnt) {
            kel_live_zustand_sperren()->schluessel_abgelehnt = true;
        } else if (q.error().art != Art::KeineAntwort) {
            if (auto r = kel_import_fehler_setzen(db, i.id, q.error().text()); !r) return r;
        }
        break;
    }
    return {};
}

void kel_wissen_takt_abwarten(std::size_t zahl) {
    if (zahl > 12) kel_pause(std::chrono::milliseconds(2100));
}

Ergebnis<bool> kel_server_verbindung_ersetzen(MitarbeiterDb& db, const Connection& erwartet,
                                              const Connection& neu) {
    // Immediate takes the write lock before the link is read, so no other writer can get between
    // the comparison and the write.
    auto t = store::Transaktion::beginnen(db.verbindung, store::Transaktion::Art::Immediate);
    if (!t) return kontext::aus_speicher(t.error());
    auto jetzt = kel_server_verbindung_lesen(db);
    if (!jetzt) return std::unexpected(jetzt.error());
    // The comparison covers all fields, so a link that was disconnected during a health check is
    // not overwritten with `connected` still true.
    if (!*jetzt || **jetzt != erwartet) return false;
    if (auto r = kel_server_verbindung_speichern(db, neu); !r) return std::unexpected(r.error());
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    return true;
}

Ergebnis<void> kel_wissen_import_quittieren(MitarbeiterDb& db, std::int64_t id,
                                            const Connection& link, std::string_view payload,
                                            const auth::KnowledgeReceipt& quittung,
                                            std::int64_t zeit) {
    // Namespace and revision come from the payload that was sent. If it cannot be parsed, the
    // items are still recorded, with an empty namespace and revision 0.
    auto paket = core::json::from_json<auth::KnowledgeBatch>(payload);
    auto t = store::Transaktion::beginnen(db.verbindung, store::Transaktion::Art::Immediate);
    if (!t) return kontext::aus_speicher(t.error());
    for (const auto& item : quittung.items) {
        constexpr std::string_view kPraefix = "erinnerung:";
        if (!item.id || !item.external_id.starts_with(kPraefix)) continue;
        // Items with any other status are passed over, but the receipt as a whole is still stored
        // on the row.
        if (item.status != "inserted" && item.status != "updated" && item.status != "unchanged" &&
            item.status != "stale")
            continue;
        const auto ziffern = std::string_view(item.external_id).substr(kPraefix.size());
        std::int64_t erinnerung = 0;
        const auto [p, ec] =
            std::from_chars(ziffern.data(), ziffern.data() + ziffern.size(), erinnerung);
        // The whole rest must be a number: "erinnerung:42" gives 42, while "erinnerung:" and
        // "erinnerung:42x" are skipped.
        if (ziffern.empty() || ec != std::errc() || p != ziffern.data() + ziffern.size()) continue;
        std::uint64_t revision = 0;
        std::string ns;
        if (paket) {
            ns = paket->namespace_;
            for (const auto& gesendet : paket->items)
                if (gesendet.external_id == item.external_id) {
                    revision = gesendet.revision;
                    break;
                }
        }
        if (auto r = kel_wissen_vermerken(db, {.server = link.server,
                                               .owner = link.userId,
                                               .namensraum = ns,
                                               .external_id = item.external_id,
                                               .erinnerung = erinnerung,
                                               .knowledge = *item.id,
                                               .revision = static_cast<std::int64_t>(revision),
                                               .zeit = zeit});
            !r)
            return r;
    }
    // Shares the transaction with the items above, so the row is not marked as answered without
    // them.
    if (auto r = kel_import_quittieren(db, id, core::json::to_json(quittung), zeit); !r) return r;
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    return {};
}

Ergebnis<void> drain_knowledge_queue(const std::filesystem::path& datenordner,
                                     const std::shared_ptr<auth::Anmeldespeicher>& speicher) {
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(db.error());
    auto gelesen = kel_server_verbindung_lesen(*db);
    if (!gelesen) return std::unexpected(gelesen.error());
    if (!*gelesen || !(*gelesen)->connected) {
        // Without a connected link the runs, the access and the time of the last check are
        // cleared, so a new link begins with a fresh health check.
        auto z = kel_live_zustand_sperren();
        kel_live_laeufe_leeren(*z);
        z->zugang.reset();
        z->letzte_pruefung.reset();
        return {};
    }
    Connection c = **gelesen;
    // Open runs and deletions are read before the access, because they decide below whether a
    // missing login matters.
    auto offen = kel_offene_laeufe_der_verbindung(*db, c.server, c.userId);
    if (!offen) return std::unexpected(offen.error());
    auto loeschungen = kel_loeschungen_zaehlen(*db, c.server, c.userId);
    if (!loeschungen) return std::unexpected(loeschungen.error());
    if (kel_live_zustand_sperren()->schluessel_abgelehnt) return {};
    if (!speicher) return kontext::ohne_art(std::string(auth::kAnmeldespeicherNichtVerfuegbar));
    auto zugang = kel_server_zugang_laden(c, speicher);
    if (!zugang) return std::unexpected(zugang.error());
    if (!*zugang) {
        // A missing login is reported as a rejected key only if runs or deletions are waiting;
        // otherwise the pass just ends.
        if (!offen->empty() || *loeschungen > 0)
            kel_live_zustand_sperren()->schluessel_abgelehnt = true;
        return {};
    }
    const auto& z0 = **zugang;

    std::optional<KelUhrzeit> geprueft = kel_live_zustand_sperren()->letzte_pruefung;
    if (!geprueft || kel_uhr_jetzt() - *geprueft >= kPruefabstand) {
        // A failed check does not end the pass. The time stays unset or old, so the next pass
        // checks again, and the stored version is used meanwhile.
        if (auto h = auth::kel_server_health_abrufen(z0)) {
            kel_live_zustand_sperren()->letzte_pruefung = kel_uhr_jetzt();
            if (!h->version.empty() && h->version != c.version) {
                Connection neu = c;
                neu.version = h->version;
                auto r = kel_server_verbindung_ersetzen(*db, c, neu);
                if (!r) return std::unexpected(r.error());
                // The local copy follows only if the record was really replaced; otherwise this
                // pass goes on with the link as it was read.
                if (*r) c = std::move(neu);
            }
        }
    }
    // Deletions and imports are sent only if the version passes version_text_lesen; run tasks
    // further down do not depend on it.
    const bool neu = version_text_lesen(c.version);
    if (*loeschungen > 0 && neu) {
        const auto pause = kel_live_zustand_sperren()->loeschpause;
        if (!pause || kel_uhr_jetzt() >= *pause)
            if (auto r = loeschungen_senden(*db, c, z0); !r) return r;
    }
    if (neu) {
        auto n = kel_importe_warten(*db, c.server, c.userId);
        if (!n) return std::unexpected(n.error());
        bool jetzt_senden = false;
        if (*n) {
            auto& i = importzeit();
            std::lock_guard lock(i.m);
            const auto jetzt = kel_uhr_jetzt();
            if (!i.naechste || jetzt >= *i.naechste) {
                // Set before sending, so a failed round also waits: after a start at second 0, the
                // passes every 3 s skip the imports until second 60.
                i.naechste = jetzt + kImportabstand;
                jetzt_senden = true;
            }
        }
        if (jetzt_senden)
            if (auto r = kel_wissen_importe_senden(*db, c, z0); !r) return r;
    }

    // Declared outside the locked block on purpose: destroying a jthread requests its stop and
    // joins it, and a task that needs the live state to finish could not get it while this pass
    // held the lock.
    std::vector<std::jthread> beendet;
    {
        auto z = kel_live_zustand_sperren();
        for (const auto id : *offen) {
            // insert reports false if the run already has a task, so no run gets a second one.
            if (!z->mit_aufgabe.insert(id).second) continue;
            // A thread may remain under this id although its mark is gone; it is moved out first,
            // since emplace would not replace it.
            if (auto alt = z->aufgaben.find(id); alt != z->aufgaben.end()) {
                beendet.push_back(std::move(alt->second));
                z->aufgaben.erase(alt);
            }
            // Everything is captured by copy because the thread outlives this pass; jthread
            // supplies the stop token itself.
            z->aufgaben.emplace(id, std::jthread([datenordner, zugang = z0, owner = c.userId,
                                                  id](std::stop_token stop) {
                                    kel_lauf_aufgabe(datenordner, zugang, owner, id, stop);
                                }));
        }
        // Collects the threads whose ids are no longer marked as having a task.
        for (auto it = z->aufgaben.begin(); it != z->aufgaben.end();) {
            if (z->mit_aufgabe.contains(it->first)) {
                ++it;
                continue;
            }
            beendet.push_back(std::move(it->second));
            it = z->aufgaben.erase(it);
        }
    }
    return {};  // the finished tasks are joined here, outside the lock
}

void kel_server_abgleich(const std::filesystem::path& datenordner,
                         const std::shared_ptr<auth::Anmeldespeicher>& speicher,
                         const std::stop_token& stop) {
    auto sperre = platform::Sperrdatei::oeffnen(datenordner / "kel-server.lock");
    if (!sperre) {
        kel_live_zustand_sperren()->fehler =
            "Die Sperre für den Kel-Server-Abgleich fehlt: " + sperre.error();
        return;
    }
    // While another holder has the lock file, this waits and retries after each rest or wake-up.
    while (!sperre->versuchen()) {
        if (stop.stop_requested()) return;
        kel_warten_oder_wecken(kRast, stop);
    }
    while (!stop.stop_requested()) {
        // A failed pass is only noted in the live state; the loop carries on with the next one.
        if (auto r = drain_knowledge_queue(datenordner, speicher); !r)
            kel_live_zustand_sperren()->fehler = r.error().text;
        kel_warten_oder_wecken(kRast, stop);
    }
    std::vector<std::jthread> aufgaben;
    {
        auto z = kel_live_zustand_sperren();
        for (auto& [id, t] : z->aufgaben) {
            // All tasks are asked to stop before any is joined, so they wind down side by side.
            // The joins happen when `aufgaben` is destroyed, after the live lock is released and
            // before `sperre` goes, so the lock file is held until the last task has ended.
            t.request_stop();
            aufgaben.push_back(std::move(t));
        }
        z->aufgaben.clear();
    }
}

}  // namespace kelvo::mitarbeiter
