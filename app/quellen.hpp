#pragma once

// The source mapping of a tool of an external connection: which fields of the tool's result
// name the list, text, title, address, id, place and update time of a source. The
// connection's tool definition carries it under `quellen` (null without a mapping); as a
// value its keys come out in byte order.

#include <nlohmann/json.hpp>
#include <string>

#include "core/json.hpp"

namespace kelvo::app {

struct Quellen {
    std::string liste;
    std::string text;
    std::string titel;
    std::string url;
    std::string kennung;
    std::string stelle;
    std::string aktualisiert;

    friend bool operator==(const Quellen&, const Quellen&) = default;
    static constexpr auto json_fields() {
        using T = Quellen;
        namespace j = core::json;
        return j::record("Quellen", j::field("liste", &T::liste), j::field("text", &T::text),
                         j::field("titel", &T::titel), j::field("url", &T::url),
                         j::field("kennung", &T::kennung), j::field("stelle", &T::stelle),
                         j::field("aktualisiert", &T::aktualisiert));
    }
};

// The mapping as a JSON value, every field present.
[[nodiscard]] inline nlohmann::json quellen_json(const Quellen& q) {
    return core::json::to_value(q);
}

}  // namespace kelvo::app
