#pragma once

// The PIM changes as the running application makes them, the one entry of the
// commands, the co-worker and the tool calls of MCP clients and plugin pages:
// each takes the core (`sperren_gemessen`, "kern") for the provider's part and
// the local copy, unless the caller already holds it (`Aufrufer::kern`), and
// answers an error as its text. A change of a task, a note, their folders or
// an invitation's answer raises the change stamp once it went through (unless
// the caller raises it itself, `Aufrufer::stand_beim_aufrufer`); events and
// contacts leave it, as their views reload by themselves after a save.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/laufzeit/aufrufer.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "app/pim/aufgaben.hpp"
#include "app/pim/kontakte.hpp"
#include "app/pim/sichten_pim.hpp"
#include "app/pim/termine.hpp"

namespace kelvo::app {

[[nodiscard]] AppResult<std::string> termin_speichern(Betrieb& b,
                                                      std::optional<std::string_view> konto,
                                                      const TerminEingabe& eingabe,
                                                      const Aufrufer& aufrufer = {});
[[nodiscard]] AppResult<void> termin_entfernen(Betrieb& b, std::optional<std::string_view> konto,
                                               std::string_view id, const Aufrufer& aufrufer = {});

// The stamp rises while the core is still held, so a view that reads it
// afterwards finds the recorded reply.
[[nodiscard]] AppResult<void> einladung_beantworten(Betrieb& b,
                                                    std::optional<std::string_view> konto,
                                                    std::string_view id,
                                                    core::Einladungsantwort antwort,
                                                    std::optional<std::string_view> kommentar,
                                                    bool senden, const Aufrufer& aufrufer = {});

[[nodiscard]] AppResult<std::string> kontakt_speichern(Betrieb& b,
                                                       std::optional<std::string_view> konto,
                                                       const KontaktEingabe& eingabe,
                                                       const Aufrufer& aufrufer = {});
[[nodiscard]] AppResult<void> kontakt_entfernen(Betrieb& b, std::optional<std::string_view> konto,
                                                std::string_view id, const Aufrufer& aufrufer = {});
[[nodiscard]] AppResult<std::string> kontakt_verschieben(Betrieb& b,
                                                         std::optional<std::string_view> konto,
                                                         std::string_view id,
                                                         std::optional<std::string_view> nach,
                                                         const Aufrufer& aufrufer = {});

// `zeit`: now in Unix milliseconds (0 before 1970), for a new local id.
[[nodiscard]] AppResult<std::string> aufgabe_speichern(Betrieb& b,
                                                       std::optional<std::string_view> konto,
                                                       std::uint64_t zeit,
                                                       const AufgabeEingabe& eingabe,
                                                       const Aufrufer& aufrufer = {});
[[nodiscard]] AppResult<bool> aufgabe_entfernen(Betrieb& b, std::optional<std::string_view> konto,
                                                std::string_view id, const Aufrufer& aufrufer = {});
[[nodiscard]] AppResult<std::string> aufgabe_verschieben(Betrieb& b,
                                                         std::optional<std::string_view> konto,
                                                         std::string_view id, std::string_view ziel,
                                                         const Aufrufer& aufrufer = {});
[[nodiscard]] AppResult<PimOrdnerDto> aufgabenordner_anlegen(Betrieb& b,
                                                             std::optional<std::string_view> konto,
                                                             std::string_view name,
                                                             const Aufrufer& aufrufer = {});
[[nodiscard]] AppResult<void> aufgabenordner_entfernen(Betrieb& b,
                                                       std::optional<std::string_view> konto,
                                                       std::string_view id,
                                                       const Aufrufer& aufrufer = {});

[[nodiscard]] AppResult<std::string> notiz_speichern(Betrieb& b,
                                                     std::optional<std::string_view> konto,
                                                     std::optional<std::string_view> id,
                                                     std::string_view titel, std::string_view text,
                                                     std::string_view html, std::int64_t zeit,
                                                     bool nur_lokal, const Aufrufer& aufrufer = {});
[[nodiscard]] AppResult<NotizLoeschenDto> notiz_entfernen(Betrieb& b,
                                                          std::optional<std::string_view> konto,
                                                          std::string_view id,
                                                          const Aufrufer& aufrufer = {});
[[nodiscard]] AppResult<std::string> notiz_verschieben(Betrieb& b,
                                                       std::optional<std::string_view> konto,
                                                       std::string_view id, std::string_view ziel,
                                                       const Aufrufer& aufrufer = {});
// The new folder as the views list it (no notes yet).
[[nodiscard]] AppResult<PimOrdnerDto> notizordner_anlegen(Betrieb& b,
                                                          std::optional<std::string_view> konto,
                                                          std::string_view name,
                                                          const Aufrufer& aufrufer = {});
[[nodiscard]] AppResult<void> notizordner_entfernen(Betrieb& b,
                                                    std::optional<std::string_view> konto,
                                                    std::string_view id,
                                                    const Aufrufer& aufrufer = {});
[[nodiscard]] AppResult<NotizordnerUmbenennungDto> notizordner_umbenennen(
    Betrieb& b, std::string_view konto, std::string_view id, std::string_view name,
    const Aufrufer& aufrufer = {});

}  // namespace kelvo::app
