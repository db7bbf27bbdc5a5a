#pragma once

#include <string>

namespace kelvo::platform {

// The operating system's error number as a German sentence fragment, the way
// a German Windows would word it ("Zugriff verweigert"). Numbers without a
// wording of our own fall back to the C library's text with the number.
[[nodiscard]] std::string systemfehler_text(int fehlernummer);

}  // namespace kelvo::platform
