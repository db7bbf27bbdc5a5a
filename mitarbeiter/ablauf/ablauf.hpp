#pragma once

// Workflow plans of a conversation: a title, a goal and 1 to 16 steps worked
// through one after another, each started by a job and completed with
// evidence the system can confirm. Every change raises the plan's version
// and demands the version its caller last read. Every operation that reads
// before it writes runs in an immediate transaction, so a concurrent writer
// orders it instead of failing it at random.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mitarbeiter/dokumente/arbeitsdokumente.hpp"
#include "mitarbeiter/speicher/auftraege/ablaeufe.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kAblaufUngueltig =
    "Ein Ablauf braucht einen direkten Nutzerauftrag, Titel, Ziel und 1–16 konkrete Schritte.";
inline constexpr std::string_view kAblaufFremd = "Ablauf gehört nicht zu diesem Gespräch.";
inline constexpr std::string_view kAblaufGeaendert = "Ablauf wurde geändert. Zuerst erneut lesen.";
inline constexpr std::string_view kAblaufInzwischenGeaendert =
    "Ablauf wurde inzwischen geändert. Neu laden.";
inline constexpr std::string_view kKeinBeleg =
    "Aktion ist kein bestätigter Beleg dieses Arbeitsauftrags.";
inline constexpr std::string_view kDokumentFremd =
    "Dokument gehört nicht zum aktuellen Themenarchiv.";

// The plan record: aktionen, id, schritte, status, titel, version, ziel.
[[nodiscard]] Ergebnis<nlohmann::json> ablauf_laden(store::Verbindung& v, std::int64_t gespraech,
                                                    std::int64_t ablauf);
// Newest first, at most 50.
[[nodiscard]] Ergebnis<nlohmann::json> ablaeufe_des_gespraechs_laden(store::Verbindung& v,
                                                                     std::int64_t gespraech);
// `ablauf.planen` of a chat job: {titel, ziel, schritte}.
[[nodiscard]] Ergebnis<nlohmann::json> ablauf_anlegen(store::Verbindung& v, std::int64_t gespraech,
                                                      const nlohmann::json& argumente,
                                                      std::int64_t arbeit, std::int64_t jetzt);

// The user's control: "pausieren", "fortsetzen" or "stoppen"; withdraws the
// plan's running work in the same transaction.
[[nodiscard]] Ergebnis<void> ablauf_steuern(store::Verbindung& v, std::int64_t gespraech,
                                            std::int64_t ablauf, std::int64_t version,
                                            std::string_view aktion);
[[nodiscard]] std::string fortsetzungstext(std::int64_t ablauf);

// `ablauf.schritt`: starts the next open step for the job or completes it.
[[nodiscard]] Ergebnis<nlohmann::json> ablaufschritt_bearbeiten(
    store::Verbindung& v, std::int64_t gespraech, const nlohmann::json& argumente,
    std::int64_t arbeit,
    const Dokumentpruefung& arbeitsdokument_im_thema = &mitarbeiter::arbeitsdokument_im_thema);

// The pre-check of an `ablauf.schritt` call: none when it may run, else the
// refusal for the model.
[[nodiscard]] std::optional<std::string> ablaufschritt_argumente_pruefen(
    store::Verbindung& v, std::int64_t gespraech, const nlohmann::json& argumente);

}  // namespace kelvo::mitarbeiter
