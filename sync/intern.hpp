#pragma once

// Shared steps of the sync engine's runs; not part of the folder's interface.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/model.hpp"
#include "core/versuch.hpp"
#include "store/fehler.hpp"
#include "store/mail/fts_suche.hpp"
#include "store/sqlite.hpp"
#include "store/store.hpp"
#include "sync/fehler.hpp"
#include "sync/vorbehalt.hpp"

namespace kelvo::sync::intern {

// A store result as a result of the sync engine.
template <class T>
SyncResult<T> speicher(std::expected<T, store::StoreError>&& r) {
    if (!r) return std::unexpected(SyncError::aus_store(std::move(r.error())));
    if constexpr (std::is_void_v<T>)
        return {};
    else
        return std::move(*r);
}

template <class T>
SyncResult<T> anbieter(core::BackendResult<T>&& r) {
    if (!r) return std::unexpected(SyncError::aus_backend(std::move(r.error())));
    if constexpr (std::is_void_v<T>)
        return {};
    else
        return std::move(*r);
}

// Runs `schritte` in one transaction that waits for other writers (the
// reader's quick writes) instead of failing on a later upgrade; a failing
// step rolls everything back.
template <class F>
SyncResult<void> in_transaktion(store::Store& store, F&& schritte) {
    auto t = store::Transaktion::beginnen(store.db(), store::Transaktion::Art::Immediate);
    if (!t) return std::unexpected(SyncError::aus_store(std::move(t.error())));
    if (SyncResult<void> r = schritte(); !r) return r;
    return speicher(t->commit());
}

// Makes `m` the account's message with the user's pending values over the
// provider's; false when its move or delete waits and it is not written.
[[nodiscard]] bool nachricht_vorbereiten(std::string_view account, core::Message& m,
                                         const Vorbehalte& vorbehalte);
// The text a message is embedded with; none for an automatic mail (absence
// notice, delivery report) or an item that is no message.
[[nodiscard]] std::optional<std::string> einbettungstext(const core::Message& m);
[[nodiscard]] std::optional<std::string> einbettungstext(const core::Item& item);
// Queues a written message's embedding text, if it has one, under
// "<account>/<schluessel_id>".
[[nodiscard]] SyncResult<void> einbettung_einreihen(store::Store& store, std::string_view account,
                                                    std::string_view schluessel_id,
                                                    const std::optional<std::string>& text,
                                                    std::int64_t now_ms);

// Writes a message of the account with the user's pending values over the
// provider's, and queues its embedding text under "<account>/<schluessel_id>"
// when `einbetten` is set. `im_ganzen`: inside an in_transaktion whose steps
// all end it on failure, so the row needs no savepoint of its own.
[[nodiscard]] SyncResult<void> nachricht_schreiben(store::Store& store, std::string_view account,
                                                   core::Message& m, const Vorbehalte& vorbehalte,
                                                   std::string_view schluessel_id, bool einbetten,
                                                   std::int64_t now_ms, bool im_ganzen = false);

}  // namespace kelvo::sync::intern
