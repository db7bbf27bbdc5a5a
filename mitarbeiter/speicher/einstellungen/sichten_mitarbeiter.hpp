#pragma once

// The co-worker's records that other parts store or show: the daily briefing
// setting and the shared calendars of the planning view. Written as the
// records of app/mail/sichten_mail.hpp are: every key, in declared order.

#include <cstdint>
#include <string>

#include "core/json.hpp"

namespace kelvo::mitarbeiter {

// The co-worker's daily briefing; read from an object or an array, a missing
// value keeps the default below.
struct BriefingPlan {
    bool aktiv = false;
    std::string uhrzeit = "08:30";
    std::string zeitzone = "Europe/Berlin";
    bool werktags = true;
    std::int64_t gespraech = 1;

    friend bool operator==(const BriefingPlan&, const BriefingPlan&) = default;
    static constexpr auto json_fields() {
        using T = BriefingPlan;
        constexpr auto d = core::json::defaulted;
        return core::json::record("BriefingPlan", core::json::field("aktiv", &T::aktiv, d),
                                  core::json::field("uhrzeit", &T::uhrzeit, d),
                                  core::json::field("zeitzone", &T::zeitzone, d),
                                  core::json::field("werktags", &T::werktags, d),
                                  core::json::field("gespraech", &T::gespraech, d));
    }
};

// One shared calendar of the planning view (settings key
// "ravelo.planning.calendars.v1" holds an array of them).
struct PlanungskalenderEintrag {
    std::string parent;
    std::string address;
    std::string name;

    friend bool operator==(const PlanungskalenderEintrag&,
                           const PlanungskalenderEintrag&) = default;
    static constexpr auto json_fields() {
        using T = PlanungskalenderEintrag;
        return core::json::record(
            "PlanungskalenderEintrag", core::json::field("parent", &T::parent),
            core::json::field("address", &T::address), core::json::field("name", &T::name));
    }
};

}  // namespace kelvo::mitarbeiter
