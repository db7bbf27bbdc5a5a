#pragma once

// The counts of one account's PIM stock for its overview.

#include <cstdint>
#include <expected>
#include <string_view>

#include "store/fehler.hpp"
#include "store/store.hpp"

namespace kelvo::store {

struct PimBestand {
    std::int64_t kontakte = 0;
    std::int64_t termine = 0;
    std::int64_t aufgaben_offen = 0;
    std::int64_t aufgaben_ueberfaellig = 0;  // open, due strictly before `now`
    std::int64_t notizen = 0;

    friend bool operator==(const PimBestand&, const PimBestand&) = default;
};

// One count after the other, without a transaction; the first failure ends it.
[[nodiscard]] std::expected<PimBestand, StoreError> store_count_pim_overview(
    Store& store, std::string_view account, std::int64_t now);

}  // namespace kelvo::store
