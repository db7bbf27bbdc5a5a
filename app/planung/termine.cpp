/*
 * Reads a calendar's events over a checked window and turns them into the JSON answers of the
 * planning tools. The live and the stored read both begin in lesen_beginnen, which checks the
 * arguments, opens the store and copies the calendar out. The live read then asks Exchange,
 * settles the display name and writes an answer without warnings to the event cache; the stored
 * read looks there for exactly that window and falls back to the local store. The workspace read
 * shares the window check but leaves the cache alone.
 */
#include "app/planung/termine.hpp"

#include <iostream>
#include <limits>

#include <fmt/format.h>

#include "app/pim/termine.hpp"
#include "app/planung/kalender.hpp"
#include "app/planung/speicher.hpp"
#include "app/planung/termincache.hpp"
#include "core/json.hpp"
#include "core/zeit/zeit.hpp"
#include "ews/backend/event_drag.hpp"

namespace kelvo::app {

namespace {

namespace json = core::json;

// 1900-01-01T00:00:00Z and 9999-01-01T00:00:00Z.
constexpr std::int64_t kKalenderAnfang = -2'208'988'800'000;
// Exclusive: planning_zeit_im_kalender already refuses this instant itself.
constexpr std::int64_t kKalenderEnde = 253'370'764'800'000;

// The full event as live answers carry it. It is filled by position in planungstermin, so a change
// in member order has to be made there too; endMs stands before startMs, and swapping the two
// would still compile.
struct Planungstermin {
    bool allDay = false;
    std::optional<std::string> calendarItemType;
    std::int64_t endMs = 0;
    std::string id;
    bool isMeeting = false;
    std::optional<std::string> location;
    std::optional<std::string> revision;
    std::int64_t startMs = 0;
    std::string title;
    static constexpr auto json_fields() {
        using T = Planungstermin;
        return json::record(
            "Planungstermin", json::field("allDay", &T::allDay),
            json::field("calendarItemType", &T::calendarItemType), json::field("endMs", &T::endMs),
            json::field("id", &T::id), json::field("isMeeting", &T::isMeeting),
            json::field("location", &T::location), json::field("revision", &T::revision),
            json::field("startMs", &T::startMs), json::field("title", &T::title));
    }
};

// What the local store supplies for an event: there is no item type, meeting flag or revision, so
// a reader of the stored answer must cope without them.
struct LokalerTermin {
    bool allDay = false;
    std::int64_t endMs = 0;
    std::string id;
    std::optional<std::string> location;
    std::int64_t startMs = 0;
    std::string title;
    static constexpr auto json_fields() {
        using T = LokalerTermin;
        return json::record("LokalerTermin", json::field("allDay", &T::allDay),
                            json::field("endMs", &T::endMs), json::field("id", &T::id),
                            json::field("location", &T::location),
                            json::field("startMs", &T::startMs), json::field("title", &T::title));
    }
};

// Only identity and times, so titles and locations do not reach the workspace tools.
struct KurzerTermin {
    bool allDay = false;
    std::int64_t endMs = 0;
    std::string id;
    std::int64_t startMs = 0;
    static constexpr auto json_fields() {
        using T = KurzerTermin;
        return json::record("KurzerTermin", json::field("allDay", &T::allDay),
                            json::field("endMs", &T::endMs), json::field("id", &T::id),
                            json::field("startMs", &T::startMs));
    }
};

// This is also the form kept in the event cache, with `cached` false;
// planning_termine_gespeichert_lesen sets the flag when it hands the entry out.
struct LiveAntwort {
    bool cached = false;
    std::optional<std::string> calendarName;
    std::vector<Planungstermin> events;
    std::int64_t fetchedAtMs = 0;
    std::vector<std::string> warnings;
    static constexpr auto json_fields() {
        using T = LiveAntwort;
        return json::record(
            "LiveAntwort", json::field("cached", &T::cached),
            json::field("calendarName", &T::calendarName), json::field("events", &T::events),
            json::field("fetchedAtMs", &T::fetchedAtMs), json::field("warnings", &T::warnings));
    }
};

// The answer built from the local store. Its fetchedAtMs stays 0 because no live fetch stands
// behind it, and it has no calendarName.
struct LokaleAntwort {
    bool cached = true;
    std::vector<LokalerTermin> events;
    std::int64_t fetchedAtMs = 0;
    std::vector<std::string> warnings;
    static constexpr auto json_fields() {
        using T = LokaleAntwort;
        return json::record(
            "LokaleAntwort", json::field("cached", &T::cached), json::field("events", &T::events),
            json::field("fetchedAtMs", &T::fetchedAtMs), json::field("warnings", &T::warnings));
    }
};

// Filled by position in planning_termine_lesen, so the member order matters here as well.
struct Arbeitsbereichantwort {
    std::string account;
    bool cached = false;
    std::string calendarId;
    std::vector<KurzerTermin> events;
    std::int64_t fetchedAtMs = 0;
    std::vector<std::string> warnings;
    static constexpr auto json_fields() {
        using T = Arbeitsbereichantwort;
        return json::record(
            "Arbeitsbereichantwort", json::field("account", &T::account),
            json::field("cached", &T::cached), json::field("calendarId", &T::calendarId),
            json::field("events", &T::events), json::field("fetchedAtMs", &T::fetchedAtMs),
            json::field("warnings", &T::warnings));
    }
};

// One side of a move. calendarName is empty when the event stays in its calendar, so the name
// appears only if it changes.
struct Terminstand {
    bool allDay = false;
    std::optional<std::string> calendarName;
    std::int64_t endMs = 0;
    std::optional<std::string> location;
    std::int64_t startMs = 0;
    std::string title;
    static constexpr auto json_fields() {
        using T = Terminstand;
        return json::record("Terminstand", json::field("allDay", &T::allDay),
                            json::field("calendarName", &T::calendarName),
                            json::field("endMs", &T::endMs), json::field("location", &T::location),
                            json::field("startMs", &T::startMs), json::field("title", &T::title));
    }
};

// `after` stands before `before`, and planning_verschiebung_beschreiben fills them in that order.
struct Verschiebung {
    Terminstand after;
    Terminstand before;
    bool notifiesAttendees = false;
    static constexpr auto json_fields() {
        using T = Verschiebung;
        return json::record("Verschiebung", json::field("after", &T::after),
                            json::field("before", &T::before),
                            json::field("notifiesAttendees", &T::notifiesAttendees));
    }
};

// Keeps a missing extension apart from one that is present but empty.
std::optional<std::string> erweiterung(const core::CalendarEvent& t, const std::string& key) {
    const auto e = t.extensions.find(key);
    if (e == t.extensions.end()) return std::nullopt;
    return e->second;
}

// The shared start of both tools: window, calendar, and a store connection.
struct Lesebeginn {
    std::int64_t start = 0;
    std::int64_t ende = 0;
    std::string kalender_id;
    Planungskalender kalender;
    // Optional so that the live read can close the connection before it asks Exchange.
    std::optional<store::Store> db;
};

// The arguments are checked before the store is opened, so a bad call fails without touching the
// file. The calendar is then looked up by exact id in the configured list.
std::expected<Lesebeginn, std::string> lesen_beginnen(const nlohmann::json& argumente,
                                                      const Planungsumgebung& umgebung) {
    auto fenster = planning_zeitraum_pruefen(argumente);
    if (!fenster) return std::unexpected(std::move(fenster.error()));
    auto id = pflichtfeld_text(argumente, "calendarId");
    if (!id) return std::unexpected(std::move(id.error()));
    // One store for the list and the reads after it.
    auto db = planning_speicher_oeffnen(umgebung.datenordner);
    if (!db) return std::unexpected(std::move(db.error()));
    auto liste = planning_kalender_laden(*db);
    if (!liste) return std::unexpected(std::move(liste.error()));
    const auto* kalender = planning_kalender_nach_id(*liste, *id);
    if (!kalender)
        return std::unexpected(std::string("Dieser Kalender ist nicht mehr eingerichtet."));
    // `kalender` points into `liste`, which ends with this function; the calendar is therefore
    // copied into the result.
    return Lesebeginn{fenster->first, fenster->second, std::move(*id), *kalender, std::move(*db)};
}

// Puts the calendar's address in front of the backend's message. A successful extract can still
// carry messages in `fehler`, which the callers pass on as warnings.
std::expected<core::KalenderAuszug, std::string> auszug_lesen(ews::EwsAdapter& adapter,
                                                              const Planungskalender& kalender,
                                                              std::int64_t start,
                                                              std::int64_t ende) {
    auto auszug = adapter.list_events(start, ende);
    if (!auszug)
        return std::unexpected(fmt::format("Kalender {} konnte nicht gelesen werden: {}",
                                           kalender.address,
                                           core::backend_error_text(auszug.error())));
    return std::move(*auszug);
}

Planungstermin planungstermin(const core::CalendarEvent& t);

// Title, location and the all-day flag come from the event on both sides of a move; only the times
// and the calendar name differ. A name that cannot be cleaned up, such as an empty one, becomes a
// fixed placeholder.
Terminstand stand(const core::CalendarEvent& t, std::string_view name, bool gleicher_kalender,
                  std::int64_t start, std::int64_t ende) {
    std::optional<std::string> kalendername;
    if (!gleicher_kalender)
        kalendername = planungsname_bereinigen(name).value_or("Kalender ohne Namen");
    return {t.all_day, std::move(kalendername), ende, t.location, start, t.title};
}

}  // namespace

std::optional<std::int64_t> planning_zeit_argument(const nlohmann::json& argumente,
                                                   std::string_view key) {
    if (!argumente.is_object()) return std::nullopt;
    const auto w = argumente.find(key);
    if (w == argumente.end() || !w->is_number_integer()) return std::nullopt;
    // An unsigned value above the signed maximum also passes is_number_integer and would turn
    // negative in the conversion below. It counts as absent rather than as 0, since 0 is a valid
    // time here.
    if (w->is_number_unsigned() &&
        w->get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    return w->get<std::int64_t>();
}

bool planning_zeit_im_kalender(std::int64_t ms) {
    return ms >= kKalenderAnfang && ms < kKalenderEnde;
}

std::expected<std::pair<std::int64_t, std::int64_t>, std::string> planning_zeitraum_pruefen(
    const nlohmann::json& argumente) {
    const auto start = planning_zeit_argument(argumente, "startMs");
    if (!start) return std::unexpected(std::string("Der Beginn fehlt."));
    const auto ende = planning_zeit_argument(argumente, "endMs");
    if (!ende) return std::unexpected(std::string("Das Ende fehlt."));
    // The order is tested first, so the unsigned difference is the true length. Signed subtraction
    // could overflow: from the lowest to the highest 64-bit value the distance is 2^64-1, which
    // unsigned arithmetic still holds and the limit refuses. Exactly 2764800000 ms passes.
    if (*start >= *ende || static_cast<std::uint64_t>(*ende) - static_cast<std::uint64_t>(*start) >
                               static_cast<std::uint64_t>(kPlanungsfensterHoechstens))
        return std::unexpected(std::string("Bitte einen Zeitraum von höchstens 32 Tagen wählen."));
    // Both ends have to lie inside the calendar, so a window ending exactly at kKalenderEnde is
    // refused. A window that is too long has already been reported as such.
    for (const auto t : {*start, *ende})
        if (!planning_zeit_im_kalender(t))
            return std::unexpected(
                std::string("Der Zeitraum liegt außerhalb des unterstützten Kalenders."));
    return std::pair{*start, *ende};
}

bool planungstermin_ist_besprechung(const core::CalendarEvent& t) {
    // A missing extension compares unequal to "true"; attendees alone are then enough to count as
    // a meeting.
    return erweiterung(t, "ews.is_meeting") == "true" || !t.attendees.empty();
}

namespace {
Planungstermin planungstermin(const core::CalendarEvent& t) {
    return {t.all_day,
            erweiterung(t, "ews.terminart"),
            t.ends_at,
            t.id,
            planungstermin_ist_besprechung(t),
            t.location,
            erweiterung(t, "ews.change_key"),
            t.starts_at,
            t.title};
}
}  // namespace

nlohmann::json planungstermin_json(const core::CalendarEvent& t) {
    return json::to_value(planungstermin(t));
}

// Answers without asking Exchange. The cache is tried first, then the local store, and JSON null
// means that neither holds anything for the window.
std::expected<nlohmann::json, std::string> planning_termine_gespeichert_lesen(
    const nlohmann::json& argumente, const Planungsumgebung& umgebung) {
    auto b = lesen_beginnen(argumente, umgebung);
    if (!b) return std::unexpected(std::move(b.error()));
    auto treffer = planning_termine_cache_lesen(*b->db, b->kalender_id, b->start, b->ende);
    if (!treffer) return std::unexpected(std::move(treffer.error()));
    // The entry was stored as a live answer, so its flag has to be turned before it goes out.
    // fetchedAtMs keeps the time of the original read.
    if (*treffer) {
        (**treffer)["cached"] = true;
        return std::move(**treffer);
    }
    auto termine = termine_zeitraum_laden(*b->db, b->kalender.address, b->start, b->ende);
    if (!termine) return std::unexpected(appfehler_text(termine.error()));
    // An empty live answer found in the cache has already been returned above as an object with no
    // events; null is kept for the case where nothing is known.
    if (termine->empty()) return nlohmann::json(nullptr);
    LokaleAntwort antwort;
    for (auto& t : *termine)
        antwort.events.push_back({t.ganztaegig, t.endeMs, std::move(t.id), std::move(t.ort),
                                  t.beginnMs, std::move(t.titel)});
    return json::to_value(antwort);
}

// The events decide whether the call succeeds. Once they are read, a failure to resolve or
// remember the name, or to write the cache, no longer turns the answer into an error.
std::expected<nlohmann::json, std::string> planning_termine_live_lesen(
    const nlohmann::json& argumente, const Planungsumgebung& umgebung) {
    auto b = lesen_beginnen(argumente, umgebung);
    if (!b) return std::unexpected(std::move(b.error()));
    std::optional<std::string> bekannt;
    {
        // Read while the connection is still open; a name found here spares the ResolveNames
        // request further down.
        auto namen = planning_namen_laden(*b->db);
        if (!namen) return std::unexpected(std::move(namen.error()));
        if (const auto n = namen->find(b->kalender_id); n != namen->end()) bekannt = n->second;
        b->db.reset();  // not held while Exchange answers
    }
    auto adapter = planning_kalender_finden(umgebung, b->kalender.parent, b->kalender.address);
    if (!adapter) return std::unexpected(std::move(adapter.error()));
    auto auszug = auszug_lesen(**adapter, b->kalender, b->start, b->ende);
    if (!auszug) return std::unexpected(std::move(auszug.error()));

    LiveAntwort antwort;
    for (const auto& t : auszug->events) antwort.events.push_back(planungstermin(t));
    auto name = bekannt;
    // The name is chosen in steps: the remembered one, then the one Exchange resolves, then the
    // name in the calendar list. A failed lookup just moves on to the next step.
    if (!name) {
        auto aufgeloest = ews::ews_namen_aufloesen(**adapter, b->kalender.address);
        if (aufgeloest && *aufgeloest) name = planungsname_bereinigen(**aufgeloest);
    }
    if (name) {
        // A new connection, since the first was closed before the request. The result is dropped
        // on purpose: an unsaved name only means another lookup next time.
        if (auto db = planning_speicher_oeffnen(umgebung.datenordner))
            (void)planning_name_merken(*db, b->kalender_id, *name);
    } else {
        // The configured name is used for this answer but not remembered, so a later read asks
        // Exchange again.
        name = planungsname_bereinigen(b->kalender.name);
    }
    antwort.calendarName = std::move(name);
    antwort.fetchedAtMs = core::jetzt_ms();
    antwort.warnings = std::move(auszug->fehler);
    auto wert = json::to_value(antwort);
    // An answer with warnings stays out of the cache, so the stored read does not hand it out
    // later. An older entry for the same window remains as it was.
    if (antwort.warnings.empty())
        if (auto db = planning_speicher_oeffnen(umgebung.datenordner))
            if (auto r =
                    planning_termine_cache_schreiben(*db, b->kalender_id, b->start, b->ende, wert);
                !r)
                std::cerr << "Planning cache: " << r.error() << '\n';
    return wert;
}

std::expected<nlohmann::json, std::string> planning_termine_lesen(const Planungsumgebung& umgebung,
                                                                  std::string_view kalender_id,
                                                                  std::int64_t start_ms,
                                                                  std::int64_t ende_ms) {
    // Builds the arguments as JSON to reuse the same length and calendar checks; as both are
    // integers, the messages for missing fields cannot occur here.
    if (auto f = planning_zeitraum_pruefen({{"startMs", start_ms}, {"endMs", ende_ms}}); !f)
        return std::unexpected(std::move(f.error()));
    auto liste = planning_kalender_laden(umgebung.datenordner);
    if (!liste) return std::unexpected(std::move(liste.error()));
    // The pointer refers into `liste`, which has to live until the answer has taken the address.
    const auto* kalender = planning_kalender_nach_id(*liste, kalender_id);
    if (!kalender)
        return std::unexpected(std::string("Dieser Kalender ist nicht mehr eingerichtet."));
    auto adapter = planning_kalender_finden(umgebung, kalender->parent, kalender->address);
    if (!adapter) return std::unexpected(std::move(adapter.error()));
    auto auszug = auszug_lesen(**adapter, *kalender, start_ms, ende_ms);
    if (!auszug) return std::unexpected(std::move(auszug.error()));
    // `events` starts out empty and is filled below; the warnings are moved out first, which
    // leaves the extract's events untouched.
    Arbeitsbereichantwort antwort{kalender->address,        false,
                                  std::string(kalender_id), {},
                                  core::jetzt_ms(),         std::move(auszug->fehler)};
    for (const auto& t : auszug->events)
        antwort.events.push_back({t.all_day, t.ends_at, t.id, t.starts_at});
    return json::to_value(antwort);
}

// Only describes the move and changes nothing. The after side pairs the target name with the new
// times, the before side the source name with the event's own times; the meeting flag tells
// whether attendees will be notified.
nlohmann::json planning_verschiebung_beschreiben(const core::CalendarEvent& termin,
                                                 std::string_view quellname,
                                                 std::string_view zielname, bool gleicher_kalender,
                                                 std::int64_t start_ms, std::int64_t ende_ms) {
    return json::to_value(
        Verschiebung{stand(termin, zielname, gleicher_kalender, start_ms, ende_ms),
                     stand(termin, quellname, gleicher_kalender, termin.starts_at, termin.ends_at),
                     planungstermin_ist_besprechung(termin)});
}

}  // namespace kelvo::app
