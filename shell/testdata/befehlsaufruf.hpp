#pragma once

// For command tests: one command called through the dispatcher as the page
// calls it, waiting for its answer.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "shell/testdata/befehl_senden.hpp"

namespace kelvo::shell::test {

inline Ergebnis befehl_rufen(Dispatcher& dispatcher, std::string befehl,
                             std::string argumente = "{}", std::string label = "main") {
    const std::string name = befehl;
    auto antwort = befehl_senden(dispatcher, std::move(befehl), std::move(argumente),
                                 std::move(label));
    EXPECT_TRUE(antwort) << name;
    if (!antwort) return Ergebnis{platform::Antwortart::fehler, "unbekannt: " + name};
    EXPECT_EQ(antwort->wait_for(std::chrono::seconds(20)), std::future_status::ready);
    return antwort->get();
}

}  // namespace kelvo::shell::test
