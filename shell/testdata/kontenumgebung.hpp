#pragma once

// For account command tests: the program as it starts over a data directory,
// with the account commands. A test starts it again to see what a restart
// keeps.

#include <gtest/gtest.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/konten/konten.hpp"
#include "app/konten/kontenstart.hpp"
#include "app/konten/kontoarten.hpp"
#include "app/konten/ms_anmeldung.hpp"
#include "app/laufzeit/hinweis.hpp"
#include "app/laufzeit/kernzustand.hpp"
#include "auth/ms_konfiguration.hpp"
#include "core/laufzeit.hpp"
#include "core/testdata/abwarten.hpp"
#include "platform/schluesselbund.hpp"
#include "shell/app_state.hpp"
#include "shell/konten/kontobefehle.hpp"
#include "store/leser.hpp"
#include "store/store.hpp"

namespace kelvo::shell::test {

// What the account tests start differently.
struct Kontenstart {
    // The account kinds, the ways out and the pauses.
    std::shared_ptr<const app::Kontenbetrieb> betrieb;
    // Built into a fresh sign-in at every start, as the program reads it once.
    auth::MsEinstellungen microsoft;
    // The watchers and the discovery a start sets going.
    bool aufgaben = true;
};

// The Microsoft sign-in over the session keyring, the stored main account's
// core (an empty one when none is stored or it does not open), the reader,
// the state with the handles a start shares, and the account commands. What
// a previous start left in `state`, `zustaende` and `dispatcher` ends first.
inline void konten_befehle_aufbauen(const std::filesystem::path& datenordner,
                                    const Kontenstart& start, core::Laufzeit& laufzeit,
                                    std::shared_ptr<AppState>& state,
                                    std::shared_ptr<Zustaende>& zustaende,
                                    std::optional<Dispatcher>& dispatcher) {
    dispatcher.reset();
    // A start follows the previous program's end: the drains that program left running let go
    // of its core, and with it of the search index's write lock, before this start opens them.
    std::weak_ptr<core::Gesperrt<app::Kernzustand>> alter_kern;
    if (state) alter_kern = state->kern;
    state.reset();
    zustaende.reset();
    core::test::abwarten_bis([&] { return alter_kern.expired(); }, "das Ende des alten Kerns",
                             std::chrono::milliseconds(10));
    zustaende = std::make_shared<Zustaende>();
    auto ms = app::ms_anmeldung_bauen(platform::schluesselbund_secret_service(), start.microsoft);
    auto kern = app::hauptkonto_oeffnen(start.betrieb->arten, *ms, datenordner)
                    .value_or(std::expected<app::Kernzustand, std::string>(std::unexpected("")));
    if (!kern) {
        auto leer = app::kern_oeffnen(datenordner);
        ASSERT_TRUE(leer) << leer.error().text();
        // As the start: a stored main account that did not connect fails the passes.
        if (!kern.error().empty()) leer->api.hauptkonto_ausfall = kern.error();
        kern = std::move(*leer);
    }
    auto leser = store::store_leser_oeffnen(datenordner, store::Leserort::datenordner);
    ASSERT_TRUE(leser);
    Gemeinsames g;
    state = std::make_shared<AppState>();
    state->datenordner = datenordner;
    state->microsoft = ms;
    state->anhaenge = kern->anhaenge;
    state->kern =
        std::make_shared<core::Gesperrt<app::Kernzustand>>(std::in_place, std::move(*kern));
    state->leser = std::make_shared<core::Gesperrt<store::Store>>(std::in_place, std::move(*leser));
    state->stand = g.stand;
    state->fortschritt = g.fortschritt;
    state->hinweis = std::make_shared<app::Hinweisfach>();
    state->neue_post_haupt = g.neue_post_haupt;
    state->konten_aufgaben = g.konten_aufgaben;
    state->entdeckung = g.entdeckung;
    state->kontenbetrieb = start.betrieb;
    zustaende->verwalten(state);
    if (start.aufgaben) app::kontenaufgaben_beim_start(*state);
    Befehlstabelle t;
    kontobefehle_eintragen(t);
    dispatcher.emplace(std::move(t), zustaende, laufzeit,
                       [](std::string_view, std::uint64_t, std::string_view) {});
}

}  // namespace kelvo::shell::test
