#pragma once

// The HTML form of a plain-text body: the text in <html><body>, every line
// break a <br/>, "<" escaped, carriage returns dropped. The store keeps this
// form out of its rows and builds it again on a full read, so both sides use
// this one rule.

#include <string>
#include <string_view>

namespace kelvo::core {

[[nodiscard]] std::string html_aus_text(std::string_view text);

// Whether `html` is exactly html_aus_text(text), without building it.
[[nodiscard]] bool ist_html_aus_text(std::string_view html, std::string_view text);

}  // namespace kelvo::core
