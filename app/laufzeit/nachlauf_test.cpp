#include "app/laufzeit/nachlauf.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/laufzeit/testdata/test_kern.hpp"

namespace kelvo::app {
namespace {

using namespace std::chrono_literals;

// A command that asks for the core while a background batch holds it is
// served before the next batch, however quickly that batch is tried.
TEST(Nachlauf, WartenderBefehlKommtZwischenZweiStapeln) {
    Betrieb b;
    b.kern = std::make_shared<core::Gesperrt<Kernzustand>>(
        std::in_place, Kernzustand{test::kern_ohne_postfach(), {}, {}, {}});
    test::Ablauf ablauf;
    const auto notieren = [&](std::string was) { ablauf.notieren(std::move(was)); };
    std::thread befehl;
    core::Laufzeit laufzeit(4);
    int stapel = 0;
    std::function<void(Kernzustand&)> schritt = [&](Kernzustand&) {
        notieren("stapel " + std::to_string(++stapel));
        if (stapel == 1) {
            befehl = std::thread([&] {
                auto z = b.kern->sperren();
                ASSERT_TRUE(z);
                notieren("befehl");
            });
            // Held until the command is queued for the core.
            const auto frist = std::chrono::steady_clock::now() + 60s;
            while (b.kern->wartende() == 0 && std::chrono::steady_clock::now() < frist)
                std::this_thread::yield();
        }
        if (stapel < 3) nachlauf_starten(b, &laufzeit, "stapel", schritt);
    };
    nachlauf_starten(b, &laufzeit, "stapel", schritt);
    ASSERT_TRUE(ablauf.abwarten(4));
    laufzeit.anhalten();
    befehl.join();
    EXPECT_EQ(ablauf.folge(),
              (std::vector<std::string>{"stapel 1", "befehl", "stapel 2", "stapel 3"}));
}

}  // namespace
}  // namespace kelvo::app
