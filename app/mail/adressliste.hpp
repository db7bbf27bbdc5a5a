#pragma once

// Mail addresses as one line of text for a model or a mail question:
// "Name <adresse>" where there is a name worth showing, else the address.

#include <cstddef>
#include <string>
#include <vector>

#include "core/model.hpp"

namespace kelvo::app {

// One entry per address, at most `n`, in order. The name is trimmed; a blank
// name, or one equal to the address (byte for byte), gives the bare address.
// The address text itself is never changed.
[[nodiscard]] std::vector<std::string> adressen_beschriften(
    const std::vector<core::Address>& adressen, std::size_t n);

// At most 12 entries joined with ", "; with more addresses "{} und {} weitere"
// with the number left out. An empty list gives the empty text.
[[nodiscard]] std::string adressliste_text(const std::vector<core::Address>& adressen);

}  // namespace kelvo::app
