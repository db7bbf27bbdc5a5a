#pragma once

// How contact data read from a mail signature is merged into the existing
// contact of that sender, or shapes a new one, and what the user is told
// about it. Pure: reads only its arguments.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/laufzeit/sichten_kontakt.hpp"
#include "app/laufzeit/sichten_konto.hpp"
#include "core/model.hpp"

namespace kelvo::app {

struct Kontaktentwurf {
    std::string name;
    std::vector<std::string> adressen;  // existing ones first
    std::vector<std::string> telefone;  // existing ones first
    std::optional<std::string> firma;
    std::optional<core::Anschrift> anschrift;
    std::vector<std::string> ergaenzt;     // added to an existing contact
    std::vector<std::string> uebergangen;  // of the signature, not taken over

    friend bool operator==(const Kontaktentwurf&, const Kontaktentwurf&) = default;
};

// What the contact holds wins; new addresses (sender first, then the
// signature's) are stored normalised, new numbers as written; a contact gets
// no more than three of either beyond what it already holds.
[[nodiscard]] Kontaktentwurf signaturdaten_einarbeiten(const std::optional<core::Contact>& kontakt,
                                                       const Signaturkontakt& signatur,
                                                       std::string_view absender);

}  // namespace kelvo::app
