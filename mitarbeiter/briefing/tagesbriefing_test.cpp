/*
 * Exercises the briefing builder on a small store and the staleness checks on hand-written JSON.
 * The fixture tests insert rows placed exactly on the day's edges, build at a fixed instant and
 * compare order, contents and notes. The remaining tests need no store: they cover the start of
 * the day per zone and tables of briefings with the expected verdict. The last one runs the
 * text-based and the tree-based check on the same input, so a change to one that the other does
 * not follow shows up there.
 */
#include "mitarbeiter/briefing/tagesbriefing.hpp"

#include <gtest/gtest.h>

#include "core/json.hpp"

#include "mitarbeiter/briefing/testdata/test_arbeitsplan.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// Monday, 4 March 2024, 08:30 in Berlin (07:30 UTC); the local day runs from 23:00 UTC of
// Sunday to 23:00 UTC of Monday.
constexpr std::int64_t kMontag = 1'709'537'400'000;
// Day 19,786 starts at 1709510400000 in UTC; Berlin is one hour ahead in winter, which gives
// 3,600,000 less.
constexpr std::int64_t kTagesbeginn = 1'709'506'800'000;
constexpr std::int64_t kTagesende = 1'709'593'200'000;

struct Tagesbriefing : ::testing::Test, test::Arbeitsplanlage {
    // A failed build is recorded as a test failure and returned as null, with the message of the
    // error in the output.
    json bauen(std::int64_t jetzt = kMontag, std::string_view zone = "Europe/Berlin") {
        auto r = tagesbriefing_erstellen(db, b, jetzt, zone);
        EXPECT_TRUE(r) << r.error();
        return r ? *r : json();
    }
    // Keeps the order of the list, so comparing with its result checks the sorting as well as the
    // selection.
    static std::vector<std::string> kennungen(const json& liste) {
        std::vector<std::string> k;
        for (const auto& e : liste) k.push_back(e["kennung"]);
        return k;
    }
};

TEST_F(Tagesbriefing, DerLokaleTagMitSeinenTerminenAufgabenUndWiedervorlagen) {
    // Takes mailbox b out of the full set. Its event 'fremd' at 08:13 UTC lies within the day and
    // would be listed otherwise.
    umfang("b", "knopf");
    // 'ganztag' spans the UTC date, 'nacht' runs from 30 minutes before local midnight to 30
    // minutes after it, and 'vorbei' ends exactly at the day's start and must be left out. Of the
    // tasks, 'grenze' is due exactly at the exclusive end, 'offen' has no due date and 'fertig' is
    // done, so none of these three may appear.
    mailsql(
        "INSERT INTO termine(id,account,titel,beginn_ms,ende_ms,ganztaegig) VALUES"
        "('ganztag','a','Messe',1709510400000,1709596800000,1),"
        "('nacht','a','Nachtschicht',1709505000000,1709508600000,0),"
        "('vorbei','a','Endet um Mitternacht',1709499600000," +
        std::to_string(kTagesbeginn) +
        ",0),"
        "('fremd','b','Fremd',1709540000000,1709541000000,0);"
        "INSERT INTO aufgaben(id,account,titel,faellig_ms,erledigt) VALUES"
        "('grenze','a','Am Tagesende'," +
        std::to_string(kTagesende) +
        ",0),"
        "('gestern','a','Gestern',1709424000000,0),"
        "('abend','a','Heute Abend',1709575200000,0),"
        "('offen','a','Ohne Termin',NULL,0),"
        "('fertig','a','Erledigt',1709424000000,1)");
    // One follow-up is long overdue, the other due exactly at the day's end, which already counts
    // as the next day.
    sql("INSERT INTO wiedervorlagen(gespraech,titel,art,faellig_ms,status,nutzerauftrag,zeit) "
        "VALUES(1,'Überfällig','wiedervorlage',5,'offen',1,1),"
        "(1,'Morgen','wiedervorlage'," +
        std::to_string(kTagesende) + ",'offen',1,1)");
    const auto t = bauen();
    EXPECT_EQ(t["datum"], "2024-03-04");
    EXPECT_EQ(t["konten"], json::array({"a"}));
    // Inserted the other way round: 'nacht' begins at 1709505000000, before 'ganztag' at
    // 1709510400000, so sorting has to swap them.
    EXPECT_EQ(kennungen(t["termine"]), (std::vector<std::string>{"nacht", "ganztag"}));
    EXPECT_EQ(kennungen(t["aufgaben"]), (std::vector<std::string>{"gestern", "abend"}));
    // 'gestern' was due the day before; 'abend' is due at 19:00 in Berlin, still ahead at 08:30.
    EXPECT_EQ(t["aufgaben"][0]["ueberfaellig"], true);
    EXPECT_EQ(t["aufgaben"][1]["ueberfaellig"], false);
    ASSERT_EQ(t["wiedervorlagen"].size(), 1u);
    EXPECT_EQ(t["wiedervorlagen"][0]["titel"], "Überfällig");
    // The single note shows that leaving out mailbox b is not reported and that no list was cut.
    EXPECT_EQ(t["hinweise"], json::array({kBriefingLokalerStand}));
    EXPECT_EQ(t["zeitzone"], "Europe/Berlin");
    EXPECT_EQ(t["erstelltMs"], kMontag);
}

TEST_F(Tagesbriefing, OhnePostfachBleibenDieWiedervorlagen) {
    // With no mailbox in the store the briefing still succeeds, gains the second note and keeps
    // the conversation's follow-ups.
    mailsql("DELETE FROM accounts");
    sql("INSERT INTO wiedervorlagen(gespraech,titel,art,faellig_ms,status,nutzerauftrag,zeit) "
        "VALUES(1,'Rückruf','zusage',5,'offen',1,1)");
    const auto t = bauen();
    EXPECT_EQ(t["hinweise"], json::array({kBriefingLokalerStand, kKeinPostfachbestand}));
    EXPECT_TRUE(t["konten"].empty() && t["termine"].empty() && t["aufgaben"].empty());
    EXPECT_EQ(t["wiedervorlagen"][0]["art"], "zusage");
    // An unknown zone fails the build instead of adding a note, as no day can be determined
    // without it.
    auto falsch = tagesbriefing_erstellen(db, b, kMontag, "Mars/Olympus");
    ASSERT_FALSE(falsch);
    EXPECT_EQ(falsch.error().text, "Unbekannte Zeitzone.");
}

TEST(Tagesbeginn, EinTagOhneMitternachtBeginntNachDerLuecke) {
    const struct {
        const char* zone;
        std::int64_t tag;  // days since 1970
        std::int64_t beginn;
    } faelle[] = {
        {"Europe/Berlin", 19'786, kTagesbeginn},
        // Havana skips from 00:00 to 01:00 on 10 March 2024.
        {"America/Havana", 19'792, 1'710'046'800'000},
        {"America/New_York", 19'786, 1'709'528'400'000},
    };
    // The Havana case needs the search past the gap: 00:00 to 00:59 do not exist, so the day
    // starts at 01:00, which is 05:00 UTC. In New York midnight is also 05:00 UTC, but there the
    // first minute tried already exists.
    for (const auto& f : faelle) {
        const auto zone = core::Zeitzone::nach_name(f.zone);
        ASSERT_TRUE(zone) << f.zone;
        auto r = tagesbeginn_ms(*zone, f.tag);
        ASSERT_TRUE(r) << f.zone;
        EXPECT_EQ(*r, f.beginn) << f.zone;
    }
}

TEST_F(Tagesbriefing, EinVeraltetesErgebnisImDialogWirdNeuGebaut) {
    // Mailbox a is now outside the full set while b stays in it, so the old results naming a are
    // stale and the later one naming b is not.
    umfang("a", "knopf");
    const json alt = {{"konten", json::array({"a"})}};
    // The two stale results come in both accepted forms, once as JSON text and once as an object.
    json inhalt = {
        {"ausstehend", {{"werkzeug", "mail.lesen"}}},
        {"dialog",
         json::array({json{{"werkzeug", "buero.briefing"}}, json{{"ergebnis", alt.dump()}},
                      json{{"werkzeug", "buero.briefing"}}, json{{"ergebnis", alt}}})}};
    auto r = briefing_ergebnis_erneuern(db, b, inhalt);
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(*r);
    EXPECT_FALSE(inhalt.contains("ausstehend"));
    // The first call and its rebuilt result remain; the second pair went with the steps behind it.
    ASSERT_EQ(inhalt["dialog"].size(), 2u);
    // The rebuilt result is stored as text and has to be parsed before it can be judged.
    const auto neu = json::parse(inhalt["dialog"][1]["ergebnis"].get<std::string>());
    EXPECT_FALSE(briefing_nennt_fremde_postfaecher(neu, *ki_zugriff_laden(b)));
    // Released mailboxes only: nothing changes.
    json frisch = {{"dialog", json::array({json{{"werkzeug", "buero.briefing"}},
                                           json{{"ergebnis", {{"konten", json::array({"b"})}}}}})}};
    // Compared afterwards to show that a return of false also means the content was not touched.
    const auto kopie = frisch;
    EXPECT_FALSE(*briefing_ergebnis_erneuern(db, b, frisch));
    EXPECT_EQ(frisch, kopie);
}

TEST(VeralteteBriefings, NurKontenTermineUndAufgabenZaehlen) {
    const Vollzugriff set{"a"};
    // An entry that cannot be matched to a mailbox, such as the number 1 or an event without
    // `konto`, makes the briefing stale. A mailbox named only under `wiedervorlagen` does not
    // count.
    const struct {
        json briefing;
        bool veraltet;
    } faelle[] = {
        {{{"konten", json::array()}, {"termine", json::array()}, {"aufgaben", json::array()}},
         false},
        {{{"konten", json::array({"a"})}}, false},
        {{{"konten", json::array({"b"})}}, true},
        {{{"konten", json::array({1})}}, true},
        {{{"termine", json::array({json{{"konto", "a"}}, json::object()})}}, true},
        {{{"aufgaben", json::array({json{{"konto", "b"}}})}}, true},
        {{{"wiedervorlagen", json::array({json{{"konto", "b"}}})}}, false},
        {json("kein Objekt"), false},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(briefing_nennt_fremde_postfaecher(f.briefing, set), f.veraltet)
            << f.briefing.dump();
    // With an empty set even the mailbox accepted above is foreign.
    EXPECT_TRUE(briefing_nennt_fremde_postfaecher({{"konten", json::array({"a"})}}, {}));
}

// The stored content is judged without being built: as its parsed value would be, also where a
// key repeats (the later counts), a step is no object or the result is text or an object.
TEST(VeralteteBriefings, GespeicherterInhaltWieSeinGelesenerWert) {
    const Vollzugriff set{"a"};
    // The rows with repeated keys turn on the last value: a result naming b followed by "{}" is
    // fresh, the reverse order is stale. In the row with the step [1,2], that step takes the place
    // of the result, so the object after it is not judged. Where the second step is both a result
    // and another call, the third step's result counts. Trailing or cut-off text makes the whole
    // content no JSON, and it names nothing.
    const struct {
        std::string_view inhalt;
        bool veraltet;
    } faelle[] = {
        {R"({"dialog":[{"werkzeug":"buero.briefing"},{"ergebnis":"{\"konten\":[\"b\"]}"}]})", true},
        {R"({"dialog":[{"werkzeug":"buero.briefing"},{"ergebnis":{"konten":["b"]}}]})", true},
        {R"({"dialog":[{"werkzeug":"buero.briefing"},{"ergebnis":"{\"konten\":[\"a\"]}"}]})",
         false},
        {R"({"dialog":[{"werkzeug":"buero.briefing"},{"ergebnis":{"konten":["b"]},"ergebnis":"{}"}]})",
         false},
        {R"({"dialog":[{"werkzeug":"buero.briefing"},{"ergebnis":"{}","ergebnis":{"aufgaben":[{"konto":"b"}]}}]})",
         true},
        {R"({"dialog":[{"werkzeug":"buero.briefing","werkzeug":"mail.liste"},{"ergebnis":{"konten":["b"]}}]})",
         false},
        {R"({"dialog":[{"werkzeug":"mail.liste","werkzeug":"buero.briefing"},{"ergebnis":{"konten":["b"]}}]})",
         true},
        {R"({"dialog":[],"dialog":[{"werkzeug":"buero.briefing"},{"ergebnis":{"konten":["b"]}}]})",
         true},
        {R"({"dialog":[{"werkzeug":"buero.briefing"},{"ergebnis":{"konten":["b"]}}],"dialog":[]})",
         false},
        {R"({"dial\u006fg":[{"werkzeug":"buero.briefing"},{"ergebnis":{"konten":["b"]}}]})", true},
        {R"({"dialog":[{"werkzeug":"buero.briefing"},[1,2],{"ergebnis":{"konten":["b"]}}]})",
         false},
        {R"({"dialog":[{"werkzeug":"buero.briefing"},{"werkzeug":"buero.briefing","ergebnis":"{}"},{"ergebnis":{"termine":[{}]}}]})",
         true},
        {R"({"dialog":[{"werkzeug":"buero.briefing"},{"ergebnis":"kein JSON"}]})", false},
        {R"({"dialog":[{"werkzeug":"buero.briefing"},{"ergebnis":[{"konten":["b"]}]}]})", false},
        {R"({"dialog":[{"ergebnis":{"konten":["b"]}},{"werkzeug":"buero.briefing"}]})", false},
        {R"({"dialog":{"werkzeug":"buero.briefing"}})", false},
        {R"([{"werkzeug":"buero.briefing"},{"ergebnis":{"konten":["b"]}}])", false},
        {R"({"dialog":[{"werkzeug":"buero.briefing"},{"ergebnis":{"konten":["b"]}}]} x)", false},
        {R"({"dialog":[{"werkzeug":"buero.briefing"},{"ergebnis":{"konten":["b"]})", false},
        {"", false},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(briefing_im_text_veraltet(f.inhalt, set), f.veraltet) << f.inhalt;
        // Content that does not parse yields no value here and counts as not stale, matching what
        // the text-based check returns for it.
        const auto wert = core::json::parse(f.inhalt);
        EXPECT_EQ(wert && briefing_im_dialog_veraltet(*wert, set), f.veraltet) << f.inhalt;
    }
}

}  // namespace
}  // namespace kelvo::mitarbeiter
