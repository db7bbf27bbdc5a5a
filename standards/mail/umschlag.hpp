#pragma once

// The SMTP envelope of an outgoing message and the bytes to transmit, with
// Bcc and Resent-Bcc removed from the header.

#include <string>
#include <string_view>

#include "core/backend.hpp"
#include "platform/netz/smtp_client.hpp"

namespace kelvo::mail {

struct Versandumschlag {
    platform::SmtpUmschlag umschlag;
    std::string bytes;
};

[[nodiscard]] core::BackendResult<Versandumschlag> versandumschlag_aus_mime(std::string_view roh);

}  // namespace kelvo::mail
