/*
 * Lets the main window ask the relay about a stored mail. A report passes through three stages:
 * the account and the stored mail are checked under the reader lock, a fresh copy is fetched from
 * the provider on the pool under the core lock, and then the relay is asked with neither lock held
 * by the caller. Each stage returns its error text at once, so a failure before the last one means
 * that nothing was sent. Executing a previewed action skips the first two stages, because the
 * token is enough.
 */
#include "app/relmora/melden.hpp"

#include <future>
#include <memory>

#include "app/laufzeit/kontowahl.hpp"
#include "app/laufzeit/sperren.hpp"
#include "app/mail/anbieter_holen.hpp"
#include "app/mail/mail_laden.hpp"
#include "app/relmora/anfrage.hpp"
#include "app/relmora/feedback.hpp"

namespace kelvo::app {

namespace {

constexpr std::string_view kHauptfenster = "main";

// The account the relay is asked for: the given one, else the main account.
std::expected<std::string, std::string> konto_waehlen(store::Store& s,
                                                      const std::optional<std::string>& konto) {
    // Read even when an account is given, so a store that cannot be read fails here in both cases.
    // Whether the given account exists is not checked at this point.
    auto haupt = hauptkonto_text(s);
    if (!haupt) return std::unexpected(haupt.error().text());
    if (konto) return *konto;
    if (*haupt) return **haupt;
    return std::unexpected(std::string("Kein Postfach verbunden."));
}

// The account under the reader, and with an id the proof that its mail is stored.
std::expected<std::string, std::string> konto_unter_leser(Betrieb& b,
                                                          const std::optional<std::string>& konto,
                                                          const std::string* id) {
    // The guard lives until this function returns, so the reader is free again before the slow
    // steps begin.
    auto leser = sperren_gemessen(*b.leser, kWartenLeser);
    if (!leser) return std::unexpected(std::move(leser.error()));
    auto k = konto_waehlen(**leser, konto);
    // Without an id the account is all that is wanted.
    if (!k || id == nullptr) return k;
    // A failed read and a mail that is not there are different errors. The row itself is not
    // passed on.
    auto gespeichert = mail_laden(**leser, *k, *id);
    if (!gespeichert) return std::unexpected(gespeichert.error().text());
    if (!*gespeichert) return std::unexpected(std::string("Nachricht nicht gefunden."));
    return k;
}

using Abruf = std::expected<core::Message, std::string>;

// The provider's copy under one try of the core, on the pool; the wait for it is bounded. A
// fetch that outlives the bound keeps the core until the provider returns: the core is never
// handed from one thread to another.
Abruf nachricht_holen(Betrieb& b, core::Laufzeit& laufzeit, const std::string& konto,
                      const std::string& id, std::chrono::milliseconds frist) {
    // Shared with the task, because the caller may give up first. The late result then still has a
    // place to go and is dropped with the last owner.
    auto versprechen = std::make_shared<std::promise<Abruf>>();
    auto zukunft = versprechen->get_future();
    // Everything is captured by value; references to the arguments could dangle after a timeout.
    laufzeit.starten([kern = b.kern, versprechen, konto, id] {
        auto z = kern->versuchen();
        // An empty outer value means the core is busy, while a failure inside means its state is
        // unclear. Both answer at once instead of waiting.
        if (!z) {
            versprechen->set_value(std::unexpected(std::string(kPostfachAbgleich)));
            return;
        }
        if (!*z) {
            versprechen->set_value(std::unexpected(std::string(kKernUnklar)));
            return;
        }
        auto m = nachricht_vom_anbieter_holen((**z)->api, konto, id);
        // Releases the core before the caller is woken, so that it is not still locked when the
        // caller goes on.
        z.reset();
        versprechen->set_value(m ? Abruf(std::move(*m)) : Abruf(std::unexpected(m.error().text())));
    });
    // The limit also covers the time the task waits for a free thread. Giving up does not cancel
    // the task.
    if (zukunft.wait_for(frist) != std::future_status::ready)
        return std::unexpected(std::string(kNachrichtZuLangsam));
    return zukunft.get();
}

}  // namespace

Relmoraergebnis relmora_faehigkeiten_fuer_fenster(Betrieb& b, Relmorabetrieb& r,
                                                  std::string_view fenster,
                                                  const std::optional<std::string>& konto) {
    if (fenster != kHauptfenster) return std::unexpected(std::string(kNurHauptfenster));
    auto konto_id = konto_unter_leser(b, konto, nullptr);
    if (!konto_id) return std::unexpected(std::move(konto_id.error()));
    return relmora_feedback_faehigkeiten(r, *konto_id);
}

Relmoraergebnis relmora_mail_melden(Betrieb& b, Relmorabetrieb& r, core::Laufzeit& laufzeit,
                                    Meldeweg weg, std::string_view fenster, const std::string& id,
                                    const std::string& aktion,
                                    const std::optional<std::string>& konto,
                                    std::chrono::milliseconds frist) {
    if (fenster != kHauptfenster) return std::unexpected(std::string(kNurHauptfenster));
    // Checked before any lock or fetch, so a wrong name costs nothing.
    if (!relmora_bestaetigung(aktion)) return std::unexpected(std::string(kUnbekannteAktion));
    auto konto_id = konto_unter_leser(b, konto, &id);
    if (!konto_id) return std::unexpected(std::move(konto_id.error()));
    auto nachricht = nachricht_holen(b, laufzeit, *konto_id, id, frist);
    if (!nachricht) return std::unexpected(std::move(nachricht.error()));
    // The preview changes nothing yet and returns a token to confirm with; the direct way reports
    // in one step.
    return weg == Meldeweg::Vorschau ? relmora_feedback_vorschau(r, aktion, *konto_id, *nachricht)
                                     : relmora_nachricht_anfrage(r, aktion, *konto_id, *nachricht);
}

Relmoraergebnis relmora_aktion_fuer_fenster(Relmorabetrieb& r, std::string_view fenster,
                                            std::string_view aktion, std::string_view token,
                                            std::string_view schluessel) {
    // Only the window is checked here; the called function checks action, token and key before it
    // sends.
    if (fenster != kHauptfenster) return std::unexpected(std::string(kNurHauptfenster));
    return relmora_feedback_abschicken(r, aktion, token, schluessel);
}

}  // namespace kelvo::app
