/*
 * Finds meeting times that are free in all the chosen calendars. The tool call checks its
 * arguments group by group, asks the environment for each calendar's events and hands search and
 * answers to a separate evaluation, which reads nothing itself. There an answer either becomes a
 * list of busy intervals or is recorded as unknown, and a single unknown calendar means that no
 * slots are offered. Times are UTC milliseconds and intervals are half-open, so meetings may
 * touch; days and working hours follow the search's time zone.
 */
#include "mitarbeiter/arbeitsbereich/besprechung.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/zeit/zeit.hpp"
#include "mitarbeiter/werkzeuge/argumente.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;

constexpr std::string_view kUhrzeitFormat = "Arbeitszeiten bitte als HH:MM angeben.";
constexpr std::string_view kUnvollstaendig =
    "Kalenderdaten sind unvollständig, veraltet oder mit Warnungen versehen.";
// 0000-01-01 and 10000-01-01 UTC: the years the calendar texts can write.
constexpr std::int64_t kErsterTagMs = -62'167'219'200'000;
constexpr std::int64_t kLetzterTagMs = 253'402'300'800'000;

// A missing key and a value that is no object both give nullptr, while a key holding JSON null
// gives a pointer to that null. The pointer refers into a, so a must outlive it.
const json* feld(const json& a, std::string_view name) {
    if (!a.is_object()) return nullptr;
    auto it = a.find(name);
    return it == a.end() ? nullptr : &*it;
}

// A JSON integer in the signed 64-bit range.
std::optional<std::int64_t> ganzzahl(const json* w) {
    if (w == nullptr) return std::nullopt;
    // Unsigned values must be tested first, because is_number_integer() is true for them as well.
    // 9223372036854775808, one above the signed maximum, is refused here. A float such as 3.0
    // gives no value.
    if (w->is_number_unsigned()) {
        const auto u = w->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (w->is_number_integer()) return w->get<std::int64_t>();
    return std::nullopt;
}

namespace j = core::json;

// The finder's arguments after the period, each group read after the checks of the one before.
struct Kalenderwahl {
    // Elements of any kind: the number is checked before them, with its own text.
    std::optional<std::vector<json>> calendarIds;
    // The four argument records are read from the same object, so each one meets keys that belong
    // to the others and must not refuse them.
    static constexpr auto json_fields() {
        return j::record(
                   "Kalenderwahl",
                   j::field("calendarIds", &Kalenderwahl::calendarIds,
                            j::required("Die Kalenderauswahl fehlt."),
                            j::within(1, 20, "Bitte zwischen einem und zwanzig Kalendern wählen.")))
            .lenient();
    }
};
struct Arbeitszeit {
    std::string workingStart = "09:00";
    std::string workingEnd = "17:00";
    static constexpr auto json_fields() {
        constexpr auto uhrzeit = j::wrong_kind(kUhrzeitFormat);
        return j::record("Arbeitszeit",
                         j::field("workingStart", &Arbeitszeit::workingStart, uhrzeit),
                         j::field("workingEnd", &Arbeitszeit::workingEnd, uhrzeit))
            .lenient();
    }
};
// Monday is 1, so the default is Monday to Friday. The elements stay raw JSON, which lets
// wochentage_lesen refuse a bad one with its own message.
struct Wochenwahl {
    std::vector<json> weekdays{1, 2, 3, 4, 5};
    static constexpr auto json_fields() {
        return j::record("Wochenwahl",
                         j::field("weekdays", &Wochenwahl::weekdays,
                                  j::wrong_kind("Wochentage bitte als Liste von 1 bis 7 angeben."),
                                  j::within(1, 7, "Bitte mindestens einen Wochentag wählen.")))
            .lenient();
    }
};
// The search divides by the step and advances by it, so the lower bound on stepMinutes also keeps
// zero out of that arithmetic.
struct Suchraster {
    std::int64_t durationMinutes = 60;
    std::int64_t stepMinutes = 15;
    std::int64_t limit = 10;
    static constexpr auto json_fields() {
        return j::record(
                   "Suchraster",
                   j::field("durationMinutes", &Suchraster::durationMinutes, kGanzeZahl,
                            zwischen(5, 1440)),
                   j::field("stepMinutes", &Suchraster::stepMinutes, kGanzeZahl, zwischen(5, 60)),
                   j::field("limit", &Suchraster::limit, kGanzeZahl, zwischen(1, 50)))
            .lenient();
    }
};

std::string zweistellig(std::int64_t n) {
    return std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

// The slot record: instants, RFC 3339 in the zone and "10.03.2025 · 10:15–11:15 Uhr".
json slot(const core::Zeitzone& zone, std::int64_t start, std::int64_t ende) {
    // Local times are the milliseconds a wall clock would have if it showed UTC. The UTC formatter
    // therefore prints the local date, and its Z means nothing here.
    const auto lokal_start = zone.lokal_aus_utc(start);
    const auto lokal_ende = zone.lokal_aus_utc(ende);
    const auto iso = core::ms_zu_iso_utc(lokal_start);  // YYYY-MM-DDTHH:MM:SSZ
    const auto uhr = [](std::int64_t lokal) {
        const auto im_tag = lokal - tag_von(lokal) * kTagMs;
        return zweistellig(im_tag / 3'600'000) + ":" + zweistellig(im_tag / kMinuteMs % 60);
    };
    std::string anzeige = iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4) +
                          " · " + uhr(lokal_start) + "–" + uhr(lokal_ende) + " Uhr";
    // Looked up for each instant, since start and end may lie on different sides of a clock
    // change.
    const auto versatz = [&zone](std::int64_t ms) {
        return static_cast<std::int32_t>(zone.versatz_ms(ms) / 1000);
    };
    return json{{"display", std::move(anzeige)},
                {"endLocal", core::rfc3339_ms(ende, versatz(ende))},
                {"endMs", ende},
                {"startLocal", core::rfc3339_ms(start, versatz(start))},
                {"startMs", start}};
}

json unbekannt(std::string_view kalender, std::string_view grund) {
    return json{{"calendarId", kalender}, {"reason", grund}, {"status", "unknown"}};
}

// The answer's busy intervals when it is live, complete and of this calendar; else its
// "unknown" record.
std::expected<std::vector<Belegung>, json> brauchbar(std::string_view kalender, const json& wert,
                                                     const core::Zeitzone& zone) {
    const auto warnungen = [&wert] {
        const json* w = feld(wert, "warnings");
        return w ? *w : json(nullptr);
    };
    const auto ablehnen = [&](std::string_view grund) {
        auto r = unbekannt(kalender, grund);
        r["warnings"] = warnungen();
        return std::unexpected(std::move(r));
    };
    // Must come before the conversion: termine_als_belegungen gives an empty list for a value that
    // is no array, and the calendar would then look free.
    const json* termine = feld(wert, "events");
    if (termine == nullptr || !termine->is_array()) return ablehnen(kUnvollstaendig);
    // One unreadable event rejects the whole calendar, since leaving it out could hide a conflict.
    // Its message wins over the general one below.
    auto belegungen = termine_als_belegungen(*termine, zone);
    if (!belegungen) return ablehnen(belegungen.error().text);
    // A missing field counts against the answer: warnings must be an empty list, cached must be
    // false and calendarId must be the calendar that was asked for.
    const json* w = feld(wert, "warnings");
    const json* cached = feld(wert, "cached");
    const json* id = feld(wert, "calendarId");
    if (w == nullptr || !w->is_array() || !w->empty() || cached == nullptr ||
        !cached->is_boolean() || cached->get<bool>() || id == nullptr || !id->is_string() ||
        id->get_ref<const std::string&>() != kalender)
        return ablehnen(kUnvollstaendig);
    return std::move(*belegungen);
}

}  // namespace

Ergebnis<std::int64_t> utc_datum_aus_ms(std::int64_t ms) {
    if (ms < kErsterTagMs || ms >= kLetzterTagMs)
        return kontext::ohne_art("Ungültiges ganztägiges Datum.");
    return tag_von(ms);
}

Ergebnis<Belegung> termin_zeiten_lesen(const json& termin, const core::Zeitzone& zone) {
    const auto start = ganzzahl(feld(termin, "startMs"));
    if (!start) return kontext::ohne_art("Ein Termin enthält keinen gültigen Beginn.");
    const auto ende = ganzzahl(feld(termin, "endMs"));
    if (!ende) return kontext::ohne_art("Ein Termin enthält kein gültiges Ende.");
    if (*start >= *ende)
        return kontext::ohne_art(
            "Ein Termin hat keinen positiven Zeitraum; die Verfügbarkeit bleibt unbekannt.");
    // Without a boolean allDay the event is a timed one, and its instants are used as they stand.
    const json* ganztags = feld(termin, "allDay");
    if (ganztags == nullptr || !ganztags->is_boolean() || !ganztags->get<bool>())
        return Belegung{*start, *ende};
    // An all-day event counts by its UTC dates, each moved to midnight in the search's zone:
    // 2025-03-10T00:00Z to 2025-03-11T00:00Z in Berlin becomes 2025-03-09T23:00Z to
    // 2025-03-10T23:00Z.
    std::int64_t mitternacht[2] = {0, 0};
    const std::int64_t grenzen[2] = {*start, *ende};
    for (int i = 0; i < 2; ++i) {
        auto tag = utc_datum_aus_ms(grenzen[i]);
        if (!tag) return std::unexpected(std::move(tag.error()));
        auto ms = ortszeit_in_ms(zone, *tag * kTagMs);
        if (!ms) return std::unexpected(std::move(ms.error()));
        mitternacht[i] = *ms;
    }
    // The end date is exclusive. An all-day event from 08:00 to 18:00 UTC on one date passes the
    // first check but gives the same midnight twice, and is refused here.
    if (mitternacht[0] >= mitternacht[1])
        return kontext::ohne_art("Ein ganztägiger Termin hat keine gültige exklusive Tagesgrenze.");
    return Belegung{mitternacht[0], mitternacht[1]};
}

Ergebnis<std::vector<Belegung>> termine_als_belegungen(const json& termine,
                                                       const core::Zeitzone& zone) {
    std::vector<Belegung> belegungen;
    if (!termine.is_array()) return belegungen;
    belegungen.reserve(termine.size());
    for (const auto& t : termine) {
        auto b = termin_zeiten_lesen(t, zone);
        if (!b) return std::unexpected(std::move(b.error()));
        belegungen.push_back(*b);
    }
    return belegungen;
}

Ergebnis<std::set<std::int64_t>> wochentage_lesen(const json& argumente) {
    auto wahl = argumente_lesen<Wochenwahl>(argumente);
    if (!wahl) return std::unexpected(std::move(wahl.error()));
    std::set<std::int64_t> tage;
    for (const auto& e : wahl->weekdays) {
        const auto tag = ganzzahl(&e);
        if (!tag || *tag < 1 || *tag > 7) return kontext::ohne_art("Ungültiger Wochentag.");
        tage.insert(*tag);
    }
    return tage;
}

// Faults of single calendars go into the coverage list, which follows the order of the choice. An
// error is returned only for dates and clock times that cannot be converted.
Ergebnis<json> besprechungszeiten_auswerten(const Terminsuche& suche,
                                            const std::vector<Kalenderantwort>& antworten) {
    bool vollstaendig = antworten.size() == suche.kalender.size();
    std::vector<Belegung> belegt;
    json abdeckung = json::array();
    for (const auto& id : suche.kalender) {
        const auto it = std::find_if(antworten.begin(), antworten.end(),
                                     [&id](const Kalenderantwort& a) { return a.kalender == id; });
        if (it == antworten.end()) {
            abdeckung.push_back(unbekannt(id, "Keine aktuelle Kalenderantwort."));
            vollstaendig = false;
            continue;
        }
        if (!it->antwort) {
            abdeckung.push_back(unbekannt(id, it->antwort.error().text));
            vollstaendig = false;
            continue;
        }
        auto b = brauchbar(id, *it->antwort, suche.zone);
        if (!b) {
            abdeckung.push_back(std::move(b.error()));
            vollstaendig = false;
            continue;
        }
        const json* geholt = feld(*it->antwort, "fetchedAtMs");
        abdeckung.push_back(json{{"calendarId", id},
                                 {"eventCount", b->size()},
                                 {"fetchedAtMs", geholt ? *geholt : json(nullptr)},
                                 {"status", "checked"}});
        belegt.insert(belegt.end(), b->begin(), b->end());
    }

    json slots = json::array();
    bool begrenzt = false;
    // Sorted by start with the latest end so far: a candidate is busy when some interval that
    // starts before its end ends after its start (one binary search instead of the whole list).
    std::sort(belegt.begin(), belegt.end(),
              [](const Belegung& a, const Belegung& b) { return a.start_ms < b.start_ms; });
    // Sorting by start says nothing about the ends. With 09:00–12:00 and 10:00–11:00 busy, both
    // entries hold 12:00; judged by the last interval alone, 11:30–12:30 would look free.
    std::vector<std::int64_t> spaetestes_ende(belegt.size());
    for (std::size_t i = 0; i < belegt.size(); ++i)
        spaetestes_ende[i] =
            i == 0 ? belegt[i].ende_ms : std::max(spaetestes_ende[i - 1], belegt[i].ende_ms);
    const auto frei = [&](std::int64_t start, std::int64_t ende) {
        // The n intervals before this position start before the candidate ends. Neighbours may
        // touch: with 10:00–11:00 busy, 09:00–10:00 gives n = 0, and 11:00–12:00 passes because
        // 11:00 <= 11:00.
        const auto bis =
            std::lower_bound(belegt.begin(), belegt.end(), ende,
                             [](const Belegung& b, std::int64_t e) { return b.start_ms < e; });
        const auto n = static_cast<std::size_t>(bis - belegt.begin());
        return n == 0 || spaetestes_ende[n - 1] <= start;
    };
    if (vollstaendig) {
        const auto erster = utc_datum_aus_ms(suche.zone.lokal_aus_utc(suche.start_ms));
        if (!erster) return kontext::ohne_art("Ungültiger Beginn.");
        // The period's end is exclusive, so a period ending at midnight on 17 March has 16 March
        // as its last day.
        const auto letzter = utc_datum_aus_ms(suche.zone.lokal_aus_utc(suche.ende_ms - 1));
        if (!letzter) return kontext::ohne_art("Ungültiges Ende.");
        for (std::int64_t tag = *erster; tag <= *letzter && !begrenzt; ++tag) {
            // 1970-01-01 was a Thursday.
            const auto wochentag = ((tag % 7) + 7 + 3) % 7 + 1;
            // Day 20157, 2025-03-10, leaves 4 when divided by 7, and (4 + 7 + 3) % 7 + 1 gives 1,
            // Monday. The added 7 keeps the sum positive for days before 1970.
            if (!suche.wochentage.contains(wochentag)) continue;
            // Converted anew for each day, so 09:00 stays 09:00 on the clock when the offset
            // changes within the period.
            auto beginn =
                ortszeit_in_ms(suche.zone, tag * kTagMs + suche.arbeitsbeginn * kMinuteMs);
            if (!beginn) return std::unexpected(std::move(beginn.error()));
            auto schluss = ortszeit_in_ms(suche.zone, tag * kTagMs + suche.arbeitsende * kMinuteMs);
            if (!schluss) return std::unexpected(std::move(schluss.error()));
            const auto fensterende = std::min(suche.ende_ms, *schluss);
            auto kandidat = *beginn;
            // Rounds up on a grid that starts at the working start, not at the period's start.
            // With 09:00, a step of 15 minutes and a period from 09:20, the division gives 2 and
            // the first candidate is 09:30.
            if (kandidat < suche.start_ms)
                kandidat += (suche.start_ms - kandidat + suche.schritt_ms - 1) / suche.schritt_ms *
                            suche.schritt_ms;
            // A slot may end exactly with the window: 60 minutes until 17:00 can start at 16:00.
            // Candidates advance by the step, not the duration, so offered slots can overlap.
            for (; kandidat + suche.dauer_ms <= fensterende; kandidat += suche.schritt_ms) {
                const auto ende = kandidat + suche.dauer_ms;
                if (!frei(kandidat, ende)) continue;
                // Tested after the candidate proved free, so limited means that at least one more
                // slot exists. Exactly ten free slots with a limit of ten leave it false.
                if (static_cast<std::int64_t>(slots.size()) >= suche.grenze) {
                    begrenzt = true;
                    break;
                }
                slots.push_back(slot(suche.zone, kandidat, ende));
            }
        }
    }
    return json{
        {"availability", vollstaendig ? "no_recorded_conflict" : "unknown"},
        {"basis",
         "Aktuell gelesene eingerichtete Kalender; alle vorhandenen Einträge werden konservativ "
         "als belegt behandelt."},
        {"complete", vollstaendig},
        {"coverage", std::move(abdeckung)},
        {"limited", begrenzt},
        {"note",
         "Keine Einladung wurde erstellt. Nicht freigegebene Kalender und nicht eingetragene "
         "Abwesenheiten sind unbekannt."},
        {"slots", std::move(slots)},
        {"timeZone", suche.zone.name()}};
}

// The order of the steps decides which of several faults is named, and no calendar is read before
// all arguments have passed.
Ergebnis<json> besprechungszeiten_finden(Werkzeugumgebung& u, const json& argumente) {
    auto zeitraum = lokaler_zeitraum_lesen(argumente);
    if (!zeitraum) return std::unexpected(std::move(zeitraum.error()));
    Terminsuche suche{
        .start_ms = zeitraum->start_ms, .ende_ms = zeitraum->ende_ms, .zone = zeitraum->zone};

    auto wahl = argumente_lesen<Kalenderwahl>(argumente);
    if (!wahl) return std::unexpected(std::move(wahl.error()));
    std::set<std::string> gesehen;
    for (const auto& id : *wahl->calendarIds) {
        if (!id.is_string() || id.get_ref<const std::string&>().empty())
            return kontext::ohne_art("Ungültige Kalenderkennung.");
        suche.kalender.push_back(id.get<std::string>());
        gesehen.insert(suche.kalender.back());
    }
    // Each id went into both the list and the set, so a repeat leaves the set smaller. Ids are
    // compared as written.
    if (gesehen.size() < suche.kalender.size())
        return kontext::ohne_art("Ein Kalender wurde mehrfach angegeben.");

    auto zeit = argumente_lesen<Arbeitszeit>(argumente);
    if (!zeit) return std::unexpected(std::move(zeit.error()));
    const auto beginn = uhrzeit_lesen(zeit->workingStart);
    const auto schluss = uhrzeit_lesen(zeit->workingEnd);
    if (!beginn || !schluss) return kontext::ohne_art(std::string(kUhrzeitFormat));
    // Hours past midnight, such as 22:00 to 06:00, are refused, because the search builds each
    // window from a single date.
    if (*beginn >= *schluss)
        return kontext::ohne_art("Das Ende der Arbeitszeit muss nach ihrem Beginn liegen.");
    suche.arbeitsbeginn = *beginn;
    suche.arbeitsende = *schluss;

    auto tage = wochentage_lesen(argumente);
    if (!tage) return std::unexpected(std::move(tage.error()));
    suche.wochentage = std::move(*tage);

    auto raster = argumente_lesen<Suchraster>(argumente);
    if (!raster) return std::unexpected(std::move(raster.error()));
    suche.dauer_ms = raster->durationMinutes * kMinuteMs;
    suche.schritt_ms = raster->stepMinutes * kMinuteMs;
    suche.grenze = raster->limit;

    std::vector<Kalenderantwort> antworten;
    antworten.reserve(suche.kalender.size());
    for (const auto& id : suche.kalender) {
        // Without a reader the call still succeeds: each calendar gets a failed answer and is
        // reported as unknown. A failed read below is likewise stored, so the remaining calendars
        // are still asked.
        if (!u.kalender_lesen) {
            antworten.push_back({id, kontext::ohne_art("Keine aktuelle Kalenderantwort.")});
            continue;
        }
        antworten.push_back({id, u.kalender_lesen(id, suche.start_ms, suche.ende_ms)});
    }
    return besprechungszeiten_auswerten(suche, antworten);
}

}  // namespace kelvo::mitarbeiter
