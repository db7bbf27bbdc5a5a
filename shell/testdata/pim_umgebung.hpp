/*
 * Builds an application state by hand and gives it, with a filled command table, to a dispatcher
 * held by the caller. The order follows from the dependencies: both stores open first, the core
 * takes over one of them, the completed state is registered with `zustaende`, and the dispatcher
 * is created last.
 */
#pragma once

// For PIM command tests: the PIM commands through the real dispatch over a
// tarvex.db, the core on one connection with the given provider as account
// "a", the reader on another.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "app/laufzeit/kernzustand.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "core/laufzeit.hpp"
#include "shell/app_state.hpp"
#include "shell/pim/pimbefehle.hpp"
#include "store/store.hpp"

namespace kelvo::shell::test {

inline void pim_befehle_aufbauen(const std::filesystem::path& db, core::BackendHandle anbieter,
                                 core::Laufzeit& laufzeit, std::shared_ptr<AppState>& state,
                                 const std::shared_ptr<Zustaende>& zustaende,
                                 std::optional<Dispatcher>& dispatcher) {
    auto kernspeicher = store::store_oeffnen(db);
    auto leser = store::store_oeffnen(db);
    // An ASSERT leaves only this function, so after a failed open the test carries on with `state`
    // and `dispatcher` untouched unless it checks for the fatal failure.
    ASSERT_TRUE(kernspeicher && leser);
    app::Kernzustand kern{app::Kern{"a",
                                    app::Kontozugang{std::move(*kernspeicher), std::move(anbieter)},
                                    {},
                                    app::test::index_im_speicher(),
                                    nullptr,
                                    true},
                          app::anhangsregister_neu(), std::nullopt, nullptr};
    Gemeinsames g;
    state = std::make_shared<AppState>();
    state->kern =
        std::make_shared<core::Gesperrt<app::Kernzustand>>(std::in_place, std::move(kern));
    state->leser = std::make_shared<core::Gesperrt<store::Store>>(std::in_place, std::move(*leser));
    state->stand = g.stand;
    zustaende->verwalten(state);
    Befehlstabelle t;
    pimbefehle_eintragen(t);
    // The table is moved in, so its commands have to be entered before this. The callback is
    // empty: whatever is reported through it is dropped.
    dispatcher.emplace(std::move(t), zustaende, laufzeit,
                       [](std::string_view, std::uint64_t, std::string_view) {});
}

}  // namespace kelvo::shell::test
