#pragma once

// What the user answers or fetches at the Kel-Server directly: the access of such a request,
// approval decisions, mail questions answered in the server conversation they were opened into,
// server conversations mirrored into local ones, and the overview's view of the link: what of
// the server's work is already here, and the pages of mail questions and of conversations held
// without this device.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "auth/kel_server.hpp"
#include "mitarbeiter/kel_server/kel_server.hpp"
#include "mitarbeiter/kel_server/live.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kNichtVerbunden = "Der Kel-Server ist nicht verbunden.";

// The access and the stored link of a direct request: the link must be stored and connected and
// its secret stored.
[[nodiscard]] Ergebnis<std::pair<auth::KelServerZugang, Connection>> kel_anfragezugang_lesen(
    const std::filesystem::path& datenordner,
    const std::shared_ptr<auth::Anmeldespeicher>& speicher);

// The Kel-Server part of the overview, kept for a short while by the overview itself.
struct KelUebersichtServerstand {
    std::string schluessel;
    KelUhrzeit geladen{};
    nlohmann::json abschnitt;
};
// Exclusive access to the cached part (none when emptied).
[[nodiscard]] std::pair<std::unique_lock<std::mutex>, std::optional<KelUebersichtServerstand>*>
kel_uebersicht_serverstand_sperren();
// Empties it, so that the next overview asks the server again.
void kel_uebersicht_serverstand_verwerfen();

// Sends the decision on a server approval; then the overview forgets its server part and the
// link task is woken.
[[nodiscard]] Ergebnis<void> kel_server_entscheiden(
    const std::filesystem::path& datenordner,
    const std::shared_ptr<auth::Anmeldespeicher>& speicher, std::string_view freigabe,
    bool erlaubt);

// Answers a mail question as a run in the conversation the open questions were opened into
// (opening them first when none is remembered for the code); answers the server's text.
[[nodiscard]] Ergebnis<std::string> kel_server_mailfrage_beantworten(
    const std::filesystem::path& datenordner,
    const std::shared_ptr<auth::Anmeldespeicher>& speicher, std::string_view code,
    std::optional<std::uint32_t> wahl, bool spaeter);

// A conversation title from any text: white space collapsed, "Gespräch am Kel-Server" when
// nothing is left, at most 80 characters and 200 bytes.
[[nodiscard]] std::string kel_gespraechstitel(std::string_view text);
// An RFC 3339 date-time ("T", "t" or a blank between date and time) in Unix milliseconds.
[[nodiscard]] std::optional<std::int64_t> kel_zeitpunkt_ms(const std::optional<std::string>& text);

// Mirrors the server conversation into its local one (made the first time): every turn not yet
// known as a local run of the link. Answers the local conversation.
[[nodiscard]] Ergebnis<std::int64_t> kel_server_gespraech_uebernehmen(
    MitarbeiterDb& db, const Connection& link, const auth::ConversationDetail& detail,
    std::int64_t jetzt);
// Fetches the server conversation and mirrors it, while the link is still the one asked.
[[nodiscard]] Ergebnis<std::int64_t> kel_server_gespraech_holen(
    const std::filesystem::path& datenordner,
    const std::shared_ptr<auth::Anmeldespeicher>& speicher, std::string_view gespraech);

// What of the link's server work is already here.
struct KelServerZuordnungen {
    auth::KelServerZugang zugang;
    std::string schluessel;  // server, a line feed, user id
    std::unordered_map<std::string, std::pair<std::int64_t, std::string>> bekannte_auftraege;
    std::unordered_map<std::string, std::int64_t> gespraeche;
    std::unordered_set<std::string> eigene_gespraeche;
    bool betreiber = false;
};
struct KelNichtVerbunden {};
struct KelZugangFehlt {
    std::string text;
};
using KelZuordnungsstand = std::variant<KelNichtVerbunden, KelZugangFehlt, KelServerZuordnungen>;

[[nodiscard]] Ergebnis<KelZuordnungsstand> kel_server_zuordnungen_laden(
    const std::filesystem::path& datenordner,
    const std::shared_ptr<auth::Anmeldespeicher>& speicher);

// White space collapsed; more than `hoechst` characters end in "…" at `hoechst`.
[[nodiscard]] std::string kel_kurztext(std::string_view text, std::size_t hoechst);
[[nodiscard]] std::string kel_quellsystem_name(std::string_view plugin);
[[nodiscard]] nlohmann::ordered_json kel_kontaktvorschlaege_json(
    const std::vector<auth::MailCandidate>& kandidaten);
[[nodiscard]] nlohmann::ordered_json kel_mailfrage_json(const auth::MailQuestion& frage);
// {"items": the first three questions, "more": the rest}.
[[nodiscard]] nlohmann::ordered_json serverliste_seite_json(
    const std::vector<auth::MailQuestion>& fragen);
// {"items": the eight latest conversations held without this device, "more": the rest}.
[[nodiscard]] nlohmann::ordered_json serververlauf_seite_json(
    const std::vector<auth::RunSummary>& laeufe,
    const std::vector<auth::ConversationSummary>& gespraeche,
    const std::unordered_map<std::string, std::pair<std::int64_t, std::string>>& bekannte_auftraege,
    const std::unordered_map<std::string, std::int64_t>& zuordnung,
    const std::unordered_set<std::string>& eigene, std::int64_t grenze, std::int64_t jetzt);

}  // namespace kelvo::mitarbeiter
