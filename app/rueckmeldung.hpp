#pragma once

// Feedback to the maker: the circumstances that travel with a report
// (version, system, connected mailboxes, the end of the performance log),
// the checks of a report and the exact HTML of the feedback mail.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/sichten_status.hpp"
#include "core/json.hpp"
#include "store/store.hpp"

namespace kelvo::app {

// The maker's support mailbox.
inline constexpr std::string_view kSupportAdresse = "support@fenra-kelvo.de";
// The version of the application's package.
inline constexpr std::string_view kFassung = "0.4.15";
// The publisher the "about" page names.
inline constexpr std::string_view kHerausgeber = "Brenk Duravov";

// The end of the performance log for a feedback mail: the whole text up to
// 4,000 characters; else "… (gekürzt)", a line break and the last 4,000
// characters without their first, partial line.
[[nodiscard]] std::string protokoll_ende(std::string_view log);

struct Rueckmeldung {
    std::string titel;
    std::string text;
    std::string art;
    std::string fassung;
    std::string system;
    std::string postfaecher;
    std::string protokoll;  // empty when the user left the log out
};

struct RueckmeldungMail {
    std::string empfaenger;
    std::string betreff;
    std::string html;
};

// "1× Exchange, 2× Microsoft 365", or "keins verbunden".
[[nodiscard]] std::expected<std::string, AppError> postfach_uebersicht(store::Store& store);
// The end of the log for the report: trimmed, or marked as cut with the end
// of its last 4,000 characters trimmed.
[[nodiscard]] std::string protokoll_ende_getrimmt(std::string_view text);
// The same of the performance log file, empty when there is none.
[[nodiscard]] std::string protokoll_ende_lesen(const std::optional<std::filesystem::path>& pfad);

[[nodiscard]] std::expected<void, std::string> rueckmeldung_pruefen(const Rueckmeldung& r);
[[nodiscard]] std::expected<std::string, std::string> rueckmeldung_betreff(std::string_view art);
[[nodiscard]] std::string rueckmeldung_html(const Rueckmeldung& r);
[[nodiscard]] std::expected<RueckmeldungMail, std::string> rueckmeldung_mail_bauen(
    const Rueckmeldung& r);

// The circumstances read under the reader: the store gives the mailboxes and
// the main account, the log its end.
[[nodiscard]] std::expected<RueckmeldungUmstaendeDto, std::string> rueckmeldung_umstaende_lesen(
    store::Store& leser);

}  // namespace kelvo::app
