#pragma once

// The workplace description: the JSON picture of the accounts the co-worker works in, as the
// core has them loaded now (main mailbox, provider readiness and capabilities, folder
// management, local tasks and notes, hints on missing accesses). A snapshot: no server is
// contacted, no permission tested. The caller holds the core lock.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/kern.hpp"
#include "app/laufzeit/sichten_konto.hpp"

namespace kelvo::app {

// The account list of the core's store with the main mailbox marked, by id.
[[nodiscard]] AppResult<std::vector<KontoDto>> kern_konten_mit_hauptkonto(Kern& kern);
// The stored main mailbox, untrimmed; none when `ms_konto` is absent or blank.
[[nodiscard]] AppResult<std::optional<std::string>> kern_hauptkonto(Kern& kern);

// {"externeVerfuegbarkeit", "hinweis", "liveErreichbarkeitGeprueft", "postfaecher", "quelle"};
// with `konto` only that account (byte for byte), else "Dieses Postfach ist nicht
// eingerichtet: {}".
[[nodiscard]] AppResult<nlohmann::json> arbeitsplatz_beschreiben(
    Kern& kern, const std::optional<std::string>& konto);

// The short entries {hauptpostfach, konto, name}: of every account for an empty filter, else of
// those whose id equals it.
[[nodiscard]] std::vector<nlohmann::json> arbeitsplatz_konto_eintraege(
    const std::vector<KontoDto>& konten, std::string_view filter);

// The entry a changing tool aims at: with `konto` the first of that id (byte for byte), else
// the first marked as the main mailbox; none when there is no such entry.
[[nodiscard]] const KontoDto* kontoeintrag_waehlen(const std::vector<KontoDto>& konten,
                                                   const std::optional<std::string>& konto);

}  // namespace kelvo::app
