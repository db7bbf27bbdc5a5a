// Mail synchronisation of the Graph adapter: the delta rounds and the
// batched reads of whole messages.

#include <cstdio>

#include "core/json_felder.hpp"
#include "core/zeit/zeit.hpp"
#include "graph/backend/anfragen.hpp"

namespace kelvo::graph {

using namespace anfragen;

namespace {

// Graph takes at most 20 requests in one batch, so fetch_message cuts longer id lists into runs of
// this length.
constexpr std::size_t kStapelgroesse = 20;

}  // namespace

// Reads one page of the folder's changes and returns the link for the next page. Where it starts
// depends on anfrage.stand: without one the listing begins anew, a stored full link is followed as
// it is, and anything else counts as a path below the service root. Any failed read on the way
// ends the call with an error, so no new_state goes out and the caller can repeat the page from
// its old one.
BackendResult<core::SyncBatch> GraphAdapter::sync_folder(std::string_view folder_id,
                                                         core::SyncAnfrage anfrage) {
    // With a lower date bound only the id and the date are asked for, because that branch below
    // hands out bare ids. Without one the page carries whole messages.
    const std::string erste_anfrage =
        graph_mailbox_root() + "/mailFolders/" + graph_escape_segment(folder_id) +
        "/messages/delta?$select=" +
        (anfrage.seit_ms ? std::string("id,receivedDateTime") : std::string(graph_mail_select));
    bool voll = !anfrage.stand.has_value();
    BackendResult<json> seite;
    if (voll) {
        seite = graph_get_json(erste_anfrage);
    } else if (anfrage.stand->starts_with("http")) {
        const std::string& link = *anfrage.stand;
        auto antwort = mit_wiederholung([&] { return transport_->get_url(link); });
        if (!antwort) return fehler(std::move(antwort.error()));
        // Only 410 restarts the listing. Setting voll here matters as much as the new request: it
        // becomes reset_baseline, which tells the caller that this page belongs to a fresh listing
        // and not to a continuation.
        if (antwort->status == 410) {
            // The service forgot the link: begin the listing anew.
            voll = true;
            seite = graph_get_json(erste_anfrage);
        } else {
            seite = graph_check_status(*antwort, graph_short_label(link));
        }
    } else {
        seite = graph_get_json(*anfrage.stand);
    }
    if (!seite) return fehler(std::move(seite.error()));

    core::SyncBatch aus;
    aus.reset_baseline = voll;
    if (const json* werte = core::json::feld(*seite, "value");
        werte != nullptr && werte->is_array()) {
        for (const auto& e : *werte) {
            auto id = core::json::textkopie(e, "id");
            if (!id) continue;
            // This test has to come before the others. A removed entry carries no date or content,
            // so further down it would pass as an Upsert and bring the deleted message back.
            if (core::json::feld(e, "@removed") != nullptr) {
                aus.changes.emplace_back(core::change::Delete{*id});
                continue;
            }
            if (anfrage.seit_ms) {
                const auto zeit = core::json::textkopie(e, "receivedDateTime");
                const auto ms = zeit ? core::iso_zeit_zu_ms(*zeit) : std::nullopt;
                // Only a readable date before the bound drops an entry. With seit_ms 1000, a
                // message at 999 is left out and one at 1000 stays; one with a missing or
                // unreadable date stays too.
                if (ms && *ms < *anfrage.seit_ms) continue;
                aus.changes.emplace_back(core::change::Upsert{*id, std::nullopt});
                continue;
            }
            // A delta entry may carry just some of the fields. The id then goes out without an
            // item, which says that the message changed but not how.
            if (!graph_message_complete(e)) {
                aus.changes.emplace_back(core::change::Upsert{*id, std::nullopt});
                continue;
            }
            json quelle = e;
            // The page does not bring the calendar entry that belongs to such a message, so the
            // message is read again by itself and replaces the page's copy.
            if (graph_ist_terminnachricht(e)) {
                auto neu = graph_get_message_with_event(*id);
                if (!neu) return fehler(std::move(neu.error()));
                quelle = std::move(*neu);
            }
            auto m = graph_message_model(quelle, konto_);
            if (!m) {
                aus.changes.emplace_back(core::change::Upsert{*id, std::nullopt});
                continue;
            }
            if (m->folder.empty()) m->folder = std::string(folder_id);
            if (m->has_attachments) {
                auto anhaenge = graph_list_attachments(m->id);
                if (!anhaenge) return fehler(std::move(anhaenge.error()));
                m->attachments = std::move(*anhaenge);
            }
            aus.changes.emplace_back(core::change::Upsert{*id, core::Item{std::move(*m)}});
        }
    }
    // A nextLink means that the round has more pages, a deltaLink that it is finished and the link
    // opens the next round. With neither there is nothing to continue from, so the page fails even
    // if its changes were readable.
    if (auto n = core::json::textkopie(*seite, "@odata.nextLink")) {
        aus.new_state = std::move(*n);
        aus.has_more = true;
    } else if (auto d = core::json::textkopie(*seite, "@odata.deltaLink")) {
        aus.new_state = std::move(*d);
    } else {
        return protokoll("Delta-Antwort ohne nextLink und ohne deltaLink");
    }
    return aus;
}

// Fetches whole messages in batches. Messages that are gone or stay incomplete are missing from
// the result, so callers must match by id and not by position. An empty id list sends nothing and
// gives an empty result.
BackendResult<std::vector<core::Item>> GraphAdapter::fetch_message(
    const std::vector<std::string>& ids) {
    std::vector<core::Item> aus;
    const std::string wurzel = graph_mailbox_root();
    // The batch and the later single read share this path, so both ask for the same fields.
    const auto einzelpfad = [&](std::string_view id) {
        return wurzel + "/messages/" + graph_escape_segment(id) +
               "?$select=" + std::string(graph_mail_select);
    };
    for (std::size_t anfang = 0; anfang < ids.size(); anfang += kStapelgroesse) {
        // For 45 ids the runs are 20, 20 and 5 long.
        const std::size_t anzahl = std::min(kStapelgroesse, ids.size() - anfang);
        json requests = json::array();
        for (std::size_t i = 0; i < anzahl; ++i) {
            // The id of a part is its position within the batch and starts at 0 in each one.
            // Below, anfang + position leads back to the message: position 3 in the second batch
            // is ids[23].
            requests.push_back(json{{"id", std::to_string(i)},
                                    {"method", "GET"},
                                    {"url", einzelpfad(ids[anfang + i])}});
        }
        auto antwort = transport_->send_json(GraphMethod::post, "/$batch",
                                             json{{"requests", std::move(requests)}});
        if (!antwort) return fehler(antwort.error().backend_error());
        auto body = graph_check_status(*antwort, "/$batch");
        if (!body) return fehler(std::move(body.error()));
        auto teile = stapel_lesen(*body, anzahl);
        if (!teile) return fehler(std::move(teile.error()));
        for (auto& t : *teile) {
            // A message deleted in the meantime is no error. Any other failed part ends the whole
            // call, and what was collected so far is dropped.
            if (t.status == 404) continue;
            auto inhalt = graph_check_status(std::move(t).antwort(), "Nachricht nachladen");
            if (!inhalt) return fehler(std::move(inhalt.error()));
            const std::string& gesucht = ids[anfang + t.position];
            json m = std::move(*inhalt);
            // A part with a foreign or missing id, or with missing fields, gets one second chance
            // as a single read before it is judged.
            if (core::json::textkopie(m, "id") != gesucht || !graph_message_complete(m)) {
                auto einzeln =
                    transport_->send_json(GraphMethod::get, einzelpfad(gesucht), std::nullopt);
                if (!einzeln) return fehler(einzeln.error().backend_error());
                if (einzeln->status == 404) continue;
                auto neu = graph_check_status(*einzeln, "Nachricht einzeln nachladen");
                if (!neu) return fehler(std::move(neu.error()));
                m = std::move(*neu);
            }
            // This holds for both ways of reading. A wrong id is a protocol error, since the
            // content would otherwise be filed under another message.
            if (core::json::textkopie(m, "id") != gesucht)
                return protokoll(
                    "Graph-Einzelantwort mit fehlender oder fremder Nachrichtenkennung");
            // One broken message must not hold up the folder: it is left out, as EWS does.
            if (!graph_message_complete(m)) {
                std::fprintf(stderr,
                             "Graph-Nachricht %s übersprungen: unvollständig; fehlende Felder: "
                             "%s.\n",
                             gesucht.c_str(), graph_missing_fields(m).c_str());
                continue;
            }
            // The second read comes only after the completeness check, so that no request is spent
            // on a message that is left out anyway.
            if (graph_ist_terminnachricht(m)) {
                auto neu = graph_get_message_with_event(gesucht);
                if (!neu) return fehler(std::move(neu.error()));
                m = std::move(*neu);
            }
            auto nachricht = graph_message_model(m, konto_);
            // Unlike in sync_folder, there is no bare id to fall back on here, so a message that
            // passes the check but cannot be modelled is an error.
            if (!nachricht) return protokoll("Unvollst\u00E4ndige Graph-Nachricht");
            if (nachricht->has_attachments) {
                auto anhaenge = graph_list_attachments(nachricht->id);
                if (!anhaenge) return fehler(std::move(anhaenge.error()));
                nachricht->attachments = std::move(*anhaenge);
            }
            aus.emplace_back(std::move(*nachricht));
        }
    }
    return aus;
}

}  // namespace kelvo::graph
