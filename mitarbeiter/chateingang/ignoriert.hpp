#pragma once

// Mail the user asked the co-worker to leave alone: rules tied to the mail
// they were given about, matched by message id, or for the same sender by
// subject (reply and forward prefixes, digits and spacing aside) or for the
// whole sender.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/laufzeit/betrieb.hpp"
#include "mitarbeiter/aufbau/aufbau.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"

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

// Whether a chat text tells the co-worker to stop attending to certain mail
// (and does not take such an instruction back).
[[nodiscard]] bool ist_ignorieranweisung(std::string_view text);

// The mail a job is about: its own `kontext`, else its topic's source, else
// what the co-worker's reply before the job's message was about. A missing
// job is an error.
[[nodiscard]] Ergebnis<std::optional<nlohmann::json>> arbeit_mailkontext_laden(
    store::Verbindung& v, std::int64_t arbeit, std::int64_t gespraech);

// The rules of the memory circle of the handle's conversation: rule texts the
// user gave in a chat job whose `auftrag.merken` stored them, that read as an
// instruction to leave mail out, each tied to that job's resolved mail; with `nur_arbeit` only
// those that job stored. A rule reads as it is worded now: taken back, it ends; an edit that
// names no scope keeps the scope of its job's words.
[[nodiscard]] Ergebnis<Ausschlussregeln> mail_ausschlussregeln_laden(
    MitarbeiterDb& db, std::optional<std::int64_t> nur_arbeit = std::nullopt);

// Whether the job's mail is left out; `nur_eigene`: by a rule this very job stored.
[[nodiscard]] Ergebnis<bool> arbeit_mail_ist_ignoriert(MitarbeiterDb& db, std::int64_t arbeit,
                                                       bool nur_eigene = false);

// Takes the ignored mails out of an event job's `ereignisse`; when any went,
// the job's progress is reset, keeping only the steps of tools that change
// something (with their results). False when no event is left.
[[nodiscard]] Ergebnis<bool> ignorierte_ereignisse_entfernen(
    MitarbeiterDb& db, app::Betrieb& b, nlohmann::json& inhalt,
    const Werkzeugregister& register_ = werkzeugregister());

// Whether the conversation's topic lies in the rules' circle.
[[nodiscard]] Ergebnis<bool> gespraech_im_regelkreis(store::Verbindung& v, std::int64_t gespraech,
                                                     const Ausschlussregeln& regeln);

}  // namespace kelvo::mitarbeiter
