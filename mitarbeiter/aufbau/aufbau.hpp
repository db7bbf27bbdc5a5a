#pragma once

// What this build assembles above the feature rooms and hands down once at start-up: its tool
// registry and the smallest context window Kel needs for a persona. The start
// (`kel_aufbau_einsetzen`, mitarbeiter/verteiler/) fills the table before anything reads it, and so
// does each test program's fixture; after that it is only read. A read before the fill ends the
// program with a message: a fault of the wiring, never of the user's data.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"

namespace kelvo::mitarbeiter {

struct Aufbau {
    const Werkzeugregister* werkzeuge = nullptr;
    // Kel's smallest window for a persona text, with the connections saved in the data directory
    // (none when it is empty) and the answer reserve it goes with.
    std::uint32_t (*mindestfenster)(std::string_view persoenlichkeit,
                                    const std::filesystem::path& datenordner,
                                    std::uint32_t antwortreserve) = nullptr;

    friend bool operator==(const Aufbau&, const Aufbau&) = default;
};

// Fills the table. A second fill with the same table changes nothing; an incomplete table or a
// fill with another one ends the program.
void aufbau_einsetzen(const Aufbau& aufbau);

// The table as filled; ends the program when nothing filled it.
[[nodiscard]] const Aufbau& aufbau();

// The registry of this build.
[[nodiscard]] const Werkzeugregister& werkzeugregister();

}  // namespace kelvo::mitarbeiter
