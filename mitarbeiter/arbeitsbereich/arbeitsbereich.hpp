#pragma once

// The four workspace tools: their definitions (from their cards), the dispatch by name and the
// capability report. None of them writes or sends anything or contacts a server on its own
// behalf; the meeting-time finder reads the planning calendars live.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/anbindungen/datensaetze.hpp"
#include "app/plugins/pluginliste.hpp"
#include "mitarbeiter/arbeitsbereich/umgebung.hpp"
#include "mitarbeiter/werkzeuge/verteilerkontext.hpp"

namespace kelvo::mitarbeiter {

// {"beschreibung","name","schema"} of the four tools, in catalogue order.
[[nodiscard]] std::vector<nlohmann::json> arbeitsbereich_werkzeugdefinitionen();

// A tool of the four by its name, through its body.
[[nodiscard]] Ergebnis<nlohmann::json> arbeitsbereich_werkzeug_ausfuehren(
    Werkzeugumgebung& u, std::string_view name, const nlohmann::json& argumente);

// The capability report; it only tries the core and never waits for it.
[[nodiscard]] Ergebnis<nlohmann::json> arbeitsplatz_faehigkeiten(Werkzeugumgebung& u);

// A workspace tool's body; every tool of the family shares the router's one handler.
using Arbeitsplatzwerkzeug = Ergebnis<nlohmann::json> (*)(Werkzeugumgebung& u,
                                                          const nlohmann::json& argumente);
struct Arbeitsplatzkoerper {
    std::string_view name;  // its card's name
    Arbeitsplatzwerkzeug koerper;
};
// The body of each of the four tools, by its card's name.
[[nodiscard]] std::span<const Arbeitsplatzkoerper> arbeitsplatzkoerper();

// The four bodies, beside the meeting-time finder (besprechung.hpp).
[[nodiscard]] Ergebnis<nlohmann::json> arbeitsplatz_ungelesen(Werkzeugumgebung& u,
                                                              const nlohmann::json& argumente);
[[nodiscard]] Ergebnis<nlohmann::json> arbeitsplatz_faehigkeiten_lesen(
    Werkzeugumgebung& u, const nlohmann::json& argumente);
[[nodiscard]] Ergebnis<nlohmann::json> kalenderquellen_lesen(Werkzeugumgebung& u,
                                                             const nlohmann::json& argumente);

// {"enabled","kind","name","tools"} per connection, in the configuration's order.
[[nodiscard]] nlohmann::json integrationen_auflisten(std::vector<app::Verbindung> verbindungen);
[[nodiscard]] std::string anbindung_werkzeugname(const app::Verbindung& v, const app::Werkzeug& w);
// The textual `name` of every catalogue entry, in order.
[[nodiscard]] nlohmann::json registrierte_werkzeugnamen(const nlohmann::json& katalog);

// The editor's load state as the start left it.
[[nodiscard]] Editorstand editorstand_aus(const app::Editorpaket& paket);

// The router's delegate for workspace.*, with the editor state of this run and the registry of
// this build.
[[nodiscard]] Werkzeugdelegaten::Aufruf arbeitsbereich_delegat(Editorstand editor,
                                                               const Werkzeugregister& werkzeuge);

}  // namespace kelvo::mitarbeiter
