#pragma once

// Carrying out the queued message changes: the outbox executor of the sync
// engine for one account or for every connected account, each followed by
// the refresh of the folders the carried-out orders touched. Also the flush
// that mail commands start after a local change, written against any lock
// that hands out the core, so the shell can run it with its own.

#include <concepts>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/abgleich/abgleich.hpp"
#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/kern.hpp"
#include "core/zeit/zeit.hpp"

namespace kelvo::app {

// The orders the executor completed for the account (exact id; none
// connected: "Dieses Postfach ist nicht angebunden."). A failing refresh
// afterwards does not count: it goes to the performance log, and its markers
// make the next run repeat it.
[[nodiscard]] AppResult<std::uint64_t> postausgang_konto_abarbeiten(
    Kern& kern, std::string_view konto, std::int64_t jetzt_ms, const Abgleichgrenzen& grenzen = {});

// An account whose outbox run failed, with its error.
using Kontofehler = std::function<void(std::string_view konto, const AppError& fehler)>;

// The main account first (also while none is connected), then each shared
// mailbox. Every account is tried, one's failure does not keep the next
// from sending; each failure goes to `melden`, and the first is the answer.
[[nodiscard]] AppResult<std::uint64_t> postausgang_alle_abarbeiten(
    Kern& kern, std::int64_t jetzt_ms, const Abgleichgrenzen& grenzen = {},
    const Kontofehler& melden = {});

// When a follow-up flush raises the change stamp.
enum class Stempelregel {
    immer,                  // after every finished flush, success or failure
    bei_erfolg_mit_anzahl,  // only after a successful flush that carried out an order
    nie,
};

[[nodiscard]] bool stempel_faellig(Stempelregel regel, const AppResult<std::uint64_t>& ergebnis);

// The follow-up flush with the core already held: runs every account's
// outbox with the current time (each failure to `melden`), then raises the
// stamp (still under the core) as the rule says. The outcome is returned for
// callers that report it.
AppResult<std::uint64_t> postausgang_nachlauf_unter_kern(
    Kern& kern, Stempelregel regel, const std::function<void()>& stempel_erhoehen,
    const Kontofehler& melden = {});

// The application part of whatever core the lock hands out: the core itself,
// or a larger core that holds it as `api`.
inline Kern& anwendungskern(Kern& kern) { return kern; }
template <class K>
requires requires(K& k) {
    { k.api } -> std::convertible_to<Kern&>;
}
Kern& anwendungskern(K& kern) { return kern.api; }

// The follow-up job: `kern_sperren()` waits for the core lock and answers an
// access that dereferences to the core and holds the lock while it lives, or
// something false when the lock is poisoned; then nothing happens at all.
// A failing account goes to `melden`.
template <class KernSperren>
void postausgang_nachlauf(KernSperren&& kern_sperren, Stempelregel regel,
                          const std::function<void()>& stempel_erhoehen,
                          const Kontofehler& melden = {}) {
    auto zugriff = kern_sperren();
    if (!zugriff) return;
    // Each failure has gone to `melden`; the outcome itself tells nothing more.
    static_cast<void>(postausgang_nachlauf_unter_kern(anwendungskern(**zugriff), regel,
                                                      stempel_erhoehen, melden));
}

// The command job of `postausgang_anstossen`: the count, or the error; a
// poisoned core answers `vergiftet_text` alone.
template <class KernSperren>
AppResult<std::uint64_t> postausgang_anstossen(KernSperren&& kern_sperren,
                                               std::string_view vergiftet_text) {
    auto zugriff = kern_sperren();
    if (!zugriff) return std::unexpected(AppError::ungueltig(std::string(vergiftet_text)));
    auto r = postausgang_alle_abarbeiten(anwendungskern(**zugriff), core::jetzt_ms());
    if (!r) return std::unexpected(std::move(r.error()));
    return *r;
}

}  // namespace kelvo::app
