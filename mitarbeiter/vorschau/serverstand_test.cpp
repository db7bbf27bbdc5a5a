// The rule-removal and out-of-office previews against the Graph fake with its
// MessageRule and AutomaticRepliesSetting fixtures.
#include "mitarbeiter/vorschau/serverstand.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/laufzeit/testdata/test_kern.hpp"
#include "core/json.hpp"
#include "graph/backend.hpp"
#include "graph/testdata/graph_fake.hpp"
#include "graph/transport.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// Gives each test a fake provider and a core whose mail adapter talks to it. `bauen` changes the
// caller's arguments in place, and `zeilen` then reads the preview out of those same arguments, so
// it needs a successful `bauen` first.
class Serverstand : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here or below keeps the test body from running, so the tests can
        // dereference `kern` without a check.
        ASSERT_TRUE(fake.bereit());
        auto t = graph::graph_transport_neu(
            [] { return std::expected<std::string, std::string>("kp-pim"); }, fake.wurzel());
        ASSERT_TRUE(t.has_value());
        // The core can be built only now, because its transport needs the root address of the
        // running fake; hence the optional member.
        kern.emplace(app::test::kern_mit(graph::graph_adapter_neu("max@example.com", std::nullopt,
                                                                  *t, ordner / "versandjournal")));
    }
    // The preview's error text, or "" with the arguments extended.
    std::string bauen(std::string_view werkzeug, json& argumente) {
        auto r = serverstand_vorschau_bauen(*kern, werkzeug, argumente);
        return r ? std::string() : r.error();
    }
    // Keyed by label, so the order of the rows is lost; the full dump in the rule test is what
    // checks order.
    static json zeilen(const json& argumente) {
        json z = json::object();
        for (const auto& r : argumente["_kelvoOperationPreview"]["rows"])
            z[r["label"]] = r["value"];
        return z;
    }

    // Members are destroyed in reverse order, so the core goes first, while the fake and the
    // directory with its journal still exist.
    graph::test::GraphFake fake{"graph/testdata/pim.json"};
    platform::test::Testordner ordner;
    std::optional<app::Kern> kern;
};

TEST_F(Serverstand, RegelEntfernen) {
    // A marker of the other tool stays; an old preview and rule marker are replaced.
    json a = {{"konto", ""},
              {"id", "R1"},
              {"_kelvoPreviousRule", 1},
              {"_kelvoOperationPreview", 2},
              {"_kelvoPreviousAutoReply", 3}};
    ASSERT_EQ(bauen("mail.delete_rule", a), "");
    // The marker holds the whole rule, including the target, subject words and active flag that
    // the rows do not show.
    EXPECT_EQ(core::json::dump(a["_kelvoPreviousRule"]),
              R"({"aktiv":true,"id":"R1","name":"Newsletter","subjectContains":["Angebot"],)"
              R"("von":["news@example.org"],"ziel":"AAMk-inbox"})");
    EXPECT_EQ(a["_kelvoPreviousAutoReply"], 3);
    EXPECT_EQ(core::json::dump(a["_kelvoOperationPreview"]),
              R"({"account":"","kind":"operation","resolved":true,"rows":[)"
              R"({"label":"Postfach","value":""},{"label":"Regelname","value":"Newsletter"},)"
              R"({"label":"Absenderbedingungen","value":["news@example.org"]}],)"
              R"("summary":"Diese serverseitige Posteingangsregel wird entfernt. Vorhandene )"
              R"(E-Mails bleiben erhalten."})");

    // A rule without senders or target keeps both facts visible: the row holds an empty list, and
    // the marker holds null for `ziel`.
    json ohne_absender = {{"konto", "a"}, {"id", "R2"}};
    ASSERT_EQ(bauen("mail.delete_rule", ohne_absender), "");
    EXPECT_EQ(ohne_absender["_kelvoPreviousRule"]["ziel"], nullptr);
    EXPECT_EQ(zeilen(ohne_absender)["Absenderbedingungen"], json::array());

    // An unknown id and an id of the wrong kind end in the same refusal.
    const json falsch[] = {{{"konto", "a"}, {"id", "R9"}}, {{"konto", "a"}, {"id", 1}}};
    for (auto f : falsch) {
        const json vorher = f;
        EXPECT_EQ(bauen("mail.delete_rule", f),
                  "Diese Regel gehört nicht zu diesem Postfach oder ist nicht mehr vorhanden.");
        EXPECT_EQ(f, vorher);
    }
    // A number as account counts as missing, whereas the empty text in the first case was
    // accepted.
    json ohne_konto = {{"id", "R1"}, {"konto", 5}};
    EXPECT_EQ(bauen("mail.delete_rule", ohne_konto), "Postfach fehlt.");
    EXPECT_EQ(ohne_konto, (json{{"id", "R1"}, {"konto", 5}}));
}

// The server holds a planned period 2024-05-01 08:00 to 2024-05-02 08:00 UTC
// for known contacts; times are shown in the computer's zone.
TEST_F(Serverstand, Abwesenheit) {
    ::setenv("TZ", "Europe/Berlin", 1);
    const json marke = json::parse(
        R"({"aussen":"Away","aussenkreis":"bekannte","bisMs":1714636800000,"innen":"Bin weg",)"
        R"("stand":"geplant","vonMs":1714550400000})");
    // Only the switch and the audience are named, so both reply texts come from the server.
    // Comparing the whole object also shows that a switched-off reply has no period rows, although
    // the server holds a period.
    json aus = {{"konto", "a"}, {"enabled", false}, {"audience", "none"}};
    ASSERT_EQ(bauen("mail.set_auto_reply", aus), "");
    // The marker still says "geplant": it records the state before the change.
    EXPECT_EQ(aus["_kelvoPreviousAutoReply"], marke);
    EXPECT_EQ(zeilen(aus), (json{{"Postfach", "a"},
                                 {"Status", "Ausgeschaltet"},
                                 {"Interne Antwort", "Bin weg"},
                                 {"Externe Antwort", "Away"},
                                 {"Externe Empfänger", "Keine"}}));

    // 1714500000000 is 18:00 UTC on 30 April, 20:00 in Berlin's summer time. The end is not named,
    // so the stored 08:00 UTC is used and shown as 10:00.
    json start = {{"konto", "a"}, {"startMs", 1714500000000}, {"audience", "contacts"}};
    ASSERT_EQ(bauen("mail.set_auto_reply", start), "");
    EXPECT_EQ(zeilen(start)["Status"], "Geplanter Zeitraum");
    EXPECT_EQ(zeilen(start)["Beginn"], "30.04.2024 20:00");
    EXPECT_EQ(zeilen(start)["Ende"], "02.05.2024 10:00");
    EXPECT_EQ(zeilen(start)["Externe Empfänger"], "Bekannte Kontakte");

    // The end is later than the start, so the period is accepted even though its end is too far
    // off to be written as a date; the value shown is null.
    json weit = {{"konto", "a"}, {"startMs", 1714500000000}, {"endMs", 400'000'000'000'000}};
    ASSERT_EQ(bauen("mail.set_auto_reply", weit), "");
    EXPECT_EQ(zeilen(weit)["Ende"], nullptr);

    struct Fall {
        json argumente;
        std::string_view text;
    };
    // The first start equals the stored end, 1714636800000, so the merged period has no length and
    // is refused; 5 and 5 fail likewise with both ends named. The end must be strictly later.
    const Fall faelle[] = {
        {{{"konto", "a"}, {"startMs", 1714636800000}},
         "Ein geplanter Zeitraum braucht Anfang und späteres Ende."},
        {{{"konto", "a"}, {"startMs", 5}, {"endMs", 5}},
         "Ein geplanter Zeitraum braucht Anfang und späteres Ende."},
        {{{"konto", "a"}, {"audience", "everyone"}}, "Ungültiger Empfängerkreis."},
        {{{"enabled", true}}, "Postfach fehlt."},
    };
    for (auto f : faelle) {
        const json vorher = f.argumente;
        // Prints the copy taken beforehand, since `bauen` works on `f.argumente` itself and a
        // wrongly passing call would have extended it.
        EXPECT_EQ(bauen("mail.set_auto_reply", f.argumente), f.text) << vorher;
        EXPECT_EQ(f.argumente, vorher);
    }
}

}  // namespace
}  // namespace kelvo::mitarbeiter
