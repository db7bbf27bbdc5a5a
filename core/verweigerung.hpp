#pragma once

// A server's definite refusal of a change: it carried nothing out, so the order fails for good
// with a reason in the user's words; the server's own text follows only as detail.

#include <string>
#include <string_view>

#include "core/backend.hpp"

namespace kelvo::core {

inline constexpr std::string_view ZIELORDNER_FEHLT =
    "Den Zielordner gibt es auf dem Server nicht mehr; nichts verschoben.";
inline constexpr std::string_view AENDERUNG_VERWEIGERT =
    "Der Server hat die Änderung abgelehnt; nichts geändert.";

[[nodiscard]] inline BackendError verweigert(std::string_view satz, std::string_view server) {
    std::string text(satz);
    if (!server.empty()) text += " (Server: " + std::string(server) + ")";
    BackendError e = BackendError::other(std::move(text));
    e.abgelehnt = true;
    return e;
}

}  // namespace kelvo::core
