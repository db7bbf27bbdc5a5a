#pragma once

// Reads of the follow-ups (`wiedervorlagen`) across conversations.

#include <cstdint>
#include <utility>
#include <vector>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// The first 50 open, titled follow-ups of open conversations by due time: id and conversation.
[[nodiscard]] Ergebnis<std::vector<std::pair<std::int64_t, std::int64_t>>>
offene_wiedervorlagen_laden(MitarbeiterDb& db);

}  // namespace kelvo::mitarbeiter
