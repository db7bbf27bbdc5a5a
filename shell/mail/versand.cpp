// Sending and saving drafts: the bodies hand the fields to the use cases
// (app/mail/versandauftrag), which queue under the reader and start the flush.

#include <utility>

#include "app/mail/adressen.hpp"
#include "app/mail/versandauftrag.hpp"
#include "shell/mail/mailbefehle.hpp"

namespace kelvo::shell {

namespace {

app::Versandauftrag auftrag(std::vector<std::string> an, std::optional<std::vector<std::string>> cc,
                            std::optional<std::vector<std::string>> bcc, std::string betreff,
                            std::string html,
                            std::optional<std::vector<app::AnhangEingang>> anhaenge,
                            std::optional<std::string> konto,
                            std::optional<std::string> uebernahme) {
    return app::Versandauftrag{
        app::AusgehendeNachricht{std::move(an),
                                 std::move(cc).value_or(std::vector<std::string>{}),
                                 std::move(bcc).value_or(std::vector<std::string>{}),
                                 std::move(betreff),
                                 std::move(html),
                                 {}},
        std::move(anhaenge).value_or(std::vector<app::AnhangEingang>{}), std::move(konto),
        std::move(uebernahme)};
}

}  // namespace

std::expected<void, std::string> senden(
    Zustand<AppState> state, App app, std::vector<std::string> an,
    std::optional<std::vector<std::string>> cc, std::optional<std::vector<std::string>> bcc,
    std::string betreff, std::string html, std::optional<std::vector<app::AnhangEingang>> anhaenge,
    std::optional<std::string> konto, std::optional<std::string> uebernahme) {
    return app::mail_senden(
        *state, app.laufzeit,
        auftrag(std::move(an), std::move(cc), std::move(bcc), std::move(betreff), std::move(html),
                std::move(anhaenge), std::move(konto), std::move(uebernahme)));
}

std::expected<void, std::string> entwurf_speichern(
    Zustand<AppState> state, App app, std::vector<std::string> an,
    std::optional<std::vector<std::string>> cc, std::optional<std::vector<std::string>> bcc,
    std::string betreff, std::string html, std::optional<std::vector<app::AnhangEingang>> anhaenge,
    std::optional<std::string> konto, std::optional<std::string> uebernahme) {
    return app::entwurf_speichern(
        *state, app.laufzeit,
        auftrag(std::move(an), std::move(cc), std::move(bcc), std::move(betreff), std::move(html),
                std::move(anhaenge), std::move(konto), std::move(uebernahme)));
}

std::expected<std::vector<core::Address>, std::string> adressen(Zustand<AppState> state) {
    return app::unter_leser(*state,
                            [](store::Store& s) { return app::bekannte_adressen_laden(s); });
}

}  // namespace kelvo::shell
