#pragma once

// On-demand fetches straight from an account's provider, for what the local
// store does not hold: one attachment's content, or one message in full.
// Neither writes to the store.

#include <optional>
#include <string_view>

#include "app/appfehler.hpp"
#include "app/kern.hpp"
#include "core/backend.hpp"
#include "core/model.hpp"

namespace kelvo::app {

// No or a blank account: the main account.
[[nodiscard]] AppResult<core::AttachmentContent> anhang_vom_anbieter_holen(
    Kern& kern, std::optional<std::string_view> konto, std::string_view nachricht,
    std::string_view anhang);

// The account is matched ignoring ASCII letter case; the first returned
// message with exactly the requested id is the answer.
[[nodiscard]] AppResult<core::Message> nachricht_vom_anbieter_holen(Kern& kern,
                                                                    std::string_view konto,
                                                                    std::string_view id);

// Looks the message up again at the account's provider (trimmed, else the
// main account) and stores it, with the user's pending changes laid over it.
// False when no mailbox is connected, the account is not, or the provider
// delivers no such message; a failed call as a whole is an error.
[[nodiscard]] AppResult<bool> nachricht_nachschlagen(Kern& kern,
                                                     std::optional<std::string_view> konto,
                                                     std::string_view id);

}  // namespace kelvo::app
