/*
 * Runs the contract check against catalogues that know every name, all but one, or those of the
 * build, and compares the written file byte for byte. Further tests record which names the check
 * asks for and hold the contract's names against the cards with a planning executor.
 */
#include "shell/planungsvertrag.hpp"

#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::shell {
namespace {

namespace fs = std::filesystem;

// The adjacent raw literals join into one JSON array, so both the names and their order are
// pinned.
constexpr std::string_view kAlleNamen =
    R"(["planning.list_calendars","planning.read_events","planning.read_cached_events",)"
    R"("planning.add_shared_calendar","planning.remove_calendar",)"
    R"("planning.read_calendar_permissions","planning.set_calendar_permission",)"
    R"("planning.move_event"])";

std::string lesen(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Planungsvertrag, BerichtUndStatus) {
    const platform::test::Testordner testordner;
    const auto pfad = testordner / "bericht.json";
    // Longer than the report, so leftover text would show if the file were not truncated.
    std::ofstream(pfad) << "alter, laengerer Inhalt der Datei, der verschwinden muss";

    const Werkzeugkatalog alle = [](std::string_view) { return true; };
    EXPECT_EQ(planungsvertrag_pruefen(pfad, alle), 0);
    EXPECT_EQ(lesen(pfad), std::string(R"({"contract":"RAVELO_PLANNING_CONTRACT_V2","tools":)") +
                               std::string(kAlleNamen) + R"(,"valid":true})");

    const Werkzeugkatalog ohne_verschieben = [](std::string_view n) {
        return n != "planning.move_event";
    };
    EXPECT_EQ(planungsvertrag_pruefen(pfad, ohne_verschieben), 1);
    EXPECT_EQ(lesen(pfad), std::string(R"({"contract":"RAVELO_PLANNING_CONTRACT_V2","tools":)") +
                               std::string(kAlleNamen) + R"(,"valid":false})");

    // This build's catalogue knows none of them yet.
    EXPECT_EQ(planungsvertrag_pruefen(pfad, werkzeugkatalog()), 1);
    fs::remove(pfad);

    // The parent folder does not exist and an ofstream creates none, so opening fails even though
    // the catalogue is valid.
    EXPECT_EQ(planungsvertrag_pruefen(pfad / "fehlt" / "bericht.json", alle), 101);
}

TEST(Planungsvertrag, PruefungHaeltAmErstenFehlendenNamen) {
    std::vector<std::string> gefragt;
    bool gueltig = true;
    (void)planungsvertrag_bericht(
        [&](std::string_view n) {
            gefragt.emplace_back(n);
            return n != "planning.read_cached_events";
        },
        gueltig);
    EXPECT_FALSE(gueltig);
    // read_cached_events is third in the contract: two names pass, the third is refused, and the
    // remaining five are not asked for.
    EXPECT_EQ(gefragt.size(), 3u);
}

// The contract names exactly the tools whose cards the planning executor serves.
TEST(Planungsvertrag, NenntDieKartenDerPlanung) {
    std::set<std::string_view> karten;
    for (const auto& k : app::werkzeugruf::KERN_WERKZEUGE)
        if (k.planung != nullptr) karten.insert(k.name);
    const auto werkzeuge = planungsvertrag_werkzeuge();
    // The sizes are compared as well because a set would hide a name listed twice.
    EXPECT_EQ(werkzeuge.size(), karten.size());
    EXPECT_EQ(std::set<std::string_view>(werkzeuge.begin(), werkzeuge.end()), karten);
}

}  // namespace
}  // namespace kelvo::shell
