#pragma once

// The comparison of contact details read from a mail signature with the
// stored contact they belong to, field by field, so that the user can take
// over what is new. Reads the store only.

#include <optional>
#include <string_view>
#include <vector>

#include "app/appfehler.hpp"
#include "app/sichten_konto.hpp"
#include "store/store.hpp"

namespace kelvo::app {

// The account is the given text trimmed, else the main account of `ms_konto`.
[[nodiscard]] AppResult<SignaturkontaktAbgleichDto> signaturkontakt_abgleichen(
    store::Store& store, std::string_view konto, std::string_view nachricht,
    const Signaturkontakt& signatur);

[[nodiscard]] AppResult<SignaturkontaktAbgleichDto> signaturkontakt_vergleichen(
    store::Store& store, std::string_view konto, std::string_view nachricht,
    const Signaturkontakt& signatur);

// Appends one row when the signature's value is present and not blank.
void signaturfeld_anhaengen(std::vector<SignaturFeldDto>& felder, std::string_view schluessel,
                            const std::optional<std::string>& wert, std::string_view vorhanden,
                            std::string_view lage);

}  // namespace kelvo::app
