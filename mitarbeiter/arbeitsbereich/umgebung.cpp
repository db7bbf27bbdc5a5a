/*
 * Gives a tool call access to the planning calendar and turns local date texts from its arguments
 * into checked instants. A text goes first through digit and range checks to a wall-clock count
 * read as UTC, then through the time zone to an instant. lokaler_zeitraum_lesen does this for both
 * ends of a period and bounds the span. The low-level readers only answer nullopt; the functions
 * that return an Ergebnis add the text for it.
 */
#include "mitarbeiter/arbeitsbereich/umgebung.hpp"

#include <limits>
#include <utility>

#include "app/planung/kalender.hpp"
#include "app/planung/postfach.hpp"
#include "app/planung/termine.hpp"
#include "auth/speicher.hpp"
#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/werkzeuge/argumente.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;

// `n` ASCII digits at `pos`.
std::optional<std::int64_t> ziffern(std::string_view t, std::size_t pos, std::size_t n) {
    // Indexes without a bounds check, so callers check the length first. Signs and blanks are
    // refused, so a result is never negative; "07" gives 7.
    std::int64_t w = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
        w = w * 10 + (t[i] - '0');
    }
    return w;
}

std::optional<std::int32_t> hh_mm(std::string_view t, std::size_t pos) {
    // The text has to end right after the five characters, which also keeps the indexes below in
    // range. "07:45" gives 7 * 60 + 45 = 465; "24:00" is refused.
    if (t.size() != pos + 5 || t[pos + 2] != ':') return std::nullopt;
    auto h = ziffern(t, pos, 2);
    auto m = ziffern(t, pos + 3, 2);
    if (!h || !m || *h > 23 || *m > 59) return std::nullopt;
    return static_cast<std::int32_t>(*h * 60 + *m);
}

namespace j = core::json;

// This record and the next two read one key each from the same arguments, so that a wrong zone is
// reported before either end is looked at.
struct Zonenwahl {
    std::string timeZone;
    static constexpr auto json_fields() {
        return j::record("Zonenwahl", j::field("timeZone", &Zonenwahl::timeZone, kPflichtfeld))
            .lenient();
    }
};
struct Zeitraumanfang {
    std::string fromLocal;
    static constexpr auto json_fields() {
        return j::record("Zeitraumanfang",
                         j::field("fromLocal", &Zeitraumanfang::fromLocal, kPflichtfeld))
            .lenient();
    }
};
struct Zeitraumende {
    std::string toLocal;
    static constexpr auto json_fields() {
        return j::record("Zeitraumende", j::field("toLocal", &Zeitraumende::toLocal, kPflichtfeld))
            .lenient();
    }
};

}  // namespace

void planungszugang_setzen(Werkzeugumgebung& u) {
    // The lambdas refer to the runtime itself, not to `u`, so the runtime has to outlive them and
    // any copy of them.
    auto& b = u.betrieb;
    u.kalender_auflisten = [&b]() -> Ergebnis<json> {
        auto r = app::planning_kalender_fuer_arbeitsbereich(b.datenordner);
        if (!r) return kontext::ohne_art(std::move(r.error()));
        return std::move(*r);
    };
    u.kalender_lesen = [&b](std::string_view kalender, std::int64_t start,
                            std::int64_t ende) -> Ergebnis<json> {
        // Built anew on each call, so the credential store is the one `b.microsoft` holds at that
        // moment; without it the pointer is null and the read ends below with its text.
        const app::Planungsumgebung planung{b.datenordner,
                                            {std::string(auth::kAnmeldeDienst),
                                             b.microsoft ? b.microsoft->anmeldespeicher : nullptr}};
        if (!planung.anmeldungen.speicher)
            return kontext::ohne_art(std::string(app::kEwsKontoFehlt));
        auto r = app::planning_termine_lesen(planung, kalender, start, ende);
        if (!r) return kontext::ohne_art(std::move(r.error()));
        return std::move(*r);
    };
}

std::optional<std::int32_t> uhrzeit_lesen(std::string_view text) { return hh_mm(text, 0); }

std::optional<std::int64_t> lokale_zeit_lesen(std::string_view t) {
    // Date alone or date with time; the length makes the fixed positions below valid.
    if (t.size() != 10 && t.size() != 16) return std::nullopt;
    if (t[4] != '-' || t[7] != '-') return std::nullopt;
    auto jahr = ziffern(t, 0, 4);
    auto monat = ziffern(t, 5, 2);
    auto tag = ziffern(t, 8, 2);
    // The month is checked before it is used to look up the month's length, which refuses
    // "2025-02-29".
    if (!jahr || !monat || !tag || *monat < 1 || *monat > 12 || *tag < 1 ||
        *tag > core::tage_im_monat(*jahr, static_cast<std::uint32_t>(*monat)))
        return std::nullopt;
    std::int32_t minuten = 0;
    if (t.size() == 16) {
        if (t[10] != 'T') return std::nullopt;
        auto m = hh_mm(t, 11);
        if (!m) return std::nullopt;
        minuten = *m;
    }
    // "1970-01-02T01:30" gives 1 * 86,400,000 + 90 * 60,000 = 91,800,000. Dates before 1970 come
    // out negative.
    return core::tage_seit_1970(*jahr, static_cast<std::uint32_t>(*monat),
                                static_cast<std::uint32_t>(*tag)) *
               kTagMs +
           minuten * kMinuteMs;
}

Ergebnis<std::int64_t> ortszeit_in_ms(const core::Zeitzone& zone, std::int64_t lokal_ms) {
    const auto a = zone.aufloesen(lokal_ms);
    if (a.art == core::Zeitzone::Aufloesung::Art::Eindeutig) return a.erster_ms;
    // "2025-03-30T02:30:00Z" written as "2025-03-30 02:30:00".
    auto text = core::ms_zu_iso_utc(lokal_ms);
    // `lokal_ms` holds wall-clock digits read as UTC, so formatting it as UTC gives back the time
    // as it was named, without a zone shift.
    if (text.size() >= 20) {
        text[10] = ' ';
        text.pop_back();
    }
    // A repeated time stands for two instants, and neither is picked silently. Whatever is neither
    // unique nor repeated gets the text for a skipped time.
    if (a.art == core::Zeitzone::Aufloesung::Art::Doppelt)
        return kontext::ohne_art("Die Ortszeit " + text + " ist in " + zone.name() +
                                 " wegen der Zeitumstellung mehrdeutig. Bitte eine eindeutige Zeit "
                                 "wählen.");
    return kontext::ohne_art("Die Ortszeit " + text + " existiert in " + zone.name() +
                             " wegen der Zeitumstellung nicht.");
}

namespace {

Ergebnis<std::int64_t> ortszeit_lesen(const core::Zeitzone& zone, std::string_view text) {
    auto lokal = lokale_zeit_lesen(text);
    if (!lokal)
        return kontext::ohne_art("Datum bitte als JJJJ-MM-TT oder JJJJ-MM-TTTHH:MM angeben.");
    return ortszeit_in_ms(zone, *lokal);
}

}  // namespace

Ergebnis<Lokalzeitraum> lokaler_zeitraum_lesen(const json& argumente) {
    auto name = argumente_lesen<Zonenwahl>(argumente);
    if (!name) return std::unexpected(std::move(name.error()));
    auto zone = core::Zeitzone::nach_name(name->timeZone);
    // A link such as "US/Eastern" is a zone of the database too; only the exact spelling counts.
    if (!zone || zone->name() != name->timeZone)
        return kontext::ohne_art("Unbekannte IANA-Zeitzone.");
    // Each end is read and checked before the next is read.
    auto von = argumente_lesen<Zeitraumanfang>(argumente);
    if (!von) return std::unexpected(std::move(von.error()));
    auto start = ortszeit_lesen(*zone, von->fromLocal);
    if (!start) return std::unexpected(std::move(start.error()));
    auto bis = argumente_lesen<Zeitraumende>(argumente);
    if (!bis) return std::unexpected(std::move(bis.error()));
    auto ende = ortszeit_lesen(*zone, bis->toLocal);
    if (!ende) return std::unexpected(std::move(ende.error()));
    // Both ends are instants by now, so the span is elapsed time, not calendar days: a day on
    // which the clocks go forward one hour counts 23 hours. Equal ends are refused as well.
    if (*ende <= *start || *ende - *start > 32 * kTagMs)
        return kontext::ohne_art(
            "Bitte einen positiven Zeitraum von höchstens 32 Tagen wählen; das Ende ist exklusiv.");
    return Lokalzeitraum{*start, *ende, std::move(*zone)};
}

}  // namespace kelvo::mitarbeiter
