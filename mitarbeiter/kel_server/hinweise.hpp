#pragma once

// What the chat says while a turn runs on the Kel-Server: the waiting notice of a run's live
// entry, and German labels for the tool names of the server's model. Pure functions.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::mitarbeiter {

// One tool call of a run, in the order its first event arrived.
struct KelLaufAktivitaet {
    std::string call_id;
    std::string tool;
    bool done = false;
    friend bool operator==(const KelLaufAktivitaet&, const KelLaufAktivitaet&) = default;
};

struct KelWartehinweis {
    std::string_view phase;  // a fixed word: "waiting", "key", "queued", …, "thinking"
    std::string text;
    friend bool operator==(const KelWartehinweis&, const KelWartehinweis&) = default;
};

// The notice of a run from its waiting reason, status, tool calls, writing flag and mode; the
// first rule that applies wins.
[[nodiscard]] KelWartehinweis kel_wartehinweis_text(
    std::optional<std::string_view> warten, std::string_view status,
    const std::vector<KelLaufAktivitaet>& aktivitaet, bool schreibt,
    const std::optional<std::string>& modus);

// The German label of a tool name of the server's model; never empty.
[[nodiscard]] std::string kel_server_werkzeug_einordnen(std::string_view name);
// The label made from the name itself ("plugin_" dropped, underscores as blanks, first
// character upper case); "Werkzeug" when nothing is left.
[[nodiscard]] std::string kel_werkzeugname_lesbar(std::string_view name);

}  // namespace kelvo::mitarbeiter
