#pragma once

// The comparison of contact details read from a mail signature with the
// stored contact they belong to, field by field, so that the user can take
// over what is new. Reads the store only.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/sichten_kontakt.hpp"
#include "app/laufzeit/sichten_konto.hpp"
#include "core/model.hpp"
#include "store/store.hpp"

namespace kelvo::app {

// The digits 0 to 9 of the text, in order; everything else dropped.
[[nodiscard]] std::string ziffern_von(std::string_view text);
// A signature field counts when it is present and not blank.
[[nodiscard]] bool signaturfeld_gegeben(const std::optional<std::string>& wert);

// The sender of the stored mail (empty without mail or sender) and the
// stored contact of the signature's address, else of the sender's.
struct SignaturBezug {
    std::string absender;
    std::optional<core::Contact> kontakt;
};
[[nodiscard]] AppResult<SignaturBezug> signaturbezug_finden(store::Store& store,
                                                            std::string_view konto,
                                                            std::string_view nachricht,
                                                            const Signaturkontakt& signatur);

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
