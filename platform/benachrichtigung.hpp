#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace kelvo::platform {

struct BenachrichtigungFehler {
    std::string detail;  // the notification service's own reason

    [[nodiscard]] std::string text() const {
        return "Die Desktop-Benachrichtigung ließ sich nicht zeigen: " + detail;
    }
};

// Shows a desktop notification (freedesktop notification service through
// libnotify) with a title and a plain body text. Markup characters in the
// texts are shown as they are. Safe to call from any thread.
[[nodiscard]] std::expected<void, BenachrichtigungFehler> benachrichtigung_zeigen(
    std::string_view titel, std::string_view text);

}  // namespace kelvo::platform
