#pragma once

// The runtime's store and core steps with the application error as it is, for
// every road that decides by a failure's kind (the co-worker, the tool
// executor); `unter_leser` and `unter_kern_gemessen` in betrieb.hpp are the
// same steps with the error as its text, for the command bodies.

#include <string_view>
#include <type_traits>
#include <utility>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "app/laufzeit/kern.hpp"
#include "app/laufzeit/sperren.hpp"

namespace kelvo::app {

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
