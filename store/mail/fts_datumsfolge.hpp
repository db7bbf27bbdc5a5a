#pragma once

// The newest hits of a search by date: from the order by date kept per
// scope between searches, or along the page indexes. Only the search's own
// files include it.

#include <cstdint>
#include <expected>
#include <vector>

#include "store/fehler.hpp"
#include "store/mail/fts_suche.hpp"
#include "store/store.hpp"

namespace kelvo::store::fts {

// Drops the kept orders by date once anything changed since they were walked.
void datumsfolgen_pruefen(Store& store, std::int64_t stand);

// After the search's own writes (the snippet table's): the kept orders,
// checked at its start, stay valid for the next one.
void datumsfolgen_stempeln(Store& store);

// The rowids of the newest `limit` hits of `menge` (ascending rowids), ties
// by id. `stand` is the search's data_version; a new order is kept only with `merken`.
[[nodiscard]] std::expected<std::vector<std::int64_t>, StoreError> neueste_der_menge(
    Store& store, const Suchbereich& bereich, const std::vector<std::int64_t>& menge,
    std::uint32_t limit, std::int64_t stand, bool merken);

}  // namespace kelvo::store::fts
