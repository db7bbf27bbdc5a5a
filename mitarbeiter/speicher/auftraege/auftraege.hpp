#pragma once

// The job queue of mitarbeiter.db (`arbeit`) and the records of tool calls (`aktionen`): queueing,
// choosing the next job, approvals and the fingerprint an approved action carries to its run.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/speicher/zeilenvorrat.hpp"

namespace kelvo::mitarbeiter {

// Queues a job in the selected conversation; answers its id.
[[nodiscard]] Ergebnis<std::int64_t> arbeit_einreihen(MitarbeiterDb& db, std::string_view art,
                                                      const nlohmann::json& inhalt,
                                                      std::int64_t zeit);
struct GewaehlteArbeit {
    std::int64_t id = 0;
    std::string art;
    nlohmann::json inhalt;  // carries `gespraech`
};
// The key of a job's stored failure that tells whether the tool's data named nothing it could
// use; a failure stored before it was kept lacks it.
inline constexpr std::string_view kWerkzeugdatenFeld = "toolData";
// The failure of a job whose stored `inhalt` is not JSON.
inline constexpr std::string_view kArbeitUnlesbar =
    "Dieser Auftrag ist unlesbar gespeichert und wurde deshalb nicht ausgeführt.";

// The next waiting job: approvals, then chats, then the rest, each oldest
// first; a job whose `bereitMs` lies after `jetzt` waits. A job still to run
// whose `inhalt` is not JSON is marked failed first (`kArbeitUnlesbar`, the
// text kept under `unlesbarerInhalt`), so one broken row never stops the cycle.
[[nodiscard]] Ergebnis<std::optional<GewaehlteArbeit>> naechste_arbeit_holen(MitarbeiterDb& db,
                                                                             std::int64_t jetzt);
// The kind of the job `naechste_arbeit_holen` would take now, its payload left unread: a chat
// job's payload holds every result of its steps, and the cycle only asks what comes next.
[[nodiscard]] Ergebnis<std::optional<std::string>> naechste_arbeit_art(MitarbeiterDb& db,
                                                                       std::int64_t jetzt);
// Never changes a cancelled job.
[[nodiscard]] Ergebnis<void> arbeit_status_setzen(MitarbeiterDb& db, std::int64_t arbeit,
                                                  std::string_view status);
// Stores the payload and puts the job back to `wartet` unless cancelled.
[[nodiscard]] Ergebnis<void> arbeit_erneut_einreihen(MitarbeiterDb& db, std::int64_t arbeit,
                                                     const nlohmann::json& inhalt);
[[nodiscard]] Ergebnis<bool> arbeit_ist_abgebrochen(MitarbeiterDb& db, std::int64_t arbeit);
// The mail references of a conversation's last turn: the context or the notice
// sources of the job an assistant's answer closed, as JSON text (an array); no
// row when the conversation is empty, null when the last turn has none.
[[nodiscard]] Ergebnis<std::optional<std::optional<std::string>>> letzte_antwort_quellen_lesen(
    store::Verbindung& v, std::int64_t gespraech);
// The payload of the chat job a stored message answers; none for another message.
[[nodiscard]] Ergebnis<std::optional<std::string>> chatinhalt_der_nachricht(MitarbeiterDb& db,
                                                                            std::int64_t nachricht);
// The waiting and running jobs of the selected conversation.
[[nodiscard]] Ergebnis<std::int64_t> offene_arbeiten_zaehlen(MitarbeiterDb& db);
// Whether the job behind an action has not been tidied yet (`bereinigt`); false
// without an action, a job or a readable answer.
[[nodiscard]] bool aktionsarbeit_unbereinigt(store::Verbindung& v,
                                             std::optional<std::int64_t> aktion);
// The job's payload alone, never over a cancellation.
[[nodiscard]] Ergebnis<void> arbeit_inhalt_schreiben(MitarbeiterDb& db, std::int64_t arbeit,
                                                     const nlohmann::json& inhalt);
// A stored message of the selected conversation becomes the one a job answers.
[[nodiscard]] Ergebnis<void> nachricht_der_arbeit_zuordnen(MitarbeiterDb& db,
                                                           std::int64_t nachricht,
                                                           std::int64_t arbeit);
[[nodiscard]] Ergebnis<std::int64_t> aktion_einfuegen(MitarbeiterDb& db, std::int64_t arbeit,
                                                      std::string_view werkzeug,
                                                      const nlohmann::json& argumente,
                                                      std::string_view status, std::int64_t zeit);
// An action awaiting approval, its approval entry and the job's state, all
// or nothing.
[[nodiscard]] Ergebnis<void> freigabe_anlegen(MitarbeiterDb& db, std::int64_t arbeit,
                                              std::string_view werkzeug,
                                              const nlohmann::json& argumente, std::int64_t zeit);
// The conversation's `limit` newest actions, newest first. With `vorrat` (the chat's poll) each
// entry is kept with its row's bytes and read back while they are the same.
[[nodiscard]] Ergebnis<nlohmann::json> letzte_aktionen_laden(MitarbeiterDb& db, std::int64_t limit,
                                                             bool vorrat = false);
// The same as shared entries; with `vorrat` each kept one is the stock's own: an entry of a row
// whose marker stayed is the entry the last poll got.
struct GeteilteAktionen {
    Eintragsliste eintraege;
};
[[nodiscard]] Ergebnis<GeteilteAktionen> letzte_aktionen_teilen(MitarbeiterDb& db,
                                                                std::int64_t limit, bool vorrat);
// The fingerprint a prepared action carries from its preview to its run:
// SHA-256 over the tool's name and the stored arguments with their previews.
[[nodiscard]] std::string aktionsfingerabdruck(std::string_view werkzeug,
                                               std::string_view argumente);
struct BestaetigteAktion {
    std::string werkzeug;
    nlohmann::json argumente;
    std::string argumente_text;                // as stored
    std::optional<std::string> fingerabdruck;  // none for a row from before fingerprints
    std::int64_t arbeit = 0;                   // the job that asked for it
    // Whether the row is still what its card showed and the approval names it.
    [[nodiscard]] bool wie_gezeigt(const std::string* freigegeben) const;
};
[[nodiscard]] Ergebnis<BestaetigteAktion> bestaetigte_aktion_laden(MitarbeiterDb& db,
                                                                   std::int64_t aktion);
// The same for an action still waiting for its answer.
[[nodiscard]] Ergebnis<BestaetigteAktion> wartende_aktion_laden(MitarbeiterDb& db,
                                                                std::int64_t aktion);
[[nodiscard]] Ergebnis<std::optional<nlohmann::json>> live_zustand_lesen(MitarbeiterDb& db);
// Calls of the workflow-step tool (its name) that were refused changed nothing: settled as such.
[[nodiscard]] Ergebnis<void> abgewiesene_ablaufschritte_bereinigen(MitarbeiterDb& db,
                                                                   std::string_view werkzeug);
// The guard's answer when the same call was handled for the job already.
[[nodiscard]] Ergebnis<std::optional<nlohmann::json>> doppelten_aufruf_pruefen(
    MitarbeiterDb& db, std::int64_t arbeit, std::string_view werkzeug,
    const nlohmann::json& argumente);
// The same answer for a call of the model that equals one the job handled already (approved,
// done or refused, whatever preparing it added), looked up before the call is prepared again:
// a repeat must not fail a preparation whose object the first call changed.
[[nodiscard]] Ergebnis<std::optional<nlohmann::json>> gleichen_modellaufruf_pruefen(
    MitarbeiterDb& db, std::int64_t arbeit, std::string_view werkzeug,
    const nlohmann::json& argumente);

}  // namespace kelvo::mitarbeiter
