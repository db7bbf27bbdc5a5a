#pragma once

// Reading a streamed chat answer: server-sent events cut at any byte, or one
// JSON document from endpoints that ignore streaming, turned into the answer
// text, the thinking text, the stop reason and the token usage. Pure text
// work, no input or output.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "agent/modellfehler.hpp"

namespace kelvo::agent {

struct Stromleser {
    std::string zeile;     // the unfinished line
    std::string rohbytes;  // at most three bytes of an unfinished character
    std::string rohtext;   // everything, until the first `data:` line
    std::string inhalt;
    std::string gedanken;
    std::optional<std::string> abbruchgrund;
    Verbrauch verbrauch;
    bool kaputt = false;
    bool daten_gesehen = false;
    bool fertig = false;
};

// Feeds one received part; the caller stops reading once `fertig` is set.
void strom_bytes_anfuegen(Stromleser& leser, std::string_view bytes);
// Once, when the body has ended or `fertig` stopped the reading.
void strom_abschliessen(Stromleser& leser);

[[nodiscard]] Verbrauch verbrauch_lesen(const nlohmann::json& ereignis);

struct Gedankenteilung {
    std::string gedanken;
    std::string antwort;
};
// Leading think blocks become thoughts; an enclosing code fence is removed.
[[nodiscard]] Gedankenteilung gedanken_abtrennen(std::string_view text);

// The value of a leading `antwort` string so far, cut to 16,000 characters.
[[nodiscard]] std::optional<std::string> teilantwort_lesen(std::string_view text);
[[nodiscard]] std::string zeichen_begrenzen(std::string_view text);

}  // namespace kelvo::agent
