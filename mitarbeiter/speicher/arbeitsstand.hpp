#pragma once

// What a job's run reads and writes of its job outside the queue: its stored content, its
// request text, its actions' outcomes, whether it is still open or already answered, whether its
// conversation is busy otherwise; its question into a topic, the settings question a message
// asked; items already seen.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// The job's content, replaced whole.
[[nodiscard]] Ergebnis<void> arbeitsinhalt_schreiben(MitarbeiterDb& db, std::int64_t arbeit,
                                                     std::string_view inhalt);
// The text of the job's request; empty when it has none.
[[nodiscard]] Ergebnis<std::string> auftragstext_laden(MitarbeiterDb& db, std::int64_t arbeit);

// One action of a job as stored.
struct Aktionsausgang {
    std::string werkzeug, status;
    std::optional<std::string> ergebnis;
};
// The job's actions in the order they were proposed.
[[nodiscard]] Ergebnis<std::vector<Aktionsausgang>> aktionsausgaenge_laden(MitarbeiterDb& db,
                                                                           std::int64_t arbeit);
// The job's latest call of the tool with these arguments (as stored) or this action number.
[[nodiscard]] Ergebnis<std::optional<Aktionsausgang>> juengste_aktion_laden(
    MitarbeiterDb& db, std::int64_t arbeit, std::string_view werkzeug, std::string_view argumente,
    std::int64_t aktion);
// Whether the action of the handle's conversation is done.
[[nodiscard]] Ergebnis<bool> aktion_erledigt(MitarbeiterDb& db, std::int64_t aktion);
// The titled workflow plans of the handle's conversation that the job worked on or made
// (a done call of `planwerkzeug` returned the plan's id), by id.
[[nodiscard]] Ergebnis<std::vector<std::int64_t>> arbeitsplaene_der_arbeit(
    MitarbeiterDb& db, std::int64_t arbeit, std::string_view planwerkzeug);
// Whether the job proposed a call of this tool.
[[nodiscard]] Ergebnis<bool> arbeit_hat_aktion(MitarbeiterDb& db, std::int64_t arbeit,
                                               std::string_view werkzeug);

// A chat job of the handle's conversation that is neither cancelled nor done.
[[nodiscard]] Ergebnis<bool> chatarbeit_offen(MitarbeiterDb& db, std::int64_t arbeit);
// A job that waits, runs or failed and was not tidied away.
[[nodiscard]] Ergebnis<bool> arbeit_aktiv(MitarbeiterDb& db, std::int64_t arbeit);
// The job waits for the answer to its stage question, with this content.
[[nodiscard]] Ergebnis<void> arbeit_etappe_abwarten(MitarbeiterDb& db, std::int64_t arbeit,
                                                    std::string_view inhalt);
// Whether the co-worker already answered the job.
[[nodiscard]] Ergebnis<bool> arbeit_beantwortet(MitarbeiterDb& db, std::int64_t arbeit);
// The conversation is archived, or another of its jobs waits, runs or asks.
[[nodiscard]] Ergebnis<bool> gespraech_anderweitig_beschaeftigt(MitarbeiterDb& db,
                                                                std::int64_t arbeit);
// Whether an action of the handle's conversation waits for approval.
[[nodiscard]] Ergebnis<bool> aktion_wartet_auf_freigabe(MitarbeiterDb& db);

// The job's question into that conversation's topic, once per job.
[[nodiscard]] Ergebnis<void> themenfrage_einfuegen(MitarbeiterDb& db, std::int64_t gespraech,
                                                   std::int64_t arbeit, std::string_view text,
                                                   std::int64_t jetzt);
// The settings question of this area that the message asked.
[[nodiscard]] Ergebnis<void> rueckfrage_vermerken(MitarbeiterDb& db, std::int64_t nachricht,
                                                  std::string_view bereich, std::int64_t jetzt);

// True when the mark is new.
[[nodiscard]] Ergebnis<bool> als_gesehen_merken(MitarbeiterDb& db, std::string_view art,
                                                std::string_view konto, std::string_view kennung);

}  // namespace kelvo::mitarbeiter
