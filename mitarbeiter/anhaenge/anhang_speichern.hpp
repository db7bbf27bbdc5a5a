#pragma once

// The last step of the MCP tool that saves a mail attachment into a folder
// of the user's, run after the user confirmed: nothing may have changed
// since the question, and nothing is overwritten.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kMcpFreigabeFort = "MCP-Freigabe wurde aufgehoben oder geändert.";
inline constexpr std::string_view kZielordnerGeaendert =
    "Der Zielordner hat sich seit der Bestätigung geändert. Es wurde nichts gespeichert.";
inline constexpr std::string_view kZielordnerUngeprueft =
    "Der Zielordner kann nicht geprüft werden. Es wurde nichts gespeichert.";

// Admits the call again (tool name, whether the grant must be the one of the
// call's start); a refusal is its text.
using Mcpzulassung = std::function<Ergebnis<void>(std::string_view werkzeug, bool unveraendert)>;
// Checks a folder as a target of writes on the user's behalf: the folder as
// the check settles on it, or why it may not be written.
using Zielordnerpruefung = std::function<Ergebnis<std::string>(std::string_view ordner)>;

struct Anhangspeicherung {
    std::string ordner_verlangt;    // as the MCP client named it
    std::string ordner_bestaetigt;  // as the check returned it before the question
    std::string dateiname;
    std::vector<std::uint8_t> inhalt;
    // Until the MCP server and the folder check exist, both refuse.
    Mcpzulassung zulassen;
    Zielordnerpruefung ordner_pruefen;
};

// The saved file's path, or why nothing was saved. No origin mark is
// written: there are no alternate streams here, and a second file beside
// the saved one would only confuse.
[[nodiscard]] Ergebnis<std::filesystem::path> mcp_anhang_speichern_ausfuehren(
    const Anhangspeicherung& a);

}  // namespace kelvo::mitarbeiter
