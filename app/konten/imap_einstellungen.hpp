#pragma once

// Storing the settings of a standard or JMAP account after its connection test.

#include <expected>
#include <string_view>

#include "app/laufzeit/appfehler.hpp"
#include "standards/jmap/einstellungen.hpp"
#include "standards/mail/einstellungen.hpp"
#include "store/store.hpp"

namespace kelvo::app {

// Checks the settings, then writes "imap_einstellungen" (their JSON) and
// "protokoll" = "imap" for the account. Nothing is written when the check
// fails; a failure of the second write leaves the first in place.
[[nodiscard]] std::expected<void, AppError> imap_einstellungen_speichern(
    store::Store& store, std::string_view konto, const mail::Einstellungen& einstellungen);

// The same for a JMAP account: "jmap_einstellungen", then "protokoll" = "jmap".
[[nodiscard]] std::expected<void, AppError> jmap_einstellungen_speichern(
    store::Store& store, std::string_view konto, const jmap::JmapEinstellungen& einstellungen);

}  // namespace kelvo::app
