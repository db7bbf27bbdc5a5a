/*
 * Runs a table of small changes against one valid record and compares the answer of
 * verbindung_pruefen with the exact German sentence. For each row the loop builds a fresh record,
 * lets the row change it and runs the check, so rows do not influence one another. Since the check
 * stops at the first broken rule, a row that expects a refusal must not break an earlier rule with
 * another sentence.
 */
#include "app/anbindungen/pruefung.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace kelvo::app {
namespace {

using nlohmann::json;

// The base record has to pass unchanged, or the refusals below would prove nothing. What is not
// set here, such as schema, method and path, stays at the defaults of Werkzeug, and the row
// without a change shows that these pass too.
Verbindung rest_verbindung() {
    Verbindung v;
    v.kennung = "crm";
    v.name = "CRM";
    v.aktiv = true;
    v.basisUrl = "https://crm.example/api";
    Werkzeug w;
    w.kennung = "suche";
    w.beschreibung = "Sucht";
    w.wirkung = Wirkung::lesen;
    v.werkzeuge.push_back(w);
    return v;
}

// One row: aendern gets the fresh record by reference and changes it in place; name appears in the
// message when the row fails.
struct Fall {
    const char* name;
    std::function<void(Verbindung&)> aendern;
    std::string_view text;  // empty: passes
};

TEST(Anbindungspruefung, Regeln) {
    // The sentences are spelled out again instead of taken from the code under test, so a changed
    // wording fails here.
    constexpr std::string_view kKennung =
        "Anbindung braucht eine eindeutige Kennung (a–z, 0–9, _) und einen Namen; höchstens 128 "
        "Werkzeuge.";
    constexpr std::string_view kAdresse = "Bitte eine vollständige HTTP(S)-Basisadresse eingeben.";
    // Also expected for a bare ? or # at the end of the address: an empty query is still a query.
    constexpr std::string_view kZugang =
        "Zugangsdaten, Parameter und Fragmente gehören nicht in die Basisadresse.";
    constexpr std::string_view kHttps =
        "Bitte HTTPS verwenden oder HTTP im eigenen Netz ausdrücklich erlauben.";
    constexpr std::string_view kHeader =
        "Als Schlüsselheader ist Authorization, API-Key oder ein X-Header zulässig.";
    constexpr std::string_view kWerkzeug =
        "Werkzeuge brauchen eindeutige Kennungen und eine Beschreibung.";
    constexpr std::string_view kSchema =
        "Das Eingabeschema muss ein JSON-Objektschema sein (maximal 64 KB).";
    constexpr std::string_view kPfad =
        "Werkzeugpfade bleiben unter der Basisadresse, ohne URL-Parameter oder Pfadausbrüche.";
    // The return type has to be a reference; with a plain deduced type the row would change a copy
    // and leave v as it was.
    const auto werkzeug = [](Verbindung& v) -> Werkzeug& { return v.werkzeuge[0]; };
    // The row with 129 tools also repeats one identifier 129 times, but the count is tested first,
    // so the sentence about the connection is expected and not the one about the tools.
    const Fall faelle[] = {
        {"gültig", [](Verbindung&) {}, ""},
        {"Kennung groß", [](Verbindung& v) { v.kennung = "Crm"; }, kKennung},
        {"Kennung Bindestrich", [](Verbindung& v) { v.kennung = "c-rm"; }, kKennung},
        {"Name leer", [](Verbindung& v) { v.name = "  "; }, kKennung},
        {"129 Werkzeuge", [](Verbindung& v) { v.werkzeuge.resize(129, v.werkzeuge[0]); }, kKennung},
        {"aus ohne Adresse",
         [](Verbindung& v) {
             v.aktiv = false;
             v.basisUrl = "";
         },
         ""},
        {"an ohne Adresse", [](Verbindung& v) { v.basisUrl = ""; }, kAdresse},
        {"http localhost", [](Verbindung& v) { v.basisUrl = "http://localhost:8080/x"; }, ""},
        {"http ::1", [](Verbindung& v) { v.basisUrl = "http://[::1]/x"; }, ""},
        {"http fremd", [](Verbindung& v) { v.basisUrl = "http://crm.example/"; }, kHttps},
        {"http erlaubt",
         [](Verbindung& v) {
             // Same address as in the row before, which is refused; the consent flag alone makes
             // the difference.
             v.basisUrl = "http://crm.example/";
             v.httpErlaubt = true;
         },
         ""},
        {"ftp", [](Verbindung& v) { v.basisUrl = "ftp://crm.example/"; }, kHttps},
        {"kein URL", [](Verbindung& v) { v.basisUrl = "crm.example/api"; }, kAdresse},
        {"leere Query", [](Verbindung& v) { v.basisUrl = "https://crm.example/?"; }, kZugang},
        {"Fragment", [](Verbindung& v) { v.basisUrl = "https://crm.example/#"; }, kZugang},
        {"Benutzer", [](Verbindung& v) { v.basisUrl = "https://a:b@crm.example/"; }, kZugang},
        {"Authorization klein", [](Verbindung& v) { v.schluesselHeader = "aUTHORIZATION"; }, ""},
        {"X-Header", [](Verbindung& v) { v.schluesselHeader = "X-Mein-Key"; }, ""},
        {"Cookie", [](Verbindung& v) { v.schluesselHeader = "Cookie"; }, kHeader},
        {"X-Header mit Blank", [](Verbindung& v) { v.schluesselHeader = "X-A B"; }, kHeader},
        {"X-Forwarded-For", [](Verbindung& v) { v.schluesselHeader = "X-Forwarded-FOR"; },
         "Dieser Header ist kein Schlüsselheader."},
        {"zweimal gleiche Kennung", [](Verbindung& v) { v.werkzeuge.push_back(v.werkzeuge[0]); },
         kWerkzeug},
        {"frühere Kennung eines anderen",
         [&](Verbindung& v) {
             // The copy collides through legacyNames alone: it gets an identifier of its own, but
             // suche is already in the set as the first tool's identifier.
             auto zweites = v.werkzeuge[0];
             zweites.kennung = "zwei";
             zweites.legacyNames = {"suche"};
             v.werkzeuge.push_back(zweites);
         },
         "Frühere Werkzeugkennungen müssen eindeutig und gültig sein."},
        {"Schema ohne type", [&](Verbindung& v) { werkzeug(v).schema = json::object(); }, kSchema},
        {"Schema type Liste",
         [&](Verbindung& v) {
             werkzeug(v).schema = {{"type", {"object"}}};
         },
         kSchema},
        {"lokaler $ref",
         [&](Verbindung& v) {
             // The reference starts with # and its target exists in definitions, so both the
             // reference test and the compile step pass.
             werkzeug(v).schema = json::parse(
                 R"({"type":"object","definitions":{"a":{"type":"string"}},"properties":{"x":{"$ref":"#/definitions/a"}}})");
         },
         ""},
        {"fremder $ref",
         [&](Verbindung& v) {
             werkzeug(v).schema =
                 json::parse(R"({"type":"object","properties":{"x":{"$ref":"https://a/b"}}})");
         },
         "Externe Schema-Verweise sind nicht erlaubt; bitte ein vollständiges lokales Schema "
         "verwenden."},
        {"Schema ungültig",
         [&](Verbindung& v) {
             // The root is an object schema without references, so this gets as far as compiling,
             // where a negative minProperties is refused.
             werkzeug(v).schema = {{"type", "object"}, {"minProperties", -1}};
         },
         "Das JSON-Eingabeschema ist ungültig."},
        {"Ergebnispfad", [&](Verbindung& v) { werkzeug(v).ergebnisPfad = "data"; },
         "Ergebnis-Pfade sind JSON-Pointer, z. B. /data."},
        {"Quellen ohne Text", [&](Verbindung& v) { werkzeug(v).quellen = Quellen{}; },
         "Quellen brauchen einen Text-Pointer; alle Pfade müssen JSON-Pointer sein."},
        {"Internet ohne Quellen", [](Verbindung& v) { v.art = Art::internet; },
         "Internetsuche benötigt lesende Werkzeuge mit einer Quellenzuordnung für Titel, URL und "
         "Text."},
        {"Internet ohne URL",
         [&](Verbindung& v) {
             // The tool reads and has a mapping, so the check gets past the first Internet rule
             // and stops at the empty url.
             v.art = Art::internet;
             werkzeug(v).quellen = Quellen{.text = "/t"};
         },
         "Internetsuche benötigt einen URL-Pointer für die Suchtreffer."},
        {"DELETE lesend", [&](Verbindung& v) { werkzeug(v).methode = "DELETE"; },
         "HTTP-Methode oder Wirkung des Werkzeugs ist ungültig."},
        {"get klein", [&](Verbindung& v) { werkzeug(v).methode = "get"; },
         "HTTP-Methode oder Wirkung des Werkzeugs ist ungültig."},
        {"POST lesend", [&](Verbindung& v) { werkzeug(v).methode = "POST"; }, ""},
        {"Pfad ..", [&](Verbindung& v) { werkzeug(v).pfad = "a/../b"; }, kPfad},
        {"Pfad %", [&](Verbindung& v) { werkzeug(v).pfad = "a%2Fb"; }, kPfad},
        {"Pfad ?", [&](Verbindung& v) { werkzeug(v).pfad = "a?b"; }, kPfad},
        {"Pfad //", [&](Verbindung& v) { werkzeug(v).pfad = "//x"; }, kPfad},
        {"Pfad Platzhalter", [&](Verbindung& v) { werkzeug(v).pfad = "kunden/{id}/x"; }, ""},
        {"GET mit Rumpf", [&](Verbindung& v) { werkzeug(v).rumpf = json::object(); },
         "GET-Werkzeuge verwenden Parameter statt eines Anfragekörpers."},
        {"MCP aus ohne Stand",
         [&](Verbindung& v) {
             v.protokoll = Protokoll::mcp;
             werkzeug(v).remoteName = "x";
         },
         ""},
        {"MCP an ohne Stand",
         [&](Verbindung& v) {
             v.protokoll = Protokoll::mcp;
             werkzeug(v).remoteName = "x";
             // Active now, so the empty remoteStand is refused; the same sentence also answers a
             // missing remote name.
             werkzeug(v).aktiv = true;
         },
         "Ein MCP-Werkzeug braucht seinen ursprünglichen Werkzeugnamen."},
    };
    for (const auto& f : faelle) {
        auto v = rest_verbindung();
        f.aendern(v);
        const auto r = verbindung_pruefen(v);
        // In the second branch a passing result is turned into an empty string, which cannot equal
        // the non-empty text, so the row fails without error() being read from a result that has
        // none.
        if (f.text.empty())
            EXPECT_TRUE(r) << f.name << ": " << (r ? "" : r.error());
        else
            EXPECT_EQ(r ? std::string() : r.error(), f.text) << f.name;
    }
}

}  // namespace
}  // namespace kelvo::app
