/*
 * Supplies constant data for three tools that are carried by `Traeger::Selbst`, each with a `Weg`
 * of its own. They are meant to be used in turn: list the existing plans, record one if none fits,
 * then start and close its steps against the plan's current version. The listing alone is marked
 * `lesend`; the two that change a plan carry a journal text and a pointer to the shared
 * `kPlanworte` instead.
 */
#pragma once

// Tool cards: the workflow plans of a conversation (arbeit/ablauf).

#include <array>

#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

// The designated initialisers must follow the declaration order of the card's fields, and the
// array size must be raised with each new card. Limits named in a description are repeated by hand
// in its schema: "1–16" steps in `ablauf.planen` is `minItems` 1 and `maxItems` 16, so change both
// together. In `ablauf.schritt` the schema requires only `id`, `version`, `schritt` and `aktion`;
// `ergebnis` and `belege` are optional there because starting a step uses the same card, and the
// need for evidence on closing is stated in the description.
inline constexpr std::array<Mitarbeiterkarte, 3> ABLAUF_KARTEN = {{
    {.abschnitt = Werkzeugabschnitt::Ablauf,
     .name = "ablauf.liste",
     .titel = "Arbeitspläne auflisten",
     .beschreibung =
         R"~(Zeigt gespeicherte mehrstufige Abläufe dieses Gesprächs mit Fortschritt, offenen Schritten, Ergebnissen und Belegen. Vor Wiederaufnahme lesen.)~",
     .schema = R"~({"additionalProperties":false,"properties":{},"type":"object"})~",
     .traeger = Traeger::Selbst,
     .weg = Weg::Ablaufliste,
     .lesend = true,
     .erledigt = "Vorhandene Arbeitspläne geprüft"},
    {.abschnitt = Werkzeugabschnitt::Ablauf,
     .name = "ablauf.planen",
     .beschreibung =
         R"~(Nur für einen direkten Nutzerauftrag: mehrstufige Arbeit mit Ziel und 1–16 konkreten Schritten festhalten. Bestehenden Ablauf zuerst prüfen und fortsetzen, keinen zweiten Plan für dieselbe Arbeit erzeugen. Plan verleiht keine zusätzlichen Rechte.)~",
     .schema =
         R"~({"additionalProperties":false,"properties":{"schritte":{"items":{"maxLength":500,"type":"string"},"maxItems":16,"minItems":1,"type":"array"},"titel":{"maxLength":200,"type":"string"},"ziel":{"maxLength":2000,"type":"string"}},"required":["titel","ziel","schritte"],"type":"object"})~",
     .traeger = Traeger::Selbst,
     .weg = Weg::Ablaufplan,
     .eigene_vorgaben = true,
     .journal = "Arbeitsplan festhalten",
     .erledigt = "Arbeitsplan festgehalten",
     .worte = &app::werkzeugruf::kPlanworte},
    {.abschnitt = Werkzeugabschnitt::Ablauf,
     .name = "ablauf.schritt",
     .beschreibung =
         R"~(Nächsten offenen Schritt starten oder mit belegtem Ergebnis abschließen. Immer aktuelle Ablaufversion verwenden. Abschluss braucht fertige Dokument-IDs oder tatsächlich erledigte Aktions-IDs. Planwerkzeuge sind keine Ausführungsbelege. Nach Start normale Werkzeuge verwenden, danach Abschluss und nächsten Schritt starten. Bei Dokumentauswertung wartet Kelvo mit bekanntem Auftrag. Unklare Aktionen zuerst klären; niemals durch neuen Versand ersetzen.)~",
     .schema =
         R"~({"additionalProperties":false,"properties":{"aktion":{"enum":["starten","abschliessen"]},"belege":{"items":{"additionalProperties":false,"properties":{"art":{"enum":["dokument","aktion"]},"id":{"type":"integer"}},"required":["art","id"],"type":"object"},"maxItems":20,"type":"array"},"ergebnis":{"maxLength":4000,"type":"string"},"id":{"type":"integer"},"schritt":{"type":"integer"},"version":{"type":"integer"}},"required":["id","version","schritt","aktion"],"type":"object"})~",
     .traeger = Traeger::Selbst,
     .weg = Weg::Ablaufschritt,
     .eigene_vorgaben = true,
     .journal = "Arbeitsplan fortschreiben",
     .erledigt = "Arbeitsplan aktualisiert",
     .worte = &app::werkzeugruf::kPlanworte},
}};

}  // namespace kelvo::mitarbeiter
