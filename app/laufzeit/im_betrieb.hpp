#pragma once

// The runtime's store and core steps. They answer the application error as it
// is, so every road keeps a failure's kind up to its edge: the co-worker and
// the tool executor decide by it, and a command's answer makes its text once.

#include <algorithm>
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "app/laufzeit/kern.hpp"
#include "app/laufzeit/sperren.hpp"

namespace kelvo::app {

// The failure of a step that only knows its text (a text, or an error of its own
// with `text()`), as the application error of the kind the caller names for that
// text: `aus_text(std::move(r), AppError::ungueltig)`. A text decides no kind by
// itself; an application error keeps its own and is passed on as it is.
template <class T, class E, class Art>
requires std::is_invocable_r_v<AppError, Art, std::string> AppResult<T> aus_text(
    std::expected<T, E> r, Art art) {
    static_assert(!std::is_same_v<E, AppError>, "an application error is passed on as it is");
    if (!r) {
        if constexpr (std::is_convertible_v<E, std::string>)
            return std::unexpected(art(std::string(std::move(r.error()))));
        else
            return std::unexpected(art(r.error().text()));
    }
    if constexpr (std::is_void_v<T>)
        return {};
    else
        return std::move(*r);
}

// One store operation under one of the runtime's store connections, the wait
// logged under `bezeichnung`; a poisoned connection answers its text alone
// (`AppError::unzugaenglich`).
template <class F>
auto im_speicher(core::Gesperrt<store::Store>& verbindung, std::string_view bezeichnung,
                 F operation)
    -> AppResult<typename std::invoke_result_t<F, store::Store&>::value_type> {
    static_assert(
        std::is_same_v<typename std::invoke_result_t<F, store::Store&>::error_type, AppError>);
    auto s = sperren_gemessen(verbindung, bezeichnung);
    if (!s) return std::unexpected(AppError::unzugaenglich(std::move(s.error())));
    return operation(**s);
}

// One store operation under the reader (`sperren_gemessen`, "leser").
template <class F>
auto im_leser(Betrieb& b, F operation)
    -> AppResult<typename std::invoke_result_t<F, store::Store&>::value_type> {
    return im_speicher(*b.leser, kWartenLeser, std::move(operation));
}

// Whether a write failed because another connection held tarvex.db.
[[nodiscard]] inline bool belegt(const AppError& e) {
    const auto* s = std::get_if<store::StoreError>(&e.inhalt);
    return s && s->belegt();
}

// How long a write under the reader waits for another writer of tarvex.db in
// all: the connection's own wait.
inline constexpr std::chrono::milliseconds kLeserSchreibfrist{5'000};

// A small write under the reader that never holds the reader while another
// writer (a sync pass's transaction) holds tarvex.db: every holder of the
// reader, the co-worker's step among them, would wait behind it. The write
// is tried without waiting for the file; while the file is busy the reader is
// let go and the write tried again after a short pause, until
// `kLeserSchreibfrist` has passed: then the busy failure is the answer.
// `operation` runs again from its start each time, so it must be repeatable.
template <class F>
auto im_leser_schreiben(Betrieb& b, F operation)
    -> AppResult<typename std::invoke_result_t<F, store::Store&>::value_type> {
    using Ergebnis = AppResult<typename std::invoke_result_t<F, store::Store&>::value_type>;
    const auto ende = std::chrono::steady_clock::now() + kLeserSchreibfrist;
    auto pause = std::chrono::milliseconds(2);
    for (;;) {
        auto r = im_leser(b, [&](store::Store& s) {
            std::optional<Ergebnis> versuch;
            (void)s.db().ohne_warten([&]() -> std::expected<void, store::StoreError> {
                versuch.emplace(operation(s));
                return {};
            });
            return std::move(*versuch);
        });
        if (r || !belegt(r.error()) || std::chrono::steady_clock::now() >= ende) return r;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(25));
    }
}

// One operation on the application core under the core lock, the wait logged
// (`sperren_gemessen`, "kern"), held for the whole call; a poisoned core
// answers its text alone.
template <class F>
auto im_kern(Betrieb& b, F operation)
    -> AppResult<typename std::invoke_result_t<F, Kern&>::value_type> {
    static_assert(std::is_same_v<typename std::invoke_result_t<F, Kern&>::error_type, AppError>);
    auto kern = sperren_gemessen(*b.kern, kWartenKern);
    if (!kern) return std::unexpected(AppError::unzugaenglich(std::move(kern.error())));
    return operation((*kern)->api);
}

}  // namespace kelvo::app
