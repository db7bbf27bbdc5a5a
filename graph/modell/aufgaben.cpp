// To Do tasks and notes in the Graph model.

#include "core/docs.hpp"
#include "core/json_felder.hpp"
#include "core/zeit/zeit.hpp"
#include "graph/modell/felder.hpp"
#include "platform/text.hpp"

namespace kelvo::graph {

using namespace felder;

// Only a missing id or an unreadable due date fails the task; a missing title becomes empty. The
// title is read before the date because the date's error text quotes it.
std::expected<core::Task, std::string> graph_task_read(const json& t, std::string_view konto,
                                                       std::string_view liste) {
    auto id = core::json::textkopie(t, "id");
    if (!id) return std::unexpected(std::string("Aufgabe ohne id"));
    core::Task a;
    a.id = std::move(*id);
    a.title = core::json::textkopie(t, "title").value_or("");
    // Absent and null both mean no due date; an empty object is an error.
    if (const json* faellig = core::json::feld(t, "dueDateTime");
        faellig != nullptr && !faellig->is_null()) {
        auto d = datum_lesen(*faellig);
        if (!d) return std::unexpected("Aufgabe " + in_zeichen(a.title) + ": " + d.error());
        a.due_at = *d;
    }
    a.collection = std::string(liste);
    a.extensions["graph.aufgabenliste"] = std::string(liste);
    a.account = std::string(konto);
    // Exact, case-sensitive match: any other status, or none, reads as not completed.
    a.completed = core::json::textkopie(t, "status") == "completed";
    return a;
}

ojson graph_task_write(const core::Task& t) {
    ojson aus = ojson::object();
    aus["title"] = t.title;
    aus["status"] = t.completed ? "completed" : "notStarted";
    if (t.due_at) {
        const std::string text = core::ms_zu_iso_utc(*t.due_at);
        ojson faellig = ojson::object();
        // Only the calendar date is sent, with the time set to midnight: 1714521600000 gives
        // "2024-05-01T00:00:00.0000000".
        faellig["dateTime"] = text.substr(0, text.find('T')) + "T00:00:00.0000000";
        faellig["timeZone"] = "UTC";
        aus["dueDateTime"] = std::move(faellig);
    } else {
        // An explicit null, because a Graph update leaves omitted members unchanged and the old
        // date would stay.
        aus["dueDateTime"] = nullptr;
    }
    return aus;
}

// None without a string id; a missing body, subject or time still gives a note, with empty text or
// 0.
std::optional<core::Note> graph_note_read(const json& n, std::string_view konto) {
    auto id = core::json::textkopie(n, "id");
    if (!id) return std::nullopt;
    core::Note aus;
    aus.id = std::move(*id);
    std::string inhalt;
    std::optional<std::string> typ;
    if (const json* body = core::json::feld(n, "body")) {
        inhalt = core::json::textkopie(*body, "content").value_or("");
        typ = core::json::textkopie(*body, "contentType");
    }
    if (typ && platform::gleich_ohne_ascii_gross(*typ, "html")) {
        // The plain text must be derived before the next line moves inhalt away.
        aus.text = core::html_to_text(inhalt);
        aus.html = std::move(inhalt);
    } else {
        aus.text = std::move(inhalt);
    }
    aus.titel = core::json::textkopie(n, "subject").value_or("");
    const auto zeit = [&](std::string_view name) -> std::int64_t {
        auto t = core::json::textkopie(n, name);
        // An absent time and an unreadable one both become 0, so 0 means unknown here.
        return t ? core::iso_zeit_zu_ms(*t).value_or(0) : 0;
    };
    aus.erstellt_ms = zeit("createdDateTime");
    aus.geaendert_ms = zeit("lastModifiedDateTime");
    aus.account = std::string(konto);
    return aus;
}

}  // namespace kelvo::graph
