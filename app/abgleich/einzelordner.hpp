#pragma once

// One mail folder brought up to date at once, outside the account-wide pass
// (after the user moved messages): one sync step with the account's
// retention, then the search index and one step of the embedding queue.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/abgleich/abgleich.hpp"
#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/kern.hpp"
#include "sync/kontext.hpp"

namespace kelvo::app {

// The first request of a folder's step, read under the core: a watcher asks
// it of its own provider with the core let go (`ordnervorlauf_holen`) and
// hands the answer to the step as its first page.
struct Ordnervorlauf {
    std::string ordner;
    core::SyncAnfrage anfrage;
};

// None for an unknown account or folder and a core without mailbox, as the
// step then asks nothing. `jetzt_ms` must be the step's: it sets the request's
// retention bound.
[[nodiscard]] AppResult<std::optional<Ordnervorlauf>> ordnervorlauf_lesen(Kern& kern,
                                                                          std::string_view konto,
                                                                          std::string_view ordner,
                                                                          std::int64_t jetzt_ms);

// The answer of `anbieter` (a provider of the same account) to the request.
[[nodiscard]] sync::Vorabseite ordnervorlauf_holen(core::Backend& anbieter,
                                                   const Ordnervorlauf& vorlauf);

// The number of messages the step stored. An unknown account or folder, and
// a core without mailbox, give 0 without asking the provider. Unlike the
// pass this does not remove stored messages older than the retention limit.
// `grenzen.seiten_je_ordner` bounds its page requests, the rest left to the
// next step; `grenzen.abgeben` ends it between two transactions. `vorab`: the
// step's first page as `ordnervorlauf_holen` fetched it. With `sichern` false
// a due vector save is left to the caller (`vektorsicherung_wenn_faellig`,
// carried out after letting go of the core). `offen` is told whether the step
// left the folder's feed unfinished at one of those two. With
// `grenzen.dem_nachlauf_lassen` the stored mail's documents are queued for the
// drain, and nothing is embedded.
[[nodiscard]] AppResult<std::uint64_t> einzelordner_abgleichen(
    Kern& kern, std::string_view konto, std::string_view ordner, std::int64_t jetzt_ms,
    const Abgleichgrenzen& grenzen = {}, std::optional<sync::Vorabseite> vorab = std::nullopt,
    bool sichern = true, bool* offen = nullptr);

}  // namespace kelvo::app
