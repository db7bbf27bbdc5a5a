#pragma once

// The smallest context window in which Kel takes a chat turn: its instructions with the whole
// catalogue a chat is offered (the user's connections included), the answer schema, the largest
// skills a turn brings along, room for the turn's own context with a message of 20,000
// characters and the smallest answer reserve, all inside the 85 % of the window that a request
// may fill. The context settings refuse any window below it, and so does saving a connection
// that would not fit the window set.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "mitarbeiter/aufbau/kel_einstellungen.hpp"
#include "mitarbeiter/kontext/auswahl.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"

namespace kelvo::app {
struct Konfiguration;
}

namespace kelvo::mitarbeiter {

inline constexpr std::uint32_t kKleinsteAntwortreserve = 1'024;
// The longest message a turn at the minimum takes, in characters; its context form takes at
// most two bytes a character (umlauts, escaped line breaks and quotes).
inline constexpr std::uint64_t kNachrichtZeichen = 20'000;
// The rest of a turn's context without history or memories (its settings, journal, the
// message and a few tool results), estimated with room to spare.
inline constexpr std::uint64_t kZugkontextToken =
    4'000 + kontext::token_schaetzen_laenge(2 * kNachrichtZeichen);

// In tokens, for the given persona text (it stands in the instructions and in the context),
// the tools of the user's connections that the catalogue offers beside the built-in ones and
// the answer reserve the settings hold (never less than the smallest one): window and reserve
// are one pair, so a window is enough only for the reserve it is saved with.
[[nodiscard]] std::uint32_t kel_mindestfenster(
    std::string_view persoenlichkeit, std::span<const Werkzeugdefinition> anbindungen = {},
    std::uint32_t antwortreserve = kKleinsteAntwortreserve);
// The same with the connections as saved in the data directory (none when it is not set or
// the file cannot be read: the turn then refuses on its own).
[[nodiscard]] std::uint32_t kel_mindestfenster_im_ordner(std::string_view persoenlichkeit,
                                                         const std::filesystem::path& datenordner,
                                                         std::uint32_t antwortreserve);

// Whether the connections `neu` (replacing `alt`) fit the window the co-worker settings in
// `datenordner` hold; else the refusal with the figure they need. A change that needs no more
// than before always passes, so that connections saved earlier can still be cut down.
[[nodiscard]] Ergebnis<void> anbindungen_passen_ins_fenster(
    const std::filesystem::path& datenordner, const app::Konfiguration& alt,
    const app::Konfiguration& neu);

}  // namespace kelvo::mitarbeiter
