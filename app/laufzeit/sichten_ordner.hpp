#pragma once

// The mail folder record that the folder views of the application API return,
// in the same two JSON forms as the mail records (app/mail/sichten_mail.hpp).

#include <cstdint>
#include <optional>
#include <string>

#include "core/json.hpp"

namespace kelvo::app {

namespace json = core::json;

// A mail folder with its local and online counts.
struct OrdnerDto {
    std::string id;
    std::string name;
    std::string konto;
    std::optional<std::string> parent;  // null for a top-level folder
    std::string role;
    std::uint32_t total = 0;
    std::uint32_t unread = 0;
    std::uint32_t onlineTotal = 0;
    std::uint32_t onlineUnread = 0;
    bool favorit = false;

    friend bool operator==(const OrdnerDto&, const OrdnerDto&) = default;
    static constexpr auto json_fields() {
        using T = OrdnerDto;
        return json::record(
            "OrdnerDto", json::field("id", &T::id), json::field("name", &T::name),
            json::field("konto", &T::konto), json::field("parent", &T::parent),
            json::field("role", &T::role), json::field("total", &T::total),
            json::field("unread", &T::unread), json::field("onlineTotal", &T::onlineTotal),
            json::field("onlineUnread", &T::onlineUnread), json::field("favorit", &T::favorit));
    }
};

}  // namespace kelvo::app
