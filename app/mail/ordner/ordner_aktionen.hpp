#pragma once

// Changes of mail folders at the account's provider, each followed by the
// update of the local copy: creating a folder, moving, renaming or deleting
// one the user made, and emptying the trash or junk folder for good.
//
// Once the provider has confirmed a change, a failure of the local update is
// never reported as an error of the change where that could make the caller
// repeat it: the folder action answers a warning and `refreshPending`, and
// emptying answers its count with a notice.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/kern.hpp"
#include "app/laufzeit/sichten_konto.hpp"
#include "app/laufzeit/sichten_ordner.hpp"
#include "core/json.hpp"

namespace kelvo::app {

// Creates the folder (name trimmed; no parent: top level) and appends it to
// the account's local folder list. The result has role "other", counts 0.
[[nodiscard]] AppResult<OrdnerDto> ordner_beim_anbieter_anlegen(
    Kern& kern, std::optional<std::string_view> konto, std::string_view name,
    std::optional<std::string_view> eltern);

// The outcome of a confirmed folder action.
struct OrdnerAenderung {
    bool applied = true;
    std::optional<std::string> folderId;
    bool refreshPending = false;
    std::optional<std::string> warning;

    friend bool operator==(const OrdnerAenderung&, const OrdnerAenderung&) = default;
    static constexpr auto json_fields() {
        using T = OrdnerAenderung;
        namespace j = core::json;
        return j::record(
            "OrdnerAenderung", j::field("applied", &T::applied), j::field("folderId", &T::folderId),
            j::field("refreshPending", &T::refreshPending), j::field("warning", &T::warning));
    }
};

inline constexpr std::string_view ordner_warnung_text =
    "Serveränderung bestätigt. Die lokale Ansicht muss erneut abgeglichen werden. Aktion nicht "
    "erneut ausführen.";

// True when the name is absent, empty, longer than 256 characters or holds
// a control character (checked on the trimmed name).
[[nodiscard]] bool ordnername_ungueltig(std::optional<std::string_view> name);

// "move", "rename" or "delete" of a folder of role other.
[[nodiscard]] AppResult<OrdnerAenderung> ordner_beim_anbieter_aendern(
    Kern& kern, std::string_view konto, std::string_view ordner, std::string_view aktion,
    std::optional<std::string_view> name, std::optional<std::string_view> parent);

// The outcome of emptying a folder: the messages removed from the local
// store, and a notice when the provider emptied the folder but the local
// clean-up did not finish (the next sync pass completes it).
struct Leerung {
    std::uint64_t entfernt = 0;
    std::optional<std::string> hinweis;

    friend bool operator==(const Leerung&, const Leerung&) = default;
};

inline constexpr std::string_view leeren_verschieben_offen_text =
    "Im Ordner liegen noch Nachrichten, deren Verschieben nicht abgeschlossen ist. Bitte den "
    "Postausgang prüfen und danach erneut leeren.";

// Empties the trash or junk folder at the provider, then removes its
// messages, those of all folders below it and those subfolders locally.
// First the account's outbox runs; while a move of a message out of the
// folder (or a subfolder) is still open, nothing is emptied and the answer is
// `leeren_verschieben_offen_text`.
[[nodiscard]] AppResult<Leerung> ordner_beim_anbieter_leeren(Kern& kern,
                                                             std::optional<std::string_view> konto,
                                                             std::string_view ordner);

}  // namespace kelvo::app
