#pragma once

// The two update commands over the platform's installer: what the feed
// offers, and installing it with a restart. The installer is set up anew on
// each call.

#include <expected>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "platform/aktualisierer.hpp"

namespace kelvo::app {

// `neue` and `hinweise` are written as null when absent, never left out.
struct UpdateStand {
    bool verfuegbar = false;
    std::string jetzige;
    std::optional<std::string> neue;
    std::optional<std::string> hinweise;
    bool eingerichtet = false;

    friend bool operator==(const UpdateStand&, const UpdateStand&) = default;
    static constexpr auto json_fields() {
        using T = UpdateStand;
        return core::json::record("UpdateStand", core::json::field("verfuegbar", &T::verfuegbar),
                                  core::json::field("jetzige", &T::jetzige),
                                  core::json::field("neue", &T::neue),
                                  core::json::field("hinweise", &T::hinweise),
                                  core::json::field("eingerichtet", &T::eingerichtet));
    }
};

// An installer that cannot be set up answers `eingerichtet` false, no error.
[[nodiscard]] std::expected<UpdateStand, std::string> update_pruefen(
    platform::AktualisiererEinrichten einrichten);

// Installs what the feed offers now and restarts; returns only on failure
// (or after the installer's restart request returned).
[[nodiscard]] std::expected<void, std::string> update_einspielen(
    platform::AktualisiererEinrichten einrichten);

}  // namespace kelvo::app
