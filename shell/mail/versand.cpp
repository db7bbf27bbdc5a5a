// Sending and saving drafts: the mail is queued under the reader (never
// behind a sync), then a detached flush carries it out.

#include <utility>

#include "app/komposition/base64.hpp"
#include "app/laufzeit/hinweis.hpp"
#include "app/laufzeit/nachlauf.hpp"
#include "app/laufzeit/sperren.hpp"
#include "app/mail/adressen.hpp"
#include "app/mail/ordner_sicht.hpp"
#include "app/mail/uebernahme.hpp"
#include "core/utf8.hpp"
#include "core/zeit.hpp"
#include "shell/mail/mailbefehle.hpp"
#include "store/mail/outbox.hpp"

namespace kelvo::shell {

namespace {

constexpr std::string_view kNochNichtHinaus =
    "Die Nachricht liegt im Postausgang, ging aber noch nicht hinaus: ";
constexpr std::string_view kVersandLauf = "versand";
constexpr std::string_view kEntwurfLauf = "entwurf";

// The send flush: every account's outbox, the stamp, and a notice when the
// pass failed or a send of this flush was refused. A send the pass did not
// reach (no error recorded) leaves the notice alone.
void versand_nachlauf(AppState& state, const App& app) {
    auto nachlaeufe = state.nachlaeufe;
    auto stand = state.stand;
    auto hinweis = state.hinweis;
    app::nachlauf_starten(
        state, app.laufzeit, std::string(kVersandLauf), [=](app::Kernzustand& kern) {
            std::vector<std::pair<std::string, std::string>> sendungen;
            {
                std::lock_guard l(nachlaeufe->m);
                sendungen.swap(nachlaeufe->versand);
            }
            auto lauf = app::postausgang_alle_abarbeiten(kern.api, core::jetzt_ms());
            stand->fetch_add(1);
            if (!hinweis) return;
            if (!lauf) {
                app::hinweis_setzen(*hinweis, std::string(kNochNichtHinaus) + lauf.error().text());
                return;
            }
            for (const auto& [konto, token] : sendungen) {
                auto status = store::store_get_outbox_status(kern.api.haupt.speicher, konto, token);
                if (!status || !*status) continue;
                const auto& zeile = **status;
                if (!zeile.done_at && zeile.last_error)
                    app::hinweis_setzen(*hinweis,
                                        std::string(kNochNichtHinaus) + *zeile.last_error);
            }
        });
}

struct Felder {
    std::vector<std::string> an;
    std::optional<std::vector<std::string>> cc;
    std::optional<std::vector<std::string>> bcc;
    std::string betreff;
    std::string html;
    std::optional<std::vector<app::AnhangEingang>> anhaenge;
    std::optional<std::string> konto;
    std::optional<std::string> uebernahme;
};

std::expected<void, std::string> einreihen(AppState& state, const App& app, Felder f, bool senden) {
    const std::string marke =
        f.uebernahme ? std::string(core::utf8::trimmen(*f.uebernahme)) : std::string();
    std::vector<app::MimeAnhang> uebernommen;
    if (!marke.empty()) {
        auto genommen = app::weiterleitung_anhaenge_nehmen(*state.uebernahmen, marke);
        if (!genommen) return std::unexpected(genommen.error().text());
        uebernommen = std::move(*genommen);
    }
    auto nachricht = nachricht_zusammenstellen(
        std::move(f.an), f.cc.value_or(std::vector<std::string>{}),
        f.bcc.value_or(std::vector<std::string>{}), std::move(f.betreff), std::move(f.html),
        f.anhaenge.value_or(std::vector<app::AnhangEingang>{}), std::move(uebernommen));
    if (!nachricht) return std::unexpected(std::move(nachricht.error()));

    std::string konto;
    std::string token;
    {
        auto leser = app::sperren_gemessen(*state.leser, app::kWartenLeser);
        if (!leser) return std::unexpected(std::move(leser.error()));
        auto k = app::konto_getrimmt_oder_ms_konto(**leser, f.konto);
        if (!k) return std::unexpected(k.error().text());
        konto = std::move(*k);
        auto r = app::nachricht_einreihen(**leser, konto, *nachricht, core::jetzt_ms(), senden);
        if (!r) return std::unexpected(r.error().text());
        token = std::move(*r);
    }
    app::stand_erhoehen(state);
    if (f.uebernahme) app::weiterleitung_entfernen(*state.uebernahmen, marke);
    if (senden) {
        {
            std::lock_guard l(state.nachlaeufe->m);
            state.nachlaeufe->versand.emplace_back(std::move(konto), std::move(token));
        }
        versand_nachlauf(state, app);
    } else {
        alle_abarbeiten(state, app, kEntwurfLauf, app::Stempelregel::immer);
    }
    return {};
}

}  // namespace

std::expected<app::AusgehendeNachricht, std::string> nachricht_zusammenstellen(
    std::vector<std::string> an, std::vector<std::string> cc, std::vector<std::string> bcc,
    std::string betreff, std::string html, const std::vector<app::AnhangEingang>& anhaenge,
    std::vector<app::MimeAnhang> uebernommen) {
    app::AusgehendeNachricht n;
    n.anhaenge = std::move(uebernommen);
    for (const auto& a : anhaenge) {
        auto daten = app::base64_dekodieren(a.daten);
        if (!daten) return std::unexpected("Der Anhang „" + a.name + "“ kam unlesbar an.");
        n.anhaenge.push_back(app::MimeAnhang{a.name, a.art, std::move(*daten)});
    }
    n.an = std::move(an);
    n.cc = std::move(cc);
    n.bcc = std::move(bcc);
    n.betreff = std::move(betreff);
    n.html = std::move(html);
    return n;
}

std::expected<void, std::string> senden(
    Zustand<AppState> state, App app, std::vector<std::string> an,
    std::optional<std::vector<std::string>> cc, std::optional<std::vector<std::string>> bcc,
    std::string betreff, std::string html, std::optional<std::vector<app::AnhangEingang>> anhaenge,
    std::optional<std::string> konto, std::optional<std::string> uebernahme) {
    return einreihen(
        *state, app,
        Felder{std::move(an), std::move(cc), std::move(bcc), std::move(betreff), std::move(html),
               std::move(anhaenge), std::move(konto), std::move(uebernahme)},
        true);
}

std::expected<void, std::string> entwurf_speichern(
    Zustand<AppState> state, App app, std::vector<std::string> an,
    std::optional<std::vector<std::string>> cc, std::optional<std::vector<std::string>> bcc,
    std::string betreff, std::string html, std::optional<std::vector<app::AnhangEingang>> anhaenge,
    std::optional<std::string> konto, std::optional<std::string> uebernahme) {
    return einreihen(
        *state, app,
        Felder{std::move(an), std::move(cc), std::move(bcc), std::move(betreff), std::move(html),
               std::move(anhaenge), std::move(konto), std::move(uebernahme)},
        false);
}

std::expected<std::vector<core::Address>, std::string> adressen(Zustand<AppState> state) {
    auto leser = state->leser->sperren();
    if (!leser) return std::unexpected(std::string(app::kKernUnklar));
    auto namen = app::bekannte_namen_laden(**leser);
    if (!namen) return std::unexpected(namen.error().text());
    std::vector<core::Address> liste;
    liste.reserve(namen->size());
    for (auto& n : *namen) liste.push_back(core::Address{std::move(n.name), std::move(n.adresse)});
    return liste;
}

}  // namespace kelvo::shell
