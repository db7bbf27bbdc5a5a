#pragma once

// The note of a reply draft the user took over for a mail: the mail's cached assistant
// result of kind "entwurf", read back as `EntwurfVermerkDto`.

#include <optional>
#include <string_view>

#include "app/appfehler.hpp"
#include "app/mail/sichten_mail.hpp"
#include "store/store.hpp"

namespace kelvo::app {

// The given account unchanged, else the default account. No such result, or a content that
// does not read as the record, gives none: the mail then has no note.
[[nodiscard]] AppResult<std::optional<EntwurfVermerkDto>> entwurf_vermerk_lesen(
    store::Store& store, std::optional<std::string_view> konto, std::string_view id);

}  // namespace kelvo::app
