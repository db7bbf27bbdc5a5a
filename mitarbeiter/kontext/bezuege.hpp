#pragma once

// Memory references: which memory versions a job, a compacted section or a
// follow-up used, and from them the need for review once such a memory was
// corrected, contested, is due for a new check or left the topic. The need
// for review is context, no proof; nothing changes because of it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "store/sqlite.hpp"

namespace kelvo::kontext {

inline constexpr std::string_view kBezugUnbekannt = "Unbekannter Gedächtnisbezug.";
inline constexpr std::string_view kBezugFremd = "Gedächtnisbezug gehört nicht zum Gespräch.";
inline constexpr std::string_view kPruefbedarfHinweis =
    "Verwendeter Kontext, kein Beweis für einen kausalen Zusammenhang. Vor weiterer Nutzung "
    "prüfen; Zusagen und Termine werden nicht automatisch verändert.";

// Records the statements ({"erinnerung","version",…}) that the topic shows now for a job
// ("arbeit") or section ("abschnitt") of `gespraech`; others are skipped.
[[nodiscard]] Ergebnis<void> bezuege_erfassen(store::Verbindung& v, std::int64_t gespraech,
                                              std::string_view art, std::int64_t id,
                                              const nlohmann::json& aussagen);
// The statements and sections of a job's context document, in one transaction.
[[nodiscard]] Ergebnis<void> kontextbezuege_erfassen(store::Verbindung& v, std::int64_t gespraech,
                                                     std::int64_t arbeit, std::string_view kontext);
// The `aussagen` of a memory read; answers the value unchanged.
[[nodiscard]] Ergebnis<nlohmann::json> lesebezuege_erfassen(store::Verbindung& v,
                                                            std::int64_t gespraech,
                                                            std::int64_t arbeit,
                                                            nlohmann::json wert);
// The `aussagen` of every memory on a page of the topic file; answers the page unchanged.
[[nodiscard]] Ergebnis<nlohmann::json> aktenbezuege_erfassen(store::Verbindung& v,
                                                             std::int64_t gespraech,
                                                             std::int64_t arbeit,
                                                             nlohmann::json seite);
// [{"erinnerung","version"}] recorded for the item in any conversation of the topic.
[[nodiscard]] Ergebnis<nlohmann::json> bezuege_lesen(store::Verbindung& v, std::int64_t gespraech,
                                                     std::string_view art, std::int64_t id);
// The topic's statements (`erinnerungen_des_themas` or `themenaussagen_laden`, which must
// outlive it) with the first row of each memory found by its id; indexed at the first lookup,
// so that a caller asking for many items indexes the rows once and an item without references
// costs nothing.
class Themenzeilen {
  public:
    // What the need for review looks at in a memory's first row.
    struct Kopf {
        std::int64_t erinnerung = 0;
        std::optional<std::int64_t> aktuell{};
        bool widerspruch = false;
        bool erneut_pruefen = false;
    };
    explicit Themenzeilen(const nlohmann::json& zeilen) : json_(&zeilen) {}
    explicit Themenzeilen(std::span<const Themenaussage> zeilen) : aussagen_(zeilen) {}
    // The heads themselves, one per memory, ascending by memory.
    explicit Themenzeilen(std::vector<Kopf> koepfe) : koepfe_(std::move(koepfe)) {}
    // The first row of the memory; none when the topic lists it no longer.
    [[nodiscard]] const Kopf* erste(const nlohmann::json& erinnerung) const;
    [[nodiscard]] const Kopf* erste(std::int64_t erinnerung) const;

  private:
    const nlohmann::json* json_ = nullptr;
    std::span<const Themenaussage> aussagen_;
    std::optional<std::vector<Kopf>> koepfe_;
    mutable std::optional<std::unordered_map<std::int64_t, Kopf>> erste_;
};

// {"bezugErfasst","gruende","hinweis","noetig"} of the item against the topic's statements
// (`erinnerungen_des_themas`, loaded once by the caller).
[[nodiscard]] Ergebnis<nlohmann::json> pruefbedarf_ermitteln(store::Verbindung& v,
                                                             std::int64_t gespraech,
                                                             std::string_view art, std::int64_t id,
                                                             const nlohmann::json& zeilen);
[[nodiscard]] Ergebnis<nlohmann::json> pruefbedarf_ermitteln(store::Verbindung& v,
                                                             std::int64_t gespraech,
                                                             std::string_view art, std::int64_t id,
                                                             const Themenzeilen& zeilen);

// An item whose need for review is asked: its kind ("abschnitt", "arbeit", "wiedervorlage")
// and id.
struct Pruefgegenstand {
    std::string art;
    std::int64_t id = 0;
};
// `pruefbedarf_ermitteln` of a few items, in their order, reading only the statements of the
// memories they refer to.
[[nodiscard]] Ergebnis<std::vector<nlohmann::json>> pruefbedarf_ermitteln(
    store::Verbindung& v, std::int64_t gespraech, std::span<const Pruefgegenstand> gegenstaende);
// `pruefbedarf_ermitteln` of every item, in their order, in two statements for all of them.
[[nodiscard]] Ergebnis<std::vector<nlohmann::json>> pruefbedarf_fuer_alle(
    store::Verbindung& v, std::int64_t gespraech, std::span<const Pruefgegenstand> gegenstaende,
    const Themenzeilen& zeilen);

}  // namespace kelvo::kontext
