// vCard reading and writing: one card resource into a contact, and a contact written over its
// stored card so that every property the contact does not carry (photo, birthday, notes, ...)
// passes through unchanged. New cards are vCard 3.0.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend.hpp"
#include "core/model.hpp"
#include "standards/formats/eigenschaft.hpp"

namespace kelvo::formats {

// The properties of the single VCARD of the text (version 3.0 or 4.0).
[[nodiscard]] core::BackendResult<std::vector<Property>> vcard_lesen(std::string_view text);

[[nodiscard]] core::BackendResult<core::Contact> kontakt_aus_vcard(std::string_view text,
                                                                   std::string konto,
                                                                   std::string adressbuch,
                                                                   std::string id);

[[nodiscard]] core::BackendResult<std::string> kontakt_als_vcard(
    const core::Contact& kontakt, std::optional<std::string_view> gespeichert);

// EMAIL or TEL lines replaced by the given texts, reusing the old lines' names and parameters in
// order; the new lines go to the end.
void mehrfacheigenschaft_ersetzen(std::vector<Property>& liste, std::string_view basis,
                                  const std::vector<std::string>& texte);

}  // namespace kelvo::formats
