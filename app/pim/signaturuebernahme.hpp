#pragma once

// Takes contact data read from a mail signature into the address book: finds
// the sender's contact, merges the signature into it or shapes a new one,
// saves it at the provider and locally, and answers it as stored with its
// form of address, with what was added and what was left out.

#include <optional>
#include <string_view>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/kern.hpp"
#include "app/laufzeit/sichten_kontakt.hpp"
#include "app/laufzeit/sichten_konto.hpp"
#include "app/pim/sichten_pim.hpp"

namespace kelvo::app {

using Signaturuebernahme = SignaturkontaktUebernahmeDto;

// `nachricht`: the stored mail the signature was read from ("" for none);
// `ordner`: the address book of a new contact ("" for the standard one).
[[nodiscard]] AppResult<Signaturuebernahme> kontakt_aus_signatur(
    Kern& kern, std::optional<std::string_view> konto, std::string_view nachricht,
    const Signaturkontakt& signatur, std::string_view ordner);

}  // namespace kelvo::app
