/*
 * Turns an event into calendar text by parsing the stored resource into a tree, changing one
 * VEVENT in it and writing the whole tree back, so what is not touched survives. termin_als_ical
 * picks the target event, edits a copy and puts it back last; removing an occurrence branches off
 * early and adds an EXDATE to the series master. A timed series is written in local time, and
 * vtimezone_bauen derives the matching zone definition from the offset changes around the series
 * start. Pointers into the tree's event list link these steps, so the list must not grow or shrink
 * while one is held. A separate entry writes component trees given as JSON through the same
 * component writer.
 */
#include "standards/formats/ical_schreiben.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <limits>

#include "core/zeit/zeit.hpp"
#include "core/zeit/zeitzone.hpp"
#include "platform/zufall.hpp"
#include "standards/formats/kalenderzone.hpp"
#include "standards/formats/werte.hpp"

namespace kelvo::formats {
namespace {

constexpr std::int64_t kJahrMs = 31'556'952'000;  // mean Gregorian year

// A RECURRENCE-ID without a value does not make an event an override; it still counts as the
// master.
bool ist_master(const Kalenderkomponente& e) {
    const Property* rid = eigenschaft_finden(e.properties, "RECURRENCE-ID");
    return rid == nullptr || !rid->value;
}

// Returns the first master in stored order, as a pointer into `k.events`. Adding or erasing events
// invalidates it, so look it up after such a change.
Kalenderkomponente* master_finden(Kalenderbaum& k) {
    for (auto& e : k.events)
        if (ist_master(e)) return &e;
    return nullptr;
}

// The first property with exactly this name decides. Times are compared as instants, not as text,
// so 20270111T080000Z matches 20270111T090000 in Europe/Berlin. An unreadable value matches
// nothing, not even the same unreadable text.
bool hat_rid(const Kalenderkomponente& e, const Property& rid) {
    for (const auto& p : e.properties)
        if (p.name == "RECURRENCE-ID") return ical_zeitwert_gleich(p, rid);
    return false;
}

// Counts the revision up by one, starting at 1 where there is no usable number. "7" and "+7" give
// 8, while "-1", "abc" and an empty value give 1.
void sequenz_setzen(std::vector<Property>& props) {
    std::uint64_t neu = 1;
    if (const Property* p = eigenschaft_finden(props, "SEQUENCE"); p && p->value) {
        std::string_view v = *p->value;
        if (v.starts_with('+')) v.remove_prefix(1);
        std::uint64_t alt = 0;
        const auto [ende, fehler] = std::from_chars(v.data(), v.data() + v.size(), alt);
        // The whole text must be digits. A number beyond 64 bits makes from_chars report an error,
        // so 18446744073709551616 restarts at 1.
        if (!v.empty() && fehler == std::errc() && ende == v.data() + v.size() &&
            v.find_first_not_of("0123456789") == std::string_view::npos) {
            // The largest value stays as it is, because adding one would wrap around to 0.
            neu = alt == std::numeric_limits<std::uint64_t>::max() ? alt : alt + 1;
        }
    }
    eigenschaft_setzen(props, "SEQUENCE", std::to_string(neu));
}

core::BackendResult<void> stempel_setzen(std::vector<Property>& props) {
    auto jetzt = core::kompakte_utc_zeit(core::jetzt_ms());
    if (!jetzt) return std::unexpected(core::BackendError::other("Ungültiger Zeitpunkt."));
    eigenschaft_setzen(props, "DTSTAMP", std::move(*jetzt));
    return {};
}

// UTC offset in the form of TZOFFSETFROM and TZOFFSETTO: 3'600'000 gives "+0100", -12'600'000
// gives "-0330". The sign is taken off first, since division and remainder of a negative number
// would spoil the digits.
std::string versatz_text(std::int64_t ms) {
    const std::int64_t minuten = (ms < 0 ? -ms : ms) / 60'000;
    std::string aus = ms < 0 ? "-" : "+";
    const auto zwei = [&](std::int64_t n) {
        aus += static_cast<char>('0' + n / 10);
        aus += static_cast<char>('0' + n % 10);
    };
    zwei(minuten / 60);
    zwei(minuten % 60);
    // Seconds appear only when they are not zero, as with old local mean times: 3'208'000 ms is 53
    // minutes 28 seconds and becomes "+005328".
    if (const std::int64_t sekunden = ((ms < 0 ? -ms : ms) / 1000) % 60; sekunden != 0)
        zwei(sekunden);
    return aus;
}

// `lokal_ms` is wall-clock time counted as if it were UTC, which is why the UTC formatter yields
// the right digits. A value it cannot express becomes the start of 1970, so callers that need an
// error must check beforehand.
std::string wandzeit_text(std::int64_t lokal_ms) {
    auto t = core::kompakte_utc_zeit(lokal_ms).value_or("19700101T000000Z");
    t.pop_back();  // a wall-clock time has no "Z"
    return t;
}

// Returns `p` itself as the sign of success and sets `wert` only then. The first TZID parameter
// decides; without values it counts as absent.
const Property* tzid_param_wert(const Property& p, std::string& wert) {
    if (!p.params) return nullptr;
    for (const auto& [name, werte] : *p.params) {
        if (name == "TZID") {
            if (werte.empty()) return nullptr;
            wert = werte.front();
            return &p;
        }
    }
    return nullptr;
}

// The zone a timed series master is written in: the zone of the DTSTART it replaces when the
// database knows it, else the computer's; none for UTC.
std::optional<core::Zeitzone> serienzone(const Property* alter_beginn) {
    // A series stored with a UTC start stays in UTC, whatever the computer's zone is.
    if (alter_beginn != nullptr && alter_beginn->value && alter_beginn->value->ends_with('Z'))
        return std::nullopt;
    std::optional<core::Zeitzone> zone;
    std::string tzid;
    if (alter_beginn != nullptr && tzid_param_wert(*alter_beginn, tzid)) zone = kalenderzone(tzid);
    if (!zone) zone = core::Zeitzone::des_rechners();
    // No zone means the caller writes times with "Z", which need no VTIMEZONE.
    if (!zone || zone->ist_utc()) return std::nullopt;
    return zone;
}

// The TZID written here is the same zone.name() that termin_als_ical uses to look for or build the
// VTIMEZONE, so reference and definition agree.
Property lokale_zeiteigenschaft(std::string name, const core::Zeitzone& zone, std::int64_t ms) {
    return Property{std::move(name), std::vector<Parameter>{{"TZID", {zone.name()}}},
                    wandzeit_text(zone.lokal_aus_utc(ms))};
}

bool vtimezone_vorhanden(const Kalenderbaum& k, std::string_view tzid) {
    for (const auto& tz : k.timezones)
        if (const Property* p = eigenschaft_finden(tz.properties, "TZID"); p && p->value == tzid)
            return true;
    return false;
}

// One offset change of a zone. Two changes belong to the same group when all fields except
// `lokal_ms` are equal.
struct Wechsel {
    std::int64_t lokal_ms;  // wall-clock time before the change
    std::int64_t von, nach;
    bool sommer;
    std::string name;
};

}  // namespace

std::optional<Kalenderkomponente> vtimezone_bauen(std::string_view tzid, std::int64_t von_ms) {
    const auto zone = core::Zeitzone::nach_name(tzid);
    if (!zone) return std::nullopt;
    // The span starts a year before the series, so that a zone with yearly changes already has an
    // onset in force at the first occurrence.
    const auto abschnitte = zone->abschnitte(von_ms - kJahrMs, von_ms + 20 * kJahrMs);
    Kalenderkomponente tz;
    tz.properties.push_back(eigenschaft_neu("TZID", std::string(tzid)));
    // No change in the span: a single STANDARD part with equal offsets before and after describes
    // the whole zone.
    if (abschnitte.size() <= 1) {
        const auto v =
            abschnitte.empty() ? zone->versatz_ms(von_ms) : abschnitte.front().versatz_ms;
        tz.transitions.push_back(
            Uebergang{"STANDARD",
                      {eigenschaft_neu("TZOFFSETFROM", versatz_text(v)),
                       eigenschaft_neu("TZOFFSETTO", versatz_text(v)),
                       eigenschaft_neu("TZNAME", abschnitte.empty() ? std::string(tzid)
                                                                    : abschnitte.front().kuerzel),
                       eigenschaft_neu("DTSTART", "19700101T000000")}});
        return tz;
    }
    // Changes grouped by kind, offsets and name, in order.
    std::vector<std::vector<Wechsel>> gruppen;
    // Starts at 1 because the first section has no predecessor; it only supplies the offset before
    // the first change.
    for (std::size_t i = 1; i < abschnitte.size(); ++i) {
        const auto& a = abschnitte[i];
        const auto von = abschnitte[i - 1].versatz_ms;
        // An onset is given in the wall-clock time that ran until then, hence the old offset. In
        // Berlin the change at 01:00 UTC on 28 March 2027 becomes 02:00, not 03:00.
        Wechsel w{a.beginn_ms + von, von, a.versatz_ms, a.sommerzeit, a.kuerzel};
        bool eingereiht = false;
        for (auto& g : gruppen) {
            if (g.front().von == w.von && g.front().nach == w.nach &&
                g.front().sommer == w.sommer && g.front().name == w.name) {
                // Sections come in time order, so the front of a group is its earliest change and
                // later serves as DTSTART.
                g.push_back(w);
                eingereiht = true;
                break;
            }
        }
        if (!eingereiht) gruppen.push_back({w});
    }
    // Indexed by days since 1 January 1970 modulo 7; that day was a Thursday, so the list starts
    // with TH.
    static constexpr const char* tage[] = {"TH", "FR", "SA", "SU", "MO", "TU", "WE"};
    for (const auto& g : gruppen) {
        const auto& erster = g.front();
        std::vector<Property> props{eigenschaft_neu("TZOFFSETFROM", versatz_text(erster.von)),
                                    eigenschaft_neu("TZOFFSETTO", versatz_text(erster.nach)),
                                    eigenschaft_neu("TZNAME", erster.name),
                                    eigenschaft_neu("DTSTART", wandzeit_text(erster.lokal_ms))};
        // A yearly rule fits when every change falls on the same weekday of the same month at
        // the same time, counted from the start of the month or as the last one.
        bool regel = g.size() >= 2;
        bool letzter = true;
        bool gleiche_nummer = true;
        // Splits a wall-clock time into year, month, day, time text and weekday index. The
        // division rounds down for times before 1970: -1 ms lies on day -1, which gives index 6, a
        // Wednesday.
        const auto zerlegt = [](std::int64_t lokal) {
            const auto text = wandzeit_text(lokal);
            const int jahr = std::stoi(text.substr(0, 4));
            const unsigned monat = static_cast<unsigned>(std::stoi(text.substr(4, 2)));
            const unsigned tag = static_cast<unsigned>(std::stoi(text.substr(6, 2)));
            const auto tagnummer =
                lokal >= 0 ? lokal / 86'400'000 : (lokal - 86'399'999) / 86'400'000;
            const auto wochentag = ((tagnummer % 7) + 7) % 7;
            return std::tuple{jahr, monat, tag, text.substr(9), wochentag};
        };
        const auto [j0, m0, t0, uhr0, w0] = zerlegt(erster.lokal_ms);
        for (const auto& w : g) {
            const auto [j, m, t, uhr, wt] = zerlegt(w.lokal_ms);
            if (m != m0 || uhr != uhr0 || wt != w0) regel = false;
            // Another such weekday still fits in the month, so this is not the last one. With 31
            // days, the 24th fails and the 25th passes.
            if (t + 7 <= core::tage_im_monat(j, m)) letzter = false;
            // Days 1 to 7 hold the first of each weekday, 8 to 14 the second. The 14th and the
            // 12th thus both count as the second.
            if ((t - 1) / 7 != (t0 - 1) / 7) gleiche_nummer = false;
        }
        (void)j0;
        if (regel && (letzter || gleiche_nummer)) {
            // The count from the end goes first, because a last Sunday may be the fourth or the
            // fifth: 25 October 2026 and 31 October 2027 share "-1SU" but not a number.
            const std::string tag = letzter ? "-1" : std::to_string((t0 - 1) / 7 + 1);
            props.push_back(eigenschaft_neu(
                "RRULE", "FREQ=YEARLY;BYMONTH=" + std::to_string(m0) + ";BYDAY=" + tag + tage[w0]));
        } else {
            // The first change is already the DTSTART, so the dates start with the second. A group
            // of one change gets neither a rule nor dates.
            for (std::size_t i = 1; i < g.size(); ++i)
                props.push_back(eigenschaft_neu("RDATE", wandzeit_text(g[i].lokal_ms)));
        }
        tz.transitions.push_back(
            Uebergang{erster.sommer ? "DAYLIGHT" : "STANDARD", std::move(props)});
    }
    return tz;
}

namespace {

core::BackendResult<std::string> schreiben(const Kalenderbaum& k) {
    std::string aus;
    if (auto ok = komponente_schreiben(aus, kalender_als_komponente(k)); !ok)
        return std::unexpected(ok.error());
    return aus;
}

// Works for an occurrence with or without a stored override: a matching override is erased, and
// the EXDATE keeps the rule from producing the occurrence again.
core::BackendResult<std::string> vorkommen_entfernen(Kalenderbaum k,
                                                     const std::optional<Property>& rid) {
    if (!rid)
        return std::unexpected(
            core::BackendError::other("Für das Löschen eines Vorkommens fehlt die Kennung."));
    std::erase_if(k.events, [&](const Kalenderkomponente& e) { return hat_rid(e, *rid); });
    // Looked up after the erase, which moves the remaining events and would leave an earlier
    // pointer stale.
    Kalenderkomponente* master = master_finden(k);
    if (master == nullptr)
        return std::unexpected(core::BackendError::other("Serien-Master fehlt."));
    // Appended, not set, so that earlier EXDATEs stay. Taking over the parameters keeps the TZID,
    // without which the local time would name another instant.
    master->properties.push_back(Property{"EXDATE", rid->params, rid->value});
    sequenz_setzen(master->properties);
    if (auto ok = stempel_setzen(master->properties); !ok) return std::unexpected(ok.error());
    return schreiben(k);
}

}  // namespace

// Works on a tree of its own and returns text only at the end, so a failure at any step yields an
// error and no half-changed calendar.
core::BackendResult<std::string> termin_als_ical(const core::CalendarEvent& termin,
                                                 std::optional<std::string_view> gespeichert,
                                                 const std::optional<Property>& rid,
                                                 bool loeschen) {
    Kalenderbaum k;
    if (gespeichert) {
        auto gelesen = ical_kalender_lesen(*gespeichert);
        if (!gelesen) return std::unexpected(gelesen.error());
        k = std::move(*gelesen);
    } else {
        k.properties = {eigenschaft_neu("VERSION", "2.0"),
                        eigenschaft_neu("PRODID", "-//Fenra//Kelvo//DE")};
    }
    // Leaves before the first use of `termin`, so a deletion may pass an empty event.
    if (loeschen) return vorkommen_entfernen(std::move(k), rid);

    // 1, 2: the target event and the working copy.
    Kalenderkomponente* ziel = nullptr;
    // With `rid`, a null target means that no override is stored yet; the master is not
    // overwritten in its place.
    if (rid) {
        for (auto& e : k.events)
            if (hat_rid(e, *rid)) {
                ziel = &e;
                break;
            }
    } else {
        ziel = master_finden(k);
    }
    // A new override starts as a copy of the master and so inherits UID, alarms and foreign
    // properties. Without target and master the copy starts empty.
    Kalenderkomponente arbeit;
    if (ziel != nullptr)
        arbeit = *ziel;
    else if (const auto* m = master_finden(k))
        arbeit = *m;
    auto& props = arbeit.properties;

    // 3: a UID is created only when missing.
    if (const Property* uid = eigenschaft_finden(props, "UID"); uid == nullptr || !uid->value) {
        // The look above examines one property only. Another UID that has a value counts as well,
        // so the event does not get a second identity.
        bool hat_wert = false;
        for (const auto& p : props) hat_wert = hat_wert || (basisname(p.name) == "UID" && p.value);
        if (!hat_wert) {
            auto uuid = platform::uuid_v4();
            if (!uuid) return std::unexpected(core::BackendError::other(uuid.error().text()));
            props.push_back(eigenschaft_neu("UID", std::move(*uuid)));
        }
    }
    // 4, 5: an occurrence carries its RECURRENCE-ID and no rule; a series gets its rule.
    if (rid) {
        // The copy may come from the master or from an older override. Clearing all four leaves
        // the caller's RECURRENCE-ID as the only one and keeps the rule from repeating inside an
        // override.
        std::erase_if(props, [](const Property& p) {
            return p.name == "RECURRENCE-ID" || p.name == "RRULE" || p.name == "RDATE" ||
                   p.name == "EXDATE";
        });
        props.push_back(*rid);
    } else if (termin.recurrence) {
        // The rule is written without the masking that the texts get, so a line break in it would
        // begin a content line of its own.
        if (termin.recurrence->find_first_of("\r\n") != std::string::npos)
            return std::unexpected(core::BackendError::other("Ungültige Wiederholungsregel."));
        eigenschaft_setzen(props, "RRULE", *termin.recurrence);
    }
    // 6-8: the texts.
    eigenschaft_setzen(props, "SUMMARY", textwert_maskieren(termin.title));
    if (termin.location)
        eigenschaft_setzen(props, "LOCATION", textwert_maskieren(*termin.location));
    else
        eigenschaften_entfernen(props, "LOCATION");
    // Unlike the location, an absent body leaves the stored DESCRIPTION alone.
    if (termin.body) eigenschaft_setzen(props, "DESCRIPTION", textwert_maskieren(*termin.body));

    // 9: start and end. A timed series keeps local times in its zone: RFC 5545 repeats a UTC
    // start in UTC, which would move every occurrence by an hour after a clock change.
    std::optional<Property> alter_beginn;
    // Copied by value, since the erase below removes the property. serienzone still needs its
    // TZID.
    if (const Property* p = eigenschaft_genau(props, "DTSTART")) alter_beginn = *p;
    // DURATION goes too, because an event must not carry both it and the DTEND written below.
    std::erase_if(props, [](const Property& p) {
        return p.name == "DTSTART" || p.name == "DTEND" || p.name == "DURATION";
    });
    // Asks the properties, not `termin.recurrence`, so a series whose rule is only in the stored
    // text also keeps local times. Overrides and single events go to the UTC branch.
    const bool serie = !rid && !termin.all_day &&
                       (eigenschaft_genau(props, "RRULE") != nullptr ||
                        eigenschaft_genau(props, "RDATE") != nullptr);
    std::optional<core::Zeitzone> zone;
    if (serie) zone = serienzone(alter_beginn ? &*alter_beginn : nullptr);
    if (zone) {
        // Checked here because wandzeit_text would turn an unusable time into 1970 instead of
        // failing.
        if (!core::kompakte_utc_zeit(termin.starts_at) || !core::kompakte_utc_zeit(termin.ends_at))
            return std::unexpected(core::BackendError::other("Ungültiger Zeitpunkt."));
        props.push_back(lokale_zeiteigenschaft("DTSTART", *zone, termin.starts_at));
        props.push_back(lokale_zeiteigenschaft("DTEND", *zone, termin.ends_at));
        // A stored definition of this name is kept as it is and not rebuilt.
        if (!vtimezone_vorhanden(k, zone->name())) {
            if (auto tz = vtimezone_bauen(zone->name(), termin.starts_at))
                k.timezones.push_back(std::move(*tz));
        }
    } else {
        auto beginn = zeiteigenschaft_bauen("DTSTART", termin.starts_at, termin.all_day);
        if (!beginn) return std::unexpected(beginn.error());
        auto ende = zeiteigenschaft_bauen("DTEND", termin.ends_at, termin.all_day);
        if (!ende) return std::unexpected(ende.error());
        props.push_back(std::move(*beginn));
        props.push_back(std::move(*ende));
    }
    // 10: invitations are not sent from here.
    if (!gespeichert && !termin.attendees.empty())
        return std::unexpected(core::BackendError::unsupported(
            "Einladungsversand über CalDAV ist noch nicht angebunden. Bitte den Termin ohne "
            "Teilnehmer speichern oder im Kalenderdienst einladen."));
    // 11-13.
    sequenz_setzen(props);
    if (auto ok = stempel_setzen(props); !ok) return std::unexpected(ok.error());
    // `ziel` is still valid, since only `k.timezones` may have grown since the lookup.
    if (ziel != nullptr)
        *ziel = std::move(arbeit);
    else
        k.events.push_back(std::move(arbeit));
    return schreiben(k);
}

namespace {

// Returns the error text, and nullopt on success. Fills `aus` recursively; lists and properties
// that are absent or not arrays are skipped, and a value that is not an object gives an empty
// component.
std::optional<std::string> baum_lesen(const nlohmann::json& baum, std::string name,
                                      Komponente& aus) {
    aus.name = std::move(name);
    if (!baum.is_object()) return std::nullopt;
    if (const auto it = baum.find("properties"); it != baum.end() && it->is_array()) {
        for (const auto& e : *it) {
            auto p = core::json::from_value<Property>(e);
            if (!p) return p.error().text();
            aus.properties.push_back(std::move(*p));
        }
    }
    // The order of this table is the order of the sub-components in the text, whatever the key
    // order in the JSON. "transitions" has no fixed name, as each entry brings its own.
    const std::pair<const char*, const char*> listen[] = {
        {"events", "VEVENT"},     {"alarms", "VALARM"},        {"todos", "VTODO"},
        {"journals", "VJOURNAL"}, {"free_busys", "VFREEBUSY"}, {"timezones", "VTIMEZONE"},
        {"transitions", nullptr}};
    for (const auto& [schluessel, kindname] : listen) {
        const auto it = baum.find(schluessel);
        if (it == baum.end() || !it->is_array()) continue;
        for (const auto& kind : *it) {
            // A transition takes its name from its "transition" key; without a string there it
            // becomes STANDARD.
            std::string n = kindname ? kindname : "STANDARD";
            if (!kindname && kind.is_object())
                if (const auto t = kind.find("transition"); t != kind.end() && t->is_string())
                    n = t->get<std::string>();
            Komponente k;
            // The first error ends the whole walk and goes up unchanged.
            if (auto fehler = baum_lesen(kind, std::move(n), k)) return fehler;
            aus.kinder.push_back(std::move(k));
        }
    }
    return std::nullopt;
}

}  // namespace

// Names the root only; the names of the levels below come from the list keys.
core::BackendResult<std::string> ical_komponente_schreiben(const nlohmann::json& baum,
                                                           std::string_view name) {
    Komponente k;
    if (auto fehler = baum_lesen(baum, std::string(name), k))
        return std::unexpected(core::BackendError::other(*fehler));
    std::string aus;
    if (auto ok = komponente_schreiben(aus, k); !ok) return std::unexpected(ok.error());
    return aus;
}

}  // namespace kelvo::formats
