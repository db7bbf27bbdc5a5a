#include "mitarbeiter/gedaechtnissuche/gedaechtnisdienste.hpp"

#include <gtest/gtest.h>

#include "core/json.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// The search with or without meaning, as the setting and the embedding
// access allow; what the search was given is recorded in its result.
struct Suche {
    int gefragt = 0;
    Suchzugangsergebnis zugang;
    // The loader captures `this` and reads `zugang` when called, so a test can change the answer
    // between searches; the `Suche` must outlive the returned functions.
    Gedaechtnisdienste dienste() {
        return {.suchzugang_laden =
                    [this]() {
                        ++gefragt;
                        return zugang;
                    },
                .gedaechtnis_suchen = [](MitarbeiterDb& db, std::string_view frage,
                                         const Suchzugang* z) -> Ergebnis<json> {
                    json r = {{"frage", frage}};
                    // Dereferencing `gespraech` relies on the caller having filled it in before
                    // the search.
                    if (z) r["einbettung"] = {z->raum, *z->gespraech};
                    (void)db;
                    return r;
                }};
    }
};

TEST(Gedaechtnissuche, SchalterUndEinbettung) {
    test::Ablage a;
    Suche s;
    Suchzugang mit_raum;
    mit_raum.raum = "r";
    s.zugang = mit_raum;
    // `mit_raum` leaves `gespraech` empty, so the 1 can only come from `db.gespraech`.
    EXPECT_EQ(*gedaechtnis_suche_ausfuehren(a.db, s.dienste(), "Rechnung"),
              json({{"einbettung", {"r", 1}}, {"frage", "Rechnung"}}));
    s.zugang = std::monostate{};
    EXPECT_EQ(*gedaechtnis_suche_ausfuehren(a.db, s.dienste(), "R"), json({{"frage", "R"}}));
    s.zugang = std::string(kModellschluesselUnlesbar);
    EXPECT_EQ(*gedaechtnis_suche_ausfuehren(a.db, s.dienste(), "R"),
              json({{"frage", "R"}, {"suchHinweis", kModellschluesselUnlesbar}}));
    // One request per search so far, also where the answer was no model or a notice.
    EXPECT_EQ(s.gefragt, 3);

    auto e = gespeicherte_einstellungen_laden(a.db);
    ASSERT_TRUE(e);
    e->kontext.semantischeSuche = false;
    // Stored as the save writes it: the switch alone matters here.
    ASSERT_TRUE(meta_schreiben(a.db, "einstellungen", core::json::to_json(*e)));
    EXPECT_EQ(*gedaechtnis_suche_ausfuehren(a.db, s.dienste(), "R"), json({{"frage", "R"}}));
    EXPECT_EQ(s.gefragt, 3);  // never asked with the switch off
    // With neither function set, the result is an empty object and not an error.
    EXPECT_EQ(*gedaechtnis_suche_ausfuehren(a.db, {}, "R"), json::object());
}

TEST(Gedaechtnissuche, ErinnerungenAusErgebnis) {
    using V = std::vector<std::int64_t>;
    // 7.5, the missing field, the string and 18446744073709551615, which exceeds a signed 64-bit
    // integer, drop out; 5, -2, 5 keep their order and the duplicate.
    EXPECT_EQ(erinnerungen_aus_ergebnis(
                  R"({"gedaechtnis":[{"erinnerung":5},{"erinnerung":7.5},{"erinnerung":-2},{},
                      {"erinnerung":5},{"erinnerung":18446744073709551615},{"erinnerung":"3"}]})"),
              (V{5, -2, 5}));
    // A missing key, an object in place of the array and unparsable text each give an empty list.
    for (auto text : {R"({"x":1})", R"({"gedaechtnis":{"erinnerung":1}})", "kein JSON"})
        EXPECT_EQ(erinnerungen_aus_ergebnis(text), V{}) << text;
}

}  // namespace
}  // namespace kelvo::mitarbeiter
