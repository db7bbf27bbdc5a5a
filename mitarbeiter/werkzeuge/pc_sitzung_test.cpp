#include "mitarbeiter/werkzeuge/pc_sitzung.hpp"

#include <gtest/gtest.h>

#include "core/json.hpp"

namespace kelvo::mitarbeiter {
namespace {

TEST(PcSitzung, Status) {
    PcSitzungsslot slot;
    const std::string aus = R"({"active":false})";
    EXPECT_EQ(core::json::dump(pc_sitzung_status(slot, false, 0, 100)), aus);
    PcSitzungslauf lauf;
    lauf.lauf_id = "s1";
    lauf.gespraech = 7;
    lauf.titel = "Rechner";
    lauf.ende_ms = 1000;
    auto stopp = lauf.stopp;
    **slot.sperren() = lauf;
    const std::string an =
        R"({"active":true,"conversationId":7,"expiresAt":1000,"sessionId":"s1","title":"Rechner"})";
    EXPECT_EQ(core::json::dump(pc_sitzung_status(slot, true, 7, 999)), an);
    EXPECT_EQ(core::json::dump(pc_sitzung_status(slot, false, 8, 999)), an);
    EXPECT_EQ(core::json::dump(pc_sitzung_status(slot, true, 8, 999)), aus);
    // The end millisecond itself is over.
    EXPECT_EQ(core::json::dump(pc_sitzung_status(slot, true, 7, 1000)), aus);
    stopp->store(true);
    EXPECT_EQ(core::json::dump(pc_sitzung_status(slot, true, 7, 999)), aus);
    // A broken slot reads as inactive.
    stopp->store(false);
    (*slot.sperren()).vergiften();
    EXPECT_EQ(core::json::dump(pc_sitzung_status(slot, false, 7, 999)), aus);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
