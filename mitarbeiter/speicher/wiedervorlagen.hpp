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

// The open follow-ups of the handle's conversation due before `bis`, the first due first; at
// most 51, one more than a list shows, so that the caller sees there are more.
[[nodiscard]] Ergebnis<std::vector<std::int64_t>> faellige_wiedervorlagen(MitarbeiterDb& db,
                                                                         std::int64_t bis);

}  // namespace kelvo::mitarbeiter
