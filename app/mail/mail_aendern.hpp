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
#include "app/laufzeit/aufrufer.hpp"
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

// The answered state of a stored mail set and its `MarkAnswered` order queued; without any
// account nothing happens and the call succeeds.
[[nodiscard]] AppResult<void> mail_als_beantwortet_markieren(store::Store& store,
                                                             std::optional<std::string_view> konto,
                                                             std::string_view id,
                                                             core::Antwortstatus antwort,
                                                             std::int64_t jetzt_ms);

// The use cases of the commands and the tools of the co-worker, MCP clients
// and plugin pages: the change written with its order under the reader (or on
// the store the caller holds under it, `Aufrufer::leser`), then the flush that
// carries it out on the caller's runtime. A flag change starts the quiet flush
// of every account; a deletion the flush of every account with the stamp and
// answers `mail_entfernen`'s token; a move the flush of its account (fixed
// before the change) and answers the "ruecke-" token. `jetzt_ms` is the
// caller's time for the client token (none: now).
[[nodiscard]] AppResult<void> mail_aendern(Betrieb& b, const Aufrufer& aufrufer,
                                           std::optional<std::string> konto,
                                           core::Mutation mutation,
                                           std::optional<std::int64_t> jetzt_ms = std::nullopt);
// A tool's change: as `mail_markieren` on the store (no account at all:
// "Postfach fehlt.", nothing written, no flush), answering the token.
[[nodiscard]] AppResult<std::string> mail_markieren(
    Betrieb& b, const Aufrufer& aufrufer, std::optional<std::string> konto, core::Mutation mutation,
    std::optional<std::int64_t> jetzt_ms = std::nullopt);
[[nodiscard]] AppResult<std::string> mail_entfernen(
    Betrieb& b, const Aufrufer& aufrufer, std::optional<std::string> konto, std::string_view id,
    std::optional<std::int64_t> jetzt_ms = std::nullopt);
[[nodiscard]] AppResult<std::string> mail_verschieben(
    Betrieb& b, const Aufrufer& aufrufer, std::optional<std::string> konto, std::string_view id,
    std::string_view ziel, std::optional<std::int64_t> jetzt_ms = std::nullopt);

}  // namespace kelvo::app
