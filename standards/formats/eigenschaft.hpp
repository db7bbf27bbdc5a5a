// One content line of an iCalendar or vCard entry as the reader hands it over and the writer
// takes it back: name, parameters and the raw value with its escapes still in place.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.hpp"

namespace kelvo::formats {

// A parameter: its name (upper case after reading) and its values, split at commas.
using Parameter = std::pair<std::string, std::vector<std::string>>;

struct Property {
    std::string name;  // as written, a group prefix included ("item1.EMAIL")
    std::optional<std::vector<Parameter>> params;
    std::optional<std::string> value;

    friend bool operator==(const Property&, const Property&) = default;

    // Stored as {"name", "params", "value"}, parameters as [name, [values]] pairs.
    static constexpr auto json_fields() {
        return core::json::record("Property", core::json::field("name", &Property::name),
                                  core::json::field("params", &Property::params),
                                  core::json::field("value", &Property::value));
    }
};

// The part of a name after its last "." (the whole name without one): "item1.EMAIL" -> "EMAIL".
[[nodiscard]] std::string_view basisname(std::string_view name);

}  // namespace kelvo::formats
