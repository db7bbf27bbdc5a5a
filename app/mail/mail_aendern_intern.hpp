#pragma once

// The store steps of the mail changes that the runtime's entries
// (app/mail/mail_aendern.hpp) wrap: each on the caller's connection, without
// a flush. Only app/ includes this header: every other caller goes through
// the entries, which take the reader and start the flush that carries the
// change to the provider.

#include "app/mail/mail_aendern.hpp"

namespace kelvo::app {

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

}  // namespace kelvo::app
