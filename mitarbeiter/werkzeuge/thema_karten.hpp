#pragma once

// Tool cards: topics the co-worker opens itself. The model may name a title, a summary and a
// mail, never the card a topic is opened from or its opening question.

#include <array>

#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::array<Mitarbeiterkarte, 2> THEMA_KARTEN = {{
    {.abschnitt = Werkzeugabschnitt::Thema,
     .name = "agent.create_topic",
     .beschreibung =
         R"~(Legt eine Themenkarte mit eigenem Gespräch und eigener Themenakte an. Bei einer Mail werden tatsächlicher Betreff, Absender und Postfach festgehalten; vorhandene Themen derselben Mail werden wiederverwendet. Startet keine Arbeit und übernimmt keine Freigaben, Aktionen oder Arbeitspläne. Im Hintergrund nur für relevante Vorgänge in Voll-Postfächern verwenden, keine Karte für jede Informationsmail.)~",
     .schema =
         R"~({"additionalProperties":false,"properties":{"source":{"additionalProperties":false,"properties":{"account":{"type":"string"},"messageId":{"type":"string"}},"required":["account","messageId"],"type":"object"},"summary":{"maxLength":3000,"type":"string"},"title":{"maxLength":200,"type":"string"}},"type":"object"})~",
     .traeger = Traeger::Verteiler,
     .weg = Weg::Thema,
     .journal = "Eigenes Thema anlegen",
     .abschluss = "Das Thema ist jetzt verfügbar."},
    {.abschnitt = Werkzeugabschnitt::Thema,
     .name = "agent.export_audit",
     .titel = "Aktionsprotokoll exportieren",
     .weg = Weg::Protokollexport,
     .im_katalog = false,
     .journal = "Arbeitsunterlage erstellen",
     .abschluss = "Die Unterlage ist erstellt."},
}};

}  // namespace kelvo::mitarbeiter
