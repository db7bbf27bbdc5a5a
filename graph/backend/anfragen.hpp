#pragma once

// What the area files of the Graph adapter share: the error shorthands and
// member reads, the retry of reads that met a gateway error, the reader of
// `$batch` answers and the judgement of answers. Only the adapter includes it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "graph/backend.hpp"
#include "graph/modell.hpp"

namespace kelvo::graph {

namespace anfragen {

namespace fs = std::filesystem;
using core::BackendError;
using core::BackendResult;
using nlohmann::json;
using ojson = nlohmann::ordered_json;

inline std::unexpected<BackendError> fehler(BackendError e) {
    return std::unexpected(std::move(e));
}
inline std::unexpected<BackendError> protokoll(std::string text) {
    return fehler(BackendError::protocol(std::move(text)));
}

inline bool gateway(std::uint16_t status) {
    return status == 502 || status == 503 || status == 504;
}

// One walk over a `$batch` answer of `anzahl` sub-requests: each position
// answered exactly once, every sub-answer with a usable status.
struct Teilantwort {
    std::size_t position = 0;
    std::uint16_t status = 0;
    json body;
    platform::Kopfzeilen kopfzeilen;  // names in lower case, as a whole answer's

    [[nodiscard]] GraphResponse antwort() && {
        return GraphResponse{status, std::move(body), std::move(kopfzeilen)};
    }
};
[[nodiscard]] BackendResult<std::vector<Teilantwort>> stapel_lesen(const json& antwort,
                                                                   std::size_t anzahl);

// The answer's "id" when it is a non-empty string, else the item's own one.
[[nodiscard]] std::optional<std::string> bestaetigte_id(const json& antwort,
                                                        std::string_view eigene);
[[nodiscard]] BackendResult<void> ohne_antwort(const BackendResult<json>& r);

}  // namespace anfragen

template <class Anfrage>
core::BackendResult<GraphResponse> GraphAdapter::mit_wiederholung(Anfrage anfrage) const {
    for (int versuch = 0;; ++versuch) {
        auto antwort = anfrage();
        if (!antwort) return anfragen::fehler(antwort.error().backend_error());
        if (!anfragen::gateway(antwort->status) || versuch == 2) return std::move(*antwort);
        std::this_thread::sleep_for(versuch == 0 ? pausen_.erste : pausen_.zweite);
    }
}

}  // namespace kelvo::graph
