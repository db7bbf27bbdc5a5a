/*
 * Lists what still waits in the outbox and discards or re-arms single orders, using only the local
 * store. A listing reads raw rows, lets sync turn the payloads into entries and, in the general
 * views, asks the store for subjects the payload does not carry. Reads run inside
 * ohne_erledigung_dazwischen, which may run its lambda again, so each lambda builds its result
 * from scratch. The two changes that know only a token first find the order's account through the
 * full listing, then leave the decision to one store call whose row count says whether it took
 * effect. Store failures come back as AppError::store.
 */
#include "app/mail/versand/postausgang_sicht.hpp"

#include <algorithm>

#include "app/laufzeit/im_betrieb.hpp"
#include "app/laufzeit/kontowahl.hpp"
#include "core/utf8.hpp"
#include "store/konten.hpp"
#include "store/mail/ausgangsfehler.hpp"
#include "store/mail/zurueckgelegt.hpp"
#include "store/sqlite.hpp"
#include "sync/auftrag.hpp"

namespace kelvo::app {

namespace {

// True for a foreground entry that would be shown with neither text nor recipient.
// postausgang_zeigen also uses it to decide whether a second turn with the reader is needed at
// all.
bool braucht_betreff(const PostausgangDto& e) {
    return !e.background && e.text.empty() && e.an.empty();
}

// A move or delete names its mail by the subject while the mail is kept for
// the undo; the row itself left the local store with the order.
AppResult<std::vector<PostausgangDto>> betreffe_nennen(store::Store& store,
                                                       std::vector<PostausgangDto> eintraege) {
    for (auto& e : eintraege) {
        if (!braucht_betreff(e)) continue;
        // A failing lookup gives up the whole list, while a lookup that finds nothing is no error:
        // the entry then keeps its empty text.
        auto betreff = store::store_zurueckgelegter_betreff(store, e.marke);
        if (!betreff) return std::unexpected(AppError::store(std::move(betreff.error())));
        // The outer layer is the success of the lookup, the inner one says whether there is a
        // subject, hence the double dereference.
        if (*betreff) e.text = std::move(**betreff);
    }
    return eintraege;
}

}  // namespace

AppResult<std::vector<PostausgangDto>> outbox_offene_auflisten(
    store::Store& store, std::string_view konto, const sync::Auftragsbeschreiber& beschreiben) {
    // An own copy, because the main account may replace it below and the lambda refers to it for
    // as long as the read goes on.
    std::string account(core::utf8::trimmen(konto));
    if (account.empty()) {
        auto haupt = hauptkonto_oder_leer(store);
        if (!haupt) return std::unexpected(std::move(haupt.error()));
        account = std::move(*haupt);
    }
    // Rows and subjects are read in the same guarded pass. `account` is passed on but not moved
    // from, since a second run of the lambda needs it again.
    return store::ohne_erledigung_dazwischen([&]() -> AppResult<std::vector<PostausgangDto>> {
        auto rows = store::store_list_pending_outbox(store, account);
        if (!rows) return std::unexpected(AppError::store(std::move(rows.error())));
        return betreffe_nennen(
            store, sync::outbox_eintraege_aufbereiten(std::move(*rows), account,
                                                      postausgang_haengt_ab, beschreiben));
    });
}

AppResult<std::optional<store::PostausgangErgebnis>> outbox_ergebnis_laden(
    store::Store& store, std::string_view client_token) {
    // Three answers are possible: an error when the store fails, an empty optional for a token
    // without a result, and otherwise the result itself.
    auto r = store::store_get_outbox_result(store, client_token);
    if (!r) return std::unexpected(AppError::store(std::move(r.error())));
    return std::move(*r);
}

// Removing the order and bringing its mail back are one transaction. Every error return comes
// before the commit, so a failure in the second step does not leave the order committed as deleted
// with its mail still put away.
AppResult<bool> outbox_auftrag_verwerfen(store::Store& store, std::string_view client_token) {
    const auto fehler = [](store::StoreError e) {
        return std::unexpected(AppError::store(std::move(e)));
    };
    auto t = store::Transaktion::beginnen(store.db());
    if (!t) return fehler(std::move(t.error()));
    auto r = store::store_delete_pending_outbox_entry(store, client_token);
    if (!r) return fehler(std::move(r.error()));
    // The move never happens now: the mail is back where it was, also while
    // the provider cannot be asked.
    if (*r) {
        // Runs only when a row was really removed. For a completed order the move has happened,
        // and bringing the mail back would show it in a place it has left.
        if (auto z = store::store_nachricht_zurueckholen(store, client_token); !z)
            return fehler(std::move(z.error()));
    }
    if (auto c = t->commit(); !c) return fehler(std::move(c.error()));
    // False is an ordinary answer here: nothing matched, and the transaction was committed without
    // a change.
    return *r;
}

AppResult<std::vector<UnversandtDto>> unversandte_post_auflisten(
    store::Store& store, std::string_view konto, const sync::Auftragsbeschreiber& beschreiben) {
    return store::ohne_erledigung_dazwischen([&]() -> AppResult<std::vector<UnversandtDto>> {
        auto rows = store::store_list_pending_outbox(store, konto);
        if (!rows) return std::unexpected(AppError::store(std::move(rows.error())));
        std::vector<UnversandtDto> aus;
        for (auto& row : *rows) {
            // The payload is read before the row is moved into the description below. Only sends
            // and drafts get past the check; a row whose payload yields no mutation is skipped
            // like the other kinds.
            auto m = sync::mutation_aus_json(row.payload);
            if (!m || !(std::holds_alternative<core::mutation::Send>(*m) ||
                        std::holds_alternative<core::mutation::SaveDraft>(*m)))
                continue;
            auto e = sync::outbox_eintrag_aufbereiten(std::move(row), konto, postausgang_haengt_ab,
                                                      beschreiben);
            // Removing the account while it runs may drop a mail that has gone out.
            aus.push_back(UnversandtDto{std::move(e.marke), std::move(e.betreff), std::move(e.an),
                                        e.unklar || e.laeuft});
        }
        return aus;
    });
}

namespace {

using OffeneZeilen = std::vector<std::pair<std::string, std::vector<store::PendingOutboxRow>>>;

// Every account's pending rows as stored, payloads unread.
AppResult<OffeneZeilen> offene_zeilen_lesen(store::Store& store) {
    // The order of these ids lasts to the end: it decides which entry comes first when two
    // accounts queued an order in the same millisecond.
    auto konten = store::store_list_account_ids(store);
    if (!konten) return std::unexpected(AppError::store(std::move(konten.error())));
    OffeneZeilen aus;
    aus.reserve(konten->size());
    for (auto& konto : *konten) {
        auto rows = store::store_list_pending_outbox(store, konto);
        if (!rows) return std::unexpected(AppError::store(std::move(rows.error())));
        // The id is moved only here, after the query for its rows has used it.
        aus.emplace_back(std::move(konto), std::move(*rows));
    }
    return aus;
}

// The payloads read and described, without the store: this grows with a
// queued mail's size.
std::vector<PostausgangDto> zeilen_aufbereiten(OffeneZeilen zeilen,
                                               const sync::Auftragsbeschreiber& beschreiben) {
    std::vector<PostausgangDto> alle;
    for (auto& [konto, rows] : zeilen) {
        // Takes the rows out of the list handed in by value, so large payloads are moved instead
        // of copied.
        auto eintraege = sync::outbox_eintraege_aufbereiten(std::move(rows), konto,
                                                            postausgang_haengt_ab, beschreiben);
        std::move(eintraege.begin(), eintraege.end(), std::back_inserter(alle));
    }
    return alle;
}

// Merges the accounts by time queued. The sort must be stable: with a at 10 and 30 and b at 10 and
// 20, the result is a10, b10, b20, a30, and the two entries at 10 keep the account order.
std::vector<PostausgangDto> nach_einreihung(std::vector<PostausgangDto> alle) {
    std::stable_sort(alle.begin(), alle.end(),
                     [](const auto& a, const auto& b) { return a.eingereihtMs < b.eingereihtMs; });
    return alle;
}

}  // namespace

AppResult<std::vector<PostausgangDto>> postausgang_auflisten(
    store::Store& store, const sync::Auftragsbeschreiber& beschreiben) {
    // The store is at hand throughout, so subjects are looked up within the guarded read. Sorting
    // needs no store and waits until the result stands.
    auto alle = store::ohne_erledigung_dazwischen([&]() -> AppResult<std::vector<PostausgangDto>> {
        auto zeilen = offene_zeilen_lesen(store);
        if (!zeilen) return std::unexpected(std::move(zeilen.error()));
        return betreffe_nennen(store, zeilen_aufbereiten(std::move(*zeilen), beschreiben));
    });
    if (!alle) return alle;
    return nach_einreihung(std::move(*alle));
}

AppResult<std::vector<PostausgangDto>> postausgang_zeigen(
    Betrieb& b, const sync::Auftragsbeschreiber& beschreiben) {
    auto gelesen =
        store::ohne_erledigung_dazwischen([&]() -> AppResult<std::vector<PostausgangDto>> {
            // The reader is held for this call only. The payloads are described after it returns
            // but still inside the guard, so a repeated read describes them anew.
            auto zeilen = im_leser(b, offene_zeilen_lesen);
            if (!zeilen) return std::unexpected(std::move(zeilen.error()));
            return zeilen_aufbereiten(std::move(*zeilen), beschreiben);
        });
    if (!gelesen) return gelesen;
    auto alle = std::move(*gelesen);
    // A list of mails alone needs no second turn with the reader. Where one is needed, the store
    // may have changed since the first; an entry whose subject is no longer found just stays
    // without text.
    if (std::any_of(alle.begin(), alle.end(), braucht_betreff)) {
        auto benannt =
            im_leser(b, [&](store::Store& s) { return betreffe_nennen(s, std::move(alle)); });
        if (!benannt) return benannt;
        alle = std::move(*benannt);
    }
    return nach_einreihung(std::move(alle));
}

namespace {

// The account of the pending order with this token.
AppResult<std::string> konto_des_offenen_auftrags(store::Store& store, std::string_view marke) {
    // The caller has only the token, so all accounts are searched. The describer returns empty
    // texts because only token and account are read from the entries.
    auto offen =
        postausgang_auflisten(store, [](std::string_view) { return sync::Auftragstexte{}; });
    if (!offen) return std::unexpected(std::move(offen.error()));
    auto it =
        std::find_if(offen->begin(), offen->end(), [&](const auto& e) { return e.marke == marke; });
    if (it == offen->end())
        return std::unexpected(AppError::ungueltig(std::string(kAuftragNichtOffen)));
    return std::move(it->account);
}

}  // namespace

AppResult<std::string> outbox_eintrag_aendern(store::Store& store, std::string_view marke,
                                              bool erneut) {
    auto konto = konto_des_offenen_auftrags(store, marke);
    if (!konto) return konto;
    if (store::auftrag_laeuft(marke)) return abgewiesen(kAuftragLaeuft);
    // The check above is only an early answer, as the order can be claimed right after it. The row
    // count decides: with 0, the running state is asked again to choose between "running" and "in
    // doubt".
    auto n = store::store_discard_or_retry_outbox_entry(store, *konto, marke, erneut);
    if (!n) return std::unexpected(AppError::store(std::move(n.error())));
    // Its claim may have come in between.
    if (*n == 0) return abgewiesen(store::auftrag_laeuft(marke) ? kAuftragLaeuft : kAuftragUnklar);
    return konto;
}

AppResult<std::string> outbox_auftrag_trotzdem_verwerfen(store::Store& store,
                                                         std::string_view marke) {
    auto konto = konto_des_offenen_auftrags(store, marke);
    if (!konto) return konto;
    // One this program carries out stays until its outcome is stored.
    if (store::auftrag_laeuft(marke)) return abgewiesen(kAuftragLaeuft);
    // Doubt is no obstacle to this call, so 0 rows means the order is no longer open, unlike in
    // outbox_eintrag_aendern.
    auto n = store::store_discard_unclear_outbox_entry(store, *konto, marke);
    if (!n) return std::unexpected(AppError::store(std::move(n.error())));
    // Done or gone meanwhile.
    if (*n == 0) return std::unexpected(AppError::ungueltig(std::string(kAuftragNichtOffen)));
    return konto;
}

// Takes the account as given, without trimming or falling back to the main account. A refused
// change is false and not an error, so the caller cannot tell an unknown token from an order in
// doubt.
AppResult<bool> ausgangsauftrag_fuer_konto_aendern(store::Store& store, std::string_view konto,
                                                   std::string_view marke, bool erneut) {
    auto n = store::store_discard_or_retry_outbox_entry(store, konto, marke, erneut);
    if (!n) return std::unexpected(AppError::store(std::move(n.error())));
    return *n == 1;
}

}  // namespace kelvo::app
