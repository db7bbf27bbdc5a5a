#pragma once

// One command called through the dispatcher as the page calls it: for
// command tests and benchmarks alike (no test framework here).

#include <future>
#include <optional>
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

// The answer to come; none when the table does not know the command.
inline std::optional<std::future<Ergebnis>> befehl_senden(Dispatcher& dispatcher,
                                                          std::string befehl,
                                                          std::string argumente = "{}",
                                                          std::string label = "main") {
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
    if (!dispatcher.timed_invoke(a)) return std::nullopt;
    return antwort;
}

}  // namespace kelvo::shell::test
