// The default calendar of the Graph adapter: its events, writing and
// deleting them, and answering invitations.

#include "core/json_felder.hpp"
#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"
#include "graph/backend/anfragen.hpp"

namespace kelvo::graph {

using namespace anfragen;

// Answers an invitation in two steps: it reads the message to find the calendar entry behind it,
// then posts the answer to that entry. Nothing is written unless the message is a meeting request
// with an entry.
BackendResult<void> GraphAdapter::respond_invitation(std::string_view message_id,
                                                     core::Einladungsantwort antwort,
                                                     std::optional<std::string_view> comment,
                                                     bool send_response) {
    auto mail = graph_get_message_with_event(message_id);
    if (!mail) return fehler(std::move(mail.error()));
    // A message without this field is refused as well, since an absent value never equals the
    // text.
    if (core::json::textkopie(*mail, "meetingMessageType") != "meetingRequest")
        return fehler(
            BackendError::other("Diese Nachricht ist keine beantwortbare Besprechungsanfrage."));
    std::optional<std::string> termin;
    // The answer goes to the event, whose id differs from message_id.
    if (const json* e = core::json::feld(*mail, "event")) termin = core::json::textkopie(*e, "id");
    if (!termin) return protokoll("Die Besprechungsanfrage enth\u00E4lt keinen Kalendereintrag.");
    // Anything other than accepting or accepting tentatively is sent as a refusal, so a new value
    // of the enum would need its own case here.
    const std::string_view aktion = antwort == core::Einladungsantwort::zusagen ? "accept"
                                    : antwort == core::Einladungsantwort::vorlaeufig
                                        ? "tentativelyAccept"
                                        : "decline";
    ojson body = ojson::object();
    // A comment is sent only along with a response. With "bis dann" and send_response false the
    // body carries an empty comment.
    body["comment"] = send_response && comment ? std::string(*comment) : std::string();
    body["sendResponse"] = send_response;
    return ohne_antwort(graph_write(GraphMethod::post,
                                    graph_mailbox_root() + "/events/" +
                                        graph_escape_segment(*termin) + "/" + std::string(aktion),
                                    body));
}

// Lists the calendars of the mailbox; an entry without an id is passed over, as nothing could
// address it.
BackendResult<std::vector<GraphAdapter::Kalender>> GraphAdapter::graph_calendars_list() const {
    auto eintraege = graph_get_all_pages(graph_mailbox_root() + "/calendars?$top=100", {});
    if (!eintraege) return fehler(std::move(eintraege.error()));
    std::vector<Kalender> aus;
    for (const auto& e : *eintraege) {
        auto id = core::json::textkopie(e, "id");
        if (!id) continue;
        const json* standard = core::json::feld(e, "isDefaultCalendar");
        const json* bearbeitbar = core::json::feld(e, "canEdit");
        // The two flags fall back in opposite directions: without a clear value a calendar is not
        // the default one, but it does count as editable.
        aus.push_back(Kalender{
            std::move(*id), core::json::textkopie(e, "name").value_or(""),
            standard != nullptr && standard->is_boolean() && standard->get<bool>(),
            bearbeitbar == nullptr || !bearbeitbar->is_boolean() || bearbeitbar->get<bool>()});
    }
    return aus;
}

// Picks the calendar marked as default, else the first one listed. An empty result means that the
// mailbox has no calendar, which is not an error.
BackendResult<std::optional<GraphAdapter::Kalender>> GraphAdapter::standardkalender() const {
    auto kalender = graph_calendars_list();
    if (!kalender) return fehler(std::move(kalender.error()));
    for (auto& k : *kalender)
        if (k.standard) return std::optional<Kalender>(std::move(k));
    // This has to stand before front(), which is undefined on an empty vector.
    if (kalender->empty()) return std::optional<Kalender>{};
    return std::optional<Kalender>(std::move(kalender->front()));
}

// The same choice reduced to the id. The outer result tells of a failed read, the inner optional
// of a mailbox without a calendar.
BackendResult<std::optional<std::string>> GraphAdapter::gewaehlter_kalender() const {
    auto kalender = standardkalender();
    if (!kalender) return fehler(std::move(kalender.error()));
    if (!*kalender) return std::optional<std::string>{};
    return std::optional<std::string>(std::move((*kalender)->id));
}

// Reads the default calendar between two points in time. Events that cannot be read are reported
// as texts beside the good ones, so one bad entry does not cost the caller the whole window.
BackendResult<core::KalenderAuszug> GraphAdapter::list_events(std::int64_t start_ms,
                                                              std::int64_t end_ms) {
    auto gewaehlt = standardkalender();
    if (!gewaehlt) return fehler(std::move(gewaehlt.error()));
    if (!*gewaehlt) return core::KalenderAuszug{};
    // This refers into gewaehlt and is used again in the loop below. Only the name may be moved
    // out before then, not the id.
    const std::string& kalender = (*gewaehlt)->id;
    // The window must have a length: equal ends are refused just like swapped ones.
    if (start_ms >= end_ms) {
        return fehler(BackendError::other("Kalenderfenster " + core::ms_zu_iso_utc(start_ms) +
                                          " bis " + core::ms_zu_iso_utc(end_ms) +
                                          " ist leer oder verdreht."));
    }
    const std::string pfad = graph_mailbox_root() + "/calendars/" + graph_escape_segment(kalender) +
                             "/calendarView?startDateTime=" + core::ms_zu_iso_utc(start_ms) +
                             "&endDateTime=" + core::ms_zu_iso_utc(end_ms) +
                             "&$select=" + std::string(graph_event_select) + "&$top=100";
    // Asks for all times in UTC. An event that still comes in another zone ends up in aus.fehler
    // and is not converted.
    auto eintraege = graph_get_all_pages(pfad, {{"Prefer", "outlook.timezone=\"UTC\""}});
    if (!eintraege) return fehler(std::move(eintraege.error()));
    core::KalenderAuszug aus;
    aus.kalender.push_back(std::move((*gewaehlt)->name));
    for (const auto& e : *eintraege) {
        auto t = graph_event_read(e, konto_, kalender);
        if (t)
            aus.events.push_back(std::move(*t));
        else
            aus.fehler.push_back(std::move(t.error()));
    }
    return aus;
}

// Reads one event with its body and recurrence, which list_events does not ask for. An empty
// optional stands for an event that was not found and also for one that could not be read; other
// failures are errors.
BackendResult<std::optional<core::CalendarEvent>> GraphAdapter::get_event(
    std::string_view event_id) {
    auto antwort =
        graph_get_json(graph_mailbox_root() + "/events/" + graph_escape_segment(event_id) +
                       "?$select=" + std::string(graph_event_select) + ",body,recurrence");
    if (!antwort) {
        if (antwort.error().kind == BackendError::Kind::NotFound)
            return std::optional<core::CalendarEvent>{};
        return fehler(std::move(antwort.error()));
    }
    // The event is filed under the default calendar's id, or under an empty one if there is no
    // calendar. This costs a further request for each event.
    auto kalender = gewaehlter_kalender();
    if (!kalender) return fehler(std::move(kalender.error()));
    auto t = graph_event_read(*antwort, konto_, kalender->value_or(""));
    if (!t) return std::optional<core::CalendarEvent>{};
    return std::optional<core::CalendarEvent>(std::move(*t));
}

// Creates the event if its id is empty and patches it otherwise. The id it returns, put into
// event.id, turns the next save into a patch.
BackendResult<std::string> GraphAdapter::save_event(const core::CalendarEvent& event) {
    ojson body = graph_event_write(event);
    // An update never sends attendees: Graph would invite them anew.
    if (event.id.empty() && !event.attendees.empty())
        body["attendees"] = graph_attendees_write(event.attendees);
    // A recurrence of nothing but blanks counts as none. A rule that cannot be expressed stops the
    // save before any request, so the event is not written without its repetition.
    if (event.recurrence && !core::utf8::ist_leer(*event.recurrence)) {
        const auto regel = core::rrule_lesen(*event.recurrence);
        if (!regel) {
            return fehler(BackendError::unsupported(
                "Diese Wiederholung kann Fenra Kelvo nicht schreiben: " + *event.recurrence));
        }
        // The rule alone is not enough: a plain FREQ=WEEKLY starting on Wednesday, 1 May 2024
        // needs the start to get its weekday and its first date.
        body["recurrence"] = graph_recurrence_write(*regel, event.starts_at);
    }
    auto antwort =
        event.id.empty()
            ? graph_write(GraphMethod::post, graph_mailbox_root() + "/events", body)
            : graph_write(GraphMethod::patch,
                          graph_mailbox_root() + "/events/" + graph_escape_segment(event.id), body);
    if (!antwort) return fehler(std::move(antwort.error()));
    auto id = bestaetigte_id(*antwort, event.id);
    if (!id) return protokoll("Graph hat den neuen Termin ohne Kennung bestaetigt.");
    return std::move(*id);
}

// Deletes by id alone, without looking up the calendar first.
BackendResult<void> GraphAdapter::delete_event(std::string_view event_id) {
    return ohne_antwort(graph_write(
        GraphMethod::del, graph_mailbox_root() + "/events/" + graph_escape_segment(event_id),
        std::nullopt));
}

}  // namespace kelvo::graph
