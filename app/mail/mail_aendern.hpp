#pragma once

// Local mail changes with their outbox orders: the local copy changes and the
// order that carries the change to the provider is queued in one transaction
// on the caller's connection, so a change never stands without its order (the
// next sync would silently undo it) and an order never without its change.
// The caller holds the lock of the connection it passes; the overloads on
// `Betrieb` take the reader themselves and start the follow-up flush.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "core/laufzeit.hpp"
#include "core/model.hpp"
#include "store/store.hpp"

namespace kelvo::app {

inline constexpr std::string_view kPostfachFehlt = "Postfach fehlt.";
inline constexpr std::string_view kAenderungNichtUnterstuetzt =
    "Diese Änderung ist hier nicht unterstützt.";

// The given account trimmed when not blank, else the main account of
// `ms_konto`; the empty text when there is none.
[[nodiscard]] AppResult<std::string> aenderungskonto(store::Store& store,
                                                     std::optional<std::string_view> konto);

// Whether the message is in the local store under the account
// (`aenderungskonto`): the undo of a withdrawn move counts the mail put back
// here as found while its provider cannot be asked.
[[nodiscard]] AppResult<bool> nachricht_lokal_vorhanden(store::Store& store,
                                                        std::optional<std::string_view> konto,
                                                        std::string_view id);

// A read mark, flag, answered state or category change of one message:
// written locally and queued; answers the order's client token. No account
// at all: "Postfach fehlt."; another kind of change: refused, nothing written.
[[nodiscard]] AppResult<std::string> mail_markieren(store::Store& store,
                                                    std::optional<std::string_view> konto,
                                                    const core::Mutation& mutation,
                                                    std::int64_t jetzt_ms);

// The same for the commands: without any account nothing happens and the
// answer is an empty token.
[[nodiscard]] AppResult<std::string> mail_aendern(store::Store& store,
                                                  std::optional<std::string_view> konto,
                                                  const core::Mutation& mutation,
                                                  std::int64_t jetzt_ms);

// The answered state of a stored mail set and its `MarkAnswered` order queued; without any
// account nothing happens and the call succeeds.
[[nodiscard]] AppResult<void> mail_als_beantwortet_markieren(store::Store& store,
                                                             std::optional<std::string_view> konto,
                                                             std::string_view id,
                                                             core::Antwortstatus antwort,
                                                             std::int64_t jetzt_ms);

// Into the account's first trash folder (a "weg-" token), or for good when
// it has none (empty answer); the local row goes in the same transaction.
// Without any account: empty, nothing written.
[[nodiscard]] AppResult<std::string> mail_entfernen(store::Store& store,
                                                    std::optional<std::string_view> konto,
                                                    std::string_view id, std::int64_t jetzt_ms);

// Into the folder `ziel` (not checked: the provider decides), a "ruecke-"
// token; the local row goes in the same transaction.
[[nodiscard]] AppResult<std::string> mail_verschieben(store::Store& store,
                                                      std::optional<std::string_view> konto,
                                                      std::string_view id, std::string_view ziel,
                                                      std::int64_t jetzt_ms);

// The use cases of the commands and tools: the change written with its order
// under the reader, then the flush that carries it out. A flag change starts
// the quiet flush of every account; a deletion the flush of every account
// with the stamp and answers `mail_entfernen`'s token; a move the flush of
// its account (fixed before the change) and answers the "ruecke-" token.
[[nodiscard]] std::expected<void, std::string> mail_aendern(Betrieb& b, core::Laufzeit* laufzeit,
                                                            std::optional<std::string> konto,
                                                            core::Mutation mutation);
[[nodiscard]] std::expected<std::string, std::string> mail_entfernen(
    Betrieb& b, core::Laufzeit* laufzeit, std::optional<std::string> konto, std::string_view id);
[[nodiscard]] std::expected<std::string, std::string> mail_verschieben(
    Betrieb& b, core::Laufzeit* laufzeit, std::optional<std::string> konto, std::string_view id,
    std::string_view ziel);

}  // namespace kelvo::app
