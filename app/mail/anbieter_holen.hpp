#pragma once

// On-demand fetches straight from an account's provider, for what the local
// store does not hold: one attachment's content, or one message in full
// (stored only when looked up again after an undone move or deletion).

#include <optional>
#include <string_view>
#include <vector>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/kern.hpp"
#include "core/backend.hpp"
#include "core/model.hpp"
#include "store/store.hpp"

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

// Stores the message `id` of a provider's answer for the account `konto`,
// with the user's pending changes laid over it: false when the answer lacks
// it or its move or delete still waits here; a failed answer is an error.
// The caller may have asked the provider without the core.
[[nodiscard]] AppResult<bool> nachgeschlagene_nachricht_speichern(
    store::Store& speicher, std::string_view konto, std::string_view id,
    core::BackendResult<std::vector<core::Item>> antwort);

// Looks the message up again at the account's provider (trimmed, else the
// main account) and stores it, with the user's pending changes laid over it.
// False when no mailbox is connected, the account is not, or the provider
// delivers no such message; a failed call as a whole is an error.
[[nodiscard]] AppResult<bool> nachricht_nachschlagen(Kern& kern,
                                                     std::optional<std::string_view> konto,
                                                     std::string_view id);

}  // namespace kelvo::app
