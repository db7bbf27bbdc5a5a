#pragma once

// The text/plain part of an outgoing mail from its HTML body: paragraphs,
// line breaks and quotes kept, so that a reader without HTML sees the mail
// as it was written. Previews and the index keep the one-line form of
// core's `html_to_text`.

#include <string>
#include <string_view>

namespace kelvo::app {

// Lines joined by LF: a line per `br` and per block (`div`, `li`, headings,
// table rows), an empty line between paragraphs (`p`) and around quotes,
// `blockquote` lines prefixed with "> " per level; white space inside a
// line collapsed as a browser shows it; style, script and head dropped with
// their content; the six common entities and numeric references decoded.
// Line length is left to the MIME writer.
[[nodiscard]] std::string mailtext_aus_html(std::string_view html);

}  // namespace kelvo::app
