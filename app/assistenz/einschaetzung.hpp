#pragma once

// The assessment of one stored mail (priority, points, whether it needs a
// reply), for the `assist` command and the background assessment: a stored
// assessment of the mail's current text is answered without a model call;
// the account's AI scope and the pre-check come before the model; every
// computed assessment is stored. No lock is held while the model works, and
// the core is never taken: a sync pass does not delay an assessment.
//
// Also the preparation every assistant command on a stored mail shares, the
// count of running assistant calls, and the token usage an error carries.

#include <cstdint>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "agent/assist.hpp"
#include "agent/modellfehler.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "app/mail/sichten_mail.hpp"

namespace kelvo::app {

inline constexpr std::string_view kKeinModell = "Es ist kein Modell eingerichtet.";
inline constexpr std::string_view kPostfachAbgeschaltet =
    "Für dieses Postfach ist der Assistent abgeschaltet";
inline constexpr std::string_view kNurAufKlick =
    "Für dieses Postfach rechnet der Assistent nur auf Klick";

// "Hoch", "Mittel", "Niedrig".
[[nodiscard]] std::string_view prioritaet_text(agent::Prioritaet p);

// The tokens an assistant error still reports: the call's for an answer of
// the wrong shape, the reported ones for an unreadable answer, else none.
[[nodiscard]] agent::Verbrauch assistfehler_verbrauch(const agent::AssistFehler& f);

// Holds one count of the running assistant calls (`ki_anfragen`) for its
// lifetime, on every path out; the background assessment waits while the
// count is not 0.
class KiAnfrageLaeuft {
  public:
    explicit KiAnfrageLaeuft(Betrieb& b);
    ~KiAnfrageLaeuft();
    KiAnfrageLaeuft(const KiAnfrageLaeuft&) = delete;
    KiAnfrageLaeuft& operator=(const KiAnfrageLaeuft&) = delete;

  private:
    std::shared_ptr<std::atomic<std::uint64_t>> zaehler_;
};

// The request on a stored mail: the connection cloned from the model slot
// (none: `kKeinModell`), then under the reader the account (given
// unchanged, else the main account), the mail with its thread and the
// sender's address form. The context's `konto` is the resolved account.
[[nodiscard]] std::expected<agent::AssistKontext, std::string> anrede_fuer_schreibhilfe_bestimmen(
    Betrieb& b, std::string_view id, const std::optional<std::string>& konto);

// The assessment of mail `id`; `erzwingen` skips the stored one and asks
// the model even when the mailbox works only on request (never when the
// assistant is off for it).
[[nodiscard]] std::expected<AssistDto, std::string> einschaetzung_holen(
    Betrieb& b, std::string_view id, const std::optional<std::string>& konto, bool erzwingen,
    std::stop_token stopp = {});

// A failed assessment, and whether the failure belongs to the mail (an
// answer of the wrong shape or unreadable, a refusal with 400, 413 or 422)
// rather than to the endpoint or the store: asking again would fail again.
struct EinschaetzungFehler {
    std::string text;
    bool an_der_mail = false;
};
[[nodiscard]] std::expected<AssistDto, EinschaetzungFehler> einschaetzung_versuchen(
    Betrieb& b, std::string_view id, const std::optional<std::string>& konto, bool erzwingen,
    std::stop_token stopp = {});

// The `assist` command's work: `einschaetzung_holen` while one count of the
// running assistant calls is held.
[[nodiscard]] std::expected<AssistDto, std::string> einschaetzung_auf_wunsch(
    Betrieb& b, std::string_view id, const std::optional<std::string>& konto, bool erzwingen);

}  // namespace kelvo::app
