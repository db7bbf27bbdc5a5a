#pragma once

// A planned co-worker mail (`mail.senden`, `mail.entwurf`, `mail.revise_draft`)
// made ready for approval: recipients and text completed from the source mail
// or the draft being revised, the signature chosen, Kel's block and the
// signature composed into the body, the attachments described, and
// fingerprints of everything the approval card shows. The record is stored as
// the action's arguments; `vorbereitete_mail_ausfuehren` checks it again.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "app/komposition/kel_hinweis.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "app/mail/sichten_mail.hpp"
#include "mitarbeiter/mail/anhaenge.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kArgumenteFehlen = "Argumente fehlen.";
inline constexpr std::string_view kAntwortOderWeiterleitung =
    "Eine Nachricht kann hier entweder Antwort oder Weiterleitung sein.";
inline constexpr std::string_view kZumMailbezugFehltPostfach = "Zum Mailbezug fehlt das Postfach.";
inline constexpr std::string_view kBezugsnachrichtFort =
    "Die Bezugsnachricht ist nicht mehr vorhanden.";
inline constexpr std::string_view kBezugsnachrichtFehlt = "Bezugsnachricht fehlt.";
inline constexpr std::string_view kNurFuerEntwuerfe =
    " mail.revise_draft ist ausschließlich für vorhandene Entwürfe bestimmt. Für eine Antwort auf "
    "eine empfangene Mail mail.entwurf oder mail.senden mit antwortAuf statt id verwenden.";
inline constexpr std::string_view kFremderEntwurfsanhang =
    "Ein zu entfernender Anhang gehört nicht zu diesem Entwurf.";

[[nodiscard]] bool ist_mitarbeitermail(std::string_view werkzeug);

// What Kel's block may say of the tool's mail: a draft (new or revised) has
// not been sent.
[[nodiscard]] app::Hinweisfall hinweisfall(std::string_view werkzeug);

// The key's value, null when it is absent or `objekt` is no object (as
// compared values read an absent key).
[[nodiscard]] const nlohmann::json& argumentwert(const nlohmann::json& objekt,
                                                 std::string_view schluessel);

// The job asks for a reply: `replyContext` true in its `kontext`, or a reply
// word in its request, lowered.
[[nodiscard]] bool antwortabsicht(const nlohmann::json& inhalt);

// SHA-256 of the mail's view as JSON text, 64 lower-case hex digits.
[[nodiscard]] std::string mailstand(const app::MailDto& mail);

// The `Bezugsvermerk` {betreff, kennung, konto, stand} of the answered or
// forwarded mail; none for a mail that names no source mail.
[[nodiscard]] std::expected<std::optional<nlohmann::json>, std::string> mailbezug_bauen(
    app::Betrieb& b, const nlohmann::json& argumente);

// Names the job's mail as the one answered when the model forgot it.
void antwortbezug_ergaenzen(std::string_view werkzeug, const nlohmann::json& inhalt,
                            nlohmann::json& argumente);

struct MailVorbereitet {
    friend bool operator==(const MailVorbereitet&, const MailVorbereitet&) = default;
};
// Prepared (the arguments are the record now), refused with a German text
// for the model, or deferred because the core is busy.
using Mailvorbereitung = std::variant<MailVorbereitet, std::string, KernBesetzt>;

[[nodiscard]] Mailvorbereitung mitarbeitermail_vorbereiten(Mailauftrag& auftrag, app::Betrieb& b,
                                                           std::string_view werkzeug,
                                                           nlohmann::json& argumente);

}  // namespace kelvo::mitarbeiter
