/*
 * Takes a stored run through its life on the Kel-Server. start_server_run reads the row afresh in
 * each pass, posts the run if it has no job, follows its event stream and asks for its record.
 * Events change the run in memory, which is mirrored into the live state and saved, so a later
 * pass goes on from the stored cursor. kel_lauf_ereignis_anwenden closes a run in one transaction.
 * Cancelling starts elsewhere: kel_server_laeufe_stoppen marks the rows, starts tasks for known
 * jobs and wakes the waiting loops.
 */
#include "mitarbeiter/kel_server/laeufe.hpp"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "core/json_felder.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/anfrage/modellanfrage.hpp"
#include "mitarbeiter/kel_server/anlagen.hpp"
#include "mitarbeiter/kel_server/kel_server.hpp"
#include "mitarbeiter/kel_server/live.hpp"
#include "mitarbeiter/speicher/kel_server/kel_gespraeche.hpp"
#include "mitarbeiter/speicher/kel_server/kel_nachrichten.hpp"

namespace kelvo::mitarbeiter {

namespace {

using auth::KelServerFehler;
using Art = KelServerFehler::Art;
using namespace std::chrono_literals;

constexpr auto kAnfangspause = 2s;
constexpr auto kHoechstpause = 30s;
constexpr auto kTextSpeicherabstand = 400ms;

// The three states after which a run is no longer followed. Other texts, including ones unknown
// here, count as still going on.
bool final_status(std::string_view s) {
    return s == "succeeded" || s == "failed" || s == "cancelled";
}

using core::json::textfeld;

// POST "/runs" under the run's request key.
std::expected<auth::Run, KelServerFehler> lauf_anlegen(const auth::KelServerZugang& zugang,
                                                       const KelServerLauf& lauf,
                                                       const std::vector<ContextItem>& items,
                                                       const std::stop_token& stop) {
    return kel_server_lauf_anlegen(zugang, lauf.prompt, items, lauf.server_conversation,
                                   lauf.request_key, stop);
}

std::expected<auth::Run, KelServerFehler> lauf_abrufen(const auth::KelServerZugang& zugang,
                                                       std::string_view job,
                                                       const std::stop_token& stop) {
    // The job id becomes part of the path, so it is checked before the address is put together.
    auto id = auth::kel_server_kennung_pruefen(job);
    if (!id) return std::unexpected(id.error());
    auto wert = auth::kel_server_json_anfrage(
        zugang, auth::kel_server_anfrage_bauen(zugang, "GET", "/runs/" + *id), stop);
    if (!wert) return std::unexpected(wert.error());
    auto run = core::json::from_value<auth::Run>(*wert);
    if (!run) return std::unexpected(KelServerFehler::antwortfehler(auth::kKelUnlesbar));
    return std::move(*run);
}

// The run's pending approvals into its live entry; any failure changes nothing.
void freigaben_laden(const auth::KelServerZugang& zugang, const KelServerLauf& lauf,
                     bool darf_entscheiden) {
    // Without a job there is nothing to pick the run's approvals by.
    if (!lauf.job) return;
    auto seite = auth::kel_server_freigaben_abrufen(zugang);
    if (!seite) return;
    auto liste = kel_freigabeliste_bauen(seite->items, *lauf.job, darf_entscheiden);
    // The lock is taken only after the request, so a slow server does not hold up other users of
    // the live state. The entry may have gone in the meantime, hence the lookup by id.
    auto z = kel_live_zustand_sperren();
    const auto it = z->laeufe.find(lauf.id);
    if (it == z->laeufe.end()) return;
    it->second.approvals = std::move(liste);
    kel_live_gespraech_aktualisieren(*z, it->second.conversation);
}

// How one opening of the event stream ended.
enum class Stromende { ende, final, freigaben, parserfehler };

struct Stromergebnis {
    Stromende ende = Stromende::ende;
    // Views only string literals returned by kel_lauf_ereignis_einarbeiten, so it stays valid
    // after the events are gone.
    std::optional<std::string_view> final_status;
    std::string parsertext;
};

}  // namespace

// Settles which server conversation the run goes to, once per run. False means "not yet": no
// conversation is known and an earlier run of the same chat still has no job, so posting now would
// open a second conversation beside the one that run is about to create.
Ergebnis<bool> kel_lauf_gespraech_verknuepfen(MitarbeiterDb& db, KelServerLauf& lauf,
                                              std::string_view server, std::string_view owner) {
    if (lauf.prepared) return true;
    auto gespraech = kel_gespraechszuordnung_lesen(db, lauf.gespraech, server, owner);
    if (!gespraech) return std::unexpected(gespraech.error());
    if (!*gespraech) {
        auto frueher = kel_frueherer_lauf_ohne_job(db, lauf.gespraech, server, owner, lauf.id);
        if (!frueher) return std::unexpected(frueher.error());
        if (*frueher) return false;
    }
    // Stored before the fields in memory change. A repeated attempt then finds prepared set and
    // sends the same conversation under the same request key.
    if (auto r = kel_lauf_vorbereitet(db, lauf.id, *gespraech); !r)
        return std::unexpected(r.error());
    lauf.server_conversation = std::move(*gespraech);
    lauf.prepared = true;
    return true;
}

Ergebnis<void> kel_gespraechszuordnung_speichern(MitarbeiterDb& db, const KelServerLauf& lauf,
                                                 std::string_view server, std::string_view owner,
                                                 std::string_view gespraech) {
    return kel_gespraechszuordnung_setzen(db, lauf.gespraech, server, owner, gespraech);
}

// Used when the server no longer knows the conversation. The run gets a new request key because
// its next request differs from the one sent under the old key: it names no conversation.
Ergebnis<void> kel_lauf_neues_gespraech(MitarbeiterDb& db, KelServerLauf& lauf,
                                        std::string_view server, std::string_view owner) {
    auto kennung = kel_auftragskennung_erzeugen();
    if (!kennung) return std::unexpected(kennung.error());
    auto notice = lauf.notice;
    // The notice is built on a copy, so a failure further down leaves the caller's run as it was.
    KelServerLauf probe = lauf;
    kel_lauf_hinweis_ergaenzen(probe, kGespraechNeu);
    // Dropping the old conversation and renewing the request belong together. With only the first
    // done, the run would keep its old key; with only the second, later runs would go on using the
    // lost conversation.
    auto t = store::Transaktion::beginnen(db.verbindung, store::Transaktion::Art::Immediate);
    if (!t) return kontext::aus_speicher(t.error());
    if (auto r = kel_gespraechszuordnung_loeschen(db, lauf.gespraech, server, owner); !r) return r;
    if (auto r = kel_lauf_neu_anfragen(db, lauf.id, *kennung, probe.notice); !r) return r;
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    lauf.request_key = std::move(*kennung);
    lauf.server_conversation.reset();
    // With prepared set and no conversation, the linking step is skipped and the server opens a
    // new one.
    lauf.prepared = true;
    lauf.notice = std::move(probe.notice);
    return {};
}

void kel_lauf_hinweis_ergaenzen(KelServerLauf& lauf, std::string_view satz) {
    if (!lauf.notice) {
        lauf.notice = std::string(satz);
        return;
    }
    // A sentence already contained is not added again, so repeated events or attempts do not
    // lengthen the notice. Different sentences are joined by a space.
    if (lauf.notice->find(satz) != std::string::npos) return;
    *lauf.notice += ' ';
    *lauf.notice += satz;
}

// Works one event into the run and returns a status only for "done", "error" and "cancelled". It
// leaves lauf.status alone in those cases, as the caller still has to close the run. Unknown names
// move the cursor and change nothing else.
std::optional<std::string_view> kel_lauf_ereignis_einarbeiten(KelServerLauf& lauf,
                                                              const auth::KelEreignis& e) {
    // The cursor never goes back, and an id above the signed range is capped before the cast,
    // where it would otherwise turn negative.
    lauf.cursor = std::max<std::int64_t>(
        lauf.cursor,
        static_cast<std::int64_t>(std::min<std::uint64_t>(
            e.id, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))));
    const auto& n = e.name;
    if (n == "text") {
        if (const auto* t = textfeld(e.data, "text")) lauf.answer += *t;
        lauf.status = "running";
        kel_live_schreibt_setzen(lauf.id, true);
    } else if (n == "reset") {
        const auto* t = textfeld(e.data, "text");
        lauf.answer = t ? *t : std::string();
        // Tells the mirror that the text was replaced and not extended. Length alone would not
        // show it: "Hallo" replaced by "Guten Tag" is longer too.
        ++lauf.antwortstand;
        lauf.status = "running";
        kel_live_schreibt_setzen(lauf.id, true);
    } else if (n == "done") {
        return "succeeded";
    } else if (n == "error") {
        const auto* m = textfeld(e.data, "message");
        lauf.fehler = m ? std::optional<std::string>(*m) : std::nullopt;
        return "failed";
    } else if (n == "cancelled") {
        return "cancelled";
    } else if (n == "cancelling") {
        lauf.status = "cancelling";
    } else if (n == "approval") {
        lauf.status = "waiting_approval";
        kel_live_schreibt_setzen(lauf.id, false);
    } else if (n == "approval_decided") {
        lauf.status = "running";
        kel_live_schreibt_setzen(lauf.id, false);
    } else if (n == "routing") {
        lauf.status = "running";
        const auto* m = textfeld(e.data, "mode");
        kel_live_modus_setzen(lauf.id, m ? std::optional<std::string>(*m) : std::nullopt);
    } else if (n == "context") {
        // The type is checked first, since the data comes from the server and need not be an
        // object; only a literal true adds the notice.
        if (e.data.is_object() && e.data.contains("truncated") && e.data["truncated"] == true)
            kel_lauf_hinweis_ergaenzen(lauf, kKontextGekuerzt);
    } else if (n == "tool_start") {
        lauf.status = "running";
        kel_live_werkzeugaufruf_vermerken(e.data, lauf.id, false);
    } else if (n == "tool_end") {
        kel_live_werkzeugaufruf_vermerken(e.data, lauf.id, true);
    }
    return std::nullopt;
}

void kel_live_lauf_spiegeln(const KelServerLauf& lauf) {
    auto z = kel_live_zustand_sperren();
    auto [it, neu] = z->laeufe.try_emplace(lauf.id);
    auto& e = it->second;
    if (neu) {
        e.run = lauf.id;
        e.conversation = lauf.gespraech;
        // A new entry takes over the run's current count, so its empty text is filled by the
        // append below and not treated as a replacement.
        e.quellstand = lauf.antwortstand;
    }
    e.status = lauf.status;
    // While the run's answer only grew, append what is new instead of copying it all again.
    if (e.quellstand == lauf.antwortstand && lauf.answer.size() >= e.text.size()) {
        // With "Hal" mirrored and "Hallo" in the run, copying starts at position 3 and adds "lo".
        // The size check above matters, as a start beyond the end of the answer would throw.
        e.text.append(lauf.answer, e.text.size());
    } else {
        e.text = lauf.answer;
        e.quellstand = lauf.antwortstand;
        // Signals to readers of the entry that the text they have so far is no longer the
        // beginning of the new one.
        ++e.textstand;
    }
    e.seq = static_cast<std::uint64_t>(std::max<std::int64_t>(lauf.cursor, 0));
    e.notice = lauf.notice;
    kel_lauf_hinweis_anhaengen(e);
    kel_live_gespraech_aktualisieren(*z, e.conversation);
}

// Picks the message that ends the run in the chat. Blank errors and blank answers get a fixed
// sentence, so failed and succeeded runs always leave a message.
std::optional<std::string> kel_lauf_schlusstext(std::string_view status, std::string_view antwort,
                                                const std::optional<std::string>& fehler,
                                                bool abbruch) {
    if (status == "failed") {
        if (fehler && !core::utf8::ist_leer(*fehler))
            return "Der Kel-Server konnte den Auftrag nicht abschließen: " +
                   std::string(core::utf8::trimmen(*fehler));
        return std::string("Der Kel-Server konnte den Auftrag nicht abschließen.");
    }
    if (status == "succeeded") {
        if (!core::utf8::ist_leer(antwort)) return std::string(antwort);
        return std::string("Der Kel-Server hat den Auftrag ohne Antworttext abgeschlossen.");
    }
    // Anything but failed and succeeded counts as cancelled here. If the user asked for it, no
    // message is needed; otherwise the chat must say that the server did it.
    if (abbruch) return std::nullopt;
    return std::string(
        "Der Auftrag wurde am Kel-Server abgebrochen. Bereits ausgeführte Aktionen bleiben "
        "bestehen.");
}

Ergebnis<void> kel_lauf_ereignis_anwenden(MitarbeiterDb& db, KelServerLauf& lauf,
                                          std::string_view status,
                                          const std::optional<std::string>& antwort,
                                          const std::optional<std::string>& fehler,
                                          std::int64_t zeit) {
    // The answer given by the caller wins unless it is absent or blank; then the text gathered
    // from the stream is kept, so a record without an answer does not erase it.
    const std::string gewaehlt =
        antwort && !core::utf8::ist_leer(*antwort) ? *antwort : lauf.answer;
    {
        // Immediate takes the write lock at the start, so neither the cancel mark nor the check
        // for an existing answer can be overtaken by another writer before the commit.
        auto t = store::Transaktion::beginnen(db.verbindung, store::Transaktion::Art::Immediate);
        if (!t) return kontext::aus_speicher(t.error());
        auto abbruch = kel_lauf_abbruch_verlangt(db, lauf.id);
        if (!abbruch) return std::unexpected(abbruch.error());
        // The mark in the row is newer than the loaded copy, since a cancel may have arrived while
        // the stream was open; the copy serves only if the row gives no value.
        const bool abgebrochen = abbruch->value_or(lauf.cancel_requested);
        const auto schluss = kel_lauf_schlusstext(status, gewaehlt, fehler, abgebrochen);
        auto offen = kel_lauf_ohne_antwort(db, lauf.id);
        if (!offen) return std::unexpected(offen.error());
        // Closing the same run twice must not add a second message. If it is already answered,
        // nothing is written and only the state in memory follows.
        if (*offen) {
            std::optional<std::int64_t> antwortnachricht;
            if (schluss) {
                // A stored answer of Kel never carries approval suggestions of its own.
                const auto text = freigabevorschlaege_entfernen(*schluss, false);
                auto r = kel_antwort_eintragen(db.verbindung, text, zeit, lauf.gespraech);
                if (!r) return std::unexpected(r.error());
                antwortnachricht = *r;
            }
            if (auto r = kel_lauf_beenden(db, lauf.id, status, gewaehlt, fehler, lauf.cursor,
                                          antwortnachricht);
                !r)
                return r;
        }
        if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    }
    lauf.status = std::string(status);
    lauf.answer = gewaehlt;
    // Comes after the block, so the transaction is over and the live entry is refreshed from
    // committed data.
    kel_live_eintrag_aktualisieren(lauf.id);
    return {};
}

// Decides what follows a failed attempt. A refused key stops the loop but leaves the run open in
// the database, an error other than "no answer" ends the run with its text, and no answer at all
// leads to a wait and another try.
KelUeberwachung kel_server_verbindung_ueberwachen(const KelServerFehler& fehler,
                                                  const auth::KelServerZugang& zugang,
                                                  std::chrono::milliseconds& pause,
                                                  std::int64_t run, const std::stop_token& stop) {
    if (fehler.art == Art::SchluesselAbgelehnt) {
        kel_live_zustand_zuruecksetzen(run, "key");
        return {KelUeberwachung::Art::stopp, {}};
    }
    if (fehler.art != Art::KeineAntwort)
        return {KelUeberwachung::Art::aufgeben, auth::kel_server_fehler_text(fehler)};
    std::string_view grund = "server";
    // The health request only refines the reason shown. If it fails too, or reports both model and
    // worker as ready, "server" stays.
    if (auto h = auth::kel_server_health_abrufen(zugang)) {
        if (!h->model_configured)
            grund = "model";
        else if (!h->worker_ready)
            grund = "worker";
    }
    kel_live_zustand_zuruecksetzen(run, grund);
    kel_warten_oder_wecken(pause, stop);
    // Starting from 2 s, the waits are 2, 4, 8, 16 and then 30 s each time. The pause belongs to
    // the caller and so survives from one attempt to the next.
    pause = std::min<std::chrono::milliseconds>(pause * 2, kHoechstpause);
    return {KelUeberwachung::Art::weiter, {}};
}

// Runs until the row is closed, a stop is requested, the link no longer fits or saving fails. An
// empty result therefore does not prove that the run is finished, while an error comes from the
// local database or from preparing the run.
Ergebnis<void> start_server_run(const std::filesystem::path& datenordner,
                                const auth::KelServerZugang& zugang, std::string_view owner,
                                std::int64_t run, const std::stop_token& stop) {
    // Lives outside the loop so that it can grow over several failed passes; received data sets it
    // back.
    std::chrono::milliseconds pause = kAnfangspause;
    // The task opens its own database from the folder instead of borrowing one from whoever
    // started it.
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(db.error());
    const auto beenden = [&](KelServerLauf& lauf, std::string_view status,
                             const std::optional<std::string>& antwort,
                             const std::optional<std::string>& fehler) {
        return kel_lauf_ereignis_anwenden(*db, lauf, status, antwort, fehler, kel_jetzt_ms());
    };
    for (;;) {
        if (stop.stop_requested()) return {};
        // Read afresh in every pass, as other code may have marked the run as cancelled or closed
        // it during a wait.
        auto geladen = kel_offene_laeufe_laden(*db, run);
        if (!geladen) return std::unexpected(geladen.error());
        if (!*geladen) {
            kel_live_eintrag_aktualisieren(run);
            return {};
        }
        auto link = kel_server_verbindung_lesen(*db);
        if (!link) return std::unexpected(link.error());
        // The access and owner were fixed when the task began. If the link now names another
        // server or user, the run must not continue under the old login, so the task leaves and
        // the row stays as it is.
        if (!*link || !(*link)->connected || (*link)->server != zugang.basis ||
            (*link)->userId != owner) {
            kel_live_eintrag_aktualisieren(run);
            return {};
        }
        const bool darf_entscheiden = kel_rolle_darf_entscheiden((*link)->role);
        auto& lauf = **geladen;
        kel_live_lauf_spiegeln(lauf);

        // What failed in this attempt goes to the monitor.
        std::optional<KelServerFehler> fehlschlag;
        if (!lauf.job) {
            // No job is recorded, so there is nothing to cancel at the server and the run is
            // closed locally.
            if (lauf.cancel_requested)
                return beenden(lauf, "cancelled", std::nullopt, std::nullopt);
            auto bereit = kel_lauf_gespraech_verknuepfen(*db, lauf, (*link)->server, owner);
            if (!bereit) return std::unexpected(bereit.error());
            if (!*bereit) {
                // The earlier run cannot get its job while the key is refused, so waiting for it
                // would go on without end.
                if (kel_live_zustand_sperren()->schluessel_abgelehnt) return {};
                kel_warten_oder_wecken(1s, stop);
                continue;
            }
            auto items = kel_anlagen_lesen(lauf.context);
            if (!items) return beenden(lauf, "failed", std::nullopt, std::string(kAnlagenUnlesbar));
            auto angelegt = lauf_anlegen(zugang, lauf, *items, stop);
            // Tested before the result is used. A stop here leaves the row without a job, and a
            // later start posts it again under the same request key.
            if (stop.stop_requested()) return {};
            if (angelegt) {
                lauf.job = angelegt->id;
                lauf.status = angelegt->status;
                // The conversation is stored before the job. A later run of this chat waits while
                // this one has no job, and once that wait ends it must find the conversation to
                // join.
                if (angelegt->conversation_id)
                    if (auto r = kel_gespraechszuordnung_speichern(
                            *db, lauf, (*link)->server, owner, *angelegt->conversation_id);
                        !r)
                        return r;
                if (auto r = kel_lauf_speichern(*db, lauf); !r) return r;
                kel_live_zustand_zuruecksetzen(lauf.id, std::nullopt);
                kel_live_lauf_spiegeln(lauf);
            } else if (angelegt.error().art == Art::EintragUnbekannt && lauf.server_conversation) {
                if (auto r = kel_lauf_neues_gespraech(*db, lauf, (*link)->server, owner); !r)
                    return r;
                continue;
            } else {
                fehlschlag = angelegt.error();
            }
        } else if (lauf.cancel_requested && lauf.status != "cancelling") {
            auto abbruch = auth::kel_server_lauf_abbrechen(zugang, *lauf.job);
            if (abbruch) {
                lauf.status = "cancelling";
                if (auto r = kel_lauf_speichern(*db, lauf); !r) return r;
                kel_live_lauf_spiegeln(lauf);
            } else if (abbruch.error().art != Art::EintragUnbekannt &&
                       abbruch.error().art != Art::Konflikt) {
                fehlschlag = abbruch.error();
            }
        }

        // Follow the event stream, then ask for the run's record.
        while (!fehlschlag) {
            auto id = auth::kel_server_kennung_pruefen(*lauf.job);
            if (!id) {
                fehlschlag = id.error();
                break;
            }
            // Sent both as a query value and as a header: with cursor 41 these are "after=41" and
            // "Last-Event-ID: 41", and the server is asked for what follows event 41.
            const auto nach = std::to_string(lauf.cursor);
            auto anfrage = auth::kel_server_anfrage_bauen(zugang, "GET",
                                                          "/runs/" + *id + "/events?after=" + nach);
            anfrage.kopfzeilen.emplace_back("Accept", "text/event-stream");
            anfrage.kopfzeilen.emplace_back("Last-Event-ID", nach);
            bool verbunden = false;
            Stromergebnis strom;
            auth::KelEreignisPuffer puffer;
            auto zuletzt_gespeichert = kel_uhr_jetzt();
            // The callback can only return true or false, so a failed save is parked here and
            // returned once the request is over.
            std::optional<Ergebnis<void>> speicherfehler;
            auth::KelEmpfang empfang;
            empfang.stopp = stop;
            empfang.teil = [&](std::string_view stueck) {
                // Only received bytes count as a connection. They reset the pause to 2 s, so one
                // long outage does not slow down the reaction to the next.
                if (!verbunden) {
                    verbunden = true;
                    pause = kAnfangspause;
                    kel_live_zustand_zuruecksetzen(lauf.id, std::nullopt);
                }
                auto ereignisse = auth::kel_ereignisse_lesen(puffer, stueck);
                if (!ereignisse) {
                    strom.ende = Stromende::parserfehler;
                    strom.parsertext = ereignisse.error().meldung;
                    return false;
                }
                for (const auto& e : *ereignisse) {
                    // The status may be final before the first event, for instance from the answer
                    // to the POST. The events are then passed over and the record decides.
                    if (final_status(lauf.status)) break;
                    strom.final_status = kel_lauf_ereignis_einarbeiten(lauf, e);
                    kel_live_lauf_spiegeln(lauf);
                    if (strom.final_status) {
                        strom.ende = Stromende::final;
                        return false;
                    }
                    const auto jetzt = kel_uhr_jetzt();
                    // Text arrives in many small pieces, so it is saved only when more than 400 ms
                    // have passed: with pieces every 100 ms the fifth is written. Other events are
                    // saved at once, as they change more than the text.
                    if (e.name != "text" || jetzt - zuletzt_gespeichert > kTextSpeicherabstand) {
                        if (auto r = kel_lauf_speichern(*db, lauf); !r) {
                            speicherfehler = std::move(r);
                            return false;
                        }
                        zuletzt_gespeichert = jetzt;
                    }
                    if (e.name == "approval" || e.name == "approval_decided") {
                        // The approvals are fetched between two openings of the stream.
                        strom.ende = Stromende::freigaben;
                        return false;
                    }
                }
                return true;
            };
            // Covers a run loaded in this state as well as one whose stream was just left for an
            // "approval" event.
            if (lauf.status == "waiting_approval") freigaben_laden(zugang, lauf, darf_entscheiden);
            auto antwort = auth::kel_server_anfrage_mit_anmeldung(zugang, anfrage, empfang);
            if (speicherfehler) return std::move(*speicherfehler);
            // A stop saves first, so text received since the last timed save is kept along with
            // its cursor.
            if (stop.stop_requested()) return kel_lauf_speichern(*db, lauf);
            // Nothing arrived at all, so this is a plain failure. If the stream broke after some
            // data, the code goes on and lets the record tell how the run stands.
            if (!antwort && !verbunden) {
                if (antwort.error().art == Art::EintragUnbekannt)
                    return beenden(lauf, "failed", std::nullopt, std::string(kLaufUnbekannt));
                fehlschlag = antwort.error();
                break;
            }
            if (auto r = kel_lauf_speichern(*db, lauf); !r) return r;
            if (strom.ende == Stromende::freigaben) {
                // A run waiting for approval loads them before the stream opens again.
                if (lauf.status != "waiting_approval")
                    freigaben_laden(zugang, lauf, darf_entscheiden);
                continue;
            }
            auto record = lauf_abrufen(zugang, *lauf.job, stop);
            if (stop.stop_requested()) return {};
            if (strom.ende == Stromende::parserfehler) {
                // The same event would come again at this cursor: fetch once, then end the run
                // here and at the server rather than poll it for ever.
                if (record && record->history_invalidated) {
                    // The streamed text is cleared because kel_lauf_ereignis_anwenden would fall
                    // back to it and show an answer that no longer counts.
                    lauf.answer.clear();
                    return beenden(lauf, "failed", std::nullopt, std::string(kVerlaufVerworfen));
                }
                if (record && final_status(record->status))
                    return beenden(lauf, record->status, record->answer, record->last_error);
                (void)auth::kel_server_lauf_abbrechen(zugang, *lauf.job);
                return beenden(lauf, "failed", std::nullopt, strom.parsertext);
            }
            if (record) {
                if (record->history_invalidated) {
                    lauf.answer.clear();
                    return beenden(lauf, "failed", std::nullopt, std::string(kVerlaufVerworfen));
                }
                // The record has the last word on outcome and answer, even if the stream ended
                // without a final event.
                if (final_status(record->status))
                    return beenden(lauf, record->status, record->answer, record->last_error);
                lauf.status = record->status;
                if (auto r = kel_lauf_speichern(*db, lauf); !r) return r;
                kel_live_lauf_spiegeln(lauf);
                // Keeps the loop from hammering a server that closes the stream at once while the
                // run goes on; a wake-up shortens the wait.
                kel_warten_oder_wecken(1s, stop);
                break;  // from the stored row again
            }
            if (record.error().art == Art::EintragUnbekannt)
                return beenden(lauf, "failed", std::nullopt, std::string(kLaufUnbekannt));
            // The stream already named the outcome, so an unreachable record need not hold up the
            // end. Passing no answer keeps the streamed text.
            if (record.error().art == Art::KeineAntwort && strom.final_status)
                return beenden(lauf, *strom.final_status, std::nullopt, lauf.fehler);
            fehlschlag = record.error();
        }
        // Reached without a failure only through the break after a record that is still open, so
        // the next pass starts without a growing pause.
        if (!fehlschlag) continue;
        const auto u = kel_server_verbindung_ueberwachen(*fehlschlag, zugang, pause, lauf.id, stop);
        if (u.art == KelUeberwachung::Art::stopp) return {};
        if (u.art == KelUeberwachung::Art::aufgeben)
            return beenden(lauf, "failed", std::nullopt, u.text);
    }
}

// Body of a run's task. It removes the run from mit_aufgabe whatever the result, as otherwise the
// run would still be listed as having a task, and it keeps the lock for both changes so that they
// are seen together.
void kel_lauf_aufgabe(const std::filesystem::path& datenordner, const auth::KelServerZugang& zugang,
                      const std::string& owner, std::int64_t run, const std::stop_token& stop) {
    auto r = start_server_run(datenordner, zugang, owner, run, stop);
    auto z = kel_live_zustand_sperren();
    z->mit_aufgabe.erase(run);
    if (r)
        z->fehler.reset();
    else
        z->fehler = "Der Auftragsstand konnte nicht gespeichert werden: " + r.error().text;
}

// Checks all limits before any request is sent, so a refused run costs no traffic and comes back
// as a preparation error.
std::expected<auth::Run, auth::KelServerFehler> kel_server_lauf_anlegen(
    const auth::KelServerZugang& zugang, std::string_view prompt_text,
    const std::vector<ContextItem>& items, const std::optional<std::string>& gespraech,
    std::string_view schluessel, const std::stop_token& stop) {
    const auto prompt = core::utf8::trimmen(prompt_text);
    // Trimming serves only the test for emptiness. The length is measured on the full text, spaces
    // included, since that text is what gets sent.
    if (prompt.empty() || kel_utf16_laenge(prompt_text) > 32'000)
        return std::unexpected(auth::KelServerFehler::vorbereitung(
            "Der Kel-Server nimmt höchstens 32000 Zeichen je Auftrag an."));
    if (items.size() > kKelAnlagenHoechst || kel_anlagen_groesse(items) > kKelAnlagenZeichen)
        return std::unexpected(
            auth::KelServerFehler::vorbereitung("Der Kel-Server nimmt höchstens 16 Anlagen mit "
                                                "zusammen 128000 Zeichen je Auftrag an."));
    // The ordered type keeps keys as inserted, so a repeated attempt with the same values produces
    // the same bytes under its key.
    nlohmann::ordered_json body{{"prompt", prompt_text}};
    if (gespraech) {
        auto id = auth::kel_server_kennung_pruefen(*gespraech);
        if (!id) return std::unexpected(id.error());
        body["conversation_id"] = *id;
    }
    if (!items.empty()) {
        auto wert = core::json::parse(kel_anlagen_json(items));
        if (!wert)
            return std::unexpected(
                auth::KelServerFehler::vorbereitung("Der Kontext des Auftrags ist unlesbar."));
        // Goes through text because the parsed value has another JSON type than the body.
        body["context"] = nlohmann::ordered_json::parse(wert->dump());
    }
    auto anfrage = auth::kel_server_anfrage_bauen(zugang, "POST", "/runs");
    // The caller passes the run's stored key, so a POST repeated after a lost answer can be
    // recognised as the same order.
    anfrage.kopfzeilen.emplace_back("Idempotency-Key", std::string(schluessel));
    anfrage.kopfzeilen.emplace_back("Content-Type", "application/json");
    anfrage.body = body.dump();
    auto wert = auth::kel_server_json_anfrage(zugang, std::move(anfrage), stop);
    if (!wert) return std::unexpected(wert.error());
    auto run = core::json::from_value<auth::Run>(*wert);
    if (!run) return std::unexpected(auth::KelServerFehler::antwortfehler(auth::kKelUnlesbar));
    return std::move(*run);
}

namespace {

// The cancel tasks: each owned here until it ends; ended ones are joined when the next starts.
struct Abbruchaufgabe {
    // Shared by the list entry and the thread, so the flag lives as long as either needs it.
    std::shared_ptr<std::atomic<bool>> fertig;
    std::jthread faden;
};
// Guards g_abbrueche; the list is read and changed only while it is held.
std::mutex g_abbrueche_mutex;
std::vector<Abbruchaufgabe> g_abbrueche;

void kel_abbruch_starten(const auth::KelServerZugang& zugang, const std::string& job) {
    auto fertig = std::make_shared<std::atomic<bool>>(false);
    // Captures copies, as the thread may outlive the caller's access and job text.
    std::jthread faden([zugang, job, fertig] {
        kel_lauf_abbruch_aufgabe(zugang, job);
        fertig->store(true);
    });
    // Declared outside the locked block: destroying a jthread joins it, and this way the joining
    // happens after the mutex is released.
    std::vector<Abbruchaufgabe> beendet;
    {
        const std::lock_guard lock(g_abbrueche_mutex);
        // Moves the tasks still running to the front, so the ended ones form one range that can be
        // taken out in a single step.
        const auto ende =
            std::stable_partition(g_abbrueche.begin(), g_abbrueche.end(),
                                  [](const Abbruchaufgabe& a) { return !a.fertig->load(); });
        std::move(ende, g_abbrueche.end(), std::back_inserter(beendet));
        g_abbrueche.erase(ende, g_abbrueche.end());
        g_abbrueche.push_back({std::move(fertig), std::move(faden)});
    }
}

}  // namespace

// Without a readable, connected link there is nothing to address, and the call succeeds without
// doing anything.
Ergebnis<void> kel_server_laeufe_stoppen(MitarbeiterDb& db) {
    auto gelesen = kel_server_verbindung_lesen(db);
    if (!gelesen || !*gelesen || !(*gelesen)->connected) return {};
    const Connection& link = **gelesen;
    auto& v = db.verbindung;
    auto jobs = kel_offene_jobs(v, db.gespraech, link.server, link.userId);
    if (!jobs) return std::unexpected(jobs.error());
    if (jobs->empty()) return {};
    // The marks are written before any task starts or any loop wakes. A woken loop reads its row
    // again and must find the mark there, and runs without a job are stopped by it alone.
    if (auto r = kel_abbruch_vormerken(v, db.gespraech, link.server, link.userId); !r) return r;
    // Copied out so that the lock is not held while threads are started. Without a cached access
    // no task starts, and the runs' own loops send the cancel.
    std::optional<auth::KelServerZugang> zugang = kel_live_zustand_sperren()->zugang;
    if (zugang)
        for (const auto& job : *jobs)
            if (job) kel_abbruch_starten(*zugang, *job);
    kel_server_wecken();
    return {};
}

void kel_lauf_abbruch_aufgabe(const auth::KelServerZugang& zugang, const std::string& job) {
    (void)auth::kel_server_lauf_abbrechen(zugang, job);
    // Wakes the loops whether or not the request worked, since the mark in the database lets a
    // waiting run ask again itself.
    kel_server_wecken();
}

}  // namespace kelvo::mitarbeiter
