#pragma once

// The preparation checks of the mail tools that change stored mail or the
// mailbox's structure: the target folder of a new inbox rule, the mail of the
// four mail message tools, and the operation previews of the folder, rule,
// outbox and draft tools. Every text goes back to the model word for word.

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mitarbeiter/vorschau/aktionsvorschau.hpp"
#include "store/store.hpp"

namespace kelvo::mitarbeiter {

// `mail.create_rule`: the sender, the account and the target folder; a trash
// alias becomes the id of the account's only trash folder.
[[nodiscard]] std::expected<void, std::string> regelziel_pruefen(store::Store& speicher,
                                                                 nlohmann::json& argumente);

// The mail of a mail message tool, resolved with its folders.
[[nodiscard]] std::expected<Mailvorschau, std::string> mailnachricht_pruefen(
    store::Store& speicher, std::string_view werkzeug, const nlohmann::json& argumente);

// The ten folder, rule, outbox and draft tools; any other is not its own.
[[nodiscard]] Vorschauausgang mailordner_vorschau_bauen(store::Store& speicher,
                                                        std::string_view werkzeug,
                                                        nlohmann::json& argumente);

}  // namespace kelvo::mitarbeiter
