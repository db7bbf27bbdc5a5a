#pragma once

// For the planning benchmarks: the main Exchange mailbox "max@example.test" and shared team
// mailboxes under it, all served by one fake Exchange, with the main mailbox's sign-in stored;
// the planning calendar ids in that order (the main one first).

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/planung/kalender.hpp"
#include "auth/speicher.hpp"
#include "store/konten.hpp"
#include "store/store.hpp"

namespace kelvo::bench {

inline std::vector<std::string> planungskonten_anlegen(const std::filesystem::path& daten,
                                                       const std::string& endpunkt,
                                                       const auth::Anmeldeablage& ablage,
                                                       int kalender) {
    std::vector<std::string> ids;
    auto db = store::store_open_in_data_dir(daten);
    if (!db) return ids;
    const auto konto = [&](const std::string& id,
                           std::vector<std::pair<std::string, std::string>> w) {
        (void)store::store_add_account(*db, id, id, id, "ews");
        for (auto& [k, v] : w) (void)store::store_set_account_setting(*db, id, k, v);
    };
    konto("max@example.test",
          {{"protokoll", "ews"}, {"eas_server", endpunkt}, {"eas_benutzer", "max"}});
    (void)store::store_set_meta(*db, "ms_konto", "max@example.test");
    ids.push_back(app::planungskalender_id("max@example.test", "max@example.test"));
    for (int i = 1; i < kalender; ++i) {
        const auto id = fmt::format("team{}@example.test", i);
        konto(id, {{"protokoll", "ews-geteilt"},
                   {"eas_haupt", "max@example.test"},
                   {"eas_server", endpunkt},
                   {"eas_benutzer", "max"}});
        ids.push_back(app::planungskalender_id("max@example.test", id));
    }
    (void)auth::anmeldung_ablegen(ablage, {"max@example.test", "", "geheim", 0});
    return ids;
}

}  // namespace kelvo::bench
