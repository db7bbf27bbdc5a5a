#include "app/laufzeit/betrieb.hpp"

#include <gtest/gtest.h>

namespace kelvo::app {
namespace {

// The progress slot: a report replaces the last one; once the slot is
// damaged, reports are dropped and the last good one stays.
TEST(Syncfortschritt, AblegenUndVergifteterPlatz) {
    core::Gesperrt<SyncFortschrittDto> platz;
    syncfortschritt_ablegen(platz, {.laeuft = true, .ordner = "Posteingang", .geholt = 3});
    EXPECT_EQ((**platz.sperren()).ordner, "Posteingang");
    (*platz.sperren()).vergiften();
    syncfortschritt_ablegen(platz, {.laeuft = true, .ordner = "Gesendet", .geholt = 9});
    EXPECT_FALSE(platz.sperren());
    Betrieb b;
    b.fortschritt = std::make_shared<core::Gesperrt<SyncFortschrittDto>>();
    syncfortschritt_ablegen(*b.fortschritt, {.ordner = "Archiv"});
    EXPECT_EQ(sync_fortschritt(b)->ordner, "Archiv");
}

}  // namespace
}  // namespace kelvo::app
