// The Graph adapter itself: construction, the mailbox it serves and what
// it can do. Its operations live by area in graph/backend/.

#include "graph/backend.hpp"

#include "graph/backend/anfragen.hpp"

namespace kelvo::graph {

using namespace anfragen;

// Takes over its arguments by moving them. An inhaber decides which mailbox is addressed; without
// one it is the signed-in user's own.
GraphAdapter::GraphAdapter(std::string konto, std::optional<std::string> inhaber,
                           GraphTransportHandle transport, fs::path versandjournal,
                           GraphPausen pausen)
    : konto_(std::move(konto)),
      inhaber_(std::move(inhaber)),
      transport_(std::move(transport)),
      versandjournal_(std::move(versandjournal)),
      pausen_(pausen) {}

std::unique_ptr<GraphAdapter> graph_adapter_neu(std::string konto,
                                                std::optional<std::string> inhaber,
                                                GraphTransportHandle transport,
                                                fs::path versandjournal, GraphPausen pausen) {
    return std::make_unique<GraphAdapter>(std::move(konto), std::move(inhaber),
                                          std::move(transport), std::move(versandjournal), pausen);
}

// Turns an existing adapter to another mailbox and hands the same object back; it must not be
// null. From then on paths start with /users/ and capabilities reports less. An empty address
// still counts as set.
std::unique_ptr<GraphAdapter> graph_postfach_setzen(std::unique_ptr<GraphAdapter> adapter,
                                                    std::string_view adresse) {
    adapter->inhaber_ = std::string(adresse);
    return adapter;
}

core::Faehigkeiten GraphAdapter::capabilities() const {
    // Three abilities hold only for the own mailbox. The values are matched by position, so a
    // field added or moved in core::Faehigkeiten shifts their meaning without an error.
    const bool eigen = !inhaber_.has_value();
    return core::Faehigkeiten{true, true,  true, true, eigen, true,
                              true, eigen, true, true, eigen, true};
}

// Front part of request paths, without a slash at the end: "/me" or "/users/" with the escaped
// address.
std::string GraphAdapter::graph_mailbox_root() const {
    return inhaber_ ? "/users/" + graph_escape_segment(*inhaber_) : std::string("/me");
}

// Graph's push needs a public address; the watcher polls the delta instead.
BackendResult<std::unique_ptr<core::ChangeSignal>> GraphAdapter::watch_changes(
    std::string_view folder_id) {
    // Copies the folder id, because the signal may outlive the caller's view; takt_ is handed on
    // for the polling.
    return std::unique_ptr<core::ChangeSignal>(
        std::make_unique<core::AbfrageChangeSignal>(std::string(folder_id), takt_));
}

}  // namespace kelvo::graph
