#pragma once

// The words of a user's short answer in the chat, as the questions that wait for one compare them.

#include <string>
#include <string_view>

namespace kelvo::mitarbeiter {

// An answer's words: trimmed, lower case, each of `satzzeichen` a blank,
// runs of white space one blank.
[[nodiscard]] std::string antwort_normalisieren(std::string_view text,
                                                std::string_view satzzeichen);

}  // namespace kelvo::mitarbeiter
