#pragma once

// The runtime over tarvex.db of a benchmark's data folder, as the co-worker
// reaches it: the reader on a connection of its own, the change stamp, no core.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <utility>

#include "app/laufzeit/betrieb.hpp"
#include "bench/bestzeit.hpp"
#include "store/store.hpp"

namespace kelvo::bench {

inline app::Betrieb leserbetrieb(const std::filesystem::path& ordner) {
    app::Betrieb b;
    b.datenordner = ordner;
    auto leser = store::store_open_in_data_dir(ordner);
    pruefen(leser.has_value(), "leser");
    b.leser = std::make_shared<core::Gesperrt<store::Store>>(std::in_place, std::move(*leser));
    b.stand = std::make_shared<std::atomic<std::uint64_t>>(0);
    return b;
}

}  // namespace kelvo::bench
