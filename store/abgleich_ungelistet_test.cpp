// The stored messages of a folder its baseline does not name, compared by the
// database.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "store/abgleich.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::store {
namespace {

using test::nachricht;
using test::speicher_mit_konten;

TEST(Abgleich, UngelisteteNachrichtenDesOrdners) {
    auto s = speicher_mit_konten();
    // These four are the only messages the query may ever return; "4" lies in another folder and
    // "5" in another account's inbox, so either one in a result means a missing filter.
    for (auto id : {"1", "2", "3", "leer"}) ASSERT_TRUE(store_upsert_message(s, nachricht(id, 1)));
    ASSERT_TRUE(store_upsert_message(s, nachricht("4", 1, "archiv")));
    ASSERT_TRUE(store_upsert_message(s, nachricht("5", 1, "inbox", "b")));
    const struct {
        const char* name;
        std::vector<std::string> inbox;   // the baseline of a's inbox
        // The same ids go into both of these baselines.
        std::vector<std::string> andere;  // a's archive's and b's inbox's baselines
        bool marke;                       // the baseline holds its marker
        std::vector<std::string> erwartet;
    } faelle[] = {
        {"ohne Liste alle des Ordners", {}, {}, true, {"1", "2", "3", "leer"}},
        {"gelistete bleiben, fremde Ids zählen nicht", {"3", "1", "x"}, {}, true, {"2", "leer"}},
        {"alle gelistet", {"1", "2", "3", "leer"}, {}, true, {}},
        {"andere Ordner und Konten zählen nicht",
         {"1"},
         {"2", "3", "leer"},
         true,
         {"2", "3", "leer"}},
        {"ohne Marke dasselbe", {"1", "2"}, {}, false, {"3", "leer"}},
    };
    // The store and its messages are shared by all cases, so the three baselines are emptied
    // first. The result is the stored messages minus the baseline: with 3, 1 and x listed, 2 and
    // leer remain, and x, which has no message, changes nothing.
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(store_clear_baseline(s, "a", "inbox"));
        ASSERT_TRUE(store_clear_baseline(s, "a", "archiv"));
        ASSERT_TRUE(store_clear_baseline(s, "b", "inbox"));
        // The reset has to come before the ids are added, as it starts the baseline empty. Without
        // it the ids are stored with no marker, and the comparison must come out the same.
        if (f.marke) {
            ASSERT_TRUE(store_reset_baseline(s, "a", "inbox"));
        }
        ASSERT_TRUE(store_add_baseline_ids(s, "a", "inbox", f.inbox));
        ASSERT_TRUE(store_add_baseline_ids(s, "a", "archiv", f.andere));
        ASSERT_TRUE(store_add_baseline_ids(s, "b", "inbox", f.andere));
        auto weg = store_list_unlisted_message_ids(s, "a", "inbox");
        ASSERT_TRUE(weg) << weg.error().text();
        // The expected lists are written in this byte order, digits before "leer".
        std::ranges::sort(*weg);
        EXPECT_EQ(*weg, f.erwartet);
    }
}

}  // namespace
}  // namespace kelvo::store
