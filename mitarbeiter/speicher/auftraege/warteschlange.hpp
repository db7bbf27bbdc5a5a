#pragma once

// The job queue's housekeeping on `arbeit` and `aktionen`: what the start repairs after the
// process ended mid-work, and the status moves of the cycle. Each statement runs on its own
// unless the caller holds a transaction.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/speicher/zeilenvorrat.hpp"

namespace kelvo::mitarbeiter {

// ---- At start

// Jobs that asked back are cancelled: their question is gone with the process.
[[nodiscard]] Ergebnis<void> rueckfragen_abbrechen(MitarbeiterDb& db);
// The internet promises and questions jobs carried are dropped.
[[nodiscard]] Ergebnis<void> internetzusagen_vergessen(MitarbeiterDb& db);
// The `live:` keys of `meta`.
[[nodiscard]] Ergebnis<void> live_zustaende_loeschen(MitarbeiterDb& db);
// Running jobs become interrupted; answers how many.
[[nodiscard]] Ergebnis<std::int64_t> laufende_arbeiten_unterbrechen(MitarbeiterDb& db);
// Running actions have an unknown outcome.
[[nodiscard]] Ergebnis<void> laufende_aktionen_unklar_setzen(MitarbeiterDb& db);
// Approval jobs queued before `start` (by an earlier run) lapse.
[[nodiscard]] Ergebnis<void> wartende_freigabeauftraege_verfallen(MitarbeiterDb& db,
                                                                  std::int64_t start);
// The done or refused actions of jobs that still wait for approval.
struct BeantworteteAktion {
    std::int64_t id;
    std::string status;
    std::optional<std::string> ergebnis;
};
[[nodiscard]] Ergebnis<std::vector<BeantworteteAktion>> beantwortete_freigabeaktionen(
    MitarbeiterDb& db);
// Interrupted jobs but approvals wait again unless one of their actions has an unclear outcome.
[[nodiscard]] Ergebnis<void> unterbrochene_arbeiten_fortsetzen(MitarbeiterDb& db);
// The failed chat jobs of open conversations that ended at the work limit.
struct Grenzabbruch {
    std::int64_t id, gespraech;
    std::string inhalt;
};
[[nodiscard]] Ergebnis<std::vector<Grenzabbruch>> arbeitsgrenze_abbrueche_laden(MitarbeiterDb& db);

// ---- When the settings change

// Jobs held at the daily limit wait again (the limit was raised).
[[nodiscard]] Ergebnis<void> budgetarbeiten_fortsetzen(MitarbeiterDb& db);
// Paused jobs wait again (the co-worker was switched on).
[[nodiscard]] Ergebnis<void> pausierte_arbeiten_fortsetzen(MitarbeiterDb& db);

// ---- The job list and failure records

// A job as its conversation's list shows it.
struct Auftragszeile {
    std::int64_t id;
    std::string art, status, inhalt;
    std::int64_t zeit;
};
// The selected conversation's running job, else its oldest waiting one (`art` and `zeit` left
// empty).
[[nodiscard]] Ergebnis<std::optional<Auftragszeile>> aktuelle_arbeit_laden(MitarbeiterDb& db);
// The conversation's 100 newest jobs that were not tidied away, newest first.
[[nodiscard]] Ergebnis<std::vector<Auftragszeile>> auftragszeilen_laden(MitarbeiterDb& db);
// A listed job's actions in the conversation as one part of its key, with their ids.
struct Aktionsteil {
    std::string bytes;
    std::vector<std::int64_t> aktionen;
    bool markiert = true;  // every action has a marker (else the entry is always built)
};
// One listed job as the job list keeps it between polls: the change markers of what its entry is
// built from (its own row, the rows of its actions in the conversation, the bytes of its newest
// message that starts with "Auftrag <id>: ") and the entry.
struct Auftragssatz {
    std::int64_t id = 0;
    Marke zeile;  // none: the row has no marker
    std::shared_ptr<const Aktionsteil> teil;
    std::optional<std::string> meldung;
    Eintrag eintrag;  // none: to be built
    [[nodiscard]] bool markiert() const { return zeile && teil && teil->markiert; }
};
// The records of the listed jobs in their list's order (newest first), with the actions' counter
// they were read under and each listed action's job (by action).
struct Auftragssaetze {
    std::int64_t aktionszaehler = 0;  // 0: not told
    std::vector<Auftragssatz> saetze;
    std::vector<std::pair<std::int64_t, std::int64_t>> aktion_job;
};
// The conversation's listed jobs as `auftragszeilen_laden` lists them, mended from the last poll's
// records `alt`: only the parts of the jobs whose actions were written since (the one they
// belonged to and the one they belong to now) are read, the payloads not at all. A record whose
// row's marker, actions and message stayed is the last one moved over with its entry; every other
// one has none (its entry is built).
[[nodiscard]] Ergebnis<Auftragssaetze> auftragssaetze_lesen(MitarbeiterDb& db, Auftragssaetze alt);
// One listed job's row by its id; none when it has none.
[[nodiscard]] Ergebnis<std::optional<Auftragszeile>> auftragszeile_laden(MitarbeiterDb& db,
                                                                         std::int64_t id);
// Whether the conversation has a work plan with a title.
[[nodiscard]] Ergebnis<bool> gespraech_hat_arbeitsplan(MitarbeiterDb& db);
// The newest message of the conversation that starts with "Auftrag <arbeit>: ".
[[nodiscard]] Ergebnis<std::optional<std::string>> auftragsmeldung_lesen(MitarbeiterDb& db,
                                                                         std::int64_t arbeit);
// The job's done actions.
[[nodiscard]] Ergebnis<std::int64_t> erledigte_aktionen_zaehlen(MitarbeiterDb& db,
                                                                std::int64_t arbeit);
// Whether an action of the job runs, waits or has an outcome still to check.
[[nodiscard]] Ergebnis<bool> arbeit_hat_unsichere_aktionen(MitarbeiterDb& db, std::int64_t arbeit);
// Whether every action of the job failed its check before it changed anything.
[[nodiscard]] Ergebnis<bool> arbeit_nur_abgewiesene_aktionen(MitarbeiterDb& db,
                                                             std::int64_t arbeit);
[[nodiscard]] Ergebnis<bool> arbeit_ohne_aktionen(MitarbeiterDb& db, std::int64_t arbeit);
// A failed job waits again with its failure and retry counts cleared.
[[nodiscard]] Ergebnis<void> fehlgeschlagene_arbeit_zuruecksetzen(MitarbeiterDb& db,
                                                                  std::int64_t arbeit);
// The job failed with this content unless it was cancelled; false when nothing changed.
[[nodiscard]] Ergebnis<bool> arbeitsfehler_schreiben(MitarbeiterDb& db, std::int64_t arbeit,
                                                     std::string_view inhalt);
// The same for a job of any conversation.
[[nodiscard]] Ergebnis<void> verwaisten_fehler_schreiben(MitarbeiterDb& db, std::int64_t arbeit,
                                                         std::string_view inhalt);
// The stored content of a job of any conversation.
[[nodiscard]] Ergebnis<std::optional<std::string>> arbeitsinhalt_lesen(MitarbeiterDb& db,
                                                                       std::int64_t arbeit);
// The failed chat jobs whose memory changed under them after only done actions: id, content.
[[nodiscard]] Ergebnis<std::vector<std::pair<std::int64_t, std::string>>> gedaechtnisfehler_laden(
    MitarbeiterDb& db);
// A failed job waits again with this content.
[[nodiscard]] Ergebnis<void> fehlerarbeit_erneut_einreihen(MitarbeiterDb& db, std::int64_t arbeit,
                                                           std::string_view inhalt);
// Chat jobs that failed only because the memory changed, though every action
// was carried out, go back to the queue once.
[[nodiscard]] Ergebnis<void> gedaechtnisfehler_aufheben(MitarbeiterDb& db);

// The conversation's jobs but deleted ones, by id, as {content, id, kind, status, time};
// `inhalt` that is no JSON gives content null.
[[nodiscard]] Ergebnis<std::vector<nlohmann::json>> exportierte_arbeiten_laden(
    MitarbeiterDb& db, std::int64_t gespraech);

// ---- In the cycle

// A job of new items (`inhalt` as JSON text).
[[nodiscard]] Ergebnis<void> ereignisarbeit_einreihen(MitarbeiterDb& db, std::string_view inhalt,
                                                      std::int64_t jetzt);
// Every job of the selected conversation that is not finished is cancelled.
[[nodiscard]] Ergebnis<void> gespraech_arbeit_stoppen(MitarbeiterDb& db);

// Background work that waits, waits for budget or pauses is cancelled.
[[nodiscard]] Ergebnis<void> hintergrundarbeit_abbrechen(MitarbeiterDb& db);
// Jobs held for an earlier day's budget wait again.
[[nodiscard]] Ergebnis<void> budgetarbeit_freigeben(MitarbeiterDb& db, std::int64_t budgettag);

// The running job's payload of the handle's conversation becomes `inhalt`; the rows changed
// (0 when the job stopped running meanwhile).
[[nodiscard]] Ergebnis<std::int64_t> laufenden_inhalt_setzen(MitarbeiterDb& db, std::int64_t arbeit,
                                                             std::string_view inhalt);
// The newest chat job of the handle's conversation that asks a question, with its payload.
[[nodiscard]] Ergebnis<std::optional<std::pair<std::int64_t, std::string>>> fragende_chatarbeit(
    MitarbeiterDb& db);

}  // namespace kelvo::mitarbeiter
