/*
 * Sends one request to the relay and reduces the outcome to either parsed JSON or one German
 * sentence for the user. The HTTP status is judged first, then the body is parsed, and only then
 * does a 422 get its explanation from the parsed body. The one-step message action first runs the
 * shared preparation from the feedback code, which checks the action, takes the link lock and
 * fetches the token, and then goes through the same request path.
 */
#include "app/relmora/anfrage.hpp"

#include "app/relmora/feedback.hpp"
#include "core/json.hpp"
#include "core/utf8.hpp"

namespace kelvo::app {

namespace {

using nlohmann::json;

constexpr std::size_t kApiHoechstens = 2'000'000;

// The relay's answer to a status, before its body counts; none for 2xx and 422.
std::optional<std::string> status_text(long status) {
    if (status == 404)
        return "Die Nachricht ist nicht mehr verfügbar oder die Postfach-API fehlt auf dem Server.";
    if (status == 403)
        return "Für dieses Postfach fehlt die Freigabe in Relmora oder sie wurde widerrufen. Bitte "
               "ein anderes Postfach wählen und die Freigaben im Relmora-Portal prüfen.";
    if (status == 401)
        return "Der Postfachschlüssel ist ungültig oder abgelaufen. Bitte neu verbinden.";
    // 422 passes like a success because its body says why the action was refused; relmora_anfrage
    // turns it into an error after parsing.
    if ((status >= 200 && status <= 299) || status == 422) return std::nullopt;
    return "Relmora hat die Anfrage abgelehnt (HTTP " + std::to_string(status) + ").";
}

}  // namespace

Relmoraergebnis relmora_anfrage(const RelmoraZugriff& zugriff, std::string_view pfad, bool post,
                                const std::optional<json>& body) {
    auto antwort = relmora_api_senden(zugriff, {.post = post,
                                                .pfad = std::string(pfad),
                                                .kopfzeilen = {},
                                                .body = body,
                                                .hoechstens = kApiHoechstens});
    if (!antwort) {
        // A failed call can still carry a status, with 0 meaning none. A status that status_text
        // has no sentence for, such as 200, falls through to the text for the kind of failure.
        if (antwort.error().status != 0)
            if (auto t = status_text(antwort.error().status)) return std::unexpected(std::move(*t));
        return std::unexpected(relmora_api_fehlertext(antwort.error().art));
    }
    if (auto t = status_text(antwort->status)) return std::unexpected(std::move(*t));
    auto wert = core::json::parse_ohne_doppelte(antwort->body);
    if (!wert)
        return std::unexpected(std::string("Relmora hat keine gültige API-Antwort geliefert."));
    if (antwort->status == 422) return std::unexpected(relmora_aktionsfehler_text(*wert));
    return std::move(*wert);
}

// A usable `message` from the relay wins over the texts kept here. Without one, a known `state`
// picks the sentence, and an unknown state or a non-object gets the general one.
std::string relmora_aktionsfehler_text(const json& antwort) {
    if (antwort.is_object()) {
        if (auto it = antwort.find("message"); it != antwort.end())
            if (auto t = relmora_antworttext(*it)) return std::move(*t);
        if (auto it = antwort.find("state"); it != antwort.end() && it->is_string()) {
            const auto& s = it->get_ref<const std::string&>();
            if (s == "personal-proof")
                return "Für diesen Absender fehlt der Prüfnachweis. Eine dauerhafte Sperre ist "
                       "noch "
                       "nicht möglich.";
            if (s == "personal-paused")
                return "Persönliche Spamfilter-Aktionen sind in Relmora derzeit pausiert.";
            if (s == "no-sender") return "Der Absender lässt sich nicht eindeutig bestimmen.";
            if (s == "own-domain")
                return "Die eigene Domain kann nicht blockiert werden. Bitte als Spam melden.";
            if (s == "no-org")
                return "Für diese Nachricht ist keine Organisations-Sperrliste verfügbar.";
        }
    }
    return "Relmora konnte diese Aktion nicht ausführen.";
}

Relmoraergebnis relmora_nachricht_anfrage(Relmorabetrieb& r, std::string_view aktion,
                                          std::string_view mailbox,
                                          const core::Message& nachricht) {
    // `anfrage` owns the link lock, so it must live until the request below has returned. The
    // preparation also refuses unknown actions, so only names from the action table reach the
    // path.
    auto anfrage = relmora_mailanfrage_vorbereiten(r, aktion, mailbox, nachricht);
    if (!anfrage) return std::unexpected(std::move(anfrage.error()));
    return relmora_anfrage(anfrage->zugriff, "api/mailbox/v1/messages/" + std::string(aktion), true,
                           anfrage->body);
}

}  // namespace kelvo::app
