#include "core/serienbezug.hpp"

#include <gtest/gtest.h>

namespace kelvo::core {
namespace {

// Each provider's occurrence keeps its series under the key tarvex.db has always stored.
TEST(Serienbezug, JederAnbieterUnterSeinemSchluessel) {
    const std::pair<Serienquelle, std::string> faelle[] = {
        {Serienquelle::dav, "dav.serientermin"},
        {Serienquelle::ews, "ews.serientermin"},
        {Serienquelle::graph, "graph.serientermin"},
    };
    for (const auto& [quelle, schluessel] : faelle) {
        SCOPED_TRACE(schluessel);
        CalendarEvent t;
        EXPECT_EQ(serie_des_vorkommens(t), std::nullopt);
        serie_setzen(t, quelle, "master");
        EXPECT_EQ(t.extensions, (Extensions{{schluessel, "master"}}));
        EXPECT_EQ(serie_des_vorkommens(t), "master");
    }
}

}  // namespace
}  // namespace kelvo::core
