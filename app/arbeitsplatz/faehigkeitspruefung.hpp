#pragma once

// Before a core tool that changes data at a provider runs: can the target account take the
// change? A refusal is a German text for the model, which then asks in the chat instead of
// preparing an approval, and one for the user, without the model's instructions. Nothing is
// changed.

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/laufzeit/betrieb.hpp"
#include "app/laufzeit/kern.hpp"

namespace kelvo::app {

// A refusal in two texts: what the model reads (with how to go on) and what the user reads.
struct Kontoabweisung {
    std::string modell, nutzer;
    // The call lacks a choice only the user can make (which of several mailboxes).
    bool nutzerwahl = false;
};

// None: the tool may run; else the refusal. The caller holds the core lock.
[[nodiscard]] std::optional<Kontoabweisung> konto_faehigkeit_pruefen(
    Kern& kern, std::string_view werkzeug, const nlohmann::json& argumente);

// The same answer without the core, so that a step never waits for a sync transaction: the
// accounts from the reader, each provider from the attachment registry, which holds the core's
// very providers (their capabilities are fixed by their settings). The runtime needs a registry;
// the error is the reader's text.
[[nodiscard]] std::expected<std::optional<Kontoabweisung>, std::string> konto_faehigkeit_pruefen(
    Betrieb& b, std::string_view werkzeug, const nlohmann::json& argumente);

}  // namespace kelvo::app
