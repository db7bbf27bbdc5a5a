/*
 * Pins the refusal bookkeeping with a table of stored counts and the step cleaner with three
 * argument texts. Each table row builds its own content, so no count carries over from one row to
 * the next. Exact texts are compared throughout, which means that rewording a message or
 * reordering the result's fields breaks these tests.
 */
#include "mitarbeiter/vorschau/vorbereitung.hpp"

#include <gtest/gtest.h>

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

constexpr std::string_view kEnde =
    "Die Aktion konnte nach drei Korrekturversuchen nicht vorbereitet werden: Postfach fehlt. Es "
    "wurde nichts ausgeführt.";

// The count survives odd stored values, and only the third refusal ends the job.
TEST(VorbereitungAbgewiesen, ZaehltUndEndetBeimDritten) {
    struct Fall {
        const char* name;
        json bisher;  // null: key absent
        std::int64_t neu;
        bool ende;
    };
    // The fraction and the text guard against lenient reading: 2.5 cut to 2, or "2" parsed as a
    // number, would give 3 and end the job, while the expected value is a fresh 1.
    const Fall faelle[] = {
        {"ohne", nullptr, 1, false}, {"eins", 1, 2, false},    {"zwei", 2, 3, true},
        {"negativ", -1, 1, false},   {"bruch", 2.5, 1, false}, {"text", "2", 1, false},
    };
    for (const auto& f : faelle) {
        json inhalt = {{"dialog", json::array({{{"werkzeug", "x"}}})},
                       {"ausstehend", {{"werkzeug", "mail.verschieben"}}}};
        // A null row leaves the key out altogether instead of storing a JSON null.
        if (!f.bisher.is_null()) inhalt["operationPreparationErrors"] = f.bisher;
        const json argumente = {{"kennung", "m1"}, {"_kelvoMailPreview", {{"a", 1}}}};
        auto r = vorbereitung_abgewiesen_vermerken(inhalt, "mail.verschieben", argumente,
                                                   "Postfach fehlt.");
        EXPECT_EQ(r.has_value(), !f.ende) << f.name;
        if (f.ende) {
            EXPECT_EQ(r.error().text, kEnde) << f.name;
        }
        EXPECT_EQ(inhalt["operationPreparationErrors"], f.neu) << f.name;
        EXPECT_FALSE(inhalt.contains("ausstehend")) << f.name;
        const auto& d = inhalt["dialog"];
        // One seeded entry plus the refused call and its result make 3. This has to be an ASSERT,
        // because indexing a const array past its end below would be undefined.
        ASSERT_EQ(d.size(), 3u) << f.name;
        // The arguments are logged as passed, `_kelvoMailPreview` included; stripping such keys is
        // the step cleaner's work, not this function's.
        EXPECT_EQ(d[1], (json{{"werkzeug", "mail.verschieben"}, {"argumente", argumente}}));
        EXPECT_EQ(d[2].dump(),
                  R"({"ergebnis":{"ausgefuehrt":false,"fehler":"Postfach fehlt.","hint":")" +
                      std::string(kVorbereitungHinweis) + R"(","recoverable":true}})");
    }
}

TEST(VorbereitungAbgewiesen, OhneInhaltOderDialog) {
    json kein_objekt = json::array();
    EXPECT_EQ(vorbereitung_abgewiesen_vermerken(kein_objekt, "w", {}, "t").error().text,
              "Auftragsinhalt fehlt.");
    EXPECT_EQ(kein_objekt, json::array());
    json ohne_dialog = {{"dialog", "kaputt"}};
    // The count is written before the dialog is looked at, so this failing call still leaves a 1
    // behind and the odd `dialog` value untouched.
    EXPECT_EQ(vorbereitung_abgewiesen_vermerken(ohne_dialog, "w", {}, "t").error().text,
              "Arbeitsdialog fehlt.");
    EXPECT_EQ(ohne_dialog["dialog"], "kaputt");
    EXPECT_EQ(ohne_dialog["operationPreparationErrors"], 1);
}

// Only top-level keys the host owns go; a nested `_kelvo` key is the model's
// data, and a step whose arguments are no object is left to the checks.
TEST(Modellschritt, KelvoSchluesselWeg) {
    Entscheidung e;
    e.werkzeug = "mail.senden";
    e.argumente = R"({"an":["x@y.de"],"_kelvoOperationPreview":{"summary":"x"},)"
                  R"("_kelvoMailPreview":1,"_kelvo":2,"inhalt":{"_kelvoX":3}})";
    modellschritt_bereinigen(e);
    EXPECT_EQ(e.argumente, R"({"an":["x@y.de"],"inhalt":{"_kelvoX":3}})");
    Entscheidung kaputt;
    kaputt.werkzeug = "mail.senden";
    kaputt.argumente = "[1";
    modellschritt_bereinigen(kaputt);
    EXPECT_EQ(kaputt.argumente, "[1");
    Entscheidung sauber;
    sauber.werkzeug = "w";
    // Spacing and key order are deliberately uneven: any round trip through the parser would
    // change this text.
    sauber.argumente = R"({ "b":1, "a":2 })";
    modellschritt_bereinigen(sauber);
    EXPECT_EQ(sauber.argumente, R"({ "b":1, "a":2 })");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
