#pragma once

// The memory search of the page's command and of the co-worker's tool: the
// word search of the topic archive, and the topic's active statements ranked
// by the query's words and, with an embedding model, by meaning, fused by
// reciprocal rank; each with the other versions of its memory. The vectors of
// the statements are cached per vector space and built 32 at a time; what their
// stored texts read is kept for the process as long as those rows stay as read.
// The embedding calls stand in einbettung.cpp, the process-wide caches in vektorvorrat.hpp.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/einbettung.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "platform/schluesselbund.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kSuchfrageLaenge = "Suchfrage bitte mit 3–2.000 Zeichen angeben.";
inline constexpr std::string_view kOhneEinbettungsmodell =
    "Bedeutungssuche benötigt ein Einbettungsmodell unter KI-Einstellungen. Vorhandene Wortsuche "
    "wird verwendet.";
inline constexpr std::string_view kBedeutungssucheAus =
    "Bedeutungssuche ausgeschaltet. Wortsuche ist aktiv.";
inline constexpr std::string_view kSucheVeraltet = "Gedächtnis geändert. Suche bitte wiederholen.";
inline constexpr std::string_view kModellBelegt =
    "Modellkonfiguration ist gerade belegt. Vorübergehend wird die Wortsuche verwendet.";
inline constexpr std::string_view kModellschluesselUnlesbar =
    "Modellschlüssel konnte nicht gelesen werden.";
inline constexpr std::string_view kEinbettungNichtVerfuegbar =
    "Einbettungsmodell derzeit nicht verfügbar. Wortsuche bleibt verfügbar.";
inline constexpr std::string_view kFalscheVektorzahl =
    "Einbettungsmodell lieferte eine falsche Anzahl Vektoren.";
inline constexpr std::string_view kDimensionGeaendert =
    "Einbettungsdimension hat sich geändert. Index wurde nicht vermischt.";
inline constexpr std::string_view kVektorUngueltig = "Ungültiger Einbettungsvektor.";
inline constexpr std::string_view kVektorLeer = "Leerer Einbettungsvektor.";
inline constexpr std::string_view kVerbrauchsanlass = "desktop-gedaechtnis-suche";

// The embedding model for one search. `gespraech` is the conversation its usage is booked to,
// set by the caller once the conversation is checked.
struct Suchzugang {
    std::optional<std::int64_t> gespraech;
    agent::Einbetter klient;
    std::string raum;  // SHA-256 of the address, the model's name and the index's version
    std::filesystem::path datenordner;
    // Books one embedding call's usage; empty books nothing.
    std::function<void(std::optional<std::int64_t> gespraech, std::string_view modell,
                       std::uint32_t eingabe, std::uint32_t ausgabe)>
        verbrauch_buchen;
};

// No embedding model set, an access, or the notice why the search uses words only.
using Suchzugangsergebnis = std::variant<std::monostate, Suchzugang, std::string>;

// The vector space of an address (trailing "/" dropped) and a model name as stored.
[[nodiscard]] std::string suchraum(std::string_view adresse, std::string_view modell);

// Takes the core's lock only if it is free at once; the key is read after releasing it.
// The usage is booked to the runtime's reader.
[[nodiscard]] Suchzugangsergebnis suchzugang_laden(
    app::Betrieb& betrieb, std::shared_ptr<platform::Schluesselbund> schluesselbund);

// One vector per text; every call books its usage, a failed one too (its counts, or 0 and 0).
[[nodiscard]] Ergebnis<std::vector<std::vector<float>>> suchzugang_einbetten(
    const Suchzugang& zugang, std::span<const std::string> texte);

// Scaled to length 1 in 64-bit arithmetic: 1 to 65,536 finite components, not all zero.
[[nodiscard]] Ergebnis<std::vector<float>> einbettung_normieren(std::span<const float> vektor);

// A cached vector (a JSON array of numbers) of width `breite`, normalised; none when it is
// unusable.
[[nodiscard]] std::optional<std::vector<float>> gespeicherte_einbettung(std::string_view text,
                                                                        std::size_t breite);

// thema, schluessel and text joined by line feeds, each empty when it is no text.
[[nodiscard]] std::string aussage_suchtext(const nlohmann::json& aussage);
[[nodiscard]] std::string aussage_suchtext(std::string_view thema, std::string_view schluessel,
                                           std::string_view text);

// The word search's object with "erinnerungen", "modus", "suchHinweis", "indexiert", "gesamt";
// by meaning too when an access is given and the context settings allow it.
[[nodiscard]] Ergebnis<nlohmann::json> gedaechtnis_suchen(MitarbeiterDb& db, std::string_view frage,
                                                          const Suchzugang* zugang = nullptr);

}  // namespace kelvo::mitarbeiter
