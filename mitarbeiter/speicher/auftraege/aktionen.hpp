#pragma once

// Action rows read and written outside the job queue: an action for the
// compose view; the logged calls for the action log; an approval's wait, answer and run; for an
// approved action's failure the action with the job that proposed it, its outcome, and the
// proposing job closed with its failure and a job card (the caller holds the transaction); the
// actions the receipt reconciliation looks at and a job's status by its actions; a working
// document's content.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

struct Editoraktion {
    std::int64_t gespraech = 0;
    std::string werkzeug;
    std::string argumente;
};
[[nodiscard]] Ergebnis<Editoraktion> aktion_fuer_editor_laden(store::Verbindung& v,
                                                              std::int64_t aktion);

// An action's status alone.
[[nodiscard]] Ergebnis<void> aktionsstatus_setzen(MitarbeiterDb& db, std::int64_t aktion,
                                                  std::string_view status);
// An approved action starts to run: `laeuft` only while it is still `bestaetigt`; false when a
// completed card or another writer rejected it in between.
[[nodiscard]] Ergebnis<bool> bestaetigte_aktion_beginnen(MitarbeiterDb& db, std::int64_t aktion);
[[nodiscard]] Ergebnis<void> aktion_mit_ergebnis_setzen(MitarbeiterDb& db, std::int64_t aktion,
                                                        std::string_view status,
                                                        std::string_view ergebnis);
// When the action came to wait for approval; none when it does not wait.
[[nodiscard]] Ergebnis<std::optional<std::int64_t>> freigabe_wartet_seit(MitarbeiterDb& db,
                                                                         std::int64_t aktion);
// Whether the action belongs to the handle's conversation.
[[nodiscard]] Ergebnis<bool> aktion_im_gespraech(MitarbeiterDb& db, std::int64_t aktion);
// The approved action's run as a job of its conversation, with the fingerprint of the card
// the yes answered.
[[nodiscard]] Ergebnis<void> freigegebene_aktion_einreihen(MitarbeiterDb& db, std::int64_t aktion,
                                                           std::string_view fingerabdruck,
                                                           std::int64_t jetzt);
// The job waits again, ready at once, its dialog (made an array when it is none) followed by
// these two JSON texts: a payload that grew with a long job's results is not read into a tree
// and written anew for two entries. False, and nothing written, when the stored payload is no
// JSON.
[[nodiscard]] Ergebnis<bool> arbeit_wartet_mit_schritt(MitarbeiterDb& db, std::int64_t arbeit,
                                                       std::string_view aufruf,
                                                       std::string_view ergebnis);
// Failed approved actions whose proposing job was left waiting for the approval: id and the
// stored failure.
[[nodiscard]] Ergebnis<std::vector<std::pair<std::int64_t, std::string>>>
liegengebliebene_fehlschlaege_laden(store::Verbindung& v);

// An action whose outcome no receipt confirmed yet, as stored.
struct UnbestaetigteAktion {
    std::int64_t id, gespraech;
    std::string argumente, ergebnis, status, werkzeug;
};
// The first 500 by id: queued, waiting or unclear ones, and done ones whose receipt is not
// confirmed that were queued or are calls of the tools named (a JSON array of names). Rows found
// to be none of these are passed over while their change markers stay.
[[nodiscard]] Ergebnis<std::vector<UnbestaetigteAktion>> unbestaetigte_aktionen_laden(
    MitarbeiterDb& db, std::string_view werkzeuge_json);

// Whether a change of the job is still under way: approved and not yet carried out, or handed
// to the outbox that is carrying it out now or has not tried it yet. One that waits in the
// outbox after a failed try, or for the user, has settled for now.
[[nodiscard]] Ergebnis<bool> aktionen_unterwegs(store::Verbindung& v, std::int64_t gespraech,
                                                std::int64_t arbeit);
// Whether the action's job has given its final answer and waits only for its actions.
[[nodiscard]] Ergebnis<bool> aktion_nach_endantwort(store::Verbindung& v, std::int64_t aktion);
// A job's status by its actions: "pending_actions" while one is queued or waits for the user,
// "fehler" when one failed other than as refused input, else "erledigt".
[[nodiscard]] Ergebnis<std::string> job_status_from_actions(store::Verbindung& v,
                                                            std::int64_t gespraech,
                                                            std::int64_t arbeit);
// Jobs left at "pending_actions" whose actions all settled get their final status.
[[nodiscard]] Ergebnis<void> finalize_pending_action_jobs(store::Verbindung& v);
// An approval answered too late: the action lapses without a result.
[[nodiscard]] Ergebnis<void> aktion_ablaufen_lassen(MitarbeiterDb& db, std::int64_t aktion);

// Approved actions that never started (a restart came between the yes and
// the run) lapse; returned as they were, so that their conversations learn it.
struct VerfalleneFreigabe {
    std::int64_t id = 0, gespraech = 0;
    std::string werkzeug, argumente;
};
// Approved actions whose approval job a run before `start` queued lapse; so do cards shown
// before it. Their result says so ({"verfallen":"neustart"}), beside a card the user let lapse.
[[nodiscard]] Ergebnis<std::vector<VerfalleneFreigabe>> bestaetigte_aktionen_verfallen_lassen(
    MitarbeiterDb& db, std::int64_t start);
[[nodiscard]] Ergebnis<std::vector<VerfalleneFreigabe>> wartende_aktionen_verfallen_lassen(
    MitarbeiterDb& db, std::int64_t start);
// Chat jobs that waited only on cards the restart lapsed end: nothing is left to answer.
[[nodiscard]] Ergebnis<void> verfallene_chatarbeiten_beenden(MitarbeiterDb& db);

// An action and the job that proposed it, as stored.
struct VorgeschlageneAktion {
    std::int64_t arbeit = 0, gespraech = 0;
    std::string werkzeug, argumente, inhalt, status;  // status: the job's
};

// Fails with "Query returned no rows" for an unknown action.
[[nodiscard]] Ergebnis<VorgeschlageneAktion> vorgeschlagene_aktion_laden(store::Verbindung& v,
                                                                         std::int64_t aktion);
[[nodiscard]] Ergebnis<void> aktionsausgang_speichern(store::Verbindung& v, std::int64_t aktion,
                                                      std::int64_t gespraech,
                                                      std::string_view status,
                                                      std::string_view ergebnis);
// Only a job still waiting for the approval is closed; the card follows it.
[[nodiscard]] Ergebnis<void> wartende_arbeit_mit_fehler_schliessen(store::Verbindung& v,
                                                                   std::int64_t arbeit,
                                                                   std::int64_t gespraech,
                                                                   std::string_view inhalt,
                                                                   std::int64_t jetzt);

// A logged tool call of the selected conversation, as stored.
struct Aktionszeile {
    std::int64_t id;
    std::string werkzeug, status;
    std::optional<std::string> argumente, ergebnis;
    std::int64_t zeit;
};
// Every logged tool call of the conversation, of one job when given, in order.
[[nodiscard]] Ergebnis<std::vector<Aktionszeile>> protokollierte_aktionen_laden(
    MitarbeiterDb& db, std::optional<std::int64_t> arbeit);
// Per job of `arbeiten`, the rows `protokollierte_aktionen_laden` reads for it as a key of their
// stored bytes (each row's change marker where it has one, else its bytes with their types,
// `schluessel_spalte`) and the tools they name; none when an action's job is not stored as an
// integer. Kept between calls with the actions' counter (`zeilenfolge`): a call after a change
// reads back the rows of the jobs whose actions moved, before and after.
struct Protokollquelle {
    std::string bytes;
    std::vector<std::string> werkzeuge;
    std::vector<std::int64_t> aktionen;
    bool ungezaehlt = false;  // a row without a marker: read again each time
};
// One per job of `arbeiten` (sorted, without repeats), in their order, each shared with the kept
// state: a job whose actions did not move costs no copy, and a poll that moved none of the jobs'
// actions gets the kept list itself. None (null) when it cannot be told.
using Protokollquellen =
    std::vector<std::pair<std::int64_t, std::shared_ptr<const Protokollquelle>>>;
[[nodiscard]] Ergebnis<std::shared_ptr<const Protokollquellen>> protokollquellen_lesen(
    MitarbeiterDb& db, const std::vector<std::int64_t>& arbeiten);
// The actions written or deleted after the actions' counter `seit` up to `jetzt` (sorted) and the
// jobs of the conversation they belong to now (sorted; those stored as an integer).
struct BewegteAktionen {
    std::vector<std::int64_t> aktionen;
    std::vector<std::int64_t> auftraege;
};
// None (null) when that cannot be told (`bewegte_zeilen`). The answer for one pair of counters is
// kept per data folder and conversation: the passes of a poll that last looked at the same counter
// (the job list, the journals) share one read of it.
[[nodiscard]] Ergebnis<std::shared_ptr<const BewegteAktionen>> bewegte_aktionen_lesen(
    MitarbeiterDb& db, std::int64_t seit, std::int64_t jetzt);
// The jobs the actions `bewegt` moved belonged to by the kept list `alt` of (job, a part with its
// `aktionen`), and belong to now; sorted.
template <class Liste>
[[nodiscard]] std::vector<std::int64_t> auftraege_bewegter_aktionen(const BewegteAktionen& bewegt,
                                                                    const Liste& alt) {
    std::vector<std::int64_t> betroffen = bewegt.auftraege;
    if (bewegt.aktionen.empty()) return betroffen;
    for (const auto& [job, teil] : alt)
        if (std::ranges::any_of(teil->aktionen, [&](std::int64_t a) {
                return std::ranges::binary_search(bewegt.aktionen, a);
            }))
            betroffen.push_back(job);
    std::ranges::sort(betroffen);
    return betroffen;
}
// The change markers of the jobs `arbeiten` whose rows have one.
[[nodiscard]] Ergebnis<std::unordered_map<std::int64_t, std::int64_t>> auftragsstaende_lesen(
    MitarbeiterDb& db, const std::vector<std::int64_t>& arbeiten);

// An action the overview lists: the row, its conversation's title, the kind of its job and when
// its approval was asked.
struct Uebersichtsaktion {
    std::int64_t id = 0;
    std::string werkzeug, status;
    std::optional<std::string> argumente, ergebnis;
    std::int64_t zeit = 0, gespraech = 0;
    std::string titel, art;
    std::optional<std::int64_t> freigabezeit;
    std::optional<std::string> fingerabdruck;  // what its card's yes brings back
};
// The newest 300 actions of every conversation that still wait or run or are from `seit` on,
// without tidied jobs and dismissed actions.
[[nodiscard]] Ergebnis<std::vector<Uebersichtsaktion>> uebersichtsaktionen_laden(MitarbeiterDb& db,
                                                                                 std::int64_t seit);

// An action of another job of the conversation, its texts as stored (NULL as empty).
struct Aktivitaetszeile {
    std::int64_t id = 0, arbeit = 0;
    std::string werkzeug, argumente, ergebnis;
    std::int64_t zeit = 0;
    std::string status;
};
// The 20 newest actions of the selected conversation from `ab` on, without those of job
// `arbeit` and of tidied jobs.
[[nodiscard]] Ergebnis<std::vector<Aktivitaetszeile>> aktivitaetszeilen_laden(MitarbeiterDb& db,
                                                                              std::int64_t arbeit,
                                                                              std::int64_t ab);
// The job's text when this job stored a standing instruction from it with the rule tool
// `werkzeug`.
[[nodiscard]] Ergebnis<std::optional<std::string>> gemerkter_auftragstext(
    MitarbeiterDb& db, std::int64_t arbeit, std::string_view werkzeug);

// When the action was stored; no row fails.
[[nodiscard]] Ergebnis<std::int64_t> aktion_zeit_lesen(MitarbeiterDb& db, std::int64_t aktion);

// One stored work document: its file name, the SHA-256 of its bytes, the bytes and the text read
// from them (empty while it is not evaluated).
struct Arbeitsdokument {
    std::string name;
    std::string sha;
    std::string original;
    std::string text;
};
[[nodiscard]] Ergebnis<Arbeitsdokument> arbeitsdokument_inhalt_lesen(store::Verbindung& v,
                                                                     std::int64_t dokument);
// Whether the work document's text is fully read; false without a row.
[[nodiscard]] Ergebnis<bool> arbeitsdokument_fertig(store::Verbindung& v, std::int64_t dokument);
// The name, text and bytes a window's request takes along; none without a row.
struct Dokumentfassung {
    std::string name, text, original;
};
[[nodiscard]] Ergebnis<std::optional<Dokumentfassung>> arbeitsdokument_fassung_lesen(
    store::Verbindung& v, std::int64_t dokument);

}  // namespace kelvo::mitarbeiter
