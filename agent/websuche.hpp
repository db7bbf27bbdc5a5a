#pragma once

// Web search through the model gateway: first the gateway's own search tools (LiteLLM's
// /search/tools and /search), else the model's native web search through /chat/completions
// with web_search_options. Either answer becomes at most eight hits (candidate sources, not
// read pages) and the token usage.

#include <nlohmann/json.hpp>

#include <expected>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "agent/modellfehler.hpp"

namespace kelvo::agent {

class EndpunktVerbindung;

inline constexpr std::size_t kWebsucheHoechstTreffer = 8;
inline constexpr std::size_t kWebsucheHoechstBytes = 2'097'152;

// A hit: {url, titel, text} from the model's sources, with `aktualisiert` from a search tool.
struct Websuchergebnis {
    std::vector<nlohmann::json> treffer;
    Verbrauch verbrauch;
};

// The answer of the model's own web search (one JSON document or an event stream).
[[nodiscard]] std::expected<Websuchergebnis, ModellFehler> websuche_antwort_auswerten(
    std::string_view body);

// Appends a source reference of the model when it is admitted (at most eight, each URL text
// once, an absolute http(s) URL without user data of at most 2,048 bytes).
void quelle_aufnehmen(std::vector<nlohmann::json>& treffer, std::string_view url,
                      std::string_view titel);

// One item of a search tool's `results`; none without a `url` text.
[[nodiscard]] std::optional<nlohmann::json> suchergebnis_als_treffer(const nlohmann::json& item);

// The body of the native search.
[[nodiscard]] std::string websuche_anfrage_bauen(std::string_view modell, std::string_view frage);

// The search on `verbindung`: at most two requests on a client of its own.
[[nodiscard]] std::expected<Websuchergebnis, ModellFehler> websuche_ausfuehren(
    const EndpunktVerbindung& verbindung, std::string_view frage, std::stop_token stopp = {});

}  // namespace kelvo::agent
