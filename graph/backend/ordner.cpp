// Mail folders of the Graph adapter: the tree with the well-known folders
// from one `$batch`, and the folder actions.

#include <set>

#include "core/json_felder.hpp"
#include "core/utf8.hpp"
#include "graph/backend/anfragen.hpp"

namespace kelvo::graph {

using namespace anfragen;

namespace {

constexpr std::size_t kMaxOrdner = 2000;
constexpr std::size_t kLeerenDurchgaenge = 500;

std::vector<std::string> graph_ids_collect(const json& antwort) {
    std::vector<std::string> aus;
    const json* werte = core::json::feld(antwort, "value");
    if (werte == nullptr || !werte->is_array()) return aus;
    for (const auto& w : *werte)
        if (auto id = core::json::textkopie(w, "id")) aus.push_back(std::move(*id));
    return aus;
}

}  // namespace

BackendResult<std::vector<std::pair<std::string, core::FolderRole>>> GraphAdapter::rollen_holen()
    const {
    static constexpr std::array<std::pair<std::string_view, core::FolderRole>, 6> namen{
        {{"inbox", core::FolderRole::inbox},
         {"drafts", core::FolderRole::drafts},
         {"sentitems", core::FolderRole::sent},
         {"deleteditems", core::FolderRole::trash},
         {"junkemail", core::FolderRole::junk},
         {"archive", core::FolderRole::archive}}};
    json requests = json::array();
    for (std::size_t i = 0; i < namen.size(); ++i) {
        requests.push_back(json{{"id", std::to_string(i)},
                                {"method", "GET"},
                                {"url", graph_mailbox_root() + "/mailFolders/" +
                                            std::string(namen[i].first) + "?$select=id"}});
    }
    auto antwort =
        transport_->send_json(GraphMethod::post, "/$batch", json{{"requests", requests}});
    if (!antwort) return fehler(antwort.error().backend_error());
    auto body = graph_check_status(*antwort, "/$batch");
    if (!body) return fehler(std::move(body.error()));
    auto teile = stapel_lesen(*body, namen.size());
    if (!teile) return fehler(std::move(teile.error()));
    std::vector<std::pair<std::string, core::FolderRole>> aus;
    for (const auto& t : *teile) {
        if (t.status == 404) continue;
        const std::string kontext =
            graph_mailbox_root() + "/mailFolders/" + std::string(namen[t.position].first);
        auto inhalt = graph_check_status(Teilantwort(t).antwort(), kontext);
        if (!inhalt) return fehler(std::move(inhalt.error()));
        auto id = core::json::textkopie(*inhalt, "id");
        if (!id) return protokoll(kontext + ": Antwort ohne id");
        aus.emplace_back(std::move(*id), namen[t.position].second);
    }
    return aus;
}

BackendResult<std::vector<core::Folder>> GraphAdapter::list_folders() {
    std::vector<std::optional<std::string>> schlange{std::nullopt};
    std::set<std::string> gesehen;
    std::vector<core::Folder> aus;
    for (std::size_t i = 0; i < schlange.size(); ++i) {
        const auto eltern = schlange[i];
        const std::string pfad = eltern
                                     ? graph_mailbox_root() + "/mailFolders/" +
                                           graph_escape_segment(*eltern) + "/childFolders?$top=100"
                                     : graph_mailbox_root() + "/mailFolders?$top=100";
        auto eintraege = graph_get_all_pages(pfad, {});
        if (!eintraege) return fehler(std::move(eintraege.error()));
        for (const auto& e : *eintraege) {
            auto f = graph_folder_model(e, konto_);
            if (!f || !gesehen.insert(f->id).second) continue;
            if (eltern) f->parent = eltern;
            schlange.emplace_back(f->id);
            aus.push_back(std::move(*f));
        }
        if (gesehen.size() > kMaxOrdner)
            return protokoll(
                "Das Postfach hat mehr als 2.000 Ordner oder zyklische Ordnerverweise.");
    }
    // The well-known folders by their ids: names alone miss other languages.
    auto rollen = rollen_holen();
    if (!rollen) return fehler(std::move(rollen.error()));
    for (auto& f : aus)
        for (const auto& [id, rolle] : *rollen)
            if (id == f.id) f.role = rolle;
    return aus;
}

BackendResult<void> GraphAdapter::empty_folder(std::string_view folder_id) {
    const std::string wurzel = graph_mailbox_root();
    const std::string ordner = wurzel + "/mailFolders/" + graph_escape_segment(folder_id);
    const auto loeschen = [&](const std::string& pfad) -> BackendResult<void> {
        auto r = graph_write(GraphMethod::del, pfad, std::nullopt);
        // Gone between the listing and the deletion: as wanted.
        if (!r && r.error().kind != BackendError::Kind::NotFound) return std::unexpected(r.error());
        return {};
    };
    for (std::size_t durchgang = 0; durchgang < kLeerenDurchgaenge; ++durchgang) {
        auto liste = graph_get_json(ordner + "/childFolders?$select=id&$top=50");
        if (!liste) return std::unexpected(std::move(liste.error()));
        const auto ids = graph_ids_collect(*liste);
        if (ids.empty()) break;
        for (const auto& id : ids)
            if (auto r = loeschen(wurzel + "/mailFolders/" + graph_escape_segment(id)); !r)
                return r;
    }
    for (std::size_t durchgang = 0;; ++durchgang) {
        if (durchgang == kLeerenDurchgaenge) {
            return protokoll(
                "Der Ordner liess sich nach vielen Durchg\u00E4ngen nicht leeren \u2014 es kamen "
                "immer "
                "wieder Nachrichten nach.");
        }
        auto liste = graph_get_json(ordner + "/messages?$select=id&$top=50");
        if (!liste) return std::unexpected(std::move(liste.error()));
        const auto ids = graph_ids_collect(*liste);
        if (ids.empty()) return {};
        for (const auto& id : ids)
            if (auto r = loeschen(wurzel + "/messages/" + graph_escape_segment(id)); !r) return r;
    }
}

BackendResult<core::Folder> GraphAdapter::create_folder(std::string_view name,
                                                        std::optional<std::string_view> parent_id) {
    const auto getrimmt = core::utf8::trimmen(name);
    if (getrimmt.empty()) return fehler(BackendError::other("Ein Ordner braucht einen Namen."));
    const std::string pfad = parent_id ? graph_mailbox_root() + "/mailFolders/" +
                                             graph_escape_segment(*parent_id) + "/childFolders"
                                       : graph_mailbox_root() + "/mailFolders";
    auto antwort =
        graph_write(GraphMethod::post, pfad, json{{"displayName", std::string(getrimmt)}});
    if (!antwort) return fehler(std::move(antwort.error()));
    auto ordner = graph_folder_model(*antwort, konto_);
    if (!ordner)
        return protokoll(
            "Ordner anlegen: Graph hat geantwortet, aber ohne Kennung fuer den neuen Ordner.");
    return std::move(*ordner);
}

BackendResult<std::optional<std::string>> GraphAdapter::change_folder(
    std::string_view folder_id, std::string_view action, std::optional<std::string_view> new_name,
    std::optional<std::string_view> new_parent_id) {
    const std::string ordner =
        graph_mailbox_root() + "/mailFolders/" + graph_escape_segment(folder_id);
    BackendResult<json> antwort;
    if (action == "move") {
        antwort = graph_write(
            GraphMethod::post, ordner + "/move",
            json{{"destinationId", std::string(new_parent_id.value_or("msgfolderroot"))}});
    } else if (action == "rename") {
        if (!new_name) return protokoll("Ordnername fehlt.");
        antwort =
            graph_write(GraphMethod::patch, ordner, json{{"displayName", std::string(*new_name)}});
    } else if (action == "delete") {
        if (auto r = graph_write(GraphMethod::del, ordner, std::nullopt); !r)
            return fehler(std::move(r.error()));
        return std::optional<std::string>{};
    } else {
        return fehler(BackendError::unsupported("Unbekannte Ordneraktion."));
    }
    if (!antwort) return fehler(std::move(antwort.error()));
    auto gelesen = graph_folder_model(*antwort, konto_);
    if (!gelesen) return protokoll("Ordneraktion nicht eindeutig best\u00E4tigt.");
    return std::optional<std::string>(std::move(gelesen->id));
}

}  // namespace kelvo::graph
