// zeit.umrechnen: between a wall-clock time in an IANA zone and an instant, so that the model
// never computes offsets itself. Daylight-saving gaps and folds are refused, never guessed.

#include <string>

#include "app/werkzeugruf/argumente.hpp"
#include "app/werkzeugruf/familien.hpp"
#include "core/versuch.hpp"
#include "core/zeit/zeit.hpp"
#include "core/zeit/zeitzone.hpp"

namespace kelvo::app::werkzeugruf {

namespace {

using nlohmann::json;
namespace j = core::json;

struct Umrechnung {
    std::string zeitzone = "Europe/Berlin";
    std::optional<std::int64_t> zeitMs;
    static constexpr auto json_fields() {
        return j::record("Umrechnung", j::field("zeitzone", &Umrechnung::zeitzone),
                         j::field("zeitMs", &Umrechnung::zeitMs))
            .lenient();
    }
};

// Needed where no usable `zeitMs` is given.
struct Ortszeit {
    std::string ortszeit;
    static constexpr auto json_fields() {
        return j::record("Ortszeit",
                         j::field("ortszeit", &Ortszeit::ortszeit, j::trimmed, pflichttext))
            .lenient();
    }
};

constexpr std::int64_t ms_pro_tag = 86'400'000;
// Years 0 to 9999 (a day's margin at both ends, so the local time stays inside too): what an
// RFC 3339 text can write.
constexpr std::int64_t kleinster_ms = -62'167'219'200'000 + ms_pro_tag;
constexpr std::int64_t groesster_ms = 253'402'300'799'999 - ms_pro_tag;

// "%Y-%m-%dT%H:%M:%S", "%Y-%m-%dT%H:%M" or "%Y-%m-%d", the whole text; the wall-clock time
// as the milliseconds it would have in UTC.
std::optional<std::int64_t> ortszeit_lesen(std::string_view t) {
    std::string voll(t);
    if (t.size() == 10)
        voll += "T00:00:00";
    else if (t.size() == 16)
        voll += ":00";
    else if (t.size() != 19)
        return std::nullopt;
    return core::iso_datum_zeit_zu_ms(voll);
}

std::int32_t versatz_s(const core::Zeitzone& zone, std::int64_t ms) {
    // Offsets are whole seconds.
    return static_cast<std::int32_t>(zone.versatz_ms(ms) / 1000);
}

}  // namespace

Werkzeugantwort zeit_umrechnen(const json& a) {
    KELVO_VERSUCH(auto u, argumente_lesen<Umrechnung>(a));
    const std::string& zonenname = u.zeitzone;
    const auto zone = core::Zeitzone::nach_name(zonenname);
    if (!zone) return meldung("Unbekannte IANA-Zeitzone.");
    if (j::has_argument(a, "ortszeit") && j::has_argument(a, "zeitMs"))
        return meldung("Bitte entweder Ortszeit oder zeitMs angeben.");

    std::int64_t ms = 0;
    if (u.zeitMs) {
        ms = *u.zeitMs;
        if (ms < kleinster_ms || ms > groesster_ms)
            return meldung("Dieser Zeitpunkt ist ungültig.");
    } else {
        KELVO_VERSUCH(auto ort, argumente_lesen<Ortszeit>(a));
        const auto lokal = ortszeit_lesen(ort.ortszeit);
        if (!lokal || *lokal < kleinster_ms || *lokal > groesster_ms)
            return meldung("Ortszeit bitte als JJJJ-MM-TTTHH:MM angeben.");
        const auto aufgeloest = zone->aufloesen(*lokal);
        using Art = core::Zeitzone::Aufloesung::Art;
        if (aufgeloest.art == Art::Luecke)
            return meldung("Diese Ortszeit existiert wegen der Zeitumstellung nicht.");
        if (aufgeloest.art == Art::Doppelt)
            return meldung(
                "Diese Ortszeit tritt bei der Zeitumstellung zweimal auf. Bitte den gewünschten "
                "Zeitpunkt mit eindeutigem UTC-Bezug klären.");
        ms = aufgeloest.erster_ms;
    }
    return json{{"ortszeit", core::rfc3339_ms(ms, versatz_s(*zone, ms))},
                {"utc", core::rfc3339_ms(ms, 0)},
                {"zeitMs", ms},
                {"zeitzone", zonenname}};
}

}  // namespace kelvo::app::werkzeugruf
