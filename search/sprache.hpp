#pragma once

#include <string_view>

namespace kelvo::search {

// Whether a mail reads as English rather than German: among its first 400
// words, more hits in a short list of common English words than in the German
// one. Ties and texts without hits count as German.
[[nodiscard]] bool sprache_ist_englisch(std::string_view betreff, std::string_view text);

}  // namespace kelvo::search
