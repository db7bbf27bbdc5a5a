// Sending and saving drafts: the bodies hand the fields to the entry
// (app/mail/versand/versandauftrag), which queues under the reader and starts the
// flush; the answer carries nothing of the queued order.

#include <utility>

#include "app/laufzeit/im_betrieb.hpp"
#include "app/mail/adressen.hpp"
#include "app/mail/versand/versandauftrag.hpp"
#include "shell/mail/mailbefehle.hpp"

namespace kelvo::shell {

namespace {

// Builds the one order that both sending and saving a draft hand on, so the two commands treat
// their fields alike. The arguments are taken by value and moved through; absent lists become
// empty lists, while an absent account or hand-over stays absent for the entry to judge.
app::Versandauftrag auftrag(std::vector<std::string> an, std::optional<std::vector<std::string>> cc,
                            std::optional<std::vector<std::string>> bcc, std::string betreff,
                            std::string html,
                            std::optional<std::vector<app::AnhangEingang>> anhaenge,
                            std::optional<std::string> konto, std::optional<std::string> uebernahme,
                            std::optional<std::string> antwort_auf,
                            std::optional<std::string> antwort_konto) {
    std::optional<app::Antwortquelle> quelle;
    // An empty antwort_auf counts as no reply at all. With antwort_auf "" and antwort_konto "k",
    // quelle stays empty and "k" is dropped.
    if (antwort_auf && !antwort_auf->empty())
        quelle = app::Antwortquelle{std::move(antwort_konto), std::move(*antwort_auf)};
    // The fields are set by position, not by name. A field added or moved in Versandauftrag or
    // AusgehendeNachricht must be followed here, or values of the same type land in the wrong
    // place without an error.
    return app::Versandauftrag{
        app::AusgehendeNachricht{std::move(an),
                                 std::move(cc).value_or(std::vector<std::string>{}),
                                 std::move(bcc).value_or(std::vector<std::string>{}),
                                 std::move(betreff),
                                 std::move(html),
                                 {},
                                 std::nullopt},
        std::move(anhaenge).value_or(std::vector<app::AnhangEingang>{}),
        std::move(konto),
        std::move(uebernahme),
        std::nullopt,
        std::nullopt,
        std::move(quelle)};
}

}  // namespace

// Success means the order was accepted, not that the mail went out: the flush runs detached, and a
// refusal by the mail server shows up later as a notice and in the outbox.
app::AppResult<void> senden(Zustand<AppState> state, App app, std::vector<std::string> an,
                            std::optional<std::vector<std::string>> cc,
                            std::optional<std::vector<std::string>> bcc, std::string betreff,
                            std::string html,
                            std::optional<std::vector<app::AnhangEingang>> anhaenge,
                            std::optional<std::string> konto, std::optional<std::string> uebernahme,
                            std::optional<std::string> antwortAuf,
                            std::optional<std::string> antwortKonto) {
    auto r = app::mail_senden(
        *state,
        auftrag(std::move(an), std::move(cc), std::move(bcc), std::move(betreff), std::move(html),
                std::move(anhaenge), std::move(konto), std::move(uebernahme), std::move(antwortAuf),
                std::move(antwortKonto)),
        app::Aufrufer{app.laufzeit});
    // Only the error passes through; the success value of mail_senden is dropped, so the window
    // receives null.
    if (!r) return std::unexpected(std::move(r.error()));
    return {};
}

app::AppResult<void> entwurf_speichern(
    Zustand<AppState> state, App app, std::vector<std::string> an,
    std::optional<std::vector<std::string>> cc, std::optional<std::vector<std::string>> bcc,
    std::string betreff, std::string html, std::optional<std::vector<app::AnhangEingang>> anhaenge,
    std::optional<std::string> konto, std::optional<std::string> uebernahme,
    std::optional<std::string> antwortAuf, std::optional<std::string> antwortKonto) {
    // The app:: qualifier is needed, since this function bears the same name and would otherwise
    // be the one found first.
    auto r = app::entwurf_speichern(
        *state,
        auftrag(std::move(an), std::move(cc), std::move(bcc), std::move(betreff), std::move(html),
                std::move(anhaenge), std::move(konto), std::move(uebernahme), std::move(antwortAuf),
                std::move(antwortKonto)),
        app::Aufrufer{app.laufzeit});
    if (!r) return std::unexpected(std::move(r.error()));
    return {};
}

// Reads under the reader alone, so the completion of addresses does not wait for the core.
app::AppResult<std::vector<core::Address>> adressen(Zustand<AppState> state) {
    return app::im_leser(*state, [](store::Store& s) { return app::bekannte_adressen_laden(s); });
}

}  // namespace kelvo::shell
