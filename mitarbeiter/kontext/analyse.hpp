#pragma once

// The analysis of a new user message: the one request that asks the model
// to which threads of the topic the message belongs and which lasting
// statements it holds, bounded before it is sent; and the taking over of a
// readable answer with the conversation's note. The model call itself and its
// booking lie with the caller.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "store/sqlite.hpp"

namespace kelvo::kontext {

inline constexpr std::string_view kAnalyseZuGross =
    "Automatische Gedächtnisanalyse übersprungen: Nachricht zu groß. Original bleibt vollständig "
    "im Archiv.";
inline constexpr std::string_view kAnalyseFensterZuKlein =
    "Gedächtnisanalyse passt nicht in das eingestellte Modellfenster.";
inline constexpr std::string_view kAnalyseNichtVerfuegbar =
    "Gedächtnisanalyse derzeit nicht verfügbar; der Chat bleibt nutzbar.";
inline constexpr std::string_view kAnalyseUnvollstaendig =
    "Unvollständige Gedächtnisanalyse; keine Erinnerung geändert.";
inline constexpr std::uint32_t kAnalyseAntwortToken = 2'500;

// The note of a conversation's last analysis in `meta`.
[[nodiscard]] std::string analysehinweis_schluessel(std::int64_t gespraech);
// The tokens an analysis request may take: 85 % of the window less its answer, not below 0.
[[nodiscard]] std::uint64_t analysefenster(std::uint32_t fenster_token);

// The request of one analysis with what its answer is checked against.
struct Analyseanfrage {
    std::string anweisung;
    std::string kontext;  // compact JSON: bisher, erinnerungen, neueNachricht, themen
    nlohmann::json antwortschema;
    std::int64_t revision = 0;           // read before the request was built
    std::vector<std::int64_t> gesendet;  // the memory ids of the statements sent
    std::vector<std::int64_t> bisher;    // the ids of the earlier messages sent
    std::int64_t nachricht = 0;          // the message analysed
    std::size_t verglichen = 0;          // statements sent
    std::size_t gerankt = 0;             // statements of the topic ranked
};

[[nodiscard]] nlohmann::json analyse_antwortschema();
// The last four messages before `nachricht`, newest first, each text cut to 1,000 characters.
[[nodiscard]] nlohmann::json bisherige_nachrichten(const nlohmann::json& verlauf,
                                                   std::int64_t nachricht);

// The request for the user message `nachricht`, or none when it was analysed already; a
// message removed from memory use, missing or too large fails with its text.
[[nodiscard]] Ergebnis<std::optional<Analyseanfrage>> analyse_vorbereiten(store::Verbindung& v,
                                                                          std::int64_t gespraech,
                                                                          std::int64_t nachricht);

// Reads the model's answer and takes it over in one transaction; answers the note's sentence.
// `herkunft`: the first outside text the request held (empty: none), recorded with every
// statement the answer derives.
[[nodiscard]] Ergebnis<std::string> analyse_uebernehmen(
    store::Verbindung& v, std::int64_t gespraech, std::int64_t nachricht, std::int64_t arbeit,
    const Analyseanfrage& anfrage, std::string_view antwort, std::string_view modell,
    std::string_view herkunft);

}  // namespace kelvo::kontext
