/*
 * Pins the JSON contract of the two shared records: which shapes a BriefingPlan is read from, and
 * the exact key order of both.
 */
#include "mitarbeiter/speicher/einstellungen/sichten_mitarbeiter.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/testdata/datensaetze.hpp"

namespace kelvo::mitarbeiter {
namespace {

using core::test::lesefehler;
using core::test::schluessel;

TEST(SichtenMitarbeiter, BriefingPlanLesen) {
    // The array form has no keys, so its values count by position in declared order; the object
    // lists the same values in reverse to show that there the order doesn't matter.
    const auto array = core::json::from_value<BriefingPlan>(
        nlohmann::json::parse(R"([true,"07:00","Europe/Vienna",false,4])"));
    const auto objekt = core::json::from_value<BriefingPlan>(nlohmann::json::parse(
        R"({"gespraech":4,"werktags":false,"zeitzone":"Europe/Vienna","uhrzeit":"07:00","aktiv":true})"));
    ASSERT_TRUE(array);
    ASSERT_TRUE(objekt);
    EXPECT_EQ(*array, *objekt);
    // An empty object is valid and gives all defaults, while a bare boolean is refused with this
    // exact message.
    EXPECT_EQ(core::json::from_value<BriefingPlan>(nlohmann::json::parse("{}")), BriefingPlan{});
    EXPECT_EQ(lesefehler<BriefingPlan>(nlohmann::json::parse("true")),
              "invalid type: boolean `true`, expected struct BriefingPlan");
}

TEST(SichtenMitarbeiter, SchluesselUndReihenfolgeDerAntworten) {
    const struct {
        const char* name;
        std::string ist;
        const char* soll;
    } faelle[] = {
        {"BriefingPlan", schluessel<BriefingPlan>(), "aktiv,uhrzeit,zeitzone,werktags,gespraech"},
        {"PlanungskalenderEintrag", schluessel<PlanungskalenderEintrag>(), "parent,address,name"},
    };
    for (const auto& f : faelle) EXPECT_EQ(f.ist, f.soll) << f.name;
}

}  // namespace
}  // namespace kelvo::mitarbeiter
