// Notes of the own mailbox in the Graph adapter.

#include "core/json_felder.hpp"
#include "graph/backend/anfragen.hpp"

namespace kelvo::graph {

using namespace anfragen;

BackendResult<std::vector<core::Note>> GraphAdapter::list_notes() {
    auto eintraege = graph_get_all_pages(
        graph_mailbox_root() +
            "/notes?$select=id,subject,body,createdDateTime,lastModifiedDateTime&$top=100",
        {});
    if (!eintraege) return fehler(std::move(eintraege.error()));
    std::vector<core::Note> aus;
    for (const auto& e : *eintraege)
        if (auto n = graph_note_read(e, konto_)) aus.push_back(std::move(*n));
    return aus;
}

BackendResult<std::string> GraphAdapter::save_note(const core::Note& note) {
    if (!note.ordner.empty())
        return fehler(
            BackendError::unsupported("Microsoft Graph speichert Notizen nur im Standardordner."));
    ojson body = ojson::object();
    body["subject"] = note.titel;
    body["body"] = note.html.empty() ? ojson{{"contentType", "text"}, {"content", note.text}}
                                     : ojson{{"contentType", "html"}, {"content", note.html}};
    auto antwort =
        note.id.empty()
            ? graph_write(GraphMethod::post, graph_mailbox_root() + "/notes", body)
            : graph_write(GraphMethod::patch,
                          graph_mailbox_root() + "/notes/" + graph_escape_segment(note.id), body);
    if (!antwort) return fehler(std::move(antwort.error()));
    auto id = core::json::textkopie(*antwort, "id");
    if (!id) return protokoll("Graph hat die gespeicherte Notiz ohne Kennung best\u00E4tigt.");
    return std::move(*id);
}

BackendResult<void> GraphAdapter::delete_note(std::string_view note_id) {
    return ohne_antwort(graph_write(
        GraphMethod::del, graph_mailbox_root() + "/notes/" + graph_escape_segment(note_id),
        std::nullopt));
}

}  // namespace kelvo::graph
