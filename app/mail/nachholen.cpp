/*
 * Decides whether an opened message needs more data from its provider and fetches it in the
 * background. `nachholung_starten` asks `nachholung_bestimmen` for the kind of follow-up, claims
 * the message if attachments are wanted, and hands a task with its own copies of all it needs to
 * the runtime. The task stores what it gets and raises the shared stamp on success; every failure
 * ends it silently.
 */
#include "app/mail/nachholen.hpp"

#include "ews/backend.hpp"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/mail/anbieter_holen.hpp"
#include "store/mail/nachrichten.hpp"

#include "platform/text.hpp"

namespace kelvo::app {

namespace {

constexpr auto kAnspruchDauer = std::chrono::seconds(300);

// The handles the follow-ups keep alive.
struct Griffe {
    Anhangsregistergriff anhaenge;
    std::shared_ptr<core::Gesperrt<store::Store>> speicher;
    std::shared_ptr<core::Gesperrt<Kernzustand>> kern;
    std::shared_ptr<std::atomic<std::uint64_t>> stand;
};

// `bisher` holds the attachment ids seen when the message was opened and goes to the store along
// with the new list.
void anhaenge_nachholen(const Griffe& state, const std::string& konto, const std::string& id,
                        const std::vector<std::string>& bisher) {
    if (!state.anhaenge || !state.speicher) return;
    auto backend = anbieter_im_register(*state.anhaenge, konto);
    if (!backend || backend->konto != konto) return;
    auto items = core::fetch_message_weiterleiten(backend->anbieter, {id});
    if (!items) return;
    for (const auto& item : *items) {
        const auto* m = std::get_if<core::Message>(&item);
        if (m == nullptr || m->id != id) continue;
        // The store is locked only after the provider has answered, so a slow fetch does not hold
        // it.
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
    // Only tries for the core and gives up when it is busy.
    auto kern = state.kern->versuchen();
    if (!kern || !*kern) return;
    auto gespeichert = nachricht_nachschlagen((**kern)->api, konto, id);
    // Releases the core before the stamp is raised.
    kern.reset();
    if (gespeichert && *gespeichert) state.stand->fetch_add(1);
}

}  // namespace

bool ist_signierter_anhang(std::string_view art, std::string_view name) {
    return ews::ews_ist_signiert(art, name);
}

Nachholung nachholung_bestimmen(const MailDto& mail) {
    const bool signiert =
        std::any_of(mail.anhaenge.begin(), mail.anhaenge.end(),
                    [](const AnhangDto& a) { return ist_signierter_anhang(a.art, a.name); });
    // Attachments are checked first: a message that also has "cid:" in its HTML gets the
    // attachment follow-up alone.
    if ((mail.zeile.hasAttachments && mail.anhaenge.empty()) || signiert)
        return Nachholung::anhaenge;
    if (mail.html && mail.html->find("cid:") != std::string::npos) return Nachholung::nachricht;
    if (mail.zeile.anlass && mail.zeile.anlass->art == "termin" && !mail.zeile.anlass->einladung)
        return Nachholung::nachricht;
    return Nachholung::keine;
}

bool nachholung_beanspruchen(std::string_view konto, std::string_view id,
                             std::chrono::steady_clock::time_point jetzt) {
    static std::mutex m;
    static std::map<std::pair<std::string, std::string>, std::chrono::steady_clock::time_point>
        ansprueche;
    std::lock_guard l(m);
    // Expired claims go before the new one is tried, otherwise an old entry would block its
    // message for good. The age is cut to whole seconds: 299.9 counts as 299 and still holds.
    std::erase_if(ansprueche, [&](const auto& e) {
        return std::chrono::duration_cast<std::chrono::seconds>(jetzt - e.second) >= kAnspruchDauer;
    });
    // An existing claim keeps its time, so refused attempts do not extend it.
    return ansprueche.emplace(std::pair{platform::klein_ascii(konto), std::string(id)}, jetzt)
        .second;
}

void nachholung_starten(Betrieb& b, core::Laufzeit* laufzeit, std::string konto,
                        const MailDto& mail) {
    const auto art = nachholung_bestimmen(mail);
    // Leaving here without a runtime uses up no claim.
    if (art == Nachholung::keine || !laufzeit) return;
    // Copies of the handles, since the task may outlive `b` and `mail`.
    Griffe g{b.anhaenge, b.speicher, b.kern, b.stand};
    if (art == Nachholung::anhaenge) {
        if (!nachholung_beanspruchen(konto, mail.zeile.id)) return;
        std::vector<std::string> bisher;
        for (const auto& a : mail.anhaenge) bisher.push_back(a.id);
        laufzeit->starten(
            [g, konto = std::move(konto), id = mail.zeile.id, bisher = std::move(bisher)] {
                anhaenge_nachholen(g, konto, id, bisher);
            });
        return;
    }
    laufzeit->starten(
        [g, konto = std::move(konto), id = mail.zeile.id] { nachricht_nachholen(g, konto, id); });
}

}  // namespace kelvo::app
