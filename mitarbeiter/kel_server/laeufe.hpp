#pragma once

// One delegated turn on the Kel-Server, from its pending row to its answer: the run task that
// links, submits and follows the run's event stream (resuming after restarts and network gaps
// at its stored cursor), the connection monitor that waits out a silent server, and the closing
// of a run that posts its answer exactly once. Its statements stand in speicher/kel_laeufe.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "auth/kel_server.hpp"
#include "mitarbeiter/kel_server/anlagen.hpp"
#include "mitarbeiter/speicher/kel_server/kel_laeufe.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kLaufUnbekannt =
    "Der Kel-Server kennt diesen Auftrag nicht mehr.";
inline constexpr std::string_view kAnlagenUnlesbar =
    "Die gespeicherten Anlagen dieses Auftrags sind unlesbar.";
inline constexpr std::string_view kGespraechNeu =
    "Am Kel-Server gibt es dieses Gespräch nicht mehr. Dort beginnt ein neues, ohne den "
    "bisherigen Verlauf.";
inline constexpr std::string_view kKontextGekuerzt =
    "Der Kel-Server hat Verlauf oder Anlagen für das Modell gekürzt; die Antwort beruht auf "
    "einem Ausschnitt.";
inline constexpr std::string_view kVerlaufVerworfen =
    "Die Antwort wurde verworfen, weil ein früherer Beitrag dieses Gesprächs am Kel-Server "
    "gelöscht wurde.";

// True when the run may be submitted: it has its server conversation settled (none for a new
// one), unless an earlier run of the conversation still waits for its job.
[[nodiscard]] Ergebnis<bool> kel_lauf_gespraech_verknuepfen(MitarbeiterDb& db, KelServerLauf& lauf,
                                                            std::string_view server,
                                                            std::string_view owner);
[[nodiscard]] Ergebnis<void> kel_gespraechszuordnung_speichern(MitarbeiterDb& db,
                                                               const KelServerLauf& lauf,
                                                               std::string_view server,
                                                               std::string_view owner,
                                                               std::string_view gespraech);
// A new request key, no server conversation, and the notice saying so.
[[nodiscard]] Ergebnis<void> kel_lauf_neues_gespraech(MitarbeiterDb& db, KelServerLauf& lauf,
                                                      std::string_view server,
                                                      std::string_view owner);
void kel_lauf_hinweis_ergaenzen(KelServerLauf& lauf, std::string_view satz);

// One event worked into the run; answers the final status it implies.
[[nodiscard]] std::optional<std::string_view> kel_lauf_ereignis_einarbeiten(
    KelServerLauf& lauf, const auth::KelEreignis& ereignis);
// The run's status, text, cursor and notice into its live entry; watchers refreshed.
void kel_live_lauf_spiegeln(const KelServerLauf& lauf);

[[nodiscard]] std::optional<std::string> kel_lauf_schlusstext(
    std::string_view status, std::string_view antwort, const std::optional<std::string>& fehler,
    bool abbruch);
// Finishes the run in one transaction: the closing text posted once as Kel's message, the final
// status written; then its live entry goes.
[[nodiscard]] Ergebnis<void> kel_lauf_ereignis_anwenden(MitarbeiterDb& db, KelServerLauf& lauf,
                                                        std::string_view status,
                                                        const std::optional<std::string>& antwort,
                                                        const std::optional<std::string>& fehler,
                                                        std::int64_t zeit);

struct KelUeberwachung {
    enum class Art { weiter, stopp, aufgeben };
    Art art = Art::weiter;
    std::string text;
};
// One step of the connection monitor for a failed request of the run.
[[nodiscard]] KelUeberwachung kel_server_verbindung_ueberwachen(const auth::KelServerFehler& fehler,
                                                                const auth::KelServerZugang& zugang,
                                                                std::chrono::milliseconds& pause,
                                                                std::int64_t run,
                                                                const std::stop_token& stop);

// The body of a run task; an error text only for failures of the database.
[[nodiscard]] Ergebnis<void> start_server_run(const std::filesystem::path& datenordner,
                                              const auth::KelServerZugang& zugang,
                                              std::string_view owner, std::int64_t run,
                                              const std::stop_token& stop);
// The run task: the body, then the run leaves the set of runs with a task.
void kel_lauf_aufgabe(const std::filesystem::path& datenordner, const auth::KelServerZugang& zugang,
                      const std::string& owner, std::int64_t run, const std::stop_token& stop);
// POST "/runs" with the prompt (1 to 32,000 UTF-16 units), the context items (within 16 and
// 128,000 units) and the server conversation when given, under the idempotency key.
[[nodiscard]] std::expected<auth::Run, auth::KelServerFehler> kel_server_lauf_anlegen(
    const auth::KelServerZugang& zugang, std::string_view prompt,
    const std::vector<ContextItem>& items, const std::optional<std::string>& gespraech,
    std::string_view schluessel, const std::stop_token& stop = {});
// Stopping a conversation: its open runs of the connected link are marked for cancelling, and
// those with a job get a cancel task when the live state holds an access; one wake-up. An
// unreadable stored link leaves the runs alone.
[[nodiscard]] Ergebnis<void> kel_server_laeufe_stoppen(MitarbeiterDb& db);
// Asks the server to cancel the job, whatever comes of it, then wakes the waiting tasks.
void kel_lauf_abbruch_aufgabe(const auth::KelServerZugang& zugang, const std::string& job);

}  // namespace kelvo::mitarbeiter
