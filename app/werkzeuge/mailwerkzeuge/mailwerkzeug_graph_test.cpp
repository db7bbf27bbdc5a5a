// The rule and out-of-office tools against the Graph fake with its MessageRule and
// AutomaticRepliesSetting fixtures.
#include <gtest/gtest.h>

#include <fstream>

#include "app/werkzeuge/mailwerkzeuge/mailwerkzeuge.hpp"
#include "app/test_kern.hpp"
#include "core/json.hpp"
#include "graph/backend.hpp"
#include "graph/testdata/graph_fake.hpp"
#include "graph/transport.hpp"

namespace kelvo::app::werkzeugruf {
namespace {

using nlohmann::json;

// Sends the tools through the real Graph adapter to a local fake. The tests judge two things: the
// tool's answer and, through the fake's log, which changing requests went out.
class GraphMailwerkzeug : public ::testing::Test {
  protected:
    void SetUp() override {
        // The fake must be ready before its root address is handed to the transport.
        ASSERT_TRUE(fake.bereit());
        // The token source is a function that hands out a fixed text, so no sign-in is involved.
        auto t = graph::graph_transport_neu(
            [] { return std::expected<std::string, std::string>("kp-pim"); }, fake.wurzel());
        ASSERT_TRUE(t.has_value());
        kern.emplace(test::kern_mit(graph::graph_adapter_neu("max@example.com", std::nullopt, *t,
                                                             ordner / "versandjournal")));
    }
    Werkzeugergebnis<json> ruf(std::string_view name, const json& argumente) {
        // The time is a constant 0 because the entries of the rule and auto-reply tools drop that
        // parameter.
        return mailwerkzeug_ausfuehren(*kern, name, argumente, 0);
    }
    std::string text(std::string_view name, const json& argumente) {
        auto r = ruf(name, argumente);
        return r ? core::json::dump(*r) : "Fehler: " + werkzeugfehler_text(r.error());
    }
    // The rules of the fixture file, as the fake serves them.
    static json fake_regeln() {
        // Reads the file anew on each call, so the result is the starting state and not what the
        // test has changed at the fake since.
        std::ifstream datei(graph::test::quelle("graph/testdata/pim.json"));
        return json::parse(datei)["regeln"];
    }
    // The changing requests whose path holds `teil`, by method.
    std::vector<std::string> schreibende(std::string_view teil) const {
        // GET requests are left out because the tools read before they write. What remains shows
        // both that a refused call wrote nothing and in which order the allowed ones wrote.
        std::vector<std::string> aus;
        for (const auto& e : fake.protokoll())
            if (e["methode"] != "GET" &&
                e["pfad"].get<std::string>().find(teil) != std::string::npos)
                aus.push_back(e["methode"].get<std::string>());
        return aus;
    }

    // Members are destroyed in reverse order, so the core goes first, while the fake and the
    // journal's directory it works with still exist.
    graph::test::GraphFake fake{"graph/testdata/pim.json"};
    platform::test::Testordner ordner;
    std::optional<Kern> kern;
};

TEST_F(GraphMailwerkzeug, RegelnAuflistenAnlegenLoeschen) {
    auto liste = ruf("mail.list_rules", json::object());
    ASSERT_TRUE(liste) << werkzeugfehler_text(liste.error());
    ASSERT_EQ((*liste)["rules"].size(), 2u);
    // Kept as the preview marker: the delete calls below return it unchanged, as the model would.
    const json vorschau = (*liste)["rules"][0];
    EXPECT_EQ(
        core::json::dump(vorschau),
        R"({"aktiv":true,"id":"R1","name":"Newsletter","subjectContains":["Angebot"],"von":["news@example.org"],"ziel":"AAMk-inbox"})");

    // rfind with position 0 is a test for the beginning of the text. The sender Max is refused
    // because it is not an address.
    EXPECT_EQ(
        text("mail.create_rule", json{{"name", "Neu"}, {"sender", "Max"}, {"folder", "AAMk-inbox"}})
            .rfind("Fehler: Für die Absenderbedingung", 0),
        0u);
    // The sender is valid this time, so the refusal comes from the target folder, which this
    // mailbox does not have.
    EXPECT_EQ(text("mail.create_rule",
                   json{{"name", "Neu"}, {"sender", "a@example.org"}, {"folder", "AAMk-fremd"}}),
              "Fehler: Der Regelzielordner gehört nicht zu diesem Postfach.");
    // Both refusals happen before any write, which is why the log holds no changing request yet.
    EXPECT_TRUE(schreibende("messageRules").empty());
    EXPECT_EQ(text("mail.create_rule",
                   json{{"name", "Neu"}, {"sender", "a@example.org"}, {"folder", "AAMk-inbox"}}),
              R"({"created":true})");
    EXPECT_EQ(schreibende("messageRules"), std::vector<std::string>{"POST"});

    // The rule was switched off at the provider after the preview: nothing is deleted.
    json geaendert = fake_regeln();
    // Switching the rule off makes aktiv false at the provider while the marker still says true,
    // and that one difference must stop the deletion.
    geaendert[0]["isEnabled"] = false;
    fake.skript(json::array({{{"methode", "GET"},
                              {"pfad", "/messageRules"},
                              {"status", 200},
                              {"body", {{"value", geaendert}}}}}));
    EXPECT_EQ(text("mail.delete_rule", json{{"id", "R1"}, {"_kelvoPreviousRule", vorschau}}),
              "Fehler: Die Regel wurde seit der Vorschau geändert. Bitte neu vorbereiten.");
    EXPECT_EQ(schreibende("messageRules"), std::vector<std::string>{"POST"});
    // The same marker works now, because the scripted reply no longer applies and the fake serves
    // the unchanged rule again.
    EXPECT_EQ(text("mail.delete_rule", json{{"id", "R1"}, {"_kelvoPreviousRule", vorschau}}),
              R"({"deleted":true})");
    EXPECT_EQ(schreibende("messageRules"), (std::vector<std::string>{"POST", "DELETE"}));
    // No marker is sent here, so the answer comes from the lookup of the id, which no longer finds
    // R1.
    EXPECT_EQ(text("mail.delete_rule", json{{"id", "R1"}}),
              "Fehler: Die Regel ist in diesem Postfach nicht mehr vorhanden.");
}

TEST_F(GraphMailwerkzeug, AbwesenheitLesenUndSetzen) {
    auto gelesen = ruf("mail.get_auto_reply", json::object());
    ASSERT_TRUE(gelesen) << werkzeugfehler_text(gelesen.error());
    EXPECT_EQ(
        core::json::dump(*gelesen),
        R"({"autoReply":{"aussen":"Away","aussenkreis":"bekannte","bisMs":1714636800000,"innen":"Bin weg","stand":"geplant","vonMs":1714550400000}})");
    // The marker as the model returns it: keys in another order.
    const json marke = json::parse(
        R"({"vonMs":1714550400000,"stand":"geplant","innen":"Bin weg","bisMs":1714636800000,"aussenkreis":"bekannte","aussen":"Away"})");
    fake.leeren();
    // The given end equals the stored start, 1714550400000. No new start is sent, so the merge
    // pairs the two, and an end that is not later than the start is refused.
    EXPECT_EQ(text("mail.set_auto_reply", json{{"audience", "all"},
                                               {"endMs", 1714550400000},
                                               {"_kelvoPreviousAutoReply", marke}}),
              "Fehler: Ein geplanter Zeitraum braucht Anfang und späteres Ende.");
    EXPECT_TRUE(schreibende("mailboxSettings").empty());
    // Only the audience is given; the texts and times come from the current state, so the planned
    // period of 24 hours stays valid.
    auto gesetzt =
        ruf("mail.set_auto_reply", json{{"audience", "all"}, {"_kelvoPreviousAutoReply", marke}});
    ASSERT_TRUE(gesetzt) << werkzeugfehler_text(gesetzt.error());
    EXPECT_EQ((*gesetzt)["autoReply"]["aussenkreis"], "alle");
    EXPECT_EQ(schreibende("mailboxSettings"), std::vector<std::string>{"PATCH"});
    // Reads the setting again from the fake, so the new audience is proved by the provider's state
    // and not just by the tool's answer.
    auto danach = ruf("mail.get_auto_reply", json::object());
    ASSERT_TRUE(danach);
    EXPECT_EQ((*danach)["autoReply"]["aussenkreis"], "alle");
    // Changed since the preview now: refused before anything is written.
    EXPECT_EQ(
        text("mail.set_auto_reply", json{{"enabled", false}, {"_kelvoPreviousAutoReply", marke}}),
        "Fehler: Die Abwesenheitsantwort wurde seit der Vorschau verändert. Bitte neu "
        "vorbereiten.");
    // Still the one PATCH from before: the stale marker, which says bekannte where the provider
    // now has alle, stopped the call.
    EXPECT_EQ(schreibende("mailboxSettings"), std::vector<std::string>{"PATCH"});
}

}  // namespace
}  // namespace kelvo::app::werkzeugruf
