#pragma once

// For command tests: one command called through the dispatcher as the page
// calls it, waiting for its answer.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/laufzeit.hpp"
#include "platform/testdata/testordner.hpp"
#include "shell/app_state.hpp"
#include "shell/testdata/befehl_senden.hpp"
#include "store/leser.hpp"
#include "store/store.hpp"

namespace kelvo::shell::test {

inline Ergebnis befehl_rufen(Dispatcher& dispatcher, std::string befehl,
                             std::string argumente = "{}", std::string label = "main") {
    const std::string name = befehl;
    auto antwort =
        befehl_senden(dispatcher, std::move(befehl), std::move(argumente), std::move(label));
    EXPECT_TRUE(antwort) << name;
    if (!antwort) return Ergebnis{platform::Antwortart::fehler, "unbekannt: " + name};
    // No bound of its own: on a loaded machine a command took minutes, and a hung one is the
    // suite's timeout's to end. Named while it waits, so that a hang says which one it was.
    while (antwort->wait_for(std::chrono::minutes(1)) != std::future_status::ready)
        std::cerr << "Befehl " << name << " wartet noch auf seine Antwort\n";
    return antwort->get();
}

// One command group through the real dispatch, on a reader over tarvex.db in
// a temporary data directory. `vorbereiten` adds to the state what the group
// needs (a core, the change stamp) before `eintragen` registers the group.
class Befehlsumgebung : public ::testing::Test {
  protected:
    Befehlsumgebung() : laufzeit_(2) {}

    template <typename Vorbereiten>
    void aufbauen(void (*eintragen)(Befehlstabelle&), Vorbereiten vorbereiten) {
        auto leser = store::store_leser_oeffnen(ordner_, store::Leserort::datenordner);
        ASSERT_TRUE(leser);
        state_ = std::make_shared<AppState>();
        state_->datenordner = ordner_;
        state_->leser =
            std::make_shared<core::Gesperrt<store::Store>>(std::in_place, std::move(*leser));
        vorbereiten(*state_);
        zustaende_->verwalten(state_);
        Befehlstabelle t;
        eintragen(t);
        dispatcher_.emplace(std::move(t), zustaende_, laufzeit_,
                            [](std::string_view, std::uint64_t, std::string_view) {});
    }
    void aufbauen(void (*eintragen)(Befehlstabelle&)) {
        aufbauen(eintragen, [](AppState&) {});
    }

    Ergebnis rufen(std::string befehl, std::string argumente = "{}", std::string label = "main") {
        return befehl_rufen(*dispatcher_, std::move(befehl), std::move(argumente),
                            std::move(label));
    }

    core::Laufzeit laufzeit_;
    platform::test::Testordner testordner_;
    const std::filesystem::path ordner_ = testordner_ / "TARVEX";
    std::shared_ptr<AppState> state_;
    std::shared_ptr<Zustaende> zustaende_ = std::make_shared<Zustaende>();
    std::optional<Dispatcher> dispatcher_;
};

}  // namespace kelvo::shell::test
