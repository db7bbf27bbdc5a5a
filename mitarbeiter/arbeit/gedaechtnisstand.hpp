#pragma once

// The memory page's state view of one conversation: the circle's topics, the
// topic's sections, the context state of its last turn, the topic file, the
// circles, the context settings, the topic, the memory lists and the retention
// check, all read from one snapshot so that the revision belongs to what the
// page shows.

#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// {abschnitte, akte, aufbewahrung, einstellungen, fenster, gemerkt, intelligenz, kontext, thema,
// themen, zugriff} of the handle's conversation at `jetzt`; `fenster` holds Kel's smallest window
// and the stored one when it was smaller, `gemerkt` the rules and memories the user gave. Nothing
// is written.
[[nodiscard]] Ergebnis<nlohmann::json> gedaechtnis_stand(MitarbeiterDb& db, std::int64_t jetzt);
// The same object as the compact text it dumps to, written without building it as a value:
// the page reloads it after every change, and a topic may hold thousands of memories.
[[nodiscard]] Ergebnis<std::string> gedaechtnis_stand_text(MitarbeiterDb& db, std::int64_t jetzt);

// The command's body: the text, sent as it stands.
[[nodiscard]] Ergebnis<kontext::Jsontext> gedaechtnis_stand_zeigen(
    const std::filesystem::path& datenordner, std::int64_t gespraech);

}  // namespace kelvo::mitarbeiter
