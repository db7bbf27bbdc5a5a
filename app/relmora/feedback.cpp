/*
 * Carries out feedback on a mail in steps: ask for the capabilities, request a preview, then
 * execute with the action token that preview returned. Each step takes the link lock, obtains an
 * access token, sends through relmora_feedback_anfrage and passes the answer to a reader that
 * builds the JSON result. Errors before or during transport come back as a plain text, while
 * anything the relay answered, refusals included, becomes an object with `ok`. Readers copy single
 * fields through checks of type, length and characters and replace or drop what does not fit, so
 * an odd field rarely spoils the whole answer.
 */
#include "app/relmora/feedback.hpp"

#include <array>
#include <charconv>
#include <utility>

#include "auth/formular.hpp"
#include "core/json.hpp"
#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"

namespace kelvo::app {

namespace {

using nlohmann::json;

constexpr std::size_t kFeedbackHoechstens = 262'144;
// Counted in bytes. It applies both to the token a preview delivers and to the one handed back for
// execution.
constexpr std::size_t kTokenHoechstens = 4'096;
// 0000-01-01T00:00:00Z and 9999-12-31T23:59:59.999Z: what RFC 3339 can write.
constexpr std::int64_t kFruehestens = -62'167'219'200'000;
constexpr std::int64_t kSpaetestens = 253'402'300'799'999;

// `name` is the action as it appears in request paths and in the answer's `action`; `bestaetigung`
// is the state the relay must report for it to count as done.
struct Aktion {
    std::string_view name;
    std::string_view bestaetigung;
};
// The one list of known actions: relmora_bestaetigung validates against it, and the capabilities
// result has one entry for each row.
constexpr std::array<Aktion, 6> kAktionen = {{
    {"report-spam", "reported-spam"},
    {"block-sender", "blocked-sender"},
    {"block-domain", "blocked-domain"},
    {"report-ham", "reported-ham"},
    {"allow-sender", "allowed-sender"},
    {"allow-domain", "allowed-domain"},
}};

// Gives a null value for a missing key and also when `objekt` is no object, so lookups can be
// chained without checks in between. The result refers into `objekt` or to the static null, so
// `objekt` must outlive it.
const json& glied(const json& objekt, std::string_view schluessel) {
    static const json kNichts;
    if (!objekt.is_object()) return kNichts;
    auto it = objekt.find(schluessel);
    return it == objekt.end() ? kNichts : *it;
}

// `ersatz` covers a missing field, a wrong type and a malformed code alike; callers pass null
// where the difference to a real value should stay visible.
json kennung_oder(const json& objekt, std::string_view schluessel, json ersatz) {
    auto k = relmora_kennung_lesen(glied(objekt, schluessel));
    return k ? json(*k) : ersatz;
}

// Only a JSON boolean counts; 1 or "true" yields `ersatz`, which may be null for "not stated".
json wahrheit_oder(const json& objekt, std::string_view schluessel, json ersatz) {
    const json& w = glied(objekt, schluessel);
    return w.is_boolean() ? w : ersatz;
}

// Leaves the key out entirely when there is no usable text, instead of writing null.
void nachricht_anfuegen(json& aus, const json& quelle) {
    if (auto t = relmora_antworttext(glied(quelle, "message"))) aus["message"] = *t;
}

// All three keys are present even without a target. For example {"type":"domain","value":"
// firma.de "} gives type "domain", identity null and value "firma.de".
json ziel_lesen(const json& antwort) {
    const json& ziel = glied(antwort, "target");
    std::optional<std::string> wert;
    if (const json& v = glied(ziel, "value"); v.is_string())
        wert = relmora_kurztext(std::string(core::utf8::trimmen(v.get_ref<const std::string&>())));
    return json{{"type", kennung_oder(ziel, "type", nullptr)},
                {"identity", kennung_oder(ziel, "identity", nullptr)},
                {"value", wert ? json(*wert) : json(nullptr)}};
}

// The token is not trimmed or altered, since it has to go back to the relay exactly as it came.
bool token_brauchbar(std::string_view token) {
    return !token.empty() && token.size() <= kTokenHoechstens && relmora_ohne_steuerzeichen(token);
}

// For answers with a 2xx status whose content does not fit the request. It shares `ok`, `http` and
// `state` with relmora_feedback_fehlerobjekt, so both kinds of refusal can be read the same way.
json verweigerung(std::uint16_t status, std::string_view state, std::string message) {
    return json{{"ok", false}, {"http", status}, {"state", state}, {"message", std::move(message)}};
}

bool zwei_xx(std::uint16_t status) { return status >= 200 && status <= 299; }

// The extension's value without blanks and angle brackets, when it is usable.
std::optional<std::string> erweiterung(const core::Message& m, const std::string& schluessel,
                                       std::size_t hoechstens) {
    auto it = m.extensions.find(schluessel);
    if (it == m.extensions.end()) return std::nullopt;
    std::string_view w = core::utf8::trimmen(it->second);
    while (w.starts_with('<')) w.remove_prefix(1);
    while (w.ends_with('>')) w.remove_suffix(1);
    // Blanks may also stand inside the brackets: "< a@b >" becomes " a@b " and only this second
    // trim gives "a@b".
    w = core::utf8::trimmen(w);
    // An empty return path "<>" ends up empty here and counts as absent. `hoechstens` is compared
    // with bytes, not characters.
    if (w.empty() || w.size() > hoechstens || !relmora_ohne_steuerzeichen(w)) return std::nullopt;
    return std::string(w);
}

}  // namespace

// Works on decoded code points, not bytes: "ß" is C3 9F in UTF-8, and its second byte would
// otherwise look like a C1 control. The loop has no step of its own because `naechstes` moves
// `pos` on. Empty text passes, so callers test for emptiness themselves.
bool relmora_ohne_steuerzeichen(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = core::utf8::naechstes(text, pos);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    }
    return true;
}

// Accepts 1 to 64 characters from a-z, 0-9 and the hyphen, without trimming or changing case:
// "own-domain" passes, "Own-Domain" and " own-domain" do not.
std::optional<std::string> relmora_kennung_lesen(const json& wert) {
    if (!wert.is_string()) return std::nullopt;
    const auto& t = wert.get_ref<const std::string&>();
    if (t.empty() || t.size() > 64) return std::nullopt;
    for (char c : t)
        if (!(c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return std::nullopt;
    return t;
}

// For sentences meant for display: trimmed first, then limited to 1000 characters. A longer text
// is dropped whole, not cut.
std::optional<std::string> relmora_antworttext(const json& wert) {
    if (!wert.is_string()) return std::nullopt;
    std::string_view t = core::utf8::trimmen(wert.get_ref<const std::string&>());
    if (t.empty() || core::utf8::zeichen_zahl(t) > 1000 || !relmora_ohne_steuerzeichen(t))
        return std::nullopt;
    return std::string(t);
}

// Does not trim; ziel_lesen does that beforehand. The limit of 254 counts characters.
std::optional<std::string> relmora_kurztext(const std::optional<std::string>& wert) {
    if (!wert || wert->empty() || core::utf8::zeichen_zahl(*wert) > 254 ||
        !relmora_ohne_steuerzeichen(*wert))
        return std::nullopt;
    return wert;
}

std::optional<std::uint64_t> relmora_retry_after(std::optional<std::string> wert) {
    if (!wert) return std::nullopt;
    std::string_view w = *wert;
    while (!w.empty() && (w.front() == ' ' || w.front() == '\t')) w.remove_prefix(1);
    while (!w.empty() && (w.back() == ' ' || w.back() == '\t')) w.remove_suffix(1);
    // from_chars accepts no plus sign, so one is removed here. A second one, as in "++5", fails
    // the digit test below, as do a minus sign and an HTTP date.
    if (w.starts_with('+')) w.remove_prefix(1);
    if (w.empty() || w.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::uint64_t sekunden = 0;
    auto [ende, fehler] = std::from_chars(w.data(), w.data() + w.size(), sekunden);
    // Digits alone can still overflow: 18446744073709551616 is one more than 64 bits hold and
    // yields none instead of a wrapped value.
    if (fehler != std::errc() || ende != w.data() + w.size()) return std::nullopt;
    return sekunden;
}

std::optional<std::string_view> relmora_bestaetigung(std::string_view aktion) {
    for (const auto& a : kAktionen)
        if (a.name == aktion) return a.bestaetigung;
    return std::nullopt;
}

// Only a failed transport is an error here. Any status that arrives, 404 and 503 included, is
// returned as an answer for the readers to judge.
std::expected<RelmoraFeedbackAntwort, std::string> relmora_feedback_anfrage(
    const RelmoraZugriff& zugriff, bool post, std::string_view pfad,
    const platform::Kopfzeilen& kopfzeilen, const std::optional<json>& body) {
    auto antwort = relmora_api_senden(zugriff, {.post = post,
                                                .pfad = std::string(pfad),
                                                .kopfzeilen = kopfzeilen,
                                                .body = body,
                                                .hoechstens = kFeedbackHoechstens});
    if (!antwort) return std::unexpected(relmora_api_fehlertext(antwort.error().art));
    RelmoraFeedbackAntwort a;
    a.status = static_cast<std::uint16_t>(antwort->status);
    a.retry_after =
        relmora_retry_after(platform::kopfzeile_als_text(antwort->kopfzeilen, "retry-after"));
    // A body that does not parse is not an error: `inhalt` stays null, `glied` then finds no
    // field, and the readers go by the status and their defaults.
    if (auto wert = core::json::parse_ohne_doppelte(antwort->body)) a.inhalt = std::move(*wert);
    return a;
}

// The relay's own `state` takes precedence; the status only supplies one when that is missing or
// malformed. A 429 without a body thus becomes "rate-limited", a 503 "temporarily-unavailable".
json relmora_feedback_fehlerobjekt(const RelmoraFeedbackAntwort& antwort) {
    auto state = relmora_kennung_lesen(glied(antwort.inhalt, "state"));
    if (!state) {
        const auto s = antwort.status;
        state = s == 400                 ? "invalid-json"
                : s == 401               ? "unauthorized"
                : s == 403               ? "mailbox-forbidden"
                : s == 404               ? "route-not-found"
                : s == 409               ? "conflict"
                : s == 422               ? "validation-error"
                : s == 429               ? "rate-limited"
                : (s >= 500 && s <= 599) ? "temporarily-unavailable"
                                         : "unexpected-response";
    }
    json aus{{"ok", false}, {"http", antwort.status}, {"state", *state}};
    nachricht_anfuegen(aus, antwort.inhalt);
    // Capped at one hour, so 7200 is passed on as 3600. Without a usable header the key is absent.
    if (antwort.retry_after)
        aus["retry_after"] = std::min<std::uint64_t>(*antwort.retry_after, 3600);
    return aus;
}

std::expected<json, std::string> relmora_feedback_nachricht(std::string_view mailbox,
                                                            const core::Message& nachricht) {
    // Must come before the formatting below, because a time outside these bounds has no four-digit
    // year to write.
    if (nachricht.received_at < kFruehestens || nachricht.received_at > kSpaetestens)
        return std::unexpected(std::string("Ungültiges Empfangsdatum."));
    json aus{{"mailbox", mailbox},
             {"sender", nachricht.from.email},
             {"subject", nachricht.subject},
             {"received_at", core::rfc3339_ms(nachricht.received_at, 0)}};
    // Both extensions are optional: an absent, overlong or otherwise unusable value is left out
    // and the request still goes ahead.
    if (auto id = erweiterung(nachricht, "mail.message_id", 998)) aus["message_id"] = *id;
    if (auto absender = erweiterung(nachricht, "mail.return_path", 254))
        aus["envelope_sender"] = *absender;
    return aus;
}

json relmora_faehigkeiten_lesen(const RelmoraFeedbackAntwort& antwort) {
    const json vertrag1{{"ok", true}, {"vertrag", 1}};
    // A 404 on the capabilities route is read as a relay that speaks contract 1, not as a failure.
    // Other statuses outside 2xx become error objects.
    if (antwort.status == 404) return vertrag1;
    if (!zwei_xx(antwort.status)) return relmora_feedback_fehlerobjekt(antwort);
    bool zwei = false;
    if (const json& v = glied(antwort.inhalt, "feedback_contract_versions"); v.is_array())
        for (const auto& e : v)
            if (e.is_number_integer() && (e.is_number_unsigned() || e.get<std::int64_t>() >= 0) &&
                e.get<std::uint64_t>() == 2)
                zwei = true;
    if (!zwei) return vertrag1;
    const json& angebot = glied(antwort.inhalt, "actions");
    json aktionen = json::object();
    // Runs over the local table, not over the offer: actions unknown here are ignored, and a known
    // one the relay does not mention appears with `enabled` false.
    for (const auto& a : kAktionen) {
        const json& eintrag = glied(angebot, a.name);
        json e{{"enabled", wahrheit_oder(eintrag, "enabled", false)}};
        for (std::string_view feld : {"reason", "scope", "aggregation"})
            if (auto k = relmora_kennung_lesen(glied(eintrag, feld))) e[std::string(feld)] = *k;
        nachricht_anfuegen(e, eintrag);
        aktionen[std::string(a.name)] = std::move(e);
    }
    // The defaults lean to caution: if the relay does not say whether a preview is required, the
    // answer is true.
    return json{{"ok", true},
                {"vertrag", 2},
                {"policy_mode", kennung_oder(antwort.inhalt, "policy_mode", nullptr)},
                {"preview_required", wahrheit_oder(antwort.inhalt, "preview_required", true)},
                {"actions", std::move(aktionen)}};
}

json relmora_vorschau_lesen(std::string_view aktion, const RelmoraFeedbackAntwort& antwort) {
    if (!zwei_xx(antwort.status)) return relmora_feedback_fehlerobjekt(antwort);
    const json& a = antwort.inhalt;
    const json& state = glied(a, "state");
    const json& gemeint = glied(a, "action");
    const json& token = glied(a, "action_token");
    // The answer must be a preview of the very action asked for. If "report-spam" was requested
    // and the reply names "block-sender", its token is not passed on.
    if (!state.is_string() || state != "preview" || !gemeint.is_string() || gemeint != aktion ||
        !token.is_string())
        return verweigerung(antwort.status, "unexpected-response",
                            "Relmora hat keine passende Vorschau geliefert.");
    if (!token_brauchbar(token.get_ref<const std::string&>()))
        return verweigerung(antwort.status, "unexpected-response",
                            "Relmora hat ein unbrauchbares Bestätigungstoken geliefert.");
    // Malformed entries are skipped one by one; the rest of the list is kept.
    json uebersprungen = json::array();
    if (const json& s = glied(a, "skip_checks"); s.is_array())
        for (const auto& e : s)
            if (auto k = relmora_kennung_lesen(e)) uebersprungen.push_back(*k);
    // The expiry is not parsed as a time. A string of up to 40 bytes is passed on as it is,
    // anything else becomes null.
    const json& ablauf = glied(a, "expires_at");
    json v{{"action", aktion},
           {"action_token", token},
           {"scope", kennung_oder(a, "scope", nullptr)},
           {"aggregation", kennung_oder(a, "aggregation", "none")},
           {"exceptions_present", wahrheit_oder(a, "exceptions_present", false)},
           {"auth_requirement", kennung_oder(a, "auth_requirement", "none")},
           {"skip_checks", std::move(uebersprungen)},
           {"expires_at", ablauf.is_string() && ablauf.get_ref<const std::string&>().size() <= 40
                              ? ablauf
                              : json(nullptr)},
           {"target", ziel_lesen(a)}};
    nachricht_anfuegen(v, a);
    return json{{"ok", true}, {"vorschau", std::move(v)}};
}

json relmora_ergebnis_lesen(std::string_view aktion, const RelmoraFeedbackAntwort& antwort) {
    if (!zwei_xx(antwort.status)) return relmora_feedback_fehlerobjekt(antwort);
    const json& a = antwort.inhalt;
    auto state = relmora_kennung_lesen(glied(a, "state"));
    const json& gemeint = glied(a, "action");
    const auto bestaetigung = relmora_bestaetigung(aktion);
    // Success needs the state belonging to this action or "already-done", plus the matching action
    // name. For "block-sender", "blocked-sender" passes and "blocked-domain" is refused even with
    // a 200. The test for `bestaetigung` has to stand before it is dereferenced.
    if (!state || !bestaetigung || (*state != *bestaetigung && *state != "already-done") ||
        !gemeint.is_string() || gemeint != aktion)
        return verweigerung(
            antwort.status, "unexpected-state",
            "Relmora hat die Aktion nicht bestätigt (Zustand „" + state.value_or("?") + "“).");
    // `replayed` defaults to false, but the retraction and exception flags become null when not
    // stated, so "no" and "unknown" stay distinct.
    json e{{"state", *state},
           {"action", aktion},
           {"scope", kennung_oder(a, "scope", nullptr)},
           {"aggregation", kennung_oder(a, "aggregation", "none")},
           {"replayed", wahrheit_oder(a, "replayed", false)},
           {"activation", kennung_oder(a, "activation", nullptr)},
           {"learning", kennung_oder(a, "learning", nullptr)},
           {"spam_report_retracted", wahrheit_oder(a, "spam_report_retracted", nullptr)},
           {"exceptions_present", wahrheit_oder(a, "exceptions_present", nullptr)},
           {"target", ziel_lesen(a)}};
    nachricht_anfuegen(e, a);
    return json{{"ok", true}, {"ergebnis", std::move(e)}};
}

Relmoraergebnis relmora_feedback_faehigkeiten(Relmorabetrieb& r, std::string_view mailbox) {
    // The lock is taken before the access token is fetched and held until the function returns, so
    // it covers both the token step and the request.
    auto sperre = r.verbindungssperre.sperren();
    if (!sperre) return std::unexpected(std::string(kRelmoraSperreVergiftet));
    auto zugriff = relmora_zugriffstoken(r);
    if (!zugriff) return std::unexpected(std::move(zugriff.error()));
    const std::string pfad =
        "api/mailbox/v1/capabilities?" +
        auth::formular_kodieren({{"mailbox", std::string(core::utf8::trimmen(mailbox))}});
    auto antwort = relmora_feedback_anfrage(*zugriff, false, pfad, {}, std::nullopt);
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    return relmora_faehigkeiten_lesen(*antwort);
}

std::expected<RelmoraMailanfrage, std::string> relmora_mailanfrage_vorbereiten(
    Relmorabetrieb& r, std::string_view aktion, std::string_view mailbox,
    const core::Message& nachricht) {
    // The cheap check comes first, so an unknown action neither waits for the lock nor fetches a
    // token.
    if (!relmora_bestaetigung(aktion)) return std::unexpected(std::string(kUnbekannteAktion));
    auto sperre = r.verbindungssperre.sperren();
    if (!sperre) return std::unexpected(std::string(kRelmoraSperreVergiftet));
    auto zugriff = relmora_zugriffstoken(r);
    if (!zugriff) return std::unexpected(std::move(zugriff.error()));
    auto body = relmora_feedback_nachricht(mailbox, nachricht);
    if (!body) return std::unexpected(std::move(body.error()));
    // Moving the lock into the result hands it to the caller, who holds it until that object is
    // destroyed. On the error returns above it is released at once.
    return RelmoraMailanfrage{std::move(*sperre), std::move(*zugriff), std::move(*body)};
}

Relmoraergebnis relmora_feedback_vorschau(Relmorabetrieb& r, std::string_view aktion,
                                          std::string_view mailbox,
                                          const core::Message& nachricht) {
    auto anfrage = relmora_mailanfrage_vorbereiten(r, aktion, mailbox, nachricht);
    if (!anfrage) return std::unexpected(std::move(anfrage.error()));
    // The preview path is the same for all actions, so the body has to name the one meant; on
    // execution the action is part of the path.
    anfrage->body["action"] = aktion;
    auto antwort =
        relmora_feedback_anfrage(anfrage->zugriff, true, "api/mailbox/v1/messages/preview",
                                 {{"X-Mailbox-Feedback-Version", "2"}}, anfrage->body);
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    return relmora_vorschau_lesen(aktion, *antwort);
}

Relmoraergebnis relmora_feedback_abschicken(Relmorabetrieb& r, std::string_view aktion,
                                            std::string_view token, std::string_view schluessel) {
    // Also guards the path built below: only names from the table are appended to it.
    if (!relmora_bestaetigung(aktion)) return std::unexpected(std::string(kUnbekannteAktion));
    auto sperre = r.verbindungssperre.sperren();
    if (!sperre) return std::unexpected(std::string(kRelmoraSperreVergiftet));
    auto zugriff = relmora_zugriffstoken(r);
    if (!zugriff) return std::unexpected(std::move(zugriff.error()));
    if (!token_brauchbar(token))
        return std::unexpected(
            std::string("Ohne gültige Vorschau kann die Aktion nicht ausgeführt werden."));
    // Expects the text form of a UUID in lower case: 36 characters, hyphens at 8, 13, 18 and 23,
    // hex digits elsewhere. Upper-case digits are refused. The loop stops at the first mismatch,
    // and a wrong length skips it altogether.
    bool schluessel_gut = schluessel.size() == 36;
    for (std::size_t i = 0; schluessel_gut && i < schluessel.size(); ++i) {
        const char c = schluessel[i];
        schluessel_gut = (i == 8 || i == 13 || i == 18 || i == 23)
                             ? c == '-'
                             : ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
    }
    if (!schluessel_gut) return std::unexpected(std::string("Ungültiger Wiederholungsschlüssel."));
    // The body carries nothing but the action token from the preview; the mail is not described
    // again. The caller supplies the idempotency key, so it decides whether a call repeats an
    // earlier one.
    auto antwort = relmora_feedback_anfrage(
        *zugriff, true, "api/mailbox/v1/messages/" + std::string(aktion),
        {{"X-Mailbox-Feedback-Version", "2"}, {"Idempotency-Key", std::string(schluessel)}},
        json{{"action_token", token}});
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    return relmora_ergebnis_lesen(aktion, *antwort);
}

}  // namespace kelvo::app
