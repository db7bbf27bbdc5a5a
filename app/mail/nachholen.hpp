#pragma once

// When opening a message calls for fetching more of it from the provider:
// a missing or signed attachment list, or a body that refers to inline parts
// or an invitation without its details. Attachment refetches are claimed per
// message for 300 seconds, so repeated openings do not ask again and again.

#include <chrono>
#include <string>
#include <string_view>

#include "app/laufzeit/betrieb.hpp"
#include "app/mail/sichten_mail.hpp"
#include "core/laufzeit.hpp"

namespace kelvo::app {

// "multipart/signed" or a file named "smime.p7m" (ASCII case ignored).
[[nodiscard]] bool ist_signierter_anhang(std::string_view art, std::string_view name);

enum class Nachholung { keine, anhaenge, nachricht };

// What the opened message lacks: its attachment list (marked as having
// attachments but none listed, or a signed container), else the whole
// message (HTML with "cid:", or an event occasion without invitation).
[[nodiscard]] Nachholung nachholung_bestimmen(const MailDto& mail);

// True when no attachment refetch of (account, id) started within the last
// 300 seconds; the account's ASCII letters count without case. Claims live in
// memory for the process.
[[nodiscard]] bool nachholung_beanspruchen(
    std::string_view konto, std::string_view id,
    std::chrono::steady_clock::time_point jetzt = std::chrono::steady_clock::now());

// The detached follow-up of an opened message of `konto`: a missing or
// signed attachment list fetched through the provider registry (never under
// the core) and stored on the background connection, or the whole message
// fetched again when the core is free at once. Reports nothing and raises
// the stamp only when it stored something; without a runtime nothing starts.
void nachholung_starten(Betrieb& b, core::Laufzeit* laufzeit, std::string konto,
                        const MailDto& mail);

}  // namespace kelvo::app
