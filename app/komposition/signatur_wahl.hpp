#pragma once

// Which signature a co-worker mail gets, and whether a call answers or forwards a mail.

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/komposition/signaturen.hpp"

namespace kelvo::app {

inline constexpr std::string_view kSignaturNichtEingerichtet =
    "Diese Signatur ist für das gewählte Postfach nicht eingerichtet.";

// The signature for the account: "none" none; a name the first candidate of that name (else
// the refusal above); absent, blank or "auto" the defaults (for a reply the reply default
// first), account-bound before general ones. Candidates are the general signatures and those
// of the account (both trimmed, ASCII letters without case).
[[nodiscard]] std::expected<std::optional<SignaturDto>, std::string> signatur_waehlen(
    const std::vector<SignaturDto>& signaturen, std::string_view konto, bool antwort,
    std::optional<std::string_view> gewuenscht);

// The source mail of a call: `antwortAuf`, else `weiterleitungVon`, when it is a string that
// is not blank after trimming.
[[nodiscard]] std::optional<std::string> quellmail_kennung(const nlohmann::json& argumente);

// When the call carries an HTML form (`html_aus_eingabe` of `text` and `html`), `html` becomes
// it and `text` its plain text; otherwise nothing changes.
void html_und_text_angleichen(nlohmann::json& argumente);

}  // namespace kelvo::app
