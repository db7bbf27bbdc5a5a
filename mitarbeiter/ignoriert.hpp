#pragma once

// Mail the user asked the co-worker to leave alone: rules tied to the mail
// they were given about, matched by message id, or for the same sender by
// subject (reply and forward prefixes, digits and spacing aside) or for the
// whole sender.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelvo::mitarbeiter {

struct Ausschlussregel {
    nlohmann::json mail;  // the description of the mail the rule was given about
    bool allgemein = false;
    bool ganzer_absender = false;
};

struct Ausschlussregeln {
    std::vector<Ausschlussregel> regeln;
    std::string kreis;
};

// Lower case, "re:", "aw:", "fw:", "wg:", "fwd:" taken off the front, digit
// runs as "#", white space as single blanks.
[[nodiscard]] std::string betreff_normalisieren(std::string_view betreff);
[[nodiscard]] bool mail_ist_ignoriert(const Ausschlussregeln& regeln, const nlohmann::json& mail);

}  // namespace kelvo::mitarbeiter
