#pragma once

// The previews of the two tools whose state lives only at the provider:
// removing an inbox rule and setting the out-of-office reply. The state read
// at preparation is kept in the arguments (`_kelvoPreviousRule`,
// `_kelvoPreviousAutoReply`); the mail tools compare it again before they act.

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/laufzeit/kern.hpp"

namespace kelvo::mitarbeiter {

[[nodiscard]] bool braucht_serverstand(std::string_view werkzeug);

// The caller holds the core lock for the whole call. On a failure text the
// arguments are unchanged.
[[nodiscard]] std::expected<void, std::string> serverstand_vorschau_bauen(
    app::Kern& kern, std::string_view werkzeug, nlohmann::json& argumente);

}  // namespace kelvo::mitarbeiter
