/*
 * Applies a change to the local mail store and queues the matching outbox order in the same
 * transaction. The functions on `Store` settle the account first, then write; flag-like changes
 * update the row, while moves and deletions queue the order, set the message aside under the
 * order's token and delete the row. The overloads on `Betrieb` run these steps on the reader and
 * start the outbox flush once the step has succeeded.
 */
#include "app/mail/mail_aendern.hpp"
#include "app/mail/mail_aendern_intern.hpp"

#include <type_traits>
#include <variant>

#include "app/laufzeit/im_betrieb.hpp"
#include "app/laufzeit/kontowahl.hpp"
#include "app/mail/versand/postausgang_nachlauf.hpp"
#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"
#include "store/mail/adressen.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/ordner.hpp"
#include "store/mail/zurueckgelegt.hpp"
#include "store/sqlite.hpp"
#include "sync/auftrag.hpp"

namespace kelvo::app {

namespace {

// Joins several lambdas into one visitor by inheriting their call operators. A lambda for a
// concrete mutation type wins over the generic `const auto&` one, because overload resolution
// prefers the non-template on an equal match; the generic one catches the remaining types.
template <class... F>
struct Ueberladen : F... {
    using F::operator()...;
};
template <class... F>
Ueberladen(F...) -> Ueberladen<F...>;

// Runs `schritte` inside one IMMEDIATE transaction; any failure rolls back.
template <class F>
AppResult<std::string> in_transaktion(store::Store& store, F schritte) {
    // In SQLite an immediate transaction takes the write lock at the start. Steps that read first
    // and write later, such as the trash lookup in `mail_entfernen`, therefore cannot be overtaken
    // by another writer in between.
    auto t = store::Transaktion::beginnen(store.db(), store::Transaktion::Art::Immediate);
    if (!t) return std::unexpected(AppError::store(std::move(t.error())));
    AppResult<std::string> r = schritte();
    // The caller gets the step's own error; the rollback has already removed what the step wrote
    // before it failed.
    if (!r) {
        t->rollback();
        return r;
    }
    // A failed commit replaces the token with an error, so no caller receives the token of an
    // order that was not stored.
    if (auto c = t->commit(); !c) return std::unexpected(AppError::store(std::move(c.error())));
    return r;
}

// Writes the order alone and opens no transaction of its own, so it has to run inside
// `in_transaktion` together with the local change.
AppResult<std::string> einreihen(store::Store& store, std::string_view art, std::string_view konto,
                                 const core::Mutation& m, std::int64_t jetzt_ms) {
    auto token = sync::outbox_mutation_einreihen(store, art, konto, m, jetzt_ms);
    if (!token) return std::unexpected(AppError::store(std::move(token.error())));
    return std::move(*token);
}

// Visits the mutation twice: first to find the outbox kind, then, inside the transaction, to write
// the row. A `Move`, for example, leaves `art` empty and is refused before a transaction begins.
AppResult<std::string> markieren_im_konto(store::Store& store, const std::string& konto,
                                          const core::Mutation& mutation, std::int64_t jetzt_ms) {
    std::string_view art;
    std::visit(Ueberladen{
                   [&](const core::mutation::MarkRead&) { art = sync::art::lese; },
                   [&](const core::mutation::Flag&) { art = sync::art::stern; },
                   [&](const core::mutation::MarkAnswered&) { art = sync::art::antwort; },
                   [&](const core::mutation::SetCategories&) { art = sync::art::etikett; },
                   [](const auto&) {},
               },
               mutation);
    if (art.empty())
        return std::unexpected(AppError::ungueltig(std::string(kAenderungNichtUnterstuetzt)));
    return in_transaktion(store, [&]() -> AppResult<std::string> {
        // The local write comes first; if queueing the order then fails, the rollback takes it
        // back. The catch-all lambda lets the visitor cover the whole variant, but the kinds it
        // would accept have already been refused above.
        auto lokal = std::visit(
            Ueberladen{
                [&](const core::mutation::MarkRead& m) {
                    return store::store_set_message_read(store, konto, m.id, m.read);
                },
                [&](const core::mutation::Flag& m) {
                    return store::store_set_message_flagged(store, konto, m.id, m.flagged);
                },
                [&](const core::mutation::MarkAnswered& m) {
                    return store::store_set_message_antwort(store, konto, m.id, m.antwort);
                },
                [&](const core::mutation::SetCategories& m) {
                    return store::store_set_message_kategorien(store, konto, m.id, m.kategorien);
                },
                [](const auto&) -> std::expected<void, store::StoreError> { return {}; },
            },
            mutation);
        if (!lokal) return std::unexpected(AppError::store(std::move(lokal.error())));
        return einreihen(store, art, konto, mutation, jetzt_ms);
    });
}

}  // namespace

AppResult<std::string> aenderungskonto(store::Store& store, std::optional<std::string_view> konto) {
    if (konto) {
        auto getrimmt = core::utf8::trimmen(*konto);
        // A blank text such as "  " does not return here but falls through to the main account,
        // exactly like a missing one.
        if (!getrimmt.empty()) return std::string(getrimmt);
    }
    return hauptkonto_oder_leer(store);
}

AppResult<bool> nachricht_lokal_vorhanden(store::Store& store,
                                          std::optional<std::string_view> konto,
                                          std::string_view id) {
    auto k = aenderungskonto(store, konto);
    if (!k) return std::unexpected(std::move(k.error()));
    // An empty account is not treated specially: the lookup simply runs with it. A failed read is
    // reported as an error and not as "absent".
    auto m = store::store_get_message(store, *k, id);
    if (!m) return std::unexpected(AppError::store(std::move(m.error())));
    return m->has_value();
}

AppResult<std::string> mail_markieren(store::Store& store, std::optional<std::string_view> konto,
                                      const core::Mutation& mutation, std::int64_t jetzt_ms) {
    auto k = aenderungskonto(store, konto);
    if (!k) return std::unexpected(std::move(k.error()));
    if (k->empty()) return std::unexpected(AppError::ungueltig(std::string(kPostfachFehlt)));
    return markieren_im_konto(store, *k, mutation, jetzt_ms);
}

AppResult<std::string> mail_aendern(store::Store& store, std::optional<std::string_view> konto,
                                    const core::Mutation& mutation, std::int64_t jetzt_ms) {
    auto k = aenderungskonto(store, konto);
    if (!k) return std::unexpected(std::move(k.error()));
    // Success with an empty token. The `Betrieb` overload drops the token, so its caller cannot
    // tell this case from a queued change, and the flush starts either way.
    if (k->empty()) return std::string();
    return markieren_im_konto(store, *k, mutation, jetzt_ms);
}

AppResult<void> mail_als_beantwortet_markieren(store::Store& store,
                                               std::optional<std::string_view> konto,
                                               std::string_view id, core::Antwortstatus antwort,
                                               std::int64_t jetzt_ms) {
    // Goes through `mail_aendern` and not `mail_markieren`, which would turn a missing account
    // into an error. The token is dropped and no flush is started here.
    auto marke = mail_aendern(store, konto, core::mutation::MarkAnswered{std::string(id), antwort},
                              jetzt_ms);
    if (!marke) return std::unexpected(std::move(marke.error()));
    return {};
}

AppResult<std::string> mail_entfernen(store::Store& store, std::optional<std::string_view> konto,
                                      std::string_view id, std::int64_t jetzt_ms) {
    auto k = aenderungskonto(store, konto);
    if (!k) return std::unexpected(std::move(k.error()));
    if (k->empty()) return std::string();
    return in_transaktion(store, [&]() -> AppResult<std::string> {
        // Read inside the transaction, so the trash folder chosen here is still the valid one when
        // the order is committed.
        auto ordner = store::store_list_folders(store, *k);
        if (!ordner) return std::unexpected(AppError::store(std::move(ordner.error())));
        std::optional<std::string> papierkorb;
        // The first trash folder in the store's list order wins; with "Trash" and "Trash2" listed
        // in that order the mail goes to "Trash".
        for (const auto& o : *ordner)
            if (o.role == core::FolderRole::trash) {
                papierkorb = o.id;
                break;
            }
        core::Mutation m = papierkorb
                               ? core::Mutation(core::mutation::Move{std::string(id), *papierkorb})
                               : core::Mutation(core::mutation::Delete{std::string(id)});
        // The order is queued before the row is touched because its token is the key under which
        // the message is set aside.
        auto token = einreihen(store, sync::art::weg, *k, m, jetzt_ms);
        if (!token) return token;
        // Has to come before the delete: it keeps the message under the token, so that discarding
        // the order can put it back. After the delete there would be no row left to keep.
        if (auto z = store::store_nachricht_zuruecklegen(store, *token, *k, id); !z)
            return std::unexpected(AppError::store(std::move(z.error())));
        if (auto d = store::store_delete_message(store, *k, id); !d)
            return std::unexpected(AppError::store(std::move(d.error())));
        // The `Delete` order has a token too, but the answer stays empty, which tells the caller
        // that the mail did not go to a trash folder.
        return papierkorb ? std::move(*token) : std::string();
    });
}

AppResult<std::string> mail_verschieben(store::Store& store, std::optional<std::string_view> konto,
                                        std::string_view id, std::string_view ziel,
                                        std::int64_t jetzt_ms) {
    auto k = aenderungskonto(store, konto);
    if (!k) return std::unexpected(std::move(k.error()));
    if (k->empty()) return std::string();
    return in_transaktion(store, [&]() -> AppResult<std::string> {
        // `ziel` goes into the order alone. The local row is not refiled under the target but
        // deleted below, so after the commit the mail is in neither folder locally.
        auto token = einreihen(store, sync::art::ruecke, *k,
                               core::mutation::Move{std::string(id), std::string(ziel)}, jetzt_ms);
        if (!token) return token;
        if (auto z = store::store_nachricht_zuruecklegen(store, *token, *k, id); !z)
            return std::unexpected(AppError::store(std::move(z.error())));
        if (auto d = store::store_delete_message(store, *k, id); !d)
            return std::unexpected(AppError::store(std::move(d.error())));
        return std::move(*token);
    });
}

namespace {

// One step on the store the caller holds under the reader, else under the reader.
template <class F>
auto auf_leser(Betrieb& b, const Aufrufer& aufrufer, F schritt)
    -> AppResult<typename std::invoke_result_t<F, store::Store&>::value_type> {
    // A caller that already holds the reader passes its store, and the step runs on it directly
    // instead of taking the reader again. The return type is rebuilt from the step's `value_type`,
    // so both branches give the same `AppResult`.
    if (aufrufer.leser != nullptr) return schritt(*aufrufer.leser);
    return im_leser(b, std::move(schritt));
}

// Tests whether a time was given, not its value, so an explicit 0 is kept. Without one the clock
// is read when the step runs, not when the entry is called.
std::int64_t zeit_oder_jetzt(std::optional<std::int64_t> jetzt_ms) {
    return jetzt_ms ? *jetzt_ms : core::jetzt_ms();
}

}  // namespace

AppResult<void> mail_aendern(Betrieb& b, const Aufrufer& aufrufer, std::optional<std::string> konto,
                             core::Mutation mutation, std::optional<std::int64_t> jetzt_ms) {
    // The first argument selects the overload on `Store`, so this is no recursion. The step sees
    // `konto` as a view into this function's parameter, which outlives the call.
    auto r = auf_leser(b, aufrufer, [&](store::Store& s) {
        return mail_aendern(s, konto, mutation, zeit_oder_jetzt(jetzt_ms));
    });
    if (!r) return std::unexpected(std::move(r.error()));
    // Placed after the step so that the flush finds a committed order; a failed change returns
    // above and starts none.
    postausgang_nachlauf_starten(b, aufrufer.laufzeit, Nachlaufart::alle_still);
    return {};
}

AppResult<std::string> mail_markieren(Betrieb& b, const Aufrufer& aufrufer,
                                      std::optional<std::string> konto, core::Mutation mutation,
                                      std::optional<std::int64_t> jetzt_ms) {
    auto r = auf_leser(b, aufrufer, [&](store::Store& s) {
        return mail_markieren(s, konto, mutation, zeit_oder_jetzt(jetzt_ms));
    });
    // Covers the missing account and the unsupported kind as well: both are errors here, so
    // neither starts a flush.
    if (!r) return r;
    postausgang_nachlauf_starten(b, aufrufer.laufzeit, Nachlaufart::alle_still);
    return r;
}

AppResult<std::string> mail_entfernen(Betrieb& b, const Aufrufer& aufrufer,
                                      std::optional<std::string> konto, std::string_view id,
                                      std::optional<std::int64_t> jetzt_ms) {
    auto r = auf_leser(b, aufrufer, [&](store::Store& s) {
        return mail_entfernen(s, konto, id, zeit_oder_jetzt(jetzt_ms));
    });
    if (!r) return r;
    // Not tied to the token: a final deletion answers an empty one but has queued an order that
    // needs the flush just the same.
    postausgang_nachlauf_starten(b, aufrufer.laufzeit, Nachlaufart::alle_mit_stand);
    return r;
}

AppResult<std::string> mail_verschieben(Betrieb& b, const Aufrufer& aufrufer,
                                        std::optional<std::string> konto, std::string_view id,
                                        std::string_view ziel,
                                        std::optional<std::int64_t> jetzt_ms) {
    // The account of the flush is fixed before the change.
    auto nachlaufkonto =
        auf_leser(b, aufrufer, [&](store::Store& s) { return aenderungskonto(s, konto); });
    // Returning here leaves everything unwritten, since the move's transaction has not begun yet.
    if (!nachlaufkonto) return nachlaufkonto;
    auto r = auf_leser(b, aufrufer, [&](store::Store& s) {
        return mail_verschieben(s, konto, id, ziel, zeit_oder_jetzt(jetzt_ms));
    });
    if (!r) return r;
    // The account was resolved separately because `mail_verschieben` answers just the token. It
    // can be the empty text when there is no account, and is passed on as it is.
    konto_nachlauf_starten(b, aufrufer.laufzeit, std::move(*nachlaufkonto));
    return r;
}

}  // namespace kelvo::app
