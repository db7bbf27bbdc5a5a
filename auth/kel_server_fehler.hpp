#pragma once

// The error of every Kel-Server operation, and the credential-store texts
// that the Kel-Server sign-in and the Kel-Server client share.

#include <string>
#include <string_view>

namespace kelvo::auth {

inline constexpr std::string_view kAnmeldespeicherNichtVerfuegbar =
    "Der Anmeldespeicher ist nicht verfügbar.";
inline constexpr std::string_view kAnmeldungNichtAbgelegt =
    "Die Anmeldung konnte nicht im Anmeldespeicher abgelegt werden.";
inline constexpr std::string_view kAnmeldungNichtEntfernt =
    "Die Anmeldung konnte nicht aus dem Anmeldespeicher entfernt werden.";

struct KelServerFehler {
    enum class Art {
        KeineAntwort,         // transport failure, time-out, 408, 429, 5xx
        SchluesselAbgelehnt,  // 401, or a sign-in that is no longer accepted
        KeinRecht,            // 403, with a text
        EintragUnbekannt,     // 404
        Konflikt,             // 409, with a text
        Antwortfehler,        // another refusal or an unusable answer, with a text
        Vorbereitung,         // a local problem or wrong input, with a text
    };
    Art art = Art::KeineAntwort;
    std::string meldung;  // the text of the kinds that carry one

    [[nodiscard]] static KelServerFehler keine_antwort() { return {Art::KeineAntwort, {}}; }
    [[nodiscard]] static KelServerFehler schluessel_abgelehnt() {
        return {Art::SchluesselAbgelehnt, {}};
    }
    [[nodiscard]] static KelServerFehler antwortfehler(std::string_view text) {
        return {Art::Antwortfehler, std::string(text)};
    }
    [[nodiscard]] static KelServerFehler vorbereitung(std::string_view text) {
        return {Art::Vorbereitung, std::string(text)};
    }

    [[nodiscard]] std::string text() const;

    friend bool operator==(const KelServerFehler&, const KelServerFehler&) = default;
};

[[nodiscard]] inline std::string kel_server_fehler_text(const KelServerFehler& f) {
    return f.text();
}

}  // namespace kelvo::auth
