#pragma once

// Adding a mailbox shared with the user: reached through a connected account
// that lends its access (a Microsoft 365 account its sign-in), tried by
// listing its folders, and only then registered as a further account with its
// settings and a first sync.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/laufzeit/betrieb.hpp"
#include "app/laufzeit/kern.hpp"
#include "app/laufzeit/sichten_konto.hpp"
#include "core/backend.hpp"
#include "core/laufzeit.hpp"

namespace kelvo::app {

inline constexpr std::string_view kFreigabeOhneAdresse =
    "Bitte die E-Mail-Adresse des freigegebenen Postfachs angeben.";
inline constexpr std::string_view kFreigabeOhneHauptkonto =
    "Freigegebene Postfächer gehen nur an einem verbundenen Exchange-Postfach.";
inline constexpr std::string_view kFreigabeWaehrendAbgleich =
    "Gerade läuft ein Abgleich. Bitte gleich noch einmal — die Freigabe selbst hat der Server "
    "angenommen.";

// What a shared mailbox is stored with.
struct Freigabeeintrag {
    std::string adresse;    // the normalised address, also its account id
    std::string protokoll;  // "graph-geteilt" or "ews-geteilt"
    std::string server;
    std::string benutzer;
    std::string geraet;
    std::string hauptkonto;  // the account that lends its access
};

// Writes `protokoll`, `eas_haupt`, `eas_server`, `eas_benutzer`, `eas_geraet`
// and the lending account's `aufbewahrung_tage` for the mailbox.
[[nodiscard]] AppResult<void> ews_konto_einstellungen_schreiben(Kern& kern,
                                                                const Freigabeeintrag& e);

// Why adding a shared mailbox failed: a sync pass holding the core is worth
// another try; the text is what the user reads.
struct Postfachzugangsfehler {
    enum class Art { kern_belegt, sonstig };
    Art art = Art::sonstig;
    std::string text;
};

// Enters the tried provider into the core (not waiting for it), stores the
// settings, starts the first sync and the shared mailboxes' tasks. A failure
// after the entry takes the mailbox out again: nothing is left behind.
[[nodiscard]] std::expected<void, Postfachzugangsfehler> geteiltes_postfach_hinzufuegen(
    Betrieb& s, core::Laufzeit* laufzeit, const Freigabeeintrag& e,
    std::unique_ptr<core::Backend> anbieter);

// The first sync of a new shared mailbox, under the core, with its failure
// in the notice slot.
void freigabe_erstabgleich(Betrieb& s, core::Laufzeit* laufzeit, std::string konto);

// The command: answers the normalised address.
[[nodiscard]] std::expected<std::string, VerbindungsfehlerDto> geteiltes_postfach(
    Betrieb& s, core::Laufzeit* laufzeit, std::string_view adresse,
    const std::optional<std::string>& hauptkonto);

}  // namespace kelvo::app
