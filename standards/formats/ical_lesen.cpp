/*
 * Turns calendar text into a Kalenderbaum, the tree into components for writing, and an event's
 * properties into the item model. Reading goes through InhaltszeilenLeser with a nesting rule,
 * after which the components are sorted by kind into the lists of the tree. Those lists keep the
 * order within a kind but not between kinds, so kalender_als_komponente writes them back grouped.
 * termin_aus_ical works on a property list alone and leaves the tree unchanged.
 */
#include "standards/formats/ical_lesen.hpp"

#include <limits>

#include "standards/formats/werte.hpp"

namespace kelvo::formats {
namespace {

// Says which component may stand directly in which: a VALARM fits into a calendar, an event or a
// to-do, STANDARD and DAYLIGHT only into a VTIMEZONE.
bool ical_regel(std::string_view eltern, std::string_view kind) {
    if (eltern == "VCALENDAR")
        return kind == "VEVENT" || kind == "VALARM" || kind == "VTODO" || kind == "VJOURNAL" ||
               kind == "VFREEBUSY" || kind == "VTIMEZONE";
    if (eltern == "VEVENT" || eltern == "VTODO") return kind == "VALARM";
    if (eltern == "VTIMEZONE") return kind == "STANDARD" || kind == "DAYLIGHT";
    return false;
}

// Children other than VALARM all land in transitions, which relies on ical_regel allowing only
// STANDARD and DAYLIGHT besides. Their name is kept there in upper case.
Kalenderkomponente aus_komponente(Komponente&& k) {
    Kalenderkomponente aus;
    aus.properties = std::move(k.properties);
    for (auto& kind : k.kinder) {
        const auto name = gross_ascii(kind.name);
        if (name == "VALARM") {
            aus.alarms.push_back(aus_komponente(std::move(kind)));
        } else {
            aus.transitions.push_back(Uebergang{name, std::move(kind.properties)});
        }
    }
    return aus;
}

Kalenderbaum aus_kalender(Komponente&& k) {
    Kalenderbaum b;
    b.properties = std::move(k.properties);
    for (auto& kind : k.kinder) {
        const auto name = gross_ascii(kind.name);
        // The name is taken before this move, which may empty kind.
        auto teil = aus_komponente(std::move(kind));
        if (name == "VEVENT")
            b.events.push_back(std::move(teil));
        else if (name == "VALARM")
            b.alarms.push_back(std::move(teil));
        else if (name == "VTODO")
            b.todos.push_back(std::move(teil));
        else if (name == "VJOURNAL")
            b.journals.push_back(std::move(teil));
        else if (name == "VFREEBUSY")
            b.free_busys.push_back(std::move(teil));
        else
            b.timezones.push_back(std::move(teil));
    }
    return b;
}

}  // namespace

core::BackendResult<Kalenderbaum> ical_kalender_lesen(std::string_view text) {
    InhaltszeilenLeser leser(text, "VCALENDAR", ical_regel);
    auto erster = leser.naechste();
    if (!erster) return std::unexpected(core::BackendError::protocol("Leerer Kalender."));
    if (!*erster)
        return std::unexpected(core::BackendError::protocol("iCalendar: " + erster->error()));
    // Any further result counts, be it a second calendar or an error, because only the outer
    // optional is tested.
    if (leser.naechste())
        return std::unexpected(
            core::BackendError::protocol("Mehrere Kalender in einer DAV-Ressource."));
    return aus_kalender(std::move(**erster));
}

std::optional<core::Address> adresse_aus_ical(const Property& p) {
    // 7 is the length of "mailto:", so a value of just that prefix gives an empty address, not
    // none.
    if (!p.value || p.value->size() < 7) return std::nullopt;
    const std::string_view wert = *p.value;
    if (!wert.starts_with("mailto:") && !wert.starts_with("MAILTO:")) return std::nullopt;
    core::Address a;
    a.email = std::string(wert.substr(7));
    if (p.params) {
        for (const auto& [name, werte] : *p.params) {
            if (name == "CN") {
                if (!werte.empty()) a.name = textwert_entmaskieren(werte.front());
                // The first CN decides, even when it has no values.
                break;
            }
        }
    }
    return a;
}

std::vector<core::Address> teilnehmer_aus_ical(const std::vector<Property>& liste) {
    std::vector<core::Address> aus;
    for (const auto& p : liste)
        if (p.name == "ATTENDEE")
            if (auto a = adresse_aus_ical(p)) aus.push_back(std::move(*a));
    return aus;
}

// An unreadable value equals nothing, not even itself.
bool ical_zeitwert_gleich(const Property& a, const Property& b) {
    const auto x = ical_zeitwert_lesen(a);
    const auto y = ical_zeitwert_lesen(b);
    return x && y && *x == *y;
}

core::BackendResult<core::CalendarEvent> termin_aus_ical(const std::vector<Property>& props,
                                                         std::string konto, std::string sammlung,
                                                         std::string id, const Eigenzonen* zonen) {
    const Property* dtstart = eigenschaft_genau(props, "DTSTART");
    if (dtstart == nullptr)
        return std::unexpected(core::BackendError::protocol("Termin ohne Beginn."));
    const auto beginn = ical_zeitwert_lesen(*dtstart, zonen);
    if (!beginn) return std::unexpected(beginn.error());
    // The end comes from DTEND, else from DURATION, else from a default: one day for an all-day
    // event, the start itself otherwise. A DTEND that cannot be read fails the event and does not
    // fall back to DURATION. An all-day start of 1'705'276'800'000 without either ends at
    // 1'705'363'200'000.
    std::int64_t ende = beginn->ms;
    if (const Property* dtend = eigenschaft_genau(props, "DTEND")) {
        const auto e = ical_zeitwert_lesen(*dtend, zonen);
        if (!e) return std::unexpected(e.error());
        ende = e->ms;
    } else if (const Property* dauer = eigenschaft_finden(props, "DURATION");
               dauer && dauer->value) {
        const auto d = ical_dauer_lesen(*dauer->value);
        if (!d) return std::unexpected(d.error());
        // Signed overflow would be undefined, so the checked addition turns an extreme start or
        // duration into an error.
        if (__builtin_add_overflow(beginn->ms, *d, &ende))
            return std::unexpected(core::BackendError::protocol("Termindauer zu groß."));
    } else if (beginn->ganztaegig) {
        if (__builtin_add_overflow(beginn->ms, std::int64_t{86'400'000}, &ende))
            return std::unexpected(core::BackendError::protocol("Termindauer zu groß."));
    }

    core::CalendarEvent t;
    t.id = std::move(id);
    t.account = std::move(konto);
    t.collection = std::move(sammlung);
    t.starts_at = beginn->ms;
    t.ends_at = ende;
    t.all_day = beginn->ganztaegig;
    // The whole property is stored, parameters included, because its value alone would lose the
    // TZID.
    if (const Property* rid = eigenschaft_genau(props, "RECURRENCE-ID"))
        t.extensions["dav.rid"] = core::json::to_json(*rid);
    if (const Property* p = eigenschaft_finden(props, "SUMMARY"); p && p->value)
        t.title = textwert_entmaskieren(*p->value);
    if (const Property* p = eigenschaft_finden(props, "LOCATION"); p && p->value)
        t.location = textwert_entmaskieren(*p->value);
    if (const Property* p = eigenschaft_finden(props, "DESCRIPTION"); p && p->value)
        t.body = textwert_entmaskieren(*p->value);
    if (const Property* p = eigenschaft_genau(props, "ORGANIZER"))
        t.organizer = adresse_aus_ical(*p);
    t.attendees = teilnehmer_aus_ical(props);
    // Left as written: an RRULE is not TEXT, and its semicolons and commas are part of its syntax.
    if (const Property* p = eigenschaft_finden(props, "RRULE"); p && p->value)
        t.recurrence = *p->value;
    return t;
}

namespace {

Komponente als_komponente(std::string name, const Kalenderkomponente& k) {
    Komponente aus{std::move(name), k.properties, {}};
    for (const auto& a : k.alarms) aus.kinder.push_back(als_komponente("VALARM", a));
    for (const auto& u : k.transitions) aus.kinder.push_back(Komponente{u.art, u.properties, {}});
    return aus;
}

}  // namespace

Komponente kalender_als_komponente(const Kalenderbaum& k) {
    Komponente aus{"VCALENDAR", k.properties, {}};
    // The table fixes the order of the kinds in the output and points to the lists without copying
    // them.
    const std::pair<const char*, const std::vector<Kalenderkomponente>*> listen[] = {
        {"VEVENT", &k.events},     {"VALARM", &k.alarms},        {"VTODO", &k.todos},
        {"VJOURNAL", &k.journals}, {"VFREEBUSY", &k.free_busys}, {"VTIMEZONE", &k.timezones}};
    for (const auto& [name, liste] : listen)
        for (const auto& teil : *liste) aus.kinder.push_back(als_komponente(name, teil));
    return aus;
}

}  // namespace kelvo::formats
