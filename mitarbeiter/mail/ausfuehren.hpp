#pragma once

// An approved co-worker mail carried out: everything its preview showed is
// checked again (source mail, attachments, the draft being revised, the
// signature, Kel's block), then the mail is queued for sending or as a draft,
// and the source mail is marked answered or forwarded or gets a draft note.
// Nothing is queued or marked before every check has passed; nothing is
// repeated here.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/komposition/kel_avatar.hpp"
#include "app/laufzeit/aufrufer.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "mitarbeiter/mail/anhaenge.hpp"
#include "mitarbeiter/werkzeuge/werkzeugausgang.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kBezugGeaendert =
    "Die Bezugsnachricht wurde seit der Vorschau geändert. Bitte neu vorbereiten.";
inline constexpr std::string_view kAnhangGeaendert =
    "Ein Anhang wurde seit der Vorschau geändert. Bitte die Mail neu vorbereiten.";
inline constexpr std::string_view kEntwurfVeraendert =
    "Der ursprüngliche Entwurf wurde verändert. Bitte neu vorbereiten.";
inline constexpr std::string_view kMailtextFehlt = "Der Mailtext fehlt.";
inline constexpr std::string_view kSignaturGeaendert =
    "Die eingestellte Signatur wurde seit der Vorschau geändert. Bitte die Mail neu vorbereiten.";
inline constexpr std::string_view kHinweisGeaendert =
    "Der Kel-Hinweis wurde seit der Vorschau geändert. Bitte die Mail neu vorbereiten.";
inline constexpr std::string_view kBetreffFehlt = "Der Betreff fehlt.";
inline constexpr std::string_view kZumVersandEingereiht =
    "Zum Versand eingereiht, noch keine Zustellbestätigung.";
inline constexpr std::string_view kEntwurfEingereiht =
    "Entwurf zur Ablage eingereiht; noch keine Serverbestätigung.";
inline constexpr std::string_view kNeueVersionEingereiht =
    "Neue Version zur Ablage eingereiht. Original bleibt erhalten. Erst nach bestätigter Ablage "
    "die alte Version gezielt verwerfen.";

// The string elements of the array under the key, in order; anything else
// gives none.
[[nodiscard]] std::vector<std::string> argument_textliste_lesen(const nlohmann::json& argumente,
                                                                std::string_view schluessel);

// The recorded disclosure when it still matches the current one (compared
// only when the arguments carry `_kelvoMailDisclosure`).
[[nodiscard]] std::expected<std::optional<app::Disclosure>, std::string> kel_hinweis_pruefen(
    const nlohmann::json& argumente, const std::optional<std::string>& aktuell);

// Done with the result object, refused with a German text, or the core was
// busy while the attachments were collected (the approval stays and the job
// tries again). Once the mail is queued the outcome is done: a failing mark
// or draft note of the source mail travels as `warnung` beside `marke`.
// The mail goes through the send entry, which starts its flush on the
// caller's runtime.
[[nodiscard]] Werkzeugausgang vorbereitete_mail_ausfuehren(Mailauftrag& auftrag, app::Betrieb& b,
                                                           const app::Aufrufer& aufrufer,
                                                           std::string_view werkzeug,
                                                           const nlohmann::json& argumente);

}  // namespace kelvo::mitarbeiter
