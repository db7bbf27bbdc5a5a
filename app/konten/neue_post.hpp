#pragma once

// The desktop notification about new mail: after the notifier of a mailbox
// saw changes, at most one notification sums up the unread mail that arrived
// since its previous pass. It reads the local store only, and nothing that
// goes wrong here reaches the caller.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/mail/sichten_mail.hpp"
#include "store/store.hpp"

namespace kelvo::app {

struct Neupostmeldung {
    std::string titel;
    std::string text;
    friend bool operator==(const Neupostmeldung&, const Neupostmeldung&) = default;
};

// The notification for the newest rows (newest first): only unread rows
// received strictly after the threshold count; none when no row is left.
[[nodiscard]] std::optional<Neupostmeldung> neupostmeldung(const std::vector<MailZeileDto>& neueste,
                                                           std::int64_t schwelle_ms);

// What the notification needs from the rest of the program.
struct NeuePostWege {
    // Whether notifications are on for the account; none when the setting
    // cannot be read (then they count as on).
    std::function<std::optional<bool>(store::Store&, std::string_view konto)> meldungen_an;
    // The newest rows of the folder, or of the account without a folder;
    // none when the listing fails.
    std::function<std::optional<std::vector<MailZeileDto>>(store::Store&, std::string_view konto,
                                                           const std::optional<std::string>& ordner,
                                                           std::size_t grenze)>
        neueste;
    // Shows the notification; empty while start-up has not finished.
    std::function<void(std::string_view titel, std::string_view text)> zeigen;
};

// Reads at most 25 rows, so a large backlog costs the same as a small one. Answers the newest
// receipt time among the rows it read (also with notifications off: what the user was not told
// then is not told later), for the caller's next threshold; none when it read no row.
std::optional<std::int64_t> neue_mail_benachrichtigen(const NeuePostWege& wege, store::Store* store,
                                                      std::string_view konto,
                                                      const std::optional<std::string>& ordner,
                                                      std::int64_t schwelle_ms);

}  // namespace kelvo::app
