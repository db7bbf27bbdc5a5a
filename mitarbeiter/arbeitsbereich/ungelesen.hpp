#pragma once

// Unread mail of one mailbox in a local period, read from the local store newest first, page by
// page. The reader of tarvex.db is taken for each page and each mail, never for the whole scan,
// so the views are not held up; nothing is marked read and no server is asked.

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/laufzeit/betrieb.hpp"
#include "app/laufzeit/sichten_ordner.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::size_t kUngelesenTextZeichen = 120'000;

// The ids of the folders whose role is "sent", "drafts", "trash" or "junk".
[[nodiscard]] std::set<std::string> ausgeschlossene_ordner(
    const std::vector<app::OrdnerDto>& ordner);

[[nodiscard]] Ergebnis<nlohmann::json> ungelesene_mails_lesen(app::Betrieb& betrieb,
                                                              const nlohmann::json& argumente);

}  // namespace kelvo::mitarbeiter
