#pragma once

// Local views of the outbox: an account's pending orders, the result of one
// order by its client token, and discarding an order that has not run.
// None of them talks to a provider.

#include <optional>
#include <string_view>
#include <vector>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "app/laufzeit/sichten_konto.hpp"
#include "app/mail/sichten_mail.hpp"
#include "store/mail/outbox.hpp"
#include "store/store.hpp"
#include "sync/postausgang.hpp"

namespace kelvo::app {

// Orders with this many attempts or more are shown as stuck.
inline constexpr std::uint32_t postausgang_haengt_ab = 5;

// The pending orders of the account (trimmed; blank: the main account of
// `ms_konto`), oldest first. `beschreiben` reads a queued mail's subject,
// recipients and text (mail composition).
[[nodiscard]] AppResult<std::vector<PostausgangDto>> outbox_offene_auflisten(
    store::Store& store, std::string_view konto, const sync::Auftragsbeschreiber& beschreiben);

// Completion time and new id of the order; none for an unknown token.
[[nodiscard]] AppResult<std::optional<store::PostausgangErgebnis>> outbox_ergebnis_laden(
    store::Store& store, std::string_view client_token);

// True when a pending order was removed. A completed order, an unknown token
// and an order whose outcome at the provider is unconfirmed stay.
[[nodiscard]] AppResult<bool> outbox_auftrag_verwerfen(store::Store& store,
                                                       std::string_view client_token);

// The mails and drafts still waiting in the account's outbox, whether begun
// at the provider or not, oldest first: what removing the account would drop.
[[nodiscard]] AppResult<std::vector<UnversandtDto>> unversandte_post_auflisten(
    store::Store& store, std::string_view konto, const sync::Auftragsbeschreiber& beschreiben);

// Every account's pending orders (accounts by id), oldest first; orders of
// the same millisecond keep the account order.
[[nodiscard]] AppResult<std::vector<PostausgangDto>> postausgang_auflisten(
    store::Store& store, const sync::Auftragsbeschreiber& beschreiben);

// The same under the runtime's reader, taken only to read the rows (and the
// subjects of moves and deletes): the payloads, a large mail's whole MIME text
// among them, are read with the reader free.
[[nodiscard]] AppResult<std::vector<PostausgangDto>> postausgang_zeigen(
    Betrieb& b, const sync::Auftragsbeschreiber& beschreiben);

inline constexpr std::string_view kAuftragNichtOffen =
    "Dieser Auftrag ist nicht mehr offen. Bitte die Ansicht aktualisieren.";
inline constexpr std::string_view kAuftragLaeuft =
    "Dieser Auftrag wird gerade ausgeführt. Bitte warten, bis sein Ergebnis feststeht.";
inline constexpr std::string_view kAuftragUnklar =
    "Der Ausgang dieses Auftrags ist noch unklar. Bitte zuerst beim Anbieter prüfen; er wird "
    "nicht erneut ausgeführt oder entfernt.";

// Puts a pending order back for a new attempt (`erneut`) or discards it.
// The check that its outcome is not in doubt and the change are one
// statement, so an executor that starts it in between is respected; an order
// this program is carrying out is refused as running. Answers the order's
// account.
[[nodiscard]] AppResult<std::string> outbox_eintrag_aendern(store::Store& store,
                                                            std::string_view marke, bool erneut);

// Discards a pending order also when its outcome at the provider is in doubt, once the user
// has confirmed that it may have gone out already; never one this program is carrying out.
// Answers the order's account.
[[nodiscard]] AppResult<std::string> outbox_auftrag_trotzdem_verwerfen(store::Store& store,
                                                                       std::string_view marke);

// The same for a named account (exact id): re-arms (attempts 0, error cleared) or deletes
// the pending order of that account and token whose execution has not begun and whose
// outcome is not in doubt. True when one order changed.
[[nodiscard]] AppResult<bool> ausgangsauftrag_fuer_konto_aendern(store::Store& store,
                                                                 std::string_view konto,
                                                                 std::string_view marke,
                                                                 bool erneut);

}  // namespace kelvo::app
