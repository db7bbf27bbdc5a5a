// To Do tasks and task lists of the Graph adapter.

#include "core/json_felder.hpp"
#include "core/utf8.hpp"
#include "graph/backend/anfragen.hpp"

namespace kelvo::graph {

using namespace anfragen;

BackendResult<std::vector<GraphAdapter::Aufgabenliste>> GraphAdapter::graph_todo_lists_list()
    const {
    auto eintraege = graph_get_all_pages(graph_mailbox_root() + "/todo/lists?$top=100", {});
    if (!eintraege) return fehler(std::move(eintraege.error()));
    std::vector<Aufgabenliste> aus;
    for (const auto& e : *eintraege) {
        auto id = core::json::textkopie(e, "id");
        if (!id) continue;
        const auto bekannt = core::json::textkopie(e, "wellknownListName");
        aus.push_back(Aufgabenliste{std::move(*id),
                                    core::json::textkopie(e, "displayName").value_or(""),
                                    bekannt == "defaultList", bekannt == "flaggedEmails"});
    }
    return aus;
}

BackendResult<std::vector<core::Task>> GraphAdapter::graph_tasks_of_list(
    std::string_view liste) const {
    auto eintraege = graph_get_all_pages(
        graph_mailbox_root() + "/todo/lists/" + graph_escape_segment(liste) + "/tasks?$top=100",
        {});
    if (!eintraege) return fehler(std::move(eintraege.error()));
    std::vector<core::Task> aus;
    for (const auto& e : *eintraege) {
        auto t = graph_task_read(e, konto_, liste);
        if (!t) return protokoll("Aufgabenabruf: " + t.error());
        aus.push_back(std::move(*t));
    }
    return aus;
}

BackendResult<std::string> GraphAdapter::graph_task_list_of(const core::Task& task) const {
    if (!task.collection.empty()) return task.collection;
    if (const auto it = task.extensions.find("graph.aufgabenliste");
        it != task.extensions.end() && !it->second.empty())
        return it->second;
    auto listen = graph_todo_lists_list();
    if (!listen) return fehler(std::move(listen.error()));
    for (const auto& l : *listen)
        if (l.standard && !l.markierte_mails) return l.id;
    for (const auto& l : *listen)
        if (!l.markierte_mails) return l.id;
    return protokoll("Dieses Postfach hat keine Aufgabenliste.");
}

BackendResult<std::vector<core::Task>> GraphAdapter::list_tasks() {
    auto listen = graph_todo_lists_list();
    if (!listen) return fehler(std::move(listen.error()));
    std::vector<core::Task> aus;
    for (const auto& l : *listen) {
        if (l.markierte_mails) continue;
        auto aufgaben = graph_tasks_of_list(l.id);
        if (!aufgaben) return fehler(std::move(aufgaben.error()));
        std::move(aufgaben->begin(), aufgaben->end(), std::back_inserter(aus));
    }
    return aus;
}

BackendResult<std::string> GraphAdapter::save_task(const core::Task& task) {
    auto liste = graph_task_list_of(task);
    if (!liste) return fehler(std::move(liste.error()));
    const std::string aufgaben =
        graph_mailbox_root() + "/todo/lists/" + graph_escape_segment(*liste) + "/tasks";
    auto antwort =
        task.id.empty()
            ? graph_write(GraphMethod::post, aufgaben, graph_task_write(task))
            : graph_write(GraphMethod::patch, aufgaben + "/" + graph_escape_segment(task.id),
                          graph_task_write(task));
    if (!antwort) return fehler(std::move(antwort.error()));
    auto id = bestaetigte_id(*antwort, task.id);
    if (!id) return protokoll("Graph hat die neue Aufgabe ohne Kennung bestaetigt.");
    return std::move(*id);
}

BackendResult<void> GraphAdapter::delete_task(const core::Task& task) {
    auto liste = graph_task_list_of(task);
    if (!liste) return fehler(std::move(liste.error()));
    return ohne_antwort(graph_write(GraphMethod::del,
                                    graph_mailbox_root() + "/todo/lists/" +
                                        graph_escape_segment(*liste) + "/tasks/" +
                                        graph_escape_segment(task.id),
                                    std::nullopt));
}

BackendResult<std::string> GraphAdapter::move_task(const core::Task& task,
                                                   std::string_view target_folder_id) {
    if (target_folder_id.empty())
        return fehler(BackendError::other("Ohne Zielordner laesst sich nichts verschieben."));
    core::Task kopie = task;
    kopie.id.clear();
    kopie.collection = std::string(target_folder_id);
    kopie.extensions.erase("graph.aufgabenliste");
    auto neu = save_task(kopie);
    if (!neu) return fehler(std::move(neu.error()));
    if (auto r = delete_task(task); !r) return fehler(std::move(r.error()));
    return std::move(*neu);
}

BackendResult<std::vector<core::PimOrdner>> GraphAdapter::list_task_folders() {
    auto listen = graph_todo_lists_list();
    if (!listen) return fehler(std::move(listen.error()));
    std::vector<core::PimOrdner> aus;
    for (const auto& l : *listen)
        if (!l.markierte_mails) aus.push_back(core::PimOrdner{l.id, konto_, l.name, l.standard});
    return aus;
}

BackendResult<core::PimOrdner> GraphAdapter::create_task_folder(std::string_view name) {
    const std::string getrimmt(core::utf8::trimmen(name));
    if (getrimmt.empty()) return fehler(BackendError::other("Ein Ordner braucht einen Namen."));
    auto antwort = graph_write(GraphMethod::post, graph_mailbox_root() + "/todo/lists",
                               json{{"displayName", getrimmt}});
    if (!antwort) return fehler(std::move(antwort.error()));
    auto id = core::json::textkopie(*antwort, "id");
    if (!id || id->empty())
        return protokoll("Graph hat die neue Aufgabenliste ohne Kennung bestaetigt.");
    return core::PimOrdner{std::move(*id), konto_,
                           core::json::textkopie(*antwort, "displayName").value_or(getrimmt),
                           false};
}

BackendResult<void> GraphAdapter::delete_task_folder(std::string_view folder_id) {
    auto aufgaben = graph_tasks_of_list(folder_id);
    if (!aufgaben) return fehler(std::move(aufgaben.error()));
    if (const std::size_t n = aufgaben->size(); n > 0) {
        return fehler(BackendError::other(
            "Der Ordner ist nicht leer \u2014 es " + std::string(n == 1 ? "liegt" : "liegen") +
            " noch " + std::to_string(n) + " " + (n == 1 ? "Aufgabe" : "Aufgaben") +
            " darin. Raeume ihn erst leer."));
    }
    return ohne_antwort(graph_write(
        GraphMethod::del, graph_mailbox_root() + "/todo/lists/" + graph_escape_segment(folder_id),
        std::nullopt));
}

}  // namespace kelvo::graph
