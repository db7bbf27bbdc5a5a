#pragma once

// The four relay feedback uses of a stored mail, as the mail commands call them: the
// capabilities for an account, the preview of an action, its execution, and the one-step
// report. Only the main window may ask. The stored mail is looked up under the reader; the
// provider's fresh copy is fetched under a try of the core (a running sync answers at once
// that nothing was reported), and the relay is asked without any lock of the application.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "app/laufzeit/betrieb.hpp"
#include "app/relmora/zugang.hpp"
#include "core/laufzeit.hpp"

namespace kelvo::app {

inline constexpr std::string_view kNurHauptfenster =
    "Spam-Meldungen sind nur im Hauptfenster verfügbar.";
inline constexpr std::string_view kPostfachAbgleich =
    "Das Postfach wird gerade abgeglichen. Bitte die Spam-Meldung gleich noch einmal versuchen; "
    "es wurde noch nichts gemeldet.";
inline constexpr std::string_view kNachrichtZuLangsam =
    "Die Nachrichtendaten konnten nicht rechtzeitig geladen werden. Es wurde noch keine "
    "Spam-Meldung abgeschickt.";

enum class Meldeweg { Vorschau, Direkt };

[[nodiscard]] Relmoraergebnis relmora_faehigkeiten_fuer_fenster(
    Betrieb& b, Relmorabetrieb& r, std::string_view fenster,
    const std::optional<std::string>& konto);
[[nodiscard]] Relmoraergebnis relmora_mail_melden(
    Betrieb& b, Relmorabetrieb& r, core::Laufzeit& laufzeit, Meldeweg weg, std::string_view fenster,
    const std::string& id, const std::string& aktion, const std::optional<std::string>& konto,
    std::chrono::milliseconds frist = std::chrono::seconds(30));
[[nodiscard]] Relmoraergebnis relmora_aktion_fuer_fenster(Relmorabetrieb& r,
                                                          std::string_view fenster,
                                                          std::string_view aktion,
                                                          std::string_view token,
                                                          std::string_view schluessel);

}  // namespace kelvo::app
