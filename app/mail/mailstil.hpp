#pragma once

// Whether the co-worker says "du" or "Sie" to concrete recipients of one
// mailbox: a stored form wins (set by the user or inferred earlier); else,
// for the writer of a named reference mail, the form found in that mail;
// else none, and none is guessed. Nothing here writes.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/laufzeit/appfehler.hpp"
#include "core/json.hpp"
#include "store/pim/anreden.hpp"
#include "store/store.hpp"

namespace kelvo::app {

// One recipient's address form.
struct AnredeAngabe {
    std::string recipient;                  // the normalised address
    std::optional<std::string> form;        // "du", "sie" or null
    std::string source;                     // "user", "inferred", "message" or "unknown"
    std::optional<std::int64_t> updatedAt;  // only for a stored form

    friend bool operator==(const AnredeAngabe&, const AnredeAngabe&) = default;
    static constexpr auto json_fields() {
        using T = AnredeAngabe;
        namespace json = core::json;
        return json::record("AnredeAngabe", json::field("recipient", &T::recipient),
                            json::field("form", &T::form), json::field("source", &T::source),
                            json::field("updatedAt", &T::updatedAt, json::omit_none));
    }
};

// The answer of the tool `mail.recipient_styles`.
struct Mailstil {
    std::string konto;                          // as passed
    std::vector<AnredeAngabe> recipientStyles;  // in the order asked, duplicates included

    friend bool operator==(const Mailstil&, const Mailstil&) = default;
    static constexpr auto json_fields() {
        using T = Mailstil;
        namespace json = core::json;
        return json::record("Mailstil", json::field("konto", &T::konto),
                            json::field("recipientStyles", &T::recipientStyles));
    }
};

// The stored form for the account (given unchanged, else the main account).
[[nodiscard]] AppResult<std::optional<store::AnredeEintrag>> gespeicherte_anrede_lesen(
    store::Store& store, std::optional<std::string_view> konto, std::string_view adresse);

// The form for one recipient; `bezugstext` is the text of a mail the
// recipient wrote, if there is one.
[[nodiscard]] AppResult<AnredeAngabe> anrede_bestimmen(store::Store& store,
                                                       std::optional<std::string_view> konto,
                                                       std::string_view empfaenger,
                                                       std::optional<std::string_view> bezugstext);

// "Die Bezugsmail ist in diesem Postfach nicht vorhanden."
[[nodiscard]] std::string bezugsmail_fehlt();

// The body of the tool: checks "konto", "recipients" (1 to 50) and
// "messageId" (null or a text), loads the reference mail, and answers every
// recipient's form; the first failure ends it with its German text.
[[nodiscard]] std::expected<Mailstil, std::string> mailstil_ermitteln(
    store::Store& store, const nlohmann::json& argumente);

}  // namespace kelvo::app
