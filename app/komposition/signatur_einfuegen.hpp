#pragma once

// The chosen signature put into a mail the core composes for the user (the
// co-worker's mail): into the plain text and into the HTML, without doubling
// a signature already typed at the end, and above a forwarded part. Pure text
// functions; they never fail.

#include <optional>
#include <string>
#include <string_view>

#include "app/komposition/signaturen.hpp"

namespace kelvo::app {

// The marker that a plain-text forward puts before the forwarded mail.
inline constexpr std::string_view kWeiterleitungsMarke = "\n\n--- Weitergeleitete Nachricht ---";

struct MailKoerper {
    std::string text;
    std::string html;

    friend bool operator==(const MailKoerper&, const MailKoerper&) = default;
};

// Plain lines as HTML, the one converter of every mail and note the core
// writes from text: one `div` per line ("&", "<", ">" escaped, a CR before
// the line feed dropped), a blank line `<div><br></div>` so that it keeps its
// height; a final line feed opens no further line.
[[nodiscard]] std::string zeilen_html_maskieren(std::string_view text);

// The HTML form of the input: `html` when it is not blank, else `text` when
// it is a whole HTML document typed into the text field, else none.
[[nodiscard]] std::optional<std::string> html_aus_eingabe(std::string_view text,
                                                          std::optional<std::string_view> html);

// For an input without an HTML form.
[[nodiscard]] MailKoerper signatur_in_text_einfuegen(std::string_view text,
                                                     const SignaturDto* signatur);

// The entry the callers use; `signatur` null for none.
[[nodiscard]] MailKoerper signatur_einfuegen(std::string_view text,
                                             std::optional<std::string_view> html,
                                             const SignaturDto* signatur);

}  // namespace kelvo::app
