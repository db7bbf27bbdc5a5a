/*
 * Sorts JSON records by an integer key through a list of indexes, so each record is moved just
 * once, after the order is settled.
 */
#include "app/werkzeugruf/argumente.hpp"

#include <algorithm>
#include <numeric>
#include <optional>

namespace kelvo::app::werkzeugruf {

void nach_zeitschluessel_ordnen(std::vector<nlohmann::json>& eintraege,
                                std::string_view schluessel) {
    // Each key read once, by the record reader's integer rules.
    std::vector<std::optional<std::int64_t>> zeiten;
    zeiten.reserve(eintraege.size());
    for (const auto& e : eintraege) {
        auto z = core::json::argument<std::int64_t>(e, schluessel);
        zeiten.push_back(z ? std::optional<std::int64_t>(*z) : std::nullopt);
    }
    // Keys 300, none, 100 turn the index list 0, 1, 2 into 1, 2, 0.
    std::vector<std::size_t> folge(eintraege.size());
    std::iota(folge.begin(), folge.end(), std::size_t{0});
    // std::optional orders none before every value.
    std::stable_sort(folge.begin(), folge.end(),
                     [&](std::size_t a, std::size_t b) { return zeiten[a] < zeiten[b]; });
    std::vector<nlohmann::json> geordnet;
    geordnet.reserve(eintraege.size());
    // The move empties the source element, which is fine because `folge` holds each index exactly
    // once.
    for (const auto i : folge) geordnet.push_back(std::move(eintraege[i]));
    eintraege = std::move(geordnet);
}

}  // namespace kelvo::app::werkzeugruf
