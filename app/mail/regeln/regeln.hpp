#pragma once

// The server-side inbox rules of one account: read, create (after checking
// the sender condition, the target folder and the subject condition) and
// delete, each straight at the provider. Nothing is kept locally.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/kern.hpp"
#include "core/backend.hpp"
#include "core/json.hpp"

namespace kelvo::app {

// A new rule: no id, no enabled flag (the provider creates it enabled).
struct Regelentwurf {
    std::string name;
    std::string von;
    std::string ziel;
    std::optional<std::string> subjectContains;

    friend bool operator==(const Regelentwurf&, const Regelentwurf&) = default;
    static constexpr auto json_fields() {
        using T = Regelentwurf;
        namespace j = core::json;
        return j::record("Regelentwurf", j::field("name", &T::name), j::field("von", &T::von),
                         j::field("ziel", &T::ziel),
                         j::field("subjectContains", &T::subjectContains));
    }
};

inline constexpr std::string_view absender_ungueltig_text =
    "Für die Absenderbedingung ist eine vollständige E-Mail-Adresse erforderlich. Ein "
    "Servername oder Anzeigename reicht nicht. Lies die passende Mail und verwende deren "
    "fromEmail; keine Adresse erfinden.";

// One at sign, neither first nor last; no white space, control character,
// "<", ">", "," or ";". The text is not trimmed.
[[nodiscard]] std::expected<void, std::string> absenderadresse_pruefen(std::string_view von);

[[nodiscard]] AppResult<std::vector<core::Posteingangsregel>> regeln_abrufen(
    Kern& kern, std::optional<std::string_view> konto);

// The rules page's answer: a provider that keeps no rules (its refusal of the
// kind `Unsupported`) is no failure but `regelnGefuehrt` false.
struct Regelstand {
    bool regelnGefuehrt = true;
    std::vector<core::Posteingangsregel> regeln;

    friend bool operator==(const Regelstand&, const Regelstand&) = default;
    static constexpr auto json_fields() {
        using T = Regelstand;
        namespace j = core::json;
        return j::record("Regelstand", j::field("regelnGefuehrt", &T::regelnGefuehrt),
                         j::field("regeln", &T::regeln));
    }
};
[[nodiscard]] AppResult<Regelstand> regelstand_abrufen(Kern& kern,
                                                       std::optional<std::string_view> konto);
[[nodiscard]] AppResult<void> regel_beim_anbieter_anlegen(Kern& kern,
                                                          std::optional<std::string_view> konto,
                                                          const Regelentwurf& entwurf);
[[nodiscard]] AppResult<void> regel_beim_anbieter_loeschen(Kern& kern,
                                                           std::optional<std::string_view> konto,
                                                           std::string_view regel_id);

struct Betrieb;

// The rules as the running application reads and changes them: the core tried
// once (a pass that holds it answers `kKernGleichtAb` instead of keeping the
// page waiting). Rules live at the provider alone, so no view needs the change
// stamp.
[[nodiscard]] AppResult<Regelstand> regelstand_lesen(Betrieb& b,
                                                     std::optional<std::string_view> konto);
[[nodiscard]] AppResult<void> regel_anlegen(Betrieb& b, std::optional<std::string_view> konto,
                                            const Regelentwurf& entwurf);
[[nodiscard]] AppResult<void> regel_loeschen(Betrieb& b, std::optional<std::string_view> konto,
                                             std::string_view regel_id);

}  // namespace kelvo::app
