/*
 * The tests write runs into the shared live state and check the messages that subscribed page
 * channels receive, then check the approval list builder on its own. eintragen changes a run under
 * the state's lock and triggers delivery within the same call, so a test can look at the result
 * right after it. nehmen empties the page's collection, which makes each check cover just the
 * messages since the previous one. The live state outlives a single test, so the fixture clears it
 * before and after each one.
 */
#include "mitarbeiter/kel_server/live.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/kel_server/testdata/test_kel_server.hpp"
#include "platform/fenster/fenster_kanal.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// A page's channel that keeps what it was sent (as parsed messages).
struct Seite {
    std::vector<json> nachrichten;
    bool offen = true;
    // The sender captures this, so a Seite must stay where it was built. A copy would share the
    // channel and still fill the first object's list.
    std::shared_ptr<platform::Kanal> kanal =
        std::make_shared<platform::Kanal>([this](std::string r) {
            // Returning false reports a closed page to the sender. The subscription test relies on
            // this to see the subscriber dropped.
            if (!offen) return false;
            nachrichten.push_back(json::parse(r)["message"]);
            return true;
        });
    std::vector<json> nehmen() { return std::exchange(nachrichten, {}); }
};

// Stands in for server progress: creates or changes the run's entry and then has its conversation
// delivered. Passing identical values twice must lead to no message.
void eintragen(std::int64_t run, std::int64_t gespraech, std::string text, std::uint64_t seq = 1) {
    auto z = kel_live_zustand_sperren();
    auto& e = z->laeufe[run];
    e.run = run;
    e.conversation = gespraech;
    e.status = "running";
    // The counter rises only when the new text does not continue the old one. "Hallo" to "Hallo
    // Welt" keeps it, "Grüße 😀!" to "Neu" raises it. A new entry's text is empty, which any text
    // continues.
    if (!text.starts_with(e.text)) ++e.textstand;
    e.text = std::move(text);
    e.seq = seq;
    // Runs while z still holds the lock and gets the locked state handed in, so no other thread
    // can change the entry between writing and delivery.
    kel_live_gespraech_aktualisieren(*z, gespraech);
}

class KelLive : public testing::Test {
  protected:
    void SetUp() override { test::live_leeren(); }
    void TearDown() override { test::live_leeren(); }
};

TEST_F(KelLive, TexteKommenAlsUnterschiedMitUtf16Basis) {
    Seite s;
    eintragen(3, 1, "Hallo");
    (void)kel_live_abonnieren("main", 1, s.kanal);
    auto m = s.nehmen();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0]["type"], "state");
    EXPECT_EQ(m[0]["run"], 3);
    // A new subscriber first gets the state object and then the text so far as a reset, since it
    // has no earlier text to append to.
    EXPECT_EQ(m[1], json({{"type", "reset"}, {"run", 3}, {"text", "Hallo"}, {"seq", 1}}));
    eintragen(3, 1, "Hallo Welt", 2);
    m = s.nehmen();
    ASSERT_EQ(m.size(), 1u);  // the state object did not change
    EXPECT_EQ(m[0],
              json({{"type", "text"}, {"run", 3}, {"base", 5}, {"text", " Welt"}, {"seq", 2}}));

    // UTF-16 units, not bytes: "Grüße" is 5 units and 6 bytes, the emoji two units.
    eintragen(4, 2, "Grüße");
    Seite t;
    (void)kel_live_abonnieren("kel-chat", 2, t.kanal);
    (void)t.nehmen();
    eintragen(4, 2, "Grüße 😀", 2);
    eintragen(4, 2, "Grüße 😀!", 3);
    m = t.nehmen();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0]["base"], 5);
    EXPECT_EQ(m[0]["text"], " 😀");
    // After the previous message the page holds "Grüße" (5 units), a blank (1) and the emoji (2),
    // so the next piece starts at 8.
    EXPECT_EQ(m[1]["base"], 8);

    // A shorter text from the server's reset is sent whole again.
    eintragen(4, 2, "Neu", 4);
    m = t.nehmen();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0]["type"], "reset");
    EXPECT_EQ(m[0]["text"], "Neu");
    // No change: nothing at all.
    eintragen(4, 2, "Neu", 4);
    EXPECT_TRUE(t.nehmen().empty());
}

TEST_F(KelLive, LangerTextInStueckenVonHoechstens3000Bytes) {
    Seite s;
    eintragen(8, 1, std::string(7'000, 'x'));
    (void)kel_live_abonnieren("main", 1, s.kanal);
    const auto m = s.nehmen();
    // One state message plus three text pieces: 7,000 bytes split into 3,000, 3,000 and 1,000.
    // Only the first piece is a reset, the others name the base they continue from.
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[1]["type"], "reset");
    EXPECT_EQ(m[1]["text"].get<std::string>().size(), 3'000u);
    EXPECT_EQ(m[2]["base"], 3'000);
    EXPECT_EQ(m[2]["text"].get<std::string>().size(), 3'000u);
    EXPECT_EQ(m[3]["base"], 6'000);
    EXPECT_EQ(m[3]["text"].get<std::string>().size(), 1'000u);
    // Never a split character.
    const auto stuecke = kel_text_stuecke(std::string(2'999, 'a') + "ü");
    // The text has 2,999 + 2 = 3,001 bytes. A cut at 3,000 would fall inside the "ü", so the first
    // piece ends one byte early.
    ASSERT_EQ(stuecke.size(), 2u);
    EXPECT_EQ(stuecke[0].size(), 2'999u);
}

TEST_F(KelLive, AnsichtNiedrigsterLaufDannDerNaechsteDannGone) {
    Seite s;
    eintragen(15, 1, "b");
    eintragen(12, 1, "a");
    (void)kel_live_abonnieren("main", 1, s.kanal);
    auto m = s.nehmen();
    // Run 12 was entered after run 15 and is still shown first: the lowest number decides, not the
    // order of entry. behind counts the one run waiting.
    EXPECT_EQ(m[0]["run"], 12);
    EXPECT_EQ(m[0]["behind"], 1);
    kel_live_eintrag_aktualisieren(12);
    m = s.nehmen();
    EXPECT_EQ(m[0]["run"], 15);
    EXPECT_EQ(m[0]["behind"], 0);
    kel_live_eintrag_aktualisieren(15);
    m = s.nehmen();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0], json({{"type", "gone"}, {"run", 15}}));
    // Run 15 has already been reported as gone, so a second call for it must stay silent.
    kel_live_eintrag_aktualisieren(15);
    EXPECT_TRUE(s.nehmen().empty());
    EXPECT_TRUE(kel_live_antwort(1).is_null());
}

TEST_F(KelLive, EinAbonnementJeFensterUndNummernSteigen) {
    Seite a, b, c;
    const auto n1 = kel_live_abonnieren("main", 5, a.kanal);
    const auto n2 = kel_live_abonnieren("kel-chat", 7, b.kanal);
    // "main" subscribes a second time, now to conversation 7. This replaces its subscription to 5,
    // which is why page a gets nothing from run 2 below.
    const auto n3 = kel_live_abonnieren("main", 7, c.kanal);
    EXPECT_EQ(n2, n1 + 1);
    EXPECT_EQ(n3, n2 + 1);
    eintragen(1, 7, "x");
    eintragen(2, 5, "y");
    EXPECT_TRUE(a.nehmen().empty());
    EXPECT_FALSE(b.nehmen().empty());
    EXPECT_FALSE(c.nehmen().empty());
    // Another window's number removes that subscription; a closed page drops out.
    kel_live_abbestellen(n2);
    // The next delivery to c returns false. With b unsubscribed as well, the subscriber list must
    // end up empty.
    c.offen = false;
    eintragen(1, 7, "xy");
    EXPECT_TRUE(b.nehmen().empty());
    EXPECT_TRUE(kel_live_zustand_sperren()->abonnenten.empty());
}

TEST_F(KelLive, SpurHoechstensSechsOhneWiederholungUndGrundSetztFlaggen) {
    KelLiveEintrag e;
    e.status = "running";
    const std::vector<std::pair<std::string, bool>> schritte = {
        {"a", false}, {"b", false}, {"c", false}, {"d", false},
        {"e", false}, {"f", false}, {"g", false}};
    for (const auto& [tool, fertig] : schritte) {
        // Replacing the activity each round gives a new hint text per tool, while the second call
        // in the same round repeats the text.
        e.activity = {{tool, "werkzeug_" + tool, fertig}};
        kel_lauf_hinweis_anhaengen(e);
        kel_lauf_hinweis_anhaengen(e);  // the same text twice: one entry
    }
    // Seven different texts with room for six: the oldest drops out and numbers 2 to 7 remain.
    // Repeated texts use up no number.
    ASSERT_EQ(e.trail.size(), 6u);
    EXPECT_EQ(e.trail.front().seq, 2u);
    EXPECT_EQ(e.trail.back().seq, 7u);

    kel_live_zustand_zuruecksetzen(99, "key");
    EXPECT_TRUE(kel_live_zustand_sperren()->schluessel_abgelehnt);
    kel_live_zustand_zuruecksetzen(99, "server");
    EXPECT_EQ(kel_live_zustand_sperren()->erreichbar, false);
    // "model" shows that the server answered, so it counts as reachable again, but it does not
    // clear the rejected key. Only the reset without a reason does that here.
    kel_live_zustand_zuruecksetzen(99, "model");
    EXPECT_EQ(kel_live_zustand_sperren()->erreichbar, true);
    EXPECT_TRUE(kel_live_zustand_sperren()->schluessel_abgelehnt);
    kel_live_zustand_zuruecksetzen(99, std::nullopt);
    EXPECT_FALSE(kel_live_zustand_sperren()->schluessel_abgelehnt);

    // A tool end without its start is recorded done.
    eintragen(5, 1, "");
    kel_live_werkzeugaufruf_vermerken(json{{"call_id", "c9"}, {"tool", "write_todos"}}, 5, true);
    const auto antwort = kel_live_antwort(1);
    EXPECT_EQ(antwort["run"]["activity"].dump(),
              R"([{"callId":"c9","tool":"write_todos","done":true}])");
}

TEST_F(KelLive, FreigabenNurDesLaufsUndOffen) {
    auto lesen = [](const char* t) { return *core::json::from_json<auth::Approval>(t); };
    const std::vector<auth::Approval> liste = {
        lesen(
            R"({"id":"a1","job_id":"j1","tool":"plugin_morv_invoices_get","args":{"n":1},"decision":"pending"})"),
        lesen(R"({"id":"a2","job_id":"j2","tool":"x","decision":"pending"})"),
        lesen(R"({"id":"a3","job_id":"j1","tool":"x","decision":"approved"})"),
        lesen(
            R"({"id":"a4","job_id":"j1","tool":"x","decision":"pending","can_decide":false,"required_approver":"admin"})"),
    };
    // a2 belongs to another job and a3 is already decided, which leaves a1 and a4 in list order.
    const auto f = kel_freigabeliste_bauen(liste, "j1", true);
    ASSERT_EQ(f.size(), 2u);
    // Comparing the dump also fixes the key order. a1 has no can_decide and comes out as true, and
    // its missing approver becomes null.
    EXPECT_EQ(
        f[0].dump(),
        R"({"id":"a1","title":"Morv: Rechnung lesen","tool":"plugin_morv_invoices_get","args":{"n":1},"canDecide":true,"requiredApprover":null})");
    EXPECT_EQ(f[1]["canDecide"], false);
    EXPECT_EQ(f[1]["requiredApprover"], "admin");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
