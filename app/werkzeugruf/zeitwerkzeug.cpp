// zeit.umrechnen: between a wall-clock time in an IANA zone and an instant, so that the model
// never computes offsets itself. Daylight-saving gaps and folds are refused, never guessed.

#include <array>
#include <charconv>
#include <string>

#include "app/werkzeugruf/argumente.hpp"
#include "app/werkzeugruf/familien.hpp"
#include "core/versuch.hpp"
#include "core/zeit.hpp"
#include "core/zeitzone.hpp"

namespace kelvo::app::werkzeugruf {

namespace {

using nlohmann::json;

constexpr std::int64_t ms_pro_tag = 86'400'000;
// Years 0 to 9999 (a day's margin at both ends, so the local time stays inside too): what an
// RFC 3339 text can write.
constexpr std::int64_t kleinster_ms = -62'167'219'200'000 + ms_pro_tag;
constexpr std::int64_t groesster_ms = 253'402'300'799'999 - ms_pro_tag;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

bool zahl_lesen(std::string_view text, std::size_t pos, std::size_t laenge, int& out) {
    if (pos + laenge > text.size()) return false;
    for (std::size_t i = pos; i < pos + laenge; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    auto r = std::from_chars(text.data() + pos, text.data() + pos + laenge, out);
    return r.ec == std::errc();
}

// "%Y-%m-%dT%H:%M:%S", "%Y-%m-%dT%H:%M" or "%Y-%m-%d", the whole text; the wall-clock time
// as the milliseconds it would have in UTC.
std::optional<std::int64_t> ortszeit_lesen(std::string_view t) {
    int j = 0, mo = 0, ta = 0, h = 0, mi = 0, s = 0;
    if (!(zahl_lesen(t, 0, 4, j) && t.size() >= 10 && t[4] == '-' && zahl_lesen(t, 5, 2, mo) &&
          t[7] == '-' && zahl_lesen(t, 8, 2, ta)))
        return std::nullopt;
    if (t.size() != 10) {
        if (!(t.size() >= 16 && t[10] == 'T' && zahl_lesen(t, 11, 2, h) && t[13] == ':' &&
              zahl_lesen(t, 14, 2, mi)))
            return std::nullopt;
        if (t.size() == 19) {
            if (!(t[16] == ':' && zahl_lesen(t, 17, 2, s))) return std::nullopt;
        } else if (t.size() != 16) {
            return std::nullopt;
        }
    }
    if (mo < 1 || mo > 12 || h > 23 || mi > 59 || s > 59) return std::nullopt;
    static constexpr std::array<int, 12> tage = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool schalt = (j % 4 == 0 && j % 100 != 0) || j % 400 == 0;
    const int im_monat = tage[static_cast<std::size_t>(mo - 1)] + (mo == 2 && schalt ? 1 : 0);
    if (ta < 1 || ta > im_monat) return std::nullopt;
    // Days from civil (proleptic Gregorian).
    const std::int64_t y = j - (mo <= 2 ? 1 : 0);
    const std::int64_t era = floor_div(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + ta - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t tag = era * 146097 + doe - 719468;
    return tag * ms_pro_tag + (h * 3600 + mi * 60 + s) * 1000LL;
}

std::int32_t versatz_s(const core::Zeitzone& zone, std::int64_t ms) {
    return static_cast<std::int32_t>(floor_div(zone.versatz_ms(ms), 1000));
}

}  // namespace

Werkzeugantwort zeit_umrechnen(const json& a) {
    std::string zonenname = "Europe/Berlin";
    if (auto z = argument_zeichenkette(a, "zeitzone")) zonenname = std::move(*z);
    const auto zone = core::Zeitzone::nach_name(zonenname);
    if (!zone) return meldung("Unbekannte IANA-Zeitzone.");
    const bool hat_ortszeit = a.is_object() && a.contains("ortszeit");
    const bool hat_zeit = a.is_object() && a.contains("zeitMs");
    if (hat_ortszeit && hat_zeit) return meldung("Bitte entweder Ortszeit oder zeitMs angeben.");

    std::int64_t ms = 0;
    auto zeit = hat_zeit ? argument_ganzzahl(a, "zeitMs") : Werkzeugergebnis<std::int64_t>();
    if (hat_zeit && zeit) {
        ms = *zeit;
        if (ms < kleinster_ms || ms > groesster_ms)
            return meldung("Dieser Zeitpunkt ist ungültig.");
    } else {
        KELVO_VERSUCH(auto text, argument_pflichttext(a, "ortszeit"));
        const auto lokal = ortszeit_lesen(text);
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
