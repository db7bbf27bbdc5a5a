#pragma once

// Sharing memory circles with the Kel-Server as knowledge: the entries of a circle judged one by
// one (every entry that stays here counted under one reason; anything that looks like access
// data stays here whole), packed into bounded batches, previewed in a dry run under a token,
// imported through the journal exactly as previewed, and the settings card's record of sources.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "auth/kel_server.hpp"
#include "mitarbeiter/kel_server/kel_server.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kVorschauUngueltig =
    "Die Vorschau ist nicht mehr gültig. Bitte die Vorschau erneut ansehen.";

// The key prefixes of the maker's own services that the credential pattern knows.
inline constexpr std::string_view kKelServerSchluesselPraefix = "kelsk_";
inline constexpr std::string_view kMorvSchluesselPraefix = "morvk_";
inline constexpr std::string_view kFenraDienstSchluesselPraefix = "fenra_";

// Whether the text holds a C0 control other than tab, line feed and carriage return.
[[nodiscard]] bool steuerzeichen_enthalten(std::string_view text);
// Whether the text looks as if it holds access data.
[[nodiscard]] bool zugangsdaten_muster_trifft(std::string_view text);

struct KelWissenAuszug {
    std::vector<auth::KnowledgeBatch> pakete;
    std::uint64_t input = 0;
    std::uint64_t accepted = 0;
    std::map<std::string, std::uint64_t> uebersprungen;
};

[[nodiscard]] auth::KnowledgeBatch kel_wissenspaket_neu(std::string_view namensraum,
                                                        std::vector<auth::KnowledgeItem> items);
// The batches of one circle's entries (as `erinnerungen_des_themas` gives them).
[[nodiscard]] Ergebnis<KelWissenAuszug> kel_wissenspakete_bilden(const nlohmann::json& eintraege,
                                                                 std::string_view namensraum,
                                                                 std::int64_t jetzt);

// The memory owner's circles (id, title), ascending.
[[nodiscard]] Ergebnis<std::vector<std::pair<std::int64_t, std::string>>> gedaechtnis_kreise_lesen(
    MitarbeiterDb& db);
// The number of the circle's topics with a conversation, and all their entries.
[[nodiscard]] Ergebnis<std::pair<std::uint64_t, nlohmann::json>> kreis_themen_gespraeche(
    MitarbeiterDb& db, std::int64_t kreis);
[[nodiscard]] Ergebnis<std::string> kel_wissen_namensraum(MitarbeiterDb& db, std::int64_t kreis);

// The preview of the chosen circles: dry runs at the server, the batches kept under a new token.
[[nodiscard]] Ergebnis<nlohmann::ordered_json> kel_wissen_vorbereiten(
    const std::filesystem::path& datenordner,
    const std::shared_ptr<auth::Anmeldespeicher>& speicher,
    const std::vector<std::uint64_t>& kreise);
// The transfer of the previewed batches through the journal; answers the summary of this import.
[[nodiscard]] Ergebnis<nlohmann::ordered_json> kel_wissen_importieren(
    const std::filesystem::path& datenordner,
    const std::shared_ptr<auth::Anmeldespeicher>& speicher, std::string_view token);
// The settings card's record.
[[nodiscard]] Ergebnis<nlohmann::ordered_json> kel_wissen_quellen(
    const std::filesystem::path& datenordner);
// Drops the link's unconfirmed journal rows and the pending preview; answers the fresh record.
[[nodiscard]] Ergebnis<nlohmann::ordered_json> kel_wissen_verwerfen(
    const std::filesystem::path& datenordner);

}  // namespace kelvo::mitarbeiter
