#pragma once

// The AI-disclosure mark's shared pieces: Kel's avatar as a PNG data URL,
// the `Disclosure` record of a prepared co-worker mail, and the setting that
// switches the mark on and off.

#include <expected>
#include <string>
#include <string_view>

#include "app/laufzeit/appfehler.hpp"
#include "core/json.hpp"
#include "store/store.hpp"

namespace kelvo::app {

// "data:image/png;base64,…" of the built-in drawing rendered at 120 × 120
// pixels; rendered on the first call, the same text for the life of the
// process (threads asking at once wait for the one rendering). The German
// reason instead when the picture cannot be drawn (no display module).
[[nodiscard]] const std::expected<std::string, std::string>& kel_avatar_png();

// How a body names Kel's picture: the mail that is sent carries the data URL;
// a stored preview (a card's arguments, and with them the chat's polled state)
// names it by `kel_avatar_verweis`, and the interface puts the picture in
// where it shows it, so no row and no poll carries the picture's 25 KB.
enum class Kelbild { eingebettet, verweis };
inline constexpr std::string_view kel_avatar_verweis = "cid:kel-avatar@kelvo";

// The name of the person the co-worker writes for, as the greeting shows it.
// Read from {"senderName": …} or ["…"].
struct Disclosure {
    std::string senderName;

    friend bool operator==(const Disclosure&, const Disclosure&) = default;
    static constexpr auto json_fields() {
        return core::json::record("Disclosure",
                                  core::json::field("senderName", &Disclosure::senderName));
    }
};

// The mark is on unless the setting reads exactly "0".
[[nodiscard]] AppResult<bool> kel_mail_disclosure_lesen(store::Store& store);
// Stores "1" or "0".
[[nodiscard]] AppResult<void> kel_mail_disclosure_schreiben(store::Store& store, bool an);

}  // namespace kelvo::app
