#pragma once

// What can go wrong in a dictation, with the texts the user sees.

#include <string>

namespace kelvo::hoeren {

struct DiktatFehler {
    enum class Art {
        KeinModell,
        ModellUnbrauchbar,
        AufnahmeUnbrauchbar,
        AufnahmeLeer,
        Rechenfehler
    };
    Art art;
    std::string text;  // the detail behind the fixed prefix; empty for the two without one

    friend bool operator==(const DiktatFehler&, const DiktatFehler&) = default;
};

[[nodiscard]] std::string diktatfehler_text(const DiktatFehler& f);

[[nodiscard]] inline DiktatFehler modell_unbrauchbar(std::string text) {
    return {DiktatFehler::Art::ModellUnbrauchbar, std::move(text)};
}
[[nodiscard]] inline DiktatFehler rechenfehler(std::string text) {
    return {DiktatFehler::Art::Rechenfehler, std::move(text)};
}

}  // namespace kelvo::hoeren
