#pragma once

// Favourite folders and the folder order: the mark and position per account
// and folder (`folder_settings`), and the order of the favourites list as one
// setting (meta "favoriten_reihe", opaque keys of the interface).
// The caller holds the lock of the connection it passes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/laufzeit/appfehler.hpp"
#include "store/store.hpp"

namespace kelvo::app {

inline constexpr std::size_t favoriten_max = 200;
inline constexpr std::size_t favoritenkennung_max_bytes = 400;

// The account as given (unchanged), else the main account of `ms_konto`.
[[nodiscard]] AppResult<void> ordner_favorit_setzen(store::Store& store,
                                                    std::optional<std::string_view> konto,
                                                    std::string_view ordner, bool favorit);
// Positions 0, 1, … of the main account's folders; the first error stops.
[[nodiscard]] AppResult<void> ordner_reihenfolge_setzen(store::Store& store,
                                                        const std::vector<std::string>& kennungen);
// The same for a named account: trimmed, blank means the main account. The ids are not
// checked against the account's folders; the first error stops, earlier positions stay.
[[nodiscard]] AppResult<void> ordner_reihenfolge_fuer_konto_setzen(
    store::Store& store, std::string_view konto, const std::vector<std::string>& kennungen);
// An absent or unreadable setting is the empty list.
[[nodiscard]] AppResult<std::vector<std::string>> favoriten_reihe_lesen(store::Store& store);
[[nodiscard]] AppResult<void> favoriten_reihe_schreiben(store::Store& store,
                                                        const std::vector<std::string>& reihe);
// Ids of the folder's messages with an assistant reply draft.
[[nodiscard]] AppResult<std::vector<std::string>> entwuerfe_vorhanden_ermitteln(
    store::Store& store, std::optional<std::string_view> konto, std::string_view ordner);

}  // namespace kelvo::app
