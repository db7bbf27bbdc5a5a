#pragma once

// A chat request for the co-worker's action log is answered from the
// recorded actions before the model is asked: the evidenced journal of the
// whole conversation as the answer, or, when the user asks for a file, a
// working document and a request to the interface to save it.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kProtokollBestaetigung =
    "Das belegte Aktionsprotokoll wurde als Arbeitsunterlage erstellt. Die Speicherauswahl ist "
    "angefordert; eine Datei am gewählten Ziel ist damit noch nicht bestätigt.";

enum class Protokollwunsch { Keiner, Journal, Export };

// What the text asks for: a trigger word as a whole word, a request phrase,
// and for the export a file word.
[[nodiscard]] Protokollwunsch protokollwunsch_erkennen(std::string_view text);

// The document and desktop services of later modules; an empty one answers
// that the tool is not available yet.
struct Protokollwerkzeuge {
    std::function<Ergebnis<nlohmann::json>(MitarbeiterDb&, const nlohmann::json& dokument)>
        arbeitsdokument_erstellen;
    std::function<Ergebnis<nlohmann::json>(MitarbeiterDb&, std::string_view name,
                                           const nlohmann::json& argumente)>
        desktop_aktion_ausfuehren{};
};

// True when the request was answered (the job is finished or waits for the
// save), false when processing goes on as usual.
[[nodiscard]] Ergebnis<bool> protokollanfrage_bearbeiten(MitarbeiterDb& db,
                                                         const Protokollwerkzeuge& werkzeuge,
                                                         std::int64_t arbeit,
                                                         const nlohmann::json& inhalt,
                                                         std::int64_t jetzt);

}  // namespace kelvo::mitarbeiter
