/*
 * Tests the reading of a step, the argument check and the writing of a result, mostly through
 * tables of cases against the full test registry. An empty registry is used once, to show what
 * happens to a tool that has a card but no entry. No connection is stored and no model is passed,
 * so tools that depend on one must answer with their own text.
 */
#include "mitarbeiter/lauf/schrittpruefung.hpp"

#include <gtest/gtest.h>

#include "core/utf8.hpp"
#include "mitarbeiter/werkzeuge/testdata/test_werkzeuge.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// The arguments go in as a string, so the step holds JSON inside JSON, as `entscheidung_lesen`
// expects it.
std::string schritt(std::string_view werkzeug, std::string_view argumente) {
    return json{{"antwort", ""}, {"werkzeug", werkzeug}, {"argumente", argumente}}.dump();
}

TEST(Schrittpruefung, EntscheidungLesen) {
    const auto r = test::vollregister();
    struct Fall {
        std::string text;
        bool angenommen;
    };
    // The first row has no tool, so its broken argument text doesn't matter. Among the refused
    // rows, three fail on the name although `{}` is a proper object. Four have a known tool but
    // arguments that are a list, empty, a quoted string or an unclosed brace. The last two aren't
    // a complete step at all.
    const std::vector<Fall> faelle{
        {R"({"antwort":"Fertig.","werkzeug":"","argumente":"kein json"})", true},
        {schritt("mail.lesen", R"({"kennung":"1"})"), true},
        {schritt("computer.click", "{}"), true},  // known, though never offered
        {schritt("ablauf.schritt", "{}"), true},
        {schritt("anbindung.crm.kunden", "{}"), true},
        {schritt("quarantaene.verbinden", "{}"), false},
        {schritt("dateien.lesen", "{}"), false},
        {schritt("mail.gibtsnicht", "{}"), false},
        {schritt("mail.lesen", "[]"), false},
        {schritt("mail.lesen", ""), false},
        {schritt("mail.lesen", "\"{}\""), false},
        {schritt("mail.lesen", "{"), false},
        {R"({"antwort":"x","werkzeug":""})", false},
        {"kein json", false},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(entscheidung_lesen(r, f.text).has_value(), f.angenommen) << f.text;
}

TEST(Schrittpruefung, ArgumenteNachDefinition) {
    const auto r = test::vollregister();
    platform::test::Testordner ordner;
    const json senden = {{"an", {"b@x.de"}}, {"betreff", "Hallo"}, {"text", "Text"}};
    // Builds a mail that is complete but for the attachments under test, so a refusal can only
    // come from them.
    const auto mit = [&](json dokumente) {
        json a = senden;
        a["dokumentAnhaenge"] = std::move(dokumente);
        return a;
    };
    struct Fall {
        std::string name;
        json argumente;
        std::optional<std::string> anfang;  // none: passes
    };
    // The 13 attachments are all valid numbers; only their count breaks the limit of 12. For
    // `mail.list_page` the alias may stand alone or beside an equal `folder`, while two different
    // folders are refused. `mail.list_rules` gets no such help, so `ordner` is an unknown key
    // there.
    const std::vector<Fall> faelle{
        {"mail.senden", mit({3}), std::nullopt},
        {"mail.senden", mit({0}), "Werkzeugargumente passen nicht zum Schema."},
        {"mail.senden", mit(json(std::vector<int>(13, 1))),
         "Werkzeugargumente passen nicht zum Schema."},
        {"mail.senden", {{"an", {"b@x.de"}}}, "Werkzeugargumente passen nicht zum Schema."},
        // Own entries are checked against the schema the catalogue shows.
        {"mitarbeiter.einstellen",
         {{"kontext", json::object()}},
         "Werkzeugargumente passen nicht zum Schema."},
        {"mitarbeiter.einstellen", {{"tageslimit", 20}}, std::nullopt},
        {"gedaechtnis.merken", {{"text", "Notiz"}}, std::nullopt},
        // A connection's tool without a stored connection; the internet tools
        // here, a search only under a model connection.
        {"anbindung.crm.kunden",
         {{"beliebig", 1}},
         "Diese Unternehmensfunktion ist nicht eingerichtet oder wurde deaktiviert."},
        {"internet.suchen", {{"frage", 1}}, "Werkzeugargumente passen nicht zum Schema."},
        {"internet.suchen", {{"frage", "Wetter"}}, "Bitte zuerst die KI verbinden."},
        {"internet.lesen",
         {{"url", "http://10.0.0.1/"}},
         "Interne und besondere Netzadressen sind keine Internetquellen."},
        {"ablauf.liste", {{"unbekannt", 1}}, "Werkzeugargumente passen nicht zum Schema."},
        // The German alias of the folder passes the closed schema of mail.list_page.
        {"mail.list_page", {{"konto", "a@x.de"}, {"ordner", "INBOX"}}, std::nullopt},
        {"mail.list_page",
         {{"konto", "a@x.de"}, {"ordner", "INBOX"}, {"folder", "INBOX"}},
         std::nullopt},
        {"mail.list_page",
         {{"konto", "a@x.de"}, {"ordner", "INBOX"}, {"folder", "Archiv"}},
         "folder und ordner bezeichnen verschiedene Ordner."},
        {"mail.list_rules",
         {{"konto", "a@x.de"}, {"ordner", "INBOX"}},
         "Werkzeugargumente passen nicht zum Schema."},
    };
    // Taken by value because the check may rewrite the arguments.
    for (auto f : faelle) {
        // With no model given, a search with a proper question ends in the request to connect one.
        // The wrong type of `frage` is reported before that.
        const auto fehler =
            werkzeugargumente_nach_definition_pruefen(r, f.name, f.argumente, ordner.pfad());
        ASSERT_EQ(fehler.has_value(), f.anfang.has_value()) << f.name << f.argumente.dump();
        if (fehler) {
            EXPECT_TRUE(fehler->starts_with(*f.anfang)) << *fehler;
        } else if (f.name == "mail.list_page") {
            // Both accepted forms end as the same object: `ordner` is gone and only `folder`
            // remains.
            EXPECT_EQ(f.argumente, (json{{"konto", "a@x.de"}, {"folder", "INBOX"}}));
        }
    }
    // A desktop or document tool missing from the registry.
    const auto leer = Werkzeugregister::aufbauen({});
    // The cards don't depend on the registry, so both names are still recognised and reported as
    // missing instead of being passed.
    json a = json::object();
    EXPECT_EQ(werkzeugargumente_nach_definition_pruefen(*leer, "desktop.print", a, ordner.pfad()),
              "Werkzeug fehlt.");
    EXPECT_EQ(werkzeugargumente_nach_definition_pruefen(*leer, "dokumente.lesen", a, ordner.pfad()),
              "Werkzeug fehlt.");
}

TEST(Schrittpruefung, ErgebnisAlsText) {
    // 23,998 letters, one umlaut and two quotes make 24,001 characters, one over the limit. The
    // cut takes just the closing quote, which leaves the umlaut at the end.
    const auto r = test::vollregister();
    // The quotes count; an umlaut is one character, never cut in half.
    const json gross = std::string(23'998, 'a') + "ä";  // 24,001 characters with the quotes
    ASSERT_EQ(core::utf8::zeichen_zahl(json_kompakt(gross)), 24'001U);
    const auto gekuerzt = werkzeugergebnis_als_text(r, "mail.suchen", false, gross);
    EXPECT_EQ(core::utf8::zeichen_zahl(gekuerzt), 24'000U);
    EXPECT_TRUE(gekuerzt.ends_with("ä"));
    // The calendar name alone keeps the result whole; for `mail.suchen` it takes the flag.
    EXPECT_EQ(werkzeugergebnis_als_text(r, "kalender.termine", false, gross), json_kompakt(gross));
    EXPECT_EQ(werkzeugergebnis_als_text(r, "mail.suchen", true, gross), json_kompakt(gross));
    EXPECT_EQ(werkzeugergebnis_als_text(r, "mail.lesen", false, {{"html", "<p>"}, {"text", "t"}}),
              R"({"htmlOmitted":true,"text":"t"})");
    // Without HTML in the result there is nothing to report, so the marker isn't added.
    EXPECT_EQ(werkzeugergebnis_als_text(r, "mail.lesen", false, {{"text", "t"}}),
              R"({"text":"t"})");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
