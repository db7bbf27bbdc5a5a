#pragma once

// Approvals of the co-worker's prepared actions: recognising a short answer
// in the chat, deciding an action within its time window, handing a result
// back to the job that waits for it, and the co-worker's reply to a decision.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// An approval may be given up to this long after the action was recorded.
inline constexpr std::int64_t kFreigabeFensterMs = 900'000;

inline constexpr std::string_view kFreigabeAbgelaufen =
    "Die Freigabe ist abgelaufen. Bitte im Chat neu vorbereiten lassen.";
inline constexpr std::string_view kFreigabeNichtOffen = "Diese Freigabe ist nicht mehr offen.";

struct FreigabeAntwort {
    bool erlauben = false;
    std::optional<std::int64_t> nummer;  // the approval the text names, if any
};

// A short German yes or no, possibly naming "Freigabe <n>"; none for any
// other text. Pure.
[[nodiscard]] std::optional<FreigabeAntwort> freigabe_antwort_erkennen(std::string_view text);

inline constexpr std::string_view kFreigabeKarteAnders =
    "Die Aktion stimmt nicht mehr mit der gezeigten Karte überein; nichts wurde ausgeführt. Bitte "
    "die erneut gezeigte Karte prüfen.";

// Decides an action still in `freigabe` inside the caller's transaction: an
// approval queues an approval job, a rejection hands the rejection back to
// the waiting job. A yes must bring the fingerprint of the card it answers, and
// the action must still be what that card showed (else `Fehlerart::freigabekarte`).
[[nodiscard]] Ergebnis<void> freigabe_entscheiden(MitarbeiterDb& db, std::int64_t aktion,
                                                  bool erlauben,
                                                  const std::optional<std::string>& fingerabdruck,
                                                  std::int64_t jetzt);
// The same for the decision command: only for actions of the selected
// conversation, in a transaction of its own.
[[nodiscard]] Ergebnis<void> freigabe_im_gespraech_entscheiden(
    MitarbeiterDb& db, std::int64_t aktion, bool erlauben,
    const std::optional<std::string>& fingerabdruck, std::int64_t jetzt);
// The card of a waiting action shown once more in the chat, for a fresh yes.
[[nodiscard]] Ergebnis<void> freigabekarte_erneut_zeigen(MitarbeiterDb& db, std::int64_t aktion,
                                                         std::int64_t jetzt);
// Appends the call and its result to the waiting job's dialog and queues
// the job again; a cancelled job keeps its state.
[[nodiscard]] Ergebnis<void> freigabe_ergebnis_zurueckgeben(MitarbeiterDb& db, std::int64_t aktion,
                                                            const nlohmann::json& ergebnis);

// The co-worker's reply to a decision by chat text.
[[nodiscard]] std::string freigabe_quittung_text(std::string_view werkzeug,
                                                 const nlohmann::json& argumente, bool erlaubt);
// A mail's subject and its first recipients (An, Kopie, Blindkopie) as a
// short German reference, "Betreff „…“, an …"; empty when the arguments name
// neither.
[[nodiscard]] std::string mailbezug_kurz(const nlohmann::json& argumente);
// Prepared arguments as the model reads them: the host's `_kelvo*`
// annotations (previews, the built body with its inline logo, stamps) stay
// in the stored action only; a short marker under "vorbereitet" stands for them.
[[nodiscard]] nlohmann::json argumente_fuer_modell(const nlohmann::json& argumente);

// A text value with its white space runs made single blanks, cut to 160
// characters; none for other values or an empty result.
[[nodiscard]] std::optional<std::string> kurztext_aus_wert(const nlohmann::json& wert);

}  // namespace kelvo::mitarbeiter
