#pragma once

// One stored mail as the full view record `MailDto`: the list row's fields,
// the body as paragraphs, the HTML body, the To and Cc lists and the
// attachments. Everything comes from the local store; no provider is asked.
// The caller holds the lock of the connection it passes.

#include <optional>
#include <string_view>
#include <vector>

#include "app/laufzeit/appfehler.hpp"
#include "app/mail/sichten_mail.hpp"
#include "core/model.hpp"
#include "store/store.hpp"

namespace kelvo::app {

// The attachment records of the view, in the same order. An attached message
// without a file extension is named with ".eml" added ("Nachricht.eml" when
// it has no name), so that opening it finds a mail program.
[[nodiscard]] std::vector<AnhangDto> anhang_ansichten_bauen(
    const std::vector<core::Attachment>& anhaenge);

// The body text as paragraphs: line ends made LF, then split at every blank
// line (two LF), keeping empty pieces; a text of only white space gives none.
[[nodiscard]] std::vector<std::string> absaetze_bilden(std::string_view text);

// The first paragraph of a mail whose bytes held no readable message; its raw
// text follows as the body.
inline constexpr std::string_view unlesbar_hinweis =
    "Diese Nachricht ist nicht lesbar aufgebaut; hier ihr Rohtext.";

// The mail of the account (used unchanged) with that id; none when the store
// does not hold it.
[[nodiscard]] AppResult<std::optional<MailDto>> gespeicherte_mail_laden(store::Store& store,
                                                                        std::string_view konto,
                                                                        std::string_view id);
[[nodiscard]] AppResult<std::optional<MailDto>> mail_laden(store::Store& store,
                                                           std::string_view konto,
                                                           std::string_view id);
// The same for the main account; without one the store finds nothing.
[[nodiscard]] AppResult<std::optional<MailDto>> mail_laden_hauptkonto(store::Store& store,
                                                                      std::string_view id);

// The conversation of a message of the account (given unchanged, else the main account): the
// newest `grenze` (1 to 100) of its thread, oldest first, each loaded whole; one that is gone
// meanwhile is left out. A message the account lacks: "Nachricht {} nicht gefunden".
[[nodiscard]] AppResult<std::vector<MailDto>> nachrichtenverlauf_laden(
    store::Store& store, std::optional<std::string_view> konto, std::string_view id,
    std::uint32_t grenze);

}  // namespace kelvo::app
