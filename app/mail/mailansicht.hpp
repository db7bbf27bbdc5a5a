#pragma once

// The one JSON form of a stored mail (`MailDto`) for the interface and the
// co-worker. The text form writes the 21 fields in declared order, every
// field always (absent values as null), escaping only the quotation mark,
// the backslash and control characters, so that the same record always gives
// the same bytes: the co-worker's mail preparation takes a digest of it.
// Neither form can fail: the record layer replaces invalid UTF-8 while it
// writes.

#include <string>

#include <nlohmann/json.hpp>

#include "app/mail/sichten_mail.hpp"

namespace kelvo::app {

// The view as a generic value; its keys are in byte order like every value.
[[nodiscard]] nlohmann::json mailansicht_json_wert(const MailDto& mail);
// Appends the compact text of the view to `puffer`.
void mailansicht_json_text(const MailDto& mail, std::string& puffer);

}  // namespace kelvo::app
