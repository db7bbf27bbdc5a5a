#pragma once

// The preview of saving one attachment of a stored mail into a local folder:
// the file exactly as it will be written. The execution of the approved save
// checks folder and file name again against `targetFolder` and `fileName`.

#include <string_view>

#include <nlohmann/json.hpp>

#include "app/mail/sichten_mail.hpp"
#include "mitarbeiter/vorschau/aktionsvorschau.hpp"
#include "store/store.hpp"

namespace kelvo::mitarbeiter {

// The first attachment whose id is the `anhang` argument byte for byte.
[[nodiscard]] const app::AnhangDto* anhang_finden(const std::vector<app::AnhangDto>& anhaenge,
                                                  const nlohmann::json& argumente);

// Only `mail.anhang_speichern`; the folder is checked when preparing and
// shown as given when listing.
[[nodiscard]] Vorschauausgang anhangspeichern_vorschau_bauen(store::Store& speicher,
                                                             std::string_view werkzeug,
                                                             const nlohmann::json& argumente,
                                                             Vorschaumodus modus);

}  // namespace kelvo::mitarbeiter
