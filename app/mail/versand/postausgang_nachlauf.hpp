#pragma once

// The follow-up flushes of the mail use cases: after a local change, a send
// or a draft, a flush carries the outbox to the provider once the core is
// free (one waiting flush per kind; a later change rides with it). A flush
// over all accounts tries every account; each account that fails goes to the
// notice slot and the performance log. A failed order keeps its error in its
// outbox row (`last_error`), where the outbox view shows it and the next
// flush or pass tries it again; the send flush also reports a refused send
// of its own through the notice slot.

#include <expected>
#include <string>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "core/laufzeit.hpp"

namespace kelvo::app {

// The flushes over every account, by what the change stamp does afterwards.
enum class Nachlaufart {
    alle_still,      // never raised (read marks, flags, answered state, categories)
    alle_mit_stand,  // raised when an order was carried out (deletions, retries)
    entwurf,         // raised whatever came of it (drafts)
    versand,         // raised whatever came of it; a refused send of this flush sets the notice
};

// Starts the flush of that kind unless one waits already. With a runtime it
// tries the core on the runtime's timer; without one it runs on the caller's
// thread.
void postausgang_nachlauf_starten(Betrieb& b, core::Laufzeit* laufzeit, Nachlaufart art);

// At start, before the accounts' passes: every send an earlier process left
// claimed is decided at once from the send journal (a released one shows as
// waiting), then the flush over every account sends the released ones and
// settles the others, without waiting for a pass.
void postausgang_beim_start(Betrieb& b, core::Laufzeit* laufzeit);

// One account's flush, the stamp raised whatever came of it (moves).
void konto_nachlauf_starten(Betrieb& b, core::Laufzeit* laufzeit, std::string konto);

// A queued send (account, client token) whose outcome the next send flush
// reports: after a pass that did not fail, a send still pending with an
// error sets the notice.
void versand_vormerken(Betrieb& b, std::string konto, std::string token);

// After a flush or a pass: the notice that a send did not go out goes once no send waits
// with an error any more, so a cause that is over never stays in view.
void versandhinweis_aufheben(Hinweisfach* hinweis, store::Store& store);

// Puts a pending order back for a new attempt under the reader, then the
// flush over every account with the stamp.
[[nodiscard]] AppResult<void> postausgang_erneut(Betrieb& b, core::Laufzeit* laufzeit,
                                                 std::string_view marke);

}  // namespace kelvo::app
