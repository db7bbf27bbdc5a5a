#pragma once

// The writer's own words of a mail: where the quoted or forwarded part of a
// plain-text body begins, the body without it, and the text that goes into the
// index for a mail. Also the two subject tests that recognise automatic mail
// (automatic replies and delivery failures; read and delivery receipts).
//
// Positions are byte offsets into UTF-8 text. Searches compare ASCII letters
// without regard to case and every other character exactly.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::core {

// Byte position where the quoted or forwarded part begins, if any.
[[nodiscard]] std::optional<std::size_t> zitat_anfang(std::string_view text);

// The text before the quoted part without trailing white space; the whole text
// when there is no quoted part or nothing stands before it (a plain forward).
[[nodiscard]] std::string text_ohne_zitat(std::string_view text);

// Subject, line feed, own text of the body (the whole body for a forward),
// cut to at most `max_zeichen` characters without any mark.
[[nodiscard]] std::string einbettungstext_bauen(std::string_view betreff,
                                                std::optional<std::string_view> text,
                                                std::size_t max_zeichen);

// The marker of an automatic reply or delivery failure that the subject
// begins with (after up to three reply prefixes), lower case.
[[nodiscard]] std::optional<std::string_view> ist_automatische_nachricht(std::string_view betreff);

// The longest read or delivery receipt marker that the subject begins with.
[[nodiscard]] std::optional<std::string_view> ist_empfangsbestaetigung(std::string_view betreff);

}  // namespace kelvo::core
