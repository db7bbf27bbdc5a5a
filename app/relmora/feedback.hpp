#pragma once

// Feedback on one message to the relay (contract version 2): the capabilities, the preview of
// an action with its action token, and its execution with an idempotency key; and the
// transport these three share, which hands back status, body and Retry-After and leaves the
// judging to the caller. Everything the relay answers is read through three field readers that
// take a value only in a safe form.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/relmora/zugang.hpp"
#include "core/model.hpp"

namespace kelvo::app {

inline constexpr std::string_view kUnbekannteAktion = "Unbekannte Aktion.";

struct RelmoraFeedbackAntwort {
    std::optional<std::uint64_t> retry_after;
    nlohmann::json inhalt;  // null for an empty body or one that is no JSON
    std::uint16_t status = 0;
};

[[nodiscard]] std::expected<RelmoraFeedbackAntwort, std::string> relmora_feedback_anfrage(
    const RelmoraZugriff& zugriff, bool post, std::string_view pfad,
    const platform::Kopfzeilen& kopfzeilen, const std::optional<nlohmann::json>& body);
[[nodiscard]] nlohmann::json relmora_feedback_fehlerobjekt(const RelmoraFeedbackAntwort& antwort);
// A Retry-After value of delay-seconds only (a leading "+" allowed); none for anything else.
[[nodiscard]] std::optional<std::uint64_t> relmora_retry_after(std::optional<std::string> wert);

[[nodiscard]] std::optional<std::string> relmora_kennung_lesen(const nlohmann::json& wert);
[[nodiscard]] std::optional<std::string> relmora_antworttext(const nlohmann::json& wert);
[[nodiscard]] std::optional<std::string> relmora_kurztext(const std::optional<std::string>& wert);
// No C0, DEL or C1 control character.
[[nodiscard]] bool relmora_ohne_steuerzeichen(std::string_view text);

// The confirming state of one of the six actions; none for any other name.
[[nodiscard]] std::optional<std::string_view> relmora_bestaetigung(std::string_view aktion);

[[nodiscard]] std::expected<nlohmann::json, std::string> relmora_feedback_nachricht(
    std::string_view mailbox, const core::Message& nachricht);

// What a request about one stored mail holds while it runs, taken in this order: the action
// checked, the relay link lock, a fresh access token, the mail's description for the relay.
struct RelmoraMailanfrage {
    core::Gesperrt<std::monostate>::Zugriff sperre;
    RelmoraZugriff zugriff;
    nlohmann::json body;
};
[[nodiscard]] std::expected<RelmoraMailanfrage, std::string> relmora_mailanfrage_vorbereiten(
    Relmorabetrieb& r, std::string_view aktion, std::string_view mailbox,
    const core::Message& nachricht);

// The answers the relay gave, read into the results the page receives.
[[nodiscard]] nlohmann::json relmora_faehigkeiten_lesen(const RelmoraFeedbackAntwort& antwort);
[[nodiscard]] nlohmann::json relmora_vorschau_lesen(std::string_view aktion,
                                                    const RelmoraFeedbackAntwort& antwort);
[[nodiscard]] nlohmann::json relmora_ergebnis_lesen(std::string_view aktion,
                                                    const RelmoraFeedbackAntwort& antwort);

[[nodiscard]] Relmoraergebnis relmora_feedback_faehigkeiten(Relmorabetrieb& r,
                                                            std::string_view mailbox);
[[nodiscard]] Relmoraergebnis relmora_feedback_vorschau(Relmorabetrieb& r, std::string_view aktion,
                                                        std::string_view mailbox,
                                                        const core::Message& nachricht);
[[nodiscard]] Relmoraergebnis relmora_feedback_abschicken(Relmorabetrieb& r,
                                                          std::string_view aktion,
                                                          std::string_view token,
                                                          std::string_view schluessel);

}  // namespace kelvo::app
