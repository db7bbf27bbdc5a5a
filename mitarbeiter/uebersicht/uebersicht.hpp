#pragma once

// The overview page: the co-worker's open and recent local work (actions, waiting and failed
// jobs, repeated background failures, open follow-ups, the briefing plan) joined with what the
// Kel-Server has pending or running. The server part is held for 15 seconds, so that the
// page's polling does not become a stream of server requests.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/laufzeit/betrieb.hpp"
#include "auth/kel_server.hpp"
#include "mitarbeiter/kel_server/servergespraeche.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kServerAntwortetNicht =
    "Der Kel-Server antwortet nicht. Was dort wartet oder läuft, fehlt deshalb in dieser "
    "Übersicht.";
inline constexpr std::string_view kServerUebersichtFehlt =
    "Der Kel-Server hat die Übersicht nicht geliefert: ";

// Server job id → local conversation id and title.
using Laufzuordnung = std::unordered_map<std::string, std::pair<std::int64_t, std::string>>;

// White space runs become one blank, the ends go; more than `n` characters become the first
// `n` followed by "…".
[[nodiscard]] std::string meldung_kuerzen(std::string_view text, std::size_t n);

// The origin record of an entry: its conversation and what started the job ("chat", "event",
// "briefing", "follow_up").
[[nodiscard]] nlohmann::json herkunft_bauen(std::int64_t gespraech, std::string_view titel,
                                            std::string_view art);
[[nodiscard]] nlohmann::json server_herkunft_bauen(const Laufzuordnung& laeufe,
                                                   std::string_view auftrag,
                                                   const std::optional<std::string>& gespraech);

// The local part with `dismissedRuns`; the handle's conversation is the one it had before.
[[nodiscard]] Ergebnis<nlohmann::json> uebersicht_lokal_laden(MitarbeiterDb& db, app::Betrieb& b,
                                                              std::int64_t jetzt);

// The five reads of the server part, each a page's items or the client's error.
struct Serverabruf {
    std::expected<std::vector<auth::Approval>, auth::KelServerFehler> freigaben;
    std::expected<std::vector<auth::RunSummary>, auth::KelServerFehler> laeufe;
    std::expected<std::vector<auth::Automation>, auth::KelServerFehler> automationen;
    std::expected<std::vector<auth::MailQuestion>, auth::KelServerFehler> mailfragen;
    std::expected<std::vector<auth::ConversationSummary>, auth::KelServerFehler> gespraeche;
};
// All five at once; returns when every one has ended.
[[nodiscard]] Serverabruf uebersicht_server_abrufen(const auth::KelServerZugang& zugang);

// The eight server keys with empty lists and the problem (null without one).
[[nodiscard]] nlohmann::json uebersicht_serverteil_leer(std::optional<std::string_view> problem);
// The server part of a finished fetch; a failed approvals or runs read leaves it empty with
// its problem, the other three count as empty lists when they failed.
[[nodiscard]] nlohmann::json uebersicht_serverteil_bauen(const Serverabruf& abruf,
                                                         const KelServerZuordnungen& z,
                                                         std::int64_t jetzt);
// The runs without the failed ones whose id was dismissed.
[[nodiscard]] nlohmann::json ausgeblendete_laeufe_entfernen(
    const nlohmann::json& laeufe, const std::vector<std::string>& ausgeblendet);

// The body of `agent_overview`: the local part, then the server part (from the cache while it
// is younger than 15 s on the link's clock), joined. `jetzt` is the local part's time.
[[nodiscard]] Ergebnis<nlohmann::json> uebersicht_laden(
    app::Betrieb& b, const std::shared_ptr<auth::Anmeldespeicher>& speicher, std::int64_t jetzt);

// Forgets the cached server part; the Kel-Server commands that change what the server
// lists call it.
inline void uebersicht_servercache_leeren() { kel_uebersicht_serverstand_verwerfen(); }

// The body of `agent_overview_dismiss`.
[[nodiscard]] Ergebnis<void> uebersicht_eintraege_ausblenden(
    const std::filesystem::path& datenordner, const nlohmann::json& eintraege, std::int64_t jetzt);

}  // namespace kelvo::mitarbeiter
