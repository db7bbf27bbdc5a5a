/*
 * Checks the Kel server conversation code from both ends: what goes out to a fake server, and what
 * is left in the local database and caches. Tests that need a connection build a
 * test::KelVerbunden, queue answers on its fake, call the function under test, then read the
 * recorded requests and the tables. The cached server overview and the wake counter are shared
 * state outside that object, so tests plant the cache themselves and compare the counter with a
 * value read beforehand. Titles, times and list pages are pure conversions and are tested without
 * a connection.
 */
#include "mitarbeiter/kel_server/servergespraeche.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/arbeit/befehle.hpp"
#include "mitarbeiter/kel_server/laeufe.hpp"
#include "mitarbeiter/kel_server/testdata/test_kel_server.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// Turns the recorded requests into strings such as "POST /runs", in the order they were sent, so
// one comparison checks number, order, method and path together.
std::vector<std::string> methoden_und_pfade(const json& anfragen) {
    std::vector<std::string> aus;
    for (const auto& a : anfragen)
        aus.push_back(a["methode"].get<std::string>() + " " + a["pfad"].get<std::string>());
    return aus;
}

// Plants a cache entry so that serverstand_da() can show afterwards whether the tested call
// dropped it. Its contents are arbitrary, only presence is looked at. The lock is a local and ends
// with the function, so the tested code can take it next.
void serverstand_merken() {
    auto [lock, stand] = kel_uebersicht_serverstand_sperren();
    *stand = KelUebersichtServerstand{"k", kel_uhr_jetzt(), json::object()};
}
bool serverstand_da() {
    auto [lock, stand] = kel_uebersicht_serverstand_sperren();
    return stand->has_value();
}

// Follows one decision through its checks: the id first, then the connection, then the access, and
// last the server's own verdict.
TEST(KelEntscheiden, SendetGenauDieEntscheidungUndWecktDenLink) {
    test::KelVerbunden v;
    const auto entscheiden = [&](std::string id, bool ja) {
        return kel_server_entscheiden(v.a.ordner.pfad(), v.speicher, id, ja);
    };
    // An underscore, an empty id, a slash and an id of 66 characters are refused. The last uses
    // only letters, digits and dashes, which "ap-1" shows to be allowed, so its length is what
    // fails.
    for (const auto* falsch :
         {"a_b", "", "a/b", "x-123456789-123456789-123456789-123456789-123456789-123456789-1234"}) {
        EXPECT_EQ(entscheiden(falsch, true).error().text, "Ungültige Kennung vom Kel-Server.")
            << falsch;
    }
    // The id becomes part of the request path, so a bad one has to be refused before anything is
    // sent.
    EXPECT_TRUE(v.fake.anfragen().empty());

    serverstand_merken();
    // Read before the calls because other tests move the same counter. Two accepted decisions
    // raise it by one each, hence the plus 2 below.
    const auto geweckt = kel_weckstand();
    ASSERT_TRUE(entscheiden("ap-1", false));
    ASSERT_TRUE(entscheiden("ap-1", true));
    const auto gesendet = v.fake.anfragen("/approvals/ap-1/decision");
    ASSERT_EQ(gesendet.size(), 2u);
    // Compared as raw text, so an extra or renamed field in the body would fail too.
    EXPECT_EQ(gesendet[0]["body"], R"({"decision":"denied"})");
    EXPECT_EQ(gesendet[1]["body"], R"({"decision":"approved"})");
    EXPECT_FALSE(serverstand_da());
    EXPECT_EQ(kel_weckstand(), geweckt + 2);

    // A refusal leaves the cache and wakes nobody.
    serverstand_merken();
    v.fake.antwort("/approvals/ap-2/decision", 404, "{}");
    EXPECT_EQ(entscheiden("ap-2", true).error().text, "Der Kel-Server kennt diesen Eintrag nicht.");
    EXPECT_TRUE(serverstand_da());

    // Empties the request log, so the final check for no requests covers just the two calls below.
    v.fake.leeren();
    ASSERT_TRUE(kel_server_verbindung_speichern(
        v.a.db, {v.fake.basis(), false, "u1", "Max", "operator", "0.6.2", "key"}));
    EXPECT_EQ(entscheiden("ap-1", true).error().text, kNichtVerbunden);
    // Connected again, but through a browser login whose access is then forgotten. This must give
    // the login message and not kNichtVerbunden, because the user has to do something different
    // about it.
    ASSERT_TRUE(kel_server_verbindung_speichern(
        v.a.db, {v.fake.basis(), true, "u1", "Max", "operator", "0.6.2", "oauth"}));
    kel_server_zugang_vergessen();
    EXPECT_EQ(entscheiden("ap-1", true).error().text,
              "Die Anmeldung am Kel-Server fehlt. Bitte in den Einstellungen erneut im Browser "
              "anmelden.");
    EXPECT_TRUE(v.fake.anfragen().empty());
}

// Each test starts with two open questions on the server and a run that ends at once with an
// accepted answer. A test then changes only the part it is about.
class KelMailfrage : public testing::Test {
  protected:
    void SetUp() override {
        leeren();
        antwort("succeeded", "  Zugeordnet zu Eva.  ");
    }
    // The log forgotten; the server lists two questions.
    void leeren() {
        v_.fake.leeren();
        // Queued again after each emptying, because looking up a code such as M12 needs this list.
        // The trailing 10 leaves enough answers for tests that ask several times.
        v_.fake.antwort(
            "/mail-questions", 200,
            R"({"items":[{"id":"q1","code":"M11","address":"a@x.de"},{"id":"q2","code":"M12","address":"b@x.de"}]})",
            10);
    }
    // Scripts how a run ends: no events, then the given status and answer. The blanks around the
    // text in SetUp show that the answer is trimmed before it is returned.
    void antwort(const std::string& status, const std::string& text) {
        v_.fake.lauf({{"ereignisse", json::array()},
                      {"sofort", true},
                      {"status", status},
                      {"answer", text}});
    }
    // The default choice 2 makes a bare code a valid answer. Passing std::nullopt means that no
    // contact is to be assigned, and spaeter postpones the question.
    Ergebnis<std::string> antworten(std::string code, std::optional<std::uint32_t> wahl = 2,
                                    bool spaeter = false) {
        return kel_server_mailfrage_beantworten(v_.a.ordner.pfad(), v_.speicher, code, wahl,
                                                spaeter);
    }
    std::vector<std::string> gesendet() { return methoden_und_pfade(v_.fake.anfragen()); }
    // Reads whether an opening is remembered. It sits under one fixed key in meta, so the result
    // is 1 while it is held and 0 once it is forgotten.
    std::int64_t gemerkt() {
        return v_.a.zahl("SELECT count(*) FROM meta WHERE id='kelServerMailQuestions'");
    }

    test::KelVerbunden v_;
};

TEST_F(KelMailfrage, FalscheEingabenSendenNichtsAberLeerenDieUebersicht) {
    // A code is a capital M and a number without a leading zero. The list tries zero itself, a
    // leading zero, a small letter, no digits, a trailing letter and 17 digits.
    for (const auto* code : {"M0", "M012", "m12", "M", "M12a", "M12345678901234567"}) {
        // Planted anew in each round, since every refused code clears it. Without this the second
        // round would pass on an already empty cache.
        serverstand_merken();
        EXPECT_EQ(antworten(code).error().text, "Unbekannte Mailfrage.") << code;
        EXPECT_FALSE(serverstand_da());
    }
    // The code is well formed here, so the choice alone is refused. Both 0 and 21 fall outside the
    // range, and this too is decided before the server is asked for its list.
    EXPECT_EQ(antworten("M12", 0).error().text, "Unbekannter Kontaktvorschlag.");
    EXPECT_EQ(antworten("M12", 21).error().text, "Unbekannter Kontaktvorschlag.");
    EXPECT_TRUE(v_.fake.anfragen().empty());
}

// Three answers in a row share the remembered opening, so each part depends on the state the
// previous one left behind.
TEST_F(KelMailfrage, OeffnetEinmalUndAntwortetImGemerktenGespraech) {
    auto r = antworten("M12");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "Zugeordnet zu Eva.");
    // The first answer needs all three steps: find the question for the code, open the
    // conversation, then send the choice as a run in it.
    EXPECT_EQ(gesendet(), (std::vector<std::string>{"GET /mail-questions",
                                                    "POST /mail-questions/open", "POST /runs"}));
    const auto lauf = v_.fake.anfragen("/runs")[0];
    EXPECT_EQ(lauf["body"], R"({"prompt":"Fall M12 Kontakt 2","conversation_id":"mq-conv-1"})");
    // The conversation is recorded as one of our own. kel_server_zuordnungen_laden reads this
    // table into eigene_gespraeche, and the overview uses that set to leave such conversations out
    // of its list.
    EXPECT_EQ(
        v_.a.zahl(
            "SELECT count(*) FROM kel_server_own_conversations WHERE conversation='mq-conv-1'"),
        1);

    // The other question of the same opening goes straight to a run; "later" ignores the choice.
    leeren();
    // 25 lies beyond the 21 refused above, so success shows that the range check is skipped when
    // the question is postponed. The prompt carries no contact number either.
    ASSERT_TRUE(antworten("M11", 25, true));
    EXPECT_EQ(gesendet(), (std::vector<std::string>{"POST /runs"}));
    EXPECT_EQ(v_.fake.anfragen("/runs")[0]["body"],
              R"({"prompt":"Fall M11 später","conversation_id":"mq-conv-1"})");

    // The server forgot the conversation: opened anew, with a new key.
    leeren();
    // Only the first POST /runs meets this 404. The repeat after the new opening gets the scripted
    // run again.
    v_.fake.antwort("/runs", 404, "{}");
    ASSERT_TRUE(antworten("M11", std::nullopt));
    EXPECT_EQ(gesendet(), (std::vector<std::string>{"POST /runs", "GET /mail-questions",
                                                    "POST /mail-questions/open", "POST /runs"}));
    const auto laeufe = v_.fake.anfragen("/runs");
    // An idempotency key marks a repeat of the same request. The second run goes to another
    // conversation, so reusing the key could get it treated as the old request.
    EXPECT_NE(laeufe[0]["idempotency"], laeufe[1]["idempotency"]);
    // A missing choice becomes the words "keinen zuordnen", and the run names the newly opened
    // conversation instead of the forgotten one.
    EXPECT_EQ(laeufe[1]["body"],
              R"({"prompt":"Fall M11 keinen zuordnen","conversation_id":"mq-conv-2"})");
}

// Whatever the reason an answer is not accepted, the next one must start from a fresh opening.
TEST_F(KelMailfrage, NichtAngenommeneAntwortenVergessenDieOeffnung) {
    struct Fall {
        std::string status, antwort, text;
    };
    // A run that ends as "succeeded" is not enough. A blank answer gets a fixed error text, and an
    // answer saying that the question was already handled is returned as an error in its own
    // words, just like the answer of a failed run.
    const std::vector<Fall> faelle = {
        {"waiting_approval", "",
         "Der Kel-Server hat die Antwort nicht als Entscheidung angenommen. Zugeordnet wurde "
         "nichts. Bitte noch einmal wählen."},
        {"succeeded", " \n ", "Der Kel-Server hat die Entscheidung nicht angenommen."},
        {"succeeded", "Diese Mailfrage ist bereits bearbeitet worden.",
         "Diese Mailfrage ist bereits bearbeitet worden."},
        {"failed", "Kein Zugriff auf den Kontakt.", "Kein Zugriff auf den Kontakt."},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.status + f.antwort);
        // Each round first gives an accepted answer, so that an opening is really held and the
        // later count of 0 proves that it was dropped.
        ASSERT_TRUE(antworten("M12")) << "held";
        ASSERT_EQ(gemerkt(), 1);
        leeren();
        antwort(f.status, f.antwort);
        EXPECT_EQ(antworten("M12").error().text, f.text);
        EXPECT_EQ(gemerkt(), 0);
        // Only a run waiting for approval is still open on the server and has to be cancelled. The
        // other cases have already ended, so a cancel request there would be wrong.
        const auto abbrueche = std::ranges::count_if(
            gesendet(), [](const std::string& a) { return a.ends_with("/cancel"); });
        EXPECT_EQ(abbrueche, f.status == "waiting_approval" ? 1 : 0);
        // Puts the accepting run back, because the next round begins with an answer that must
        // succeed.
        antwort("succeeded", "Zugeordnet.");
        leeren();
    }
    // A code the server does not list.
    EXPECT_EQ(antworten("M99").error().text,
              "Diese Mailfrage ist nicht mehr offen oder noch nicht an der Reihe. Die Übersicht "
              "zeigt gleich den neuen Stand.");
}

// Runs of white space become one space and the ends are trimmed. If nothing remains, a fixed title
// is used, so a title is never empty. At 81 characters the text is cut to 79 plus an ellipsis,
// while exactly 80 stay untouched.
TEST(KelGespraechstitel, MachtAusJedemTextEinenTitel) {
    const std::pair<std::string, std::string> faelle[] = {
        {"   \t\n ", "Gespräch am Kel-Server"},
        {"", "Gespräch am Kel-Server"},
        {"  Angebot\n\n für  Müller ", "Angebot für Müller"},
        {std::string(81, 'a'), std::string(79, 'a') + "…"},
        {std::string(80, 'a'), std::string(80, 'a')},
        // 80 characters of three bytes each: cut to at most 200 bytes at whole characters.
        {[] {
             // 80 characters pass the character limit, but at three bytes each they take 240
             // bytes, so here the byte limit does the cutting.
             std::string t;
             for (int i = 0; i < 80; ++i) t += "€";
             return t;
         }(),
         [] {
             // 66 characters take 198 bytes and a 67th would reach 201. No ellipsis is added by
             // this second cut.
             std::string t;
             for (int i = 0; i < 66; ++i) t += "€";
             return t;
         }()},
    };
    for (const auto& [ein, aus] : faelle) EXPECT_EQ(kel_gespraechstitel(ein), aus) << ein;
}

TEST(KelZeitpunkt, LiestRfc3339MitAllenTrennern) {
    EXPECT_EQ(kel_zeitpunkt_ms("1970-01-01T00:00:01Z"), 1000);
    EXPECT_EQ(kel_zeitpunkt_ms("1970-01-01t00:00:01z"), 1000);
    // 01:00:01.5 at an offset of +01:00 is 00:00:01.5 in UTC. The expected 1000 shows that the
    // offset is subtracted and the fraction dropped, not rounded.
    EXPECT_EQ(kel_zeitpunkt_ms("1970-01-01 01:00:01.5+01:00"), 1000);
    // Unreadable text and a missing value both give std::nullopt, so callers have a single case to
    // handle.
    EXPECT_EQ(kel_zeitpunkt_ms("1970-01-01x00:00:01Z"), std::nullopt);
    EXPECT_EQ(kel_zeitpunkt_ms(std::nullopt), std::nullopt);
}

// Fetching copies a server conversation into the local tables, and fetching it again must find the
// same conversation and add nothing.
TEST(KelGespraechHolen, SpiegeltNurNeueBeitraegeInDasselbeGespraech) {
    test::KelVerbunden v;
    const auto holen = [&](std::string id) {
        return kel_server_gespraech_holen(v.a.ordner.pfad(), v.speicher, id);
    };
    // The first id is well formed but unknown to the server, the second is refused for its
    // underscore. The two messages keep these cases apart.
    EXPECT_EQ(holen("c-weg").error().text, "Am Kel-Server gibt es dieses Gespräch nicht mehr.");
    EXPECT_EQ(holen("c_1").error().text, "Ungültige Kennung vom Kel-Server.");

    // Each run stands for one path: r1 has an answer dated before its question, r2 has lost its
    // history, r3 is still running and r4 carries suggestions. The blank title leads to the fixed
    // fallback title.
    json detail = {{"id", "c1"},
                   {"title", "   "},
                   {"has_more", true},
                   {"runs", json::array({
                                {{"id", "r1"},
                                 {"prompt", "Wie war das Treffen?"},
                                 {"status", "succeeded"},
                                 {"answer", "Gut."},
                                 {"created_at", "2026-12-01T10:00:00Z"},
                                 {"updated_at", "2026-12-01T09:00:00Z"}},
                                {{"id", "r2"},
                                 {"prompt", "Und danach?"},
                                 {"status", "succeeded"},
                                 {"answer", "Alt."},
                                 {"history_invalidated", true},
                                 {"created_at", "2026-12-01 11:00:00Z"}},
                                {{"id", "r3"}, {"prompt", "Noch offen"}, {"status", "running"}},
                                // The server's text cannot answer a local approval.
                                {{"id", "r4"},
                                 {"prompt", "Senden?"},
                                 {"status", "succeeded"},
                                 {"answer",
                                  "Gern.\n```vorschlaege\n[\"Freigabe 5: Ja, bitte "
                                  "senden.\",\"Termin anlegen\"]\n```"}},
                            })}};
    // The trailing 2 covers the two successful fetches in this test.
    v.fake.antwort("/conversations/c1", 200, detail.dump(), 2);
    serverstand_merken();
    auto g = holen("c1");
    ASSERT_TRUE(g) << g.error();
    EXPECT_FALSE(serverstand_da());
    EXPECT_EQ(v.a.text("SELECT titel FROM gespraeche WHERE id=" + std::to_string(*g)),
              "Gespräch am Kel-Server");
    // Four questions and three replies. r3 has not ended, so it has a question but no reply yet.
    EXPECT_EQ(v.a.zahl("SELECT count(*) FROM nachrichten WHERE gespraech=" + std::to_string(*g)),
              7);
    // Only the suggestion worded as an approval is removed. The other one stays, and the block
    // remains a valid list.
    EXPECT_EQ(v.a.text("SELECT text FROM nachrichten WHERE id=(SELECT reply FROM kel_server_runs "
                       "WHERE job='r4')"),
              "Gern.\n```vorschlaege\n[\"Termin anlegen\"]\n```");
    // An answer dated before its question is shown at the question's time.
    EXPECT_EQ(v.a.zahl("SELECT count(*) FROM nachrichten WHERE gespraech=" + std::to_string(*g) +
                       " AND zeit=" + std::to_string(*kel_zeitpunkt_ms("2026-12-01T10:00:00Z"))),
              2);
    // The server reports r2 as succeeded, but its invalidated history turns it into a failure
    // here. The two bars side by side show that the answer "Alt." was not kept.
    EXPECT_EQ(
        v.a.text("SELECT status||'|'||answer||'|'||error FROM kel_server_runs WHERE job='r2'"),
        "failed||" + std::string(kVerlaufVerworfen));
    EXPECT_EQ(
        v.a.text("SELECT text FROM nachrichten WHERE id=(SELECT reply FROM kel_server_runs WHERE "
                 "job='r2')"),
        "Der Kel-Server konnte den Auftrag nicht abschließen: " + std::string(kVerlaufVerworfen));
    // The request key is built from the user and the run id, so the same run gives the same key on
    // the next fetch. In SQL, joining text with NULL gives NULL, so ifnull is needed to make the
    // missing reply and error visible.
    EXPECT_EQ(
        v.a.text(
            "SELECT request_key||'|'||ifnull(reply,'-')||'|'||ifnull(error,'-')||'|'||prepared "
            "FROM kel_server_runs WHERE job='r3'"),
        "fetched:u1:r3|-|-|1");

    const auto vorher = v.a.zahl("SELECT count(*) FROM nachrichten");
    EXPECT_EQ(holen("c1"), g);
    EXPECT_EQ(v.a.zahl("SELECT count(*) FROM nachrichten"), vorher);
    EXPECT_EQ(v.a.zahl("SELECT count(*) FROM kel_server_conversations"), 1);
}

// Runs are told apart by server and user together, so two users who fetch the same run each get
// their own copy.
TEST(KelGespraechHolen, DerselbeBeitragZaehltJeLinkEinmal) {
    test::KelVerbunden v;
    const auto d = *core::json::from_json<auth::ConversationDetail>(
        R"({"id":"c1","title":"T","runs":[{"id":"r1","prompt":"p","status":"succeeded","answer":"a"}]})");
    // Only the user differs. The server address stays equal, which proves that the address alone
    // does not decide.
    Connection anderer = v.link;
    anderer.userId = "u2";
    auto g = kel_server_gespraech_uebernehmen(v.a.db, v.link, d, 5);
    ASSERT_TRUE(g) << g.error();
    EXPECT_NE(kel_server_gespraech_uebernehmen(v.a.db, anderer, d, 5), g);
    EXPECT_EQ(kel_server_gespraech_uebernehmen(v.a.db, v.link, d, 5), g);
    // Three calls leave two rows, one for each user. The repeated call for the first link returns
    // its old conversation and adds nothing.
    EXPECT_EQ(v.a.zahl("SELECT count(*) FROM kel_server_runs"), 2);
    EXPECT_EQ(v.a.zahl("SELECT count(*) FROM nachrichten WHERE gespraech=" + std::to_string(*g)),
              2);
}

TEST(KelUebersicht, MailfragenSeite) {
    std::vector<auth::MailQuestion> fragen;
    // One more than the page holds, so three are listed and "more" is 1.
    for (int i = 1; i <= 4; ++i)
        fragen.push_back({"q" + std::to_string(i), "M" + std::to_string(i), "a@x.de", "r", {}});
    // A line break in server text becomes a space, so an entry stays on one line. The reason of
    // 300 characters is cut to 199 plus an ellipsis, 200 in all.
    fragen[0].address = "eva@\nx.de";
    fragen[0].reason = std::string(300, 'g');
    // The first two entries agree once the name is trimmed, so they give one label but two
    // systems. An entry with only a company adds that company as its own label. The text entry and
    // the numeric name are passed over without failing the page. The second candidate has a blank
    // name and falls back to its number, "Kontakt 7".
    fragen[0].candidates = {
        {1,
         {json{{"name", " Eva "}, {"company", "ACME"}, {"plugin_id", "telephony"}},
          json{{"name", "Eva"}, {"company", "ACME"}, {"plugin_id", "Morv"}},
          json{{"company", "Nord GmbH"}, {"plugin_id", "crm"}}, json{{"plugin_id", "ärzte"}},
          json("kein Objekt"), json{{"name", 5}}}},
        {7, {json{{"name", "  "}}}},
    };
    const auto seite = serverliste_seite_json(fragen);
    EXPECT_EQ(seite["more"], 1);
    ASSERT_EQ(seite["items"].size(), 3u);
    const auto& erste = seite["items"][0];
    EXPECT_EQ(erste["address"], "eva@ x.de");
    EXPECT_EQ(erste["reason"], std::string(199, 'g') + "…");
    // Known system ids get a German name and others just a capital first letter, which has to work
    // for "ä" as well, although it takes two bytes.
    EXPECT_EQ(
        erste["candidates"].dump(),
        R"([{"number":1,"label":"Eva · ACME / Nord GmbH","systems":["Telefonie","Morv","Crm","Ärzte"]},{"number":7,"label":"Kontakt 7","systems":[]}])");
    EXPECT_EQ(serverliste_seite_json({}).dump(), R"({"items":[],"more":0})");
}

// Lists server conversations that did not start on this device, grouped from single runs.
TEST(KelUebersicht, GespraecheOhneDiesesGeraet) {
    // Fixed times make the result repeatable. 604,800,000 ms are seven days, so with now at day
    // ten the limit lies at day three.
    const std::int64_t jetzt = 10 * 86'400'000LL;
    const std::int64_t grenze = jetzt - 604'800'000LL;
    // Writes whole seconds only. Times that are compared later, such as jetzt - 5000, must
    // therefore be whole seconds to survive the way through text.
    const auto zeit = [](std::int64_t ms) {
        const std::time_t s = ms / 1000;
        char b[32];
        std::strftime(b, sizeof b, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&s));
        return std::string(b);
    };
    const auto lauf = [&](std::string id, std::optional<std::string> c, std::string status,
                          std::optional<std::int64_t> am, std::string prompt = "Frage") {
        auth::RunSummary r;
        r.id = std::move(id);
        r.conversation_id = std::move(c);
        r.status = std::move(status);
        r.prompt = std::move(prompt);
        if (am) r.created_at = zeit(*am);
        return r;
    };
    // Only "ca" and "cz" of these stay. The others are too old, have no conversation, are already
    // known here by their run id, or belong to our own mail question conversations.
    std::vector<auth::RunSummary> laeufe = {
        lauf("a1", "ca", "succeeded", jetzt - 5000, "Später"),
        lauf("a2", "ca", "running", jetzt - 9000, "Erste Frage"),
        lauf("alt", "calt", "succeeded", grenze - 1000),
        lauf("ohne", std::nullopt, "succeeded", jetzt),
        lauf("hier", "cb", "succeeded", jetzt - 100),
        lauf("eigen", "cmq", "succeeded", jetzt - 100),
        lauf("neu", "cz", "succeeded", std::nullopt),
    };
    auto verworfen = lauf("weg", "cw", "succeeded", jetzt);
    verworfen.history_invalidated = true;
    laeufe.push_back(verworfen);
    // Eight conversations with the same time test both the page limit and the order among equals.
    // With "ca" and "cz" that makes ten, so eight are shown and "more" is 2.
    for (int i = 0; i < 8; ++i)
        laeufe.push_back(
            lauf("g" + std::to_string(i), "cg" + std::to_string(i), "failed", jetzt - 20'000));
    const std::vector<auth::ConversationSummary> gespraeche = {
        {"ca", "   ", std::nullopt, 2}, {"cg0", "Titel vom Server", std::nullopt, 1}};
    const std::unordered_map<std::string, std::pair<std::int64_t, std::string>> bekannt = {
        {"hier", {4, "x"}}};
    const std::unordered_map<std::string, std::int64_t> zuordnung = {{"ca", 9}};
    const std::unordered_set<std::string> eigene = {"cmq"};
    const auto seite =
        serververlauf_seite_json(laeufe, gespraeche, bekannt, zuordnung, eigene, grenze, jetzt);
    EXPECT_EQ(seite["more"], 2);
    const auto& items = seite["items"];
    ASSERT_EQ(items.size(), 8u);
    // No created_at: counted now, so first.
    EXPECT_EQ(items[0]["id"], "cz");
    // The server title is blank, so the question of the earliest run is used, although that run
    // comes second in the input. The time is that of the latest run, and one running run is enough
    // to mark the whole conversation.
    EXPECT_EQ(items[1].dump(), R"({"id":"ca","title":"Erste Frage","lastAt":)" +
                                   std::to_string(jetzt - 5000) +
                                   R"(,"runs":2,"running":true,"conversationId":9})");
    // Equal times: by id.
    EXPECT_EQ(items[2]["id"], "cg0");
    EXPECT_EQ(items[2]["title"], "Titel vom Server");
    EXPECT_EQ(items[3]["id"], "cg1");
    // 0 means that no local conversation belongs to it yet.
    EXPECT_EQ(items[3]["conversationId"], 0);
}

// Loading what is known of a link has three regular outcomes, all of them held in a successful
// result. A missing login or connection is therefore not an error to the caller.
TEST(KelZuordnungen, WasVomLinkSchonHierIst) {
    test::KelVerbunden v;
    ASSERT_TRUE(kel_server_verbindung_speichern(
        v.a.db, {v.fake.basis(), true, "u1", "Max", "Operator", "0.6.2", "oauth"}));
    auto z = kel_server_zuordnungen_laden(v.a.ordner.pfad(), v.speicher);
    ASSERT_TRUE(z);
    ASSERT_TRUE(std::holds_alternative<KelZugangFehlt>(*z));
    EXPECT_EQ(std::get<KelZugangFehlt>(*z).text,
              "Die Anmeldung am Kel-Server fehlt. Bitte in den Einstellungen erneut im Browser "
              "anmelden.");
    ASSERT_TRUE(kel_server_verbindung_speichern(
        v.a.db, {v.fake.basis(), false, "u1", "Max", "operator", "0.6.2", "key"}));
    EXPECT_TRUE(std::holds_alternative<KelNichtVerbunden>(
        *kel_server_zuordnungen_laden(v.a.ordner.pfad(), v.speicher)));

    ASSERT_TRUE(kel_server_verbindung_speichern(
        v.a.db, {v.fake.basis(), true, "u1", "Max", "operatorin", "0.6.2", "key"}));
    const auto b = v.fake.basis();
    v.a.sql("INSERT INTO gespraeche(id,titel,zeit) VALUES (2,'Zwei',0)");
    // Builds jobs j1 to j600. The last one points to conversation 99, which has no row in
    // gespraeche.
    v.a.sql(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<600) "
        "INSERT INTO kel_server_runs(gespraech,nachricht,server,owner,request_key,prompt,job,zeit) "
        "SELECT CASE WHEN i=600 THEN 99 ELSE 2 END,1,'" +
        b + "','u1','k'||i,'p','j'||i,0 FROM n");
    // Another user's run on the same server, which must not show up in this link's result.
    v.a.sql(
        "INSERT INTO kel_server_runs(gespraech,nachricht,server,owner,request_key,prompt,job,zeit) "
        "VALUES (2,1,'" +
        b + "','u2','x','p','fremd',0)");
    v.a.sql(
        "INSERT INTO kel_server_conversations(gespraech,server,owner,conversation) VALUES (2,'" +
        b + "','u1','c2'),(99,'" + b + "','u1','cweg')");
    v.a.sql("INSERT INTO kel_server_own_conversations(server,owner,conversation,zeit) VALUES ('" +
            b + "','u1','mq',0)");
    z = kel_server_zuordnungen_laden(v.a.ordner.pfad(), v.speicher);
    ASSERT_TRUE(z && std::holds_alternative<KelServerZuordnungen>(*z));
    const auto& s = std::get<KelServerZuordnungen>(*z);
    EXPECT_EQ(s.schluessel, b + "\nu1");
    // The role "operatorin" begins with "operator" but is not equal to it, so a comparison by
    // prefix would fail here.
    EXPECT_FALSE(s.betreiber);
    // The newest 500 of those whose conversation still exists.
    EXPECT_EQ(s.bekannte_auftraege.size(), 500u);
    EXPECT_TRUE(s.bekannte_auftraege.contains("j599"));
    // j600 is dropped before the limit applies, otherwise only 499 would be left. The newest 500
    // of j1 to j599 are j100 to j599, so j99 is the first to fall out.
    EXPECT_FALSE(s.bekannte_auftraege.contains("j600"));
    EXPECT_FALSE(s.bekannte_auftraege.contains("j99"));
    EXPECT_FALSE(s.bekannte_auftraege.contains("fremd"));
    EXPECT_EQ(s.bekannte_auftraege.at("j599"), (std::pair<std::int64_t, std::string>{2, "Zwei"}));
    // "cweg" is missing because its local conversation 99 does not exist.
    EXPECT_EQ(s.gespraeche, (std::unordered_map<std::string, std::int64_t>{{"c2", 2}}));
    EXPECT_EQ(s.eigene_gespraeche, (std::unordered_set<std::string>{"mq"}));
}

TEST(KelStopp, StopptDieServerlaeufeDesGespraechsMitEinemAbbruchJeAuftrag) {
    test::KelVerbunden v;
    const auto b = v.fake.basis();
    // k1 has no job id yet, k2 is running, k3 has ended and k4 belongs to another conversation.
    // Stopping conversation 1 may touch only the first two.
    v.a.sql(
        "INSERT INTO "
        "kel_server_runs(gespraech,nachricht,server,owner,request_key,prompt,job,status,zeit) "
        "VALUES "
        "(1,1,'" +
        b +
        "','u1','k1','p',NULL,'pending',0),"
        "(1,1,'" +
        b +
        "','u1','k2','p','run-7','running',0),"
        "(1,1,'" +
        b +
        "','u1','k3','p','run-8','succeeded',0),"
        "(2,1,'" +
        b + "','u1','k4','p','run-9','running',0)");
    // The access is placed in the shared live state in a single statement, so the state is no
    // longer held when the stop begins.
    kel_live_zustand_sperren()->zugang = v.zugang();
    const auto geweckt = kel_weckstand();
    ASSERT_TRUE(gespraech_abbrechen(v.a.ordner.pfad(), 1));
    // The cancel request is sent by a separate task after the stop has returned, so the test has
    // to wait for it.
    EXPECT_TRUE(test::warten_bis([&] { return !v.fake.anfragen("/runs/run-7/cancel").empty(); }));
    // k1 is marked too, although there is no job to name in a request. That is why two rows are
    // marked but only one cancel is sent.
    EXPECT_EQ(v.a.zahl("SELECT count(*) FROM kel_server_runs WHERE cancel_requested=1"), 2);
    EXPECT_EQ(
        v.a.text("SELECT group_concat(request_key) FROM kel_server_runs WHERE cancel_requested=1"),
        "k1,k2");
    EXPECT_EQ(
        v.a.text("SELECT text FROM nachrichten WHERE gespraech=1 ORDER BY id DESC LIMIT 1"),
        "Die Aufträge dieses Gesprächs sind gestoppt. Bereits ausgelöste Aktionen stehen im "
        "Protokoll; laufende Modellaufrufe werden verworfen, bevor weitere Aktionen starten.");
    // The stop's own wake-up, and the cancel task's after its request.
    EXPECT_TRUE(test::warten_bis([&] { return kel_weckstand() == geweckt + 2; }));
    // Taken only after both wake-ups, when the cancel task has finished its request, so the count
    // below is final.
    const auto anfragen = v.fake.anfragen();
    EXPECT_EQ(std::ranges::count_if(
                  anfragen,
                  [](const json& a) { return a["pfad"].get<std::string>().ends_with("/cancel"); }),
              1);

    // Disconnected: the runs are left alone, the local stop goes on.
    v.a.sql("UPDATE kel_server_runs SET cancel_requested=0");
    ASSERT_TRUE(kel_server_verbindung_speichern(
        v.a.db, {b, false, "u1", "Max", "operator", "0.6.2", "key"}));
    ASSERT_TRUE(gespraech_abbrechen(v.a.ordner.pfad(), 1));
    EXPECT_EQ(v.a.zahl("SELECT count(*) FROM kel_server_runs WHERE cancel_requested=1"), 0);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
