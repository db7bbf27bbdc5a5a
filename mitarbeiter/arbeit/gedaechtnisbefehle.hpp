#pragma once

// The memory page's commands below the window check, each in the frame of
// gedaechtnisrahmen.hpp.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "core/json.hpp"
#include "mitarbeiter/gedaechtnissuche/gedaechtnissuche.hpp"
#include "mitarbeiter/kontext/entscheidung.hpp"
#include "mitarbeiter/kontext/gedaechtnispflege.hpp"
#include "mitarbeiter/speicher/gedaechtnis/gedaechtnisrahmen.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/speicher/verbindungsvorrat.hpp"
#include "platform/schluesselbund.hpp"

namespace kelvo::mitarbeiter {

// The retention rule of a topic archive as the page sends it; the days are checked by the body.
struct Regel {
    bool aktiv = false;
    std::uint32_t tage = 0;
    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("Regel", j::field("aktiv", &Regel::aktiv), j::field("tage", &Regel::tage))
            .objects_only()
            .deny_unknown_keys();
    }
};

[[nodiscard]] Ergebnis<void> aufbewahrung_einstellen(const std::filesystem::path& datenordner,
                                                     std::int64_t gespraech, std::int64_t revision,
                                                     const Regel& regel);
[[nodiscard]] Ergebnis<void> gedaechtnis_befehl_ausfuehren(const std::filesystem::path& datenordner,
                                                           std::int64_t gespraech,
                                                           std::int64_t revision,
                                                           const kontext::Befehl& befehl);

// Checks one memory of the handle's conversation against its source; `bund` holds the
// connections' access keys (none: a connection that sends one is not asked, and nothing is
// recorded). The command, the tool and job processing's re-check all come here.
[[nodiscard]] Ergebnis<nlohmann::json> erinnerung_pruefen(MitarbeiterDb& db,
                                                          const std::filesystem::path& datenordner,
                                                          platform::Schluesselbund* bund,
                                                          std::int64_t erinnerung);
// The same on a handle of its own.
[[nodiscard]] Ergebnis<nlohmann::json> erinnerung_quelle_pruefen(
    const std::filesystem::path& datenordner, platform::Schluesselbund* bund,
    std::int64_t gespraech, std::int64_t erinnerung);

// One page of an original message of the conversation's topic from character `start`.
[[nodiscard]] Ergebnis<nlohmann::json> gedaechtnis_beleg_lesen(
    const std::filesystem::path& datenordner, std::int64_t gespraech, std::int64_t nachricht,
    std::uint64_t start);
// The memory search of the conversation's topic with the access prepared before; its usage is
// booked to the conversation, and a notice stands in the answer's `suchHinweis`.
[[nodiscard]] Ergebnis<nlohmann::json> gedaechtnis_durchsuchen(
    const std::filesystem::path& datenordner, std::int64_t gespraech, std::string_view frage,
    Suchzugangsergebnis zugang);
[[nodiscard]] Ergebnis<nlohmann::json> erinnerung_verlauf_zeigen(
    const std::filesystem::path& datenordner, std::int64_t gespraech, std::int64_t erinnerung);
[[nodiscard]] Ergebnis<void> erinnerung_entscheidung_treffen(
    const std::filesystem::path& datenordner, std::int64_t gespraech,
    const kontext::Entscheidung& entscheidung);
// The section's own conversation is the one concerned; no conversation is checked.
[[nodiscard]] Ergebnis<void> gedaechtnis_abschnitt_sperren(const std::filesystem::path& datenordner,
                                                           std::int64_t abschnitt, bool gesperrt);
[[nodiscard]] Ergebnis<void> gespraech_thema_verbinden(const std::filesystem::path& datenordner,
                                                       std::int64_t gespraech, std::int64_t thema);

}  // namespace kelvo::mitarbeiter
