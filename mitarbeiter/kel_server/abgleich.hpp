#pragma once

// The Kel-Server link task: one per user through the lock file kel-server.lock in the data
// directory; pass after pass it refreshes the server's version, sends queued deletions and
// knowledge imports and starts one run task per unfinished run, resting 3 s between passes
// unless woken. Rests, lock retries and the run tasks end at its stop token.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string_view>

#include "auth/kel_server.hpp"
#include "mitarbeiter/kel_server/kel_server.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// One pass of the link.
[[nodiscard]] Ergebnis<void> drain_knowledge_queue(
    const std::filesystem::path& datenordner,
    const std::shared_ptr<auth::Anmeldespeicher>& speicher);

// The task body; returns only when stopped (or when the lock file cannot be opened).
void kel_server_abgleich(const std::filesystem::path& datenordner,
                         const std::shared_ptr<auth::Anmeldespeicher>& speicher,
                         const std::stop_token& stop);

// Replaces the stored link by `neu` only while it still equals `erwartet`, in one immediate
// transaction; false when it had changed meanwhile (and nothing was written).
[[nodiscard]] Ergebnis<bool> kel_server_verbindung_ersetzen(MitarbeiterDb& db,
                                                            const Connection& erwartet,
                                                            const Connection& neu);

// Uploads the link's pending import rows in id order, one after the other, paced when more than
// 12 wait; stops at the first failure (a refusal is recorded on its row, no answer and a rejected
// key leave it pending).
[[nodiscard]] Ergebnis<void> kel_wissen_importe_senden(MitarbeiterDb& db, const Connection& link,
                                                       const auth::KelServerZugang& zugang);
// Completes at once for at most 12 requests, else after 2.1 s on the link's clock.
void kel_wissen_takt_abwarten(std::size_t zahl);

// Records the server's receipt of one import row: the confirmed memory items, then the receipt
// on the row, in one transaction.
[[nodiscard]] Ergebnis<void> kel_wissen_import_quittieren(MitarbeiterDb& db, std::int64_t id,
                                                          const Connection& link,
                                                          std::string_view payload,
                                                          const auth::KnowledgeReceipt& quittung,
                                                          std::int64_t zeit);

}  // namespace kelvo::mitarbeiter
