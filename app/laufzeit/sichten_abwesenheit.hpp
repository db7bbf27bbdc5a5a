#pragma once

// The out-of-office record of the application API, in the same two JSON forms
// as the mail records (app/mail/sichten_mail.hpp).

#include <cstdint>
#include <optional>
#include <string>

#include "core/json.hpp"

namespace kelvo::app {

namespace json = core::json;

// The out-of-office settings as the commands return and take them. Reading
// checks neither the words nor the period.
struct AbwesenheitDto {
    std::string stand;  // "aus", "an" or "geplant"
    std::optional<std::int64_t> vonMs;
    std::optional<std::int64_t> bisMs;
    std::string innen;
    std::string aussen;
    std::string aussenkreis;  // "niemand", "bekannte" or "alle"

    friend bool operator==(const AbwesenheitDto&, const AbwesenheitDto&) = default;
    static constexpr auto json_fields() {
        using T = AbwesenheitDto;
        return json::record("AbwesenheitDto", json::field("stand", &T::stand),
                            json::field("vonMs", &T::vonMs, json::defaulted),
                            json::field("bisMs", &T::bisMs, json::defaulted),
                            json::field("innen", &T::innen), json::field("aussen", &T::aussen),
                            json::field("aussenkreis", &T::aussenkreis));
    }
};

}  // namespace kelvo::app
