#pragma once

// The note of a reply draft the user took over for a mail: the mail's cached assistant
// result of kind "entwurf", written and read back as `EntwurfVermerkDto`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/laufzeit/appfehler.hpp"
#include "app/mail/sichten_mail.hpp"
#include "store/store.hpp"

namespace kelvo::app {

// The given account unchanged, else the main account. No such result, or a content that
// does not read as the record, gives none: the mail then has no note.
[[nodiscard]] AppResult<std::optional<EntwurfVermerkDto>> entwurf_vermerk_lesen(
    store::Store& store, std::optional<std::string_view> konto, std::string_view id);

// Stores the note {betreff, text, wannMs} for the mail of the account (given unchanged, even
// empty, else the main account), stamped with the hash of the mail's plain text; a later
// note replaces it. A mail not stored under the account is `NotFound`.
[[nodiscard]] AppResult<void> entwurf_vermerk_speichern(store::Store& store,
                                                        std::optional<std::string_view> konto,
                                                        std::string_view id, std::string betreff,
                                                        std::string text, std::int64_t jetzt_ms);

}  // namespace kelvo::app
