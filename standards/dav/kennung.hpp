// The item id of one CalDAV or CardDAV entry: its absolute address, its ETag and, for one
// changed occurrence of a series, that occurrence's RECURRENCE-ID. The text form is the compact
// JSON of the record in URL-safe Base64 without padding, so it holds only A-Z a-z 0-9 - _.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/backend.hpp"
#include "core/base64url.hpp"
#include "core/json.hpp"
#include "standards/formats/eigenschaft.hpp"

namespace kelvo::dav {

struct Kennung {
    std::string href;  // the printed absolute address
    std::string etag;  // as the server sent it, quotes included
    std::optional<formats::Property> rid;

    friend bool operator==(const Kennung&, const Kennung&) = default;

    static constexpr auto json_fields() {
        return core::json::record("Kennung", core::json::field("href", &Kennung::href),
                                  core::json::field("etag", &Kennung::etag),
                                  core::json::field("rid", &Kennung::rid));
    }
};

// The item id text of any record with a JSON form (also the JMAP adapter's mail ids).
template <class T>
[[nodiscard]] std::string dav_kennung_als_text(const T& kennung) {
    return core::base64url_kodieren(core::json::to_json(kennung));
}

// Other "Ungültige Objektkennung." for anything but such a text, and for a `rid` that is not a
// RECURRENCE-ID (ids come back from the interface and the co-worker).
[[nodiscard]] core::BackendResult<Kennung> dav_kennung_lesen(std::string_view text);

}  // namespace kelvo::dav
