#pragma once

#include <string>

namespace kelvo::platform {

// The operating system as a feedback report names it: kernel name and
// release with the machine architecture, "Linux 6.1.0-18-amd64 (x86_64)";
// "Linux" alone when the kernel cannot be asked.
[[nodiscard]] std::string systembeschreibung();

}  // namespace kelvo::platform
