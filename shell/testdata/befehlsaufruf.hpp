#pragma once

// For command tests: one command called through the dispatcher as the page
// calls it, waiting for its answer.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <ostream>
#include <string>

#include "shell/dispatch.hpp"

namespace kelvo::shell::test {

struct Ergebnis {
    platform::Antwortart art;
    std::string json;
    friend bool operator==(const Ergebnis&, const Ergebnis&) = default;
};

inline void PrintTo(const Ergebnis& e, std::ostream* os) {
    *os << (e.art == platform::Antwortart::erfolg ? "erfolg " : "fehler ") << e.json;
}

inline Ergebnis befehl_rufen(Dispatcher& dispatcher, std::string befehl,
                             std::string argumente = "{}", std::string label = "main") {
    std::promise<Ergebnis> versprechen;
    auto antwort = versprechen.get_future();
    platform::Aufruf a;
    a.befehl = std::move(befehl);
    a.argumente = std::move(argumente);
    a.fenster = platform::Fenster{std::move(label), 1};
    a.antwort = platform::Antwort(
        [v = std::move(versprechen)](platform::Antwortart art, std::string json) mutable {
            v.set_value(Ergebnis{art, std::move(json)});
        });
    EXPECT_TRUE(dispatcher.timed_invoke(a)) << a.befehl;
    EXPECT_EQ(antwort.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    return antwort.get();
}

}  // namespace kelvo::shell::test
