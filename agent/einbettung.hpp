#pragma once

// The client of an OpenAI-compatible embeddings endpoint: one POST to
// "<basis>/embeddings" per batch of texts, answered with one vector per text
// and the token usage. The client holds no mutable state; copies share the
// HTTP client's connections. Nothing is retried here: every failure comes
// back as a ModellFehler, and the queue's adapter `embeddings_request` turns
// it into the two kinds the queue decides on.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent/modellfehler.hpp"
#include "core/json.hpp"
#include "platform/netz/http_client.hpp"

namespace kelvo::agent {

// An answer larger than this is not read (it would hold far more vectors
// than any batch asks for).
inline constexpr std::size_t einbett_antwort_max_bytes = 64u * 1024 * 1024;
// A vector with more components than this is refused; the first vector's
// length becomes the width of the whole vector index.
inline constexpr std::size_t einbett_max_komponenten = 16384;
// The time limit every caller builds the client with.
inline constexpr std::chrono::seconds einbett_zeitlimit{45};

struct Einbetter {
    std::string basis;  // without trailing "/"
    std::string modell;
    std::optional<std::string> schluessel;
    platform::HttpKlient klient;
};

// Never fails: a client that cannot be built with the time limit is
// replaced by a default one. An empty key counts as none.
[[nodiscard]] Einbetter einbetter_neu(std::string_view basis_url, std::string modell,
                                      std::optional<std::string> schluessel,
                                      std::chrono::nanoseconds zeitlimit);

struct Einbettungen {
    std::vector<std::vector<float>> vektoren;  // one per text, in the order of the texts
    Verbrauch verbrauch;
};

// One request for all texts; an empty list answers at once without a request.
// A key is sent only over https or to a loopback address.
[[nodiscard]] std::expected<Einbettungen, ModellFehler> einbetten(
    const Einbetter& einbetter, std::span<const std::string> texte);

// Reads "data" (and "usage") of a parsed answer to a request of `anzahl` texts.
[[nodiscard]] std::expected<Einbettungen, ModellFehler> einbettung_antwort_lesen(
    const nlohmann::json& antwort, std::size_t anzahl);

// A failure of the reading above keeps the usage the answer reported.
[[nodiscard]] std::expected<Einbettungen, ModellFehler> lesefehler_mit_verbrauch(
    std::expected<Einbettungen, ModellFehler> ergebnis, const nlohmann::json& antwort);

// Control characters become spaces; more than 300 characters become the
// first 299 and "…".
[[nodiscard]] std::string antwortauszug_kuerzen(std::string_view text);

// The failure the embedding queue records: Unreachable is worth a later try,
// Reported is not. `detail` is the ModellFehler's display text.
struct EmbedderError {
    enum class Kind { Unreachable, Reported };

    Kind kind = Kind::Reported;
    std::string detail;

    // "Modell nicht erreichbar: …" or "Modell meldet einen Fehler: …".
    [[nodiscard]] std::string text() const;

    friend bool operator==(const EmbedderError&, const EmbedderError&) = default;
};

[[nodiscard]] std::string einbettadapterfehler_text(const EmbedderError& fehler);

// The core's embedding slot: the client, the vector width it produces and
// the usage not yet booked (only ever added to or exchanged atomically).
struct EinbettPlatz {
    EinbettPlatz(Einbetter einbetter, std::size_t breite)
        : einbetter(std::move(einbetter)), breite(breite) {}

    Einbetter einbetter;
    std::size_t breite;
    std::atomic<std::uint64_t> token{0};
    std::atomic<std::uint64_t> aufrufe{0};
    // The last queries' vectors, newest first (`anfrage_einbetten`).
    std::mutex anfragen_sperre;
    std::deque<std::pair<std::string, std::vector<float>>> anfragen;
};

// Queries whose vectors the slot keeps.
inline constexpr std::size_t gemerkte_anfragen = 32;

// One query's vector: a query asked again (the same words searched once more, as a palette
// does while the user works) is answered from the slot's last `gemerkte_anfragen` instead of
// costing the endpoint another request. Empty when the endpoint answered no single vector.
[[nodiscard]] std::expected<std::vector<float>, EmbedderError> anfrage_einbetten(
    EinbettPlatz& platz, const std::string& anfrage);

// The queue's request: `einbetten` with the slot's client; a success adds its
// input tokens and one call to the slot's counters.
[[nodiscard]] std::expected<std::vector<std::vector<float>>, EmbedderError> embeddings_request(
    EinbettPlatz& platz, std::span<const std::string> texte);

// How the queue classifies a ModellFehler.
[[nodiscard]] EmbedderError als_embedder_error(const ModellFehler& fehler);

// What the interface gets back when an embedding model is set: the new vector
// width and how many stored vectors the width change discarded.
struct EinbettModellAntwort {
    std::uint64_t breite = 0;
    std::uint64_t verworfen = 0;

    friend bool operator==(const EinbettModellAntwort&, const EinbettModellAntwort&) = default;
    static constexpr auto json_fields() {
        using T = EinbettModellAntwort;
        return core::json::record("EinbettModellAntwort", core::json::field("breite", &T::breite),
                                  core::json::field("verworfen", &T::verworfen));
    }
};

}  // namespace kelvo::agent
