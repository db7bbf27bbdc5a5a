#pragma once

// The check of one clicked link against the local list: exempted by a domain
// exception, listed, not listed, or unavailable (no list yet), with the
// freshness of the list. Only reads the local database, never the network.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/linkschutz/ausnahmen.hpp"
#include "app/linkschutz/datenbank.hpp"
#include "core/json.hpp"

namespace kelvo::app {

struct LinkStatus {
    std::string status;  // "excluded", "listed", "unavailable" or "not_listed"
    std::optional<std::string> excluded_domain;
    bool stale = true;
    std::optional<std::int64_t> feed_updated_at;
    std::optional<std::int64_t> last_updated_at;
    std::int64_t next_update_at = 0;
    std::uint64_t entry_count = 0;
    bool updating = false;
    std::optional<std::string> error;

    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("LinkStatus", j::field("status", &LinkStatus::status),
                         j::field("excludedDomain", &LinkStatus::excluded_domain),
                         j::field("stale", &LinkStatus::stale),
                         j::field("feedUpdatedAt", &LinkStatus::feed_updated_at),
                         j::field("lastUpdatedAt", &LinkStatus::last_updated_at),
                         j::field("nextUpdateAt", &LinkStatus::next_update_at),
                         j::field("entryCount", &LinkStatus::entry_count),
                         j::field("updating", &LinkStatus::updating),
                         j::field("error", &LinkStatus::error));
    }
};

// The domain of the exception that exempts `host`: an exact match, or a
// parent domain whose exception includes subdomains; the longest wins.
[[nodiscard]] std::optional<std::string> ausnahme_finden(
    std::string_view host, const std::vector<DomainException>& ausnahmen);

// Older than a day, or more than an hour ahead of `jetzt`, or never loaded.
[[nodiscard]] bool liste_veraltet(std::optional<std::int64_t> feed_updated_at, std::int64_t jetzt);

[[nodiscard]] std::expected<LinkStatus, std::string> link_pruefen(const Linkschutz& linkschutz,
                                                                  std::string_view link,
                                                                  std::int64_t jetzt);

}  // namespace kelvo::app
