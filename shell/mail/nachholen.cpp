// The follow-ups of opening a message: a missing or signed attachment list
// fetched through the provider registry (never under the core), or the whole
// message fetched again when the core is free at once. Both are detached,
// report nothing and raise the stamp only when they stored something.

#include <utility>

#include "app/mail/anbieter_holen.hpp"
#include "app/mail/nachholen.hpp"
#include "shell/mail/mailbefehle.hpp"
#include "store/mail/nachrichten.hpp"

namespace kelvo::shell {

namespace {

// The handles the follow-ups keep alive.
struct Griffe {
    app::Anhangsregistergriff anhaenge;
    std::shared_ptr<core::Gesperrt<store::Store>> speicher;
    std::shared_ptr<core::Gesperrt<app::Kernzustand>> kern;
    std::shared_ptr<std::atomic<std::uint64_t>> stand;
};

void anhaenge_nachholen(const Griffe& state, const std::string& konto, const std::string& id,
                        const std::vector<std::string>& bisher) {
    if (!state.anhaenge || !state.speicher) return;
    auto backend = app::anbieter_im_register(*state.anhaenge, konto);
    if (!backend || backend->konto != konto) return;
    auto items = core::fetch_message_weiterleiten(backend->anbieter, {id});
    if (!items) return;
    for (const auto& item : *items) {
        const auto* m = std::get_if<core::Message>(&item);
        if (m == nullptr || m->id != id) continue;
        auto speicher = state.speicher->sperren();
        if (!speicher) return;
        auto ersetzt =
            store::store_replace_message_anhaenge(**speicher, konto, id, bisher, m->attachments);
        if (ersetzt && *ersetzt) state.stand->fetch_add(1);
        return;
    }
}

void nachricht_nachholen(const Griffe& state, const std::string& konto, const std::string& id) {
    if (!state.kern) return;
    auto kern = state.kern->versuchen();
    if (!kern || !*kern) return;
    auto gespeichert = app::nachricht_nachschlagen((**kern)->api, konto, id);
    kern.reset();
    if (gespeichert && *gespeichert) state.stand->fetch_add(1);
}

}  // namespace

void nachholung_starten(AppState& state, const App& app, std::string konto, const MailDto& mail) {
    const auto art = app::nachholung_bestimmen(mail);
    if (art == app::Nachholung::keine || !app.laufzeit) return;
    Griffe g{state.anhaenge, state.speicher, state.kern, state.stand};
    if (art == app::Nachholung::anhaenge) {
        if (!app::nachholung_beanspruchen(konto, mail.zeile.id)) return;
        std::vector<std::string> bisher;
        for (const auto& a : mail.anhaenge) bisher.push_back(a.id);
        app.laufzeit->starten(
            [g, konto = std::move(konto), id = mail.zeile.id, bisher = std::move(bisher)] {
                anhaenge_nachholen(g, konto, id, bisher);
            });
        return;
    }
    app.laufzeit->starten(
        [g, konto = std::move(konto), id = mail.zeile.id] { nachricht_nachholen(g, konto, id); });
}

}  // namespace kelvo::shell
