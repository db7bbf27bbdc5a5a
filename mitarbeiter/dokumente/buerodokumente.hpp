#pragma once

// The co-worker's four tools on office files of the topic archive: `documents.inspect_office`
// pages through the saved cells or slides of a workbook or presentation, `documents.read_styles`
// reads a DOCX template's styles and page, `documents.compare` compares the stored text of two
// documents, `documents.create_presentation` writes a PPTX with its sources in the notes. Only
// the last one writes; nothing is sent anywhere.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher/auftraege/aktionen.hpp"
#include "store/sqlite.hpp"

namespace kelvo::mitarbeiter {

// A work document of the topic: name, hash, bytes and stored text.
[[nodiscard]] Ergebnis<Arbeitsdokument> arbeitsdokument_laden(store::Verbindung& v,
                                                              std::int64_t gespraech,
                                                              std::int64_t dokument);

// The lines a stored text is compared by; a JSON text is laid out one member per line first,
// keys sorted, so layout, member order and number notation make no difference.
[[nodiscard]] std::vector<std::string> vergleichszeilen(std::string_view text);

// An office-file tool's body; every tool of the family shares the router's one handler.
using Dokumentwerkzeug = Ergebnis<nlohmann::json> (*)(store::Verbindung& v, std::int64_t gespraech,
                                                      const nlohmann::json& argumente);
struct Dokumentkoerper {
    std::string_view name;  // its card's name
    Dokumentwerkzeug koerper;
};
// The body of each of the four tools, by its card's name.
[[nodiscard]] std::span<const Dokumentkoerper> dokumentkoerper();

// The four tools' bodies.
[[nodiscard]] Ergebnis<nlohmann::json> office_dokument_inspizieren(store::Verbindung& v,
                                                                   std::int64_t gespraech,
                                                                   const nlohmann::json& a);
[[nodiscard]] Ergebnis<nlohmann::json> office_stile_lesen(store::Verbindung& v,
                                                          std::int64_t gespraech,
                                                          const nlohmann::json& a);
[[nodiscard]] Ergebnis<nlohmann::json> dokumente_vergleichen(store::Verbindung& v,
                                                             std::int64_t gespraech,
                                                             const nlohmann::json& a);
[[nodiscard]] Ergebnis<nlohmann::json> praesentation_erstellen(store::Verbindung& v,
                                                               std::int64_t gespraech,
                                                               const nlohmann::json& a);

// A tool of the four by its name, through its body.
[[nodiscard]] Ergebnis<nlohmann::json> office_dokumente_werkzeug_ausfuehren(
    store::Verbindung& v, std::int64_t gespraech, std::string_view name,
    const nlohmann::json& argumente);

}  // namespace kelvo::mitarbeiter
