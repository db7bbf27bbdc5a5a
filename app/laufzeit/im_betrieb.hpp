#pragma once

// The runtime's store and core steps. They answer the application error as it
// is, so every road keeps a failure's kind up to its edge: the co-worker and
// the tool executor decide by it, and a command's answer makes its text once.

#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "app/laufzeit/kern.hpp"
#include "app/laufzeit/sperren.hpp"

namespace kelvo::app {

// The failure of a step that only knows its text (a text, or an error of its own
// with `text()`), as the application error that answers the same text
// (`AppError::ungueltig`).
template <class T, class E>
AppResult<T> aus_text(std::expected<T, E> r) {
    if (!r) {
        if constexpr (std::is_convertible_v<E, std::string>)
            return std::unexpected(AppError::ungueltig(std::move(r.error())));
        else
            return std::unexpected(AppError::ungueltig(r.error().text()));
    }
    if constexpr (std::is_void_v<T>)
        return {};
    else
        return std::move(*r);
}

// One store operation under one of the runtime's store connections, the wait
// logged under `bezeichnung`; a poisoned connection answers its text alone
// (`AppError::ungueltig`).
template <class F>
auto im_speicher(core::Gesperrt<store::Store>& verbindung, std::string_view bezeichnung,
                 F operation)
    -> AppResult<typename std::invoke_result_t<F, store::Store&>::value_type> {
    static_assert(
        std::is_same_v<typename std::invoke_result_t<F, store::Store&>::error_type, AppError>);
    auto s = sperren_gemessen(verbindung, bezeichnung);
    if (!s) return std::unexpected(AppError::ungueltig(std::move(s.error())));
    return operation(**s);
}

// One store operation under the reader (`sperren_gemessen`, "leser").
template <class F>
auto im_leser(Betrieb& b, F operation)
    -> AppResult<typename std::invoke_result_t<F, store::Store&>::value_type> {
    return im_speicher(*b.leser, kWartenLeser, std::move(operation));
}

// One operation on the application core under the core lock, the wait logged
// (`sperren_gemessen`, "kern"), held for the whole call; a poisoned core
// answers its text alone.
template <class F>
auto im_kern(Betrieb& b, F operation)
    -> AppResult<typename std::invoke_result_t<F, Kern&>::value_type> {
    static_assert(std::is_same_v<typename std::invoke_result_t<F, Kern&>::error_type, AppError>);
    auto kern = sperren_gemessen(*b.kern, kWartenKern);
    if (!kern) return std::unexpected(AppError::ungueltig(std::move(kern.error())));
    return operation((*kern)->api);
}

}  // namespace kelvo::app
