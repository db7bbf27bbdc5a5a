#pragma once

// The runs the Kel-Server carries out for a conversation (`kel_server_runs`) and the schema
// step of the Kel-Server's tables.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// Schema step of the Kel-Server: its six tables; the three later columns of kel_server_runs are
// added where missing, on a new database too, so every database ends with the same order.
[[nodiscard]] Ergebnis<void> kel_laeufe_schema(store::Verbindung& v);

// A run that has not ended yet.
struct OffenerLauf {
    std::int64_t id = 0;
    std::string status, answer;
    std::int64_t cursor = 0;
    std::optional<std::string> notice;
};

// The conversation's first run on the server for the owner that has not ended; none without.
[[nodiscard]] Ergebnis<std::optional<OffenerLauf>> offener_kel_lauf(MitarbeiterDb& db,
                                                                    std::int64_t gespraech,
                                                                    std::string_view server,
                                                                    std::string_view owner);
// How many of them have not ended.
[[nodiscard]] Ergebnis<std::int64_t> offene_kel_laeufe_zaehlen(MitarbeiterDb& db,
                                                               std::int64_t gespraech,
                                                               std::string_view server,
                                                               std::string_view owner);

// The run in memory, as loaded from its row and moved on by its events.
struct KelServerLauf {
    std::int64_t id = 0;
    std::int64_t gespraech = 0;
    std::string prompt;
    std::string request_key;
    std::optional<std::string> job;
    std::string status;
    std::string answer;
    std::int64_t cursor = 0;
    bool cancel_requested = false;
    std::optional<std::string> notice;
    std::string context = "[]";
    std::optional<std::string> server_conversation;
    bool prepared = false;
    // Not stored: the message of the last "error" event, and a count raised whenever the answer
    // is replaced rather than extended (the live state appends only what is new).
    std::optional<std::string> fehler;
    std::uint64_t antwortstand = 0;
};

// The run with this id while it has not ended; none otherwise.
[[nodiscard]] Ergebnis<std::optional<KelServerLauf>> kel_offene_laeufe_laden(MitarbeiterDb& db,
                                                                             std::int64_t id);
// Job, status, answer, cursor and notice of a run that has not ended.
[[nodiscard]] Ergebnis<void> kel_lauf_speichern(MitarbeiterDb& db, const KelServerLauf& lauf);
// Whether an earlier run of the conversation has not ended and still waits for its job.
[[nodiscard]] Ergebnis<bool> kel_frueherer_lauf_ohne_job(MitarbeiterDb& db, std::int64_t gespraech,
                                                         std::string_view server,
                                                         std::string_view owner, std::int64_t id);
// The run's server conversation settled (none for a new one).
[[nodiscard]] Ergebnis<void> kel_lauf_vorbereitet(MitarbeiterDb& db, std::int64_t id,
                                                  const std::optional<std::string>& gespraech);
// A new request key, no server conversation, the notice.
[[nodiscard]] Ergebnis<void> kel_lauf_neu_anfragen(MitarbeiterDb& db, std::int64_t id,
                                                   std::string_view schluessel,
                                                   const std::optional<std::string>& notice);
// Whether the user asked to cancel the run; none without the row.
[[nodiscard]] Ergebnis<std::optional<bool>> kel_lauf_abbruch_verlangt(MitarbeiterDb& db,
                                                                      std::int64_t id);
// Whether the run has not ended and posted no answer yet.
[[nodiscard]] Ergebnis<bool> kel_lauf_ohne_antwort(MitarbeiterDb& db, std::int64_t id);
// The run's final status, answer, error, cursor and posted answer.
[[nodiscard]] Ergebnis<void> kel_lauf_beenden(MitarbeiterDb& db, std::int64_t id,
                                              std::string_view status, std::string_view antwort,
                                              const std::optional<std::string>& fehler,
                                              std::int64_t cursor,
                                              std::optional<std::int64_t> antwortnachricht);
// A new run of the user's message; answers its id.
struct NeuerKelLauf {
    std::int64_t gespraech = 0, nachricht = 0;
    std::string_view server, owner, schluessel, prompt;
    const std::optional<std::string>& notice;
    std::int64_t zeit = 0;
    std::string_view context;
};
[[nodiscard]] Ergebnis<std::int64_t> kel_lauf_anlegen(MitarbeiterDb& db, const NeuerKelLauf& l);
// A run fetched from the server with its outcome, prepared for its server conversation.
struct GeholterKelLauf {
    std::int64_t gespraech = 0, nachricht = 0;
    std::string_view server, owner, schluessel, prompt, job, status, antwort;
    const std::optional<std::string>& fehler;
    std::optional<std::int64_t> antwortnachricht;
    std::int64_t zeit = 0;
    std::string_view server_conversation;
};
[[nodiscard]] Ergebnis<void> kel_geholten_lauf_eintragen(store::Verbindung& v,
                                                         const GeholterKelLauf& l);
// Whether a run of the link already carries the job.
[[nodiscard]] Ergebnis<bool> kel_lauf_mit_job(store::Verbindung& v, std::string_view server,
                                              std::string_view owner, std::string_view job);
// Whether a run of the conversation posted the message as its answer.
[[nodiscard]] Ergebnis<bool> kel_nachricht_beantwortet(MitarbeiterDb& db, std::int64_t gespraech,
                                                       std::int64_t nachricht);
// The link's runs that have not ended, by id.
[[nodiscard]] Ergebnis<std::vector<std::int64_t>> kel_offene_laeufe_der_verbindung(
    MitarbeiterDb& db, std::string_view server, std::string_view owner);
// The jobs of the conversation's runs that have not ended (none for a run without one yet).
[[nodiscard]] Ergebnis<std::vector<std::optional<std::string>>> kel_offene_jobs(
    store::Verbindung& v, std::int64_t gespraech, std::string_view server, std::string_view owner);
// Those runs are marked for cancelling.
[[nodiscard]] Ergebnis<void> kel_abbruch_vormerken(store::Verbindung& v, std::int64_t gespraech,
                                                   std::string_view server, std::string_view owner);
// The link's newest 500 jobs with their conversation and its title, newest first.
struct KelBekannterAuftrag {
    std::string job;
    std::int64_t gespraech = 0;
    std::string titel;
};
[[nodiscard]] Ergebnis<std::vector<KelBekannterAuftrag>> kel_bekannte_auftraege(
    store::Verbindung& v, std::string_view server, std::string_view owner);

}  // namespace kelvo::mitarbeiter
