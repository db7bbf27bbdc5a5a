/*
 * Cuts the group prefix off a name; the result views the caller's characters.
 */
#include "standards/formats/eigenschaft.hpp"

namespace kelvo::formats {

std::string_view basisname(std::string_view name) {
    const auto punkt = name.rfind('.');
    return punkt == std::string_view::npos ? name : name.substr(punkt + 1);
}

}  // namespace kelvo::formats
