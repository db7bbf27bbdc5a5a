/*
 * Runs approved mails from preparation to queue against a test database. Each test prepares
 * arguments through the real preview step, changes the database or the recorded values where it
 * needs to, then carries the mail out. The outcome is read as one text, and the effects are
 * counted in the outbox and read from the tables `messages` and `assist_ergebnis`. A second
 * fixture adds a stored draft for the revision case.
 */
#include "mitarbeiter/mail/ausfuehren.hpp"

#include <gtest/gtest.h>

#include "app/komposition/kel_hinweis.hpp"
#include "app/komposition/signaturen.hpp"
#include "mitarbeiter/mail/test_mail.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

struct Ausfuehrtest : test::Mailtest {
    // The reply most tests start from. Its HTML carries an event handler, a remote picture, a form
    // and a script, and the first test checks that none of them reaches the composed body.
    const json antwort = {{"konto", "a"},
                          {"antwortAuf", "m1"},
                          {"betreff", "Re: Angebot"},
                          {"text", "Danke"},
                          {"html",
                           "<p onclick=\"x()\">Danke</p><img src=\"https://t.example/p.gif\">"
                           "<form><input></form><script>alert(1)</script>"}};

    // Passes an empty caller, so the outcome rests on the arguments and the database alone.
    Werkzeugausgang ausfuehren(std::string_view werkzeug, const json& a) {
        return vorbereitete_mail_ausfuehren(*auftrag, b, {}, werkzeug, a);
    }
    // A refusal gives its own text, a busy core "besetzt" and anything else "erledigt", so the
    // tables can compare plain strings.
    std::string ausgang_text(const Werkzeugausgang& r) {
        if (const auto* f = r.als_fehler()) return f->text;
        if (r.ist_kern_besetzt()) return "besetzt";
        return "erledigt";
    }
    // Drafts carry tokens that begin with 'kp-entwurf' and so match 'kp-%' as well. The second
    // condition keeps them out, which leaves the mails queued for sending.
    std::int64_t sendungen() {
        return zahl(
            "SELECT count(*) FROM outbox WHERE client_token LIKE 'kp-%' AND client_token "
            "NOT LIKE 'kp-entwurf%'");
    }
    // Counts the queued answered marks by their token prefix, apart from the mails themselves.
    std::int64_t antwortmarken() {
        return zahl("SELECT count(*) FROM outbox WHERE client_token LIKE 'antwort-%'");
    }
};

TEST_F(Ausfuehrtest, AnApprovedReplyIsQueuedWithThePreviewedBodyAndMarksItsSource) {
    const auto r = vorbereitet("mail.senden", antwort);
    // The body that goes out (composed again as the send composes it) is the one the card
    // showed, checked as it was composed; the card names Kel's picture, the mail carries it.
    const auto hinweis = app::hinweis_aus_argumenten_lesen(r);
    ASSERT_TRUE(hinweis && *hinweis);
    const auto body = r["_kelvoBodyHtml"].get<std::string>();
    const auto gesendet = app::mitarbeitermail_koerper(
        r["text"].get<std::string>(), r["html"].get<std::string>(), nullptr, &**hinweis);
    ASSERT_TRUE(gesendet);
    const std::string bild = app::kel_avatar_png().value();
    // The preview holds a short reference where the outgoing mail holds the picture data. Putting
    // the data in its place makes the two bodies comparable character by character.
    std::string gezeigt = body;
    const auto verweis = gezeigt.find(app::kel_avatar_verweis);
    ASSERT_NE(verweis, std::string::npos);
    gezeigt.replace(verweis, app::kel_avatar_verweis.size(), bild);
    EXPECT_EQ(gesendet->html, gezeigt);
    // The recorded body must not contain the picture data itself, only the reference.
    EXPECT_EQ(body.find("data:image/png"), std::string::npos);
    for (const char* weg : {"t.example", "onclick", "<form", "<script"})
        EXPECT_EQ(body.find(weg), std::string::npos) << weg;

    const auto aus = ausfuehren("mail.senden", r);
    ASSERT_TRUE(aus.als_wert()) << ausgang_text(aus);
    const json& e = *aus.als_wert();
    EXPECT_EQ(e["hinweis"], kZumVersandEingereiht);
    EXPECT_EQ(e["eingereiht"], true);
    EXPECT_EQ(e["anhaenge"], json::array());
    EXPECT_TRUE(e["marke"].get<std::string>().starts_with("kp-"));
    EXPECT_FALSE(e.contains("warnung"));
    // One mail and one mark, counted separately, show that the reply was queued once and that its
    // source was marked as well.
    EXPECT_EQ(sendungen(), 1);
    EXPECT_EQ(antwortmarken(), 1);
    EXPECT_EQ(zahl("SELECT count(*) FROM messages WHERE id = 'm1' AND antwort = 'geantwortet'"), 1);
}

// Kel's block says only what is true of its mail: a draft nobody has sent does not claim it was
// sent after approval; the mail that goes out does.
TEST_F(Ausfuehrtest, TheBlockOfADraftClaimsNoSending) {
    // The two phrases exclude each other: each tool must show its own and must not show the
    // other's.
    constexpr std::string_view verschickt = "erst nach Bestätigung verschickt";
    constexpr std::string_view vorbereitet_ = "als Entwurf vorbereitet; verschickt wird sie nur";
    struct Fall {
        const char* werkzeug;
        std::string_view steht;
        std::string_view fehlt;
    };
    for (const Fall& f : {Fall{"mail.entwurf", vorbereitet_, verschickt},
                          Fall{"mail.senden", verschickt, vorbereitet_}}) {
        const auto r = vorbereitet(f.werkzeug, antwort);
        // The block stands in the plain text and in the HTML, so both are searched.
        for (const auto& teil :
             {r["text"].get<std::string>(), r["_kelvoBodyHtml"].get<std::string>()}) {
            EXPECT_NE(teil.find(f.steht), std::string::npos) << f.werkzeug;
            EXPECT_EQ(teil.find(f.fehlt), std::string::npos) << f.werkzeug;
        }
        // The run must also accept what was prepared, for the draft as for the send.
        const auto aus = ausfuehren(f.werkzeug, r);
        EXPECT_TRUE(aus.als_wert()) << f.werkzeug << ": " << ausgang_text(aus);
    }
}

TEST_F(Ausfuehrtest, ChangesSinceThePreviewRefuseBeforeAnythingIsQueued) {
    // `aendern` is run between preview and execution, `zurueck` undoes it for the next row.
    struct Fall {
        const char* name;
        const char* aendern;
        const char* zurueck;
        std::string erwartet;
    };
    // Each row upsets one recorded value. The last two meet the same refusal by different ways:
    // once the block is off, once it is on but the account's name went from 'A' to 'Anders'.
    const Fall faelle[] = {
        {"source mail changed", "UPDATE messages SET subject = 'Neu' WHERE id = 'm1'",
         "UPDATE messages SET subject = 'Angebot' WHERE id = 'm1'", std::string(kBezugGeaendert)},
        {"signature settings changed",
         R"(INSERT INTO meta VALUES ('signaturen', '[{"name":"Neu","html":"<p>Neu</p>",)"
         R"("konto":null,"standard":true,"standardAntwort":false}]'))",
         "DELETE FROM meta WHERE key = 'signaturen'", std::string(kSignaturGeaendert)},
        {"disclosure switched off", "INSERT INTO meta VALUES ('kel_mail_disclosure_enabled', '0')",
         "DELETE FROM meta WHERE key = 'kel_mail_disclosure_enabled'",
         std::string(kHinweisGeaendert)},
        {"sender name changed", "UPDATE accounts SET display_name = 'Anders' WHERE id = 'a'",
         "UPDATE accounts SET display_name = 'A' WHERE id = 'a'", std::string(kHinweisGeaendert)},
    };
    for (const auto& f : faelle) {
        // Prepared afresh in each round while the database is in its starting state, so the
        // statement that follows is the only difference the run can find.
        const auto r = vorbereitet("mail.senden", antwort);
        sql(f.aendern);
        EXPECT_EQ(ausgang_text(ausfuehren("mail.senden", r)), f.erwartet) << f.name;
        // Neither a mail nor a mark may be left behind, as both are written only after the last
        // check.
        EXPECT_EQ(sendungen(), 0) << f.name;
        EXPECT_EQ(antwortmarken(), 0) << f.name;
        sql(f.zurueck);
    }
}

TEST_F(Ausfuehrtest, RecordedMarkersMustMatch) {
    // This draft names no source mail, so its arguments must not carry `_kelvoBezug` at all; the
    // first row adds it as null and is refused.
    const auto r = vorbereitet("mail.entwurf", {{"betreff", "x"}, {"text", "y"}});
    struct Fall {
        const char* name;
        std::function<void(json&)> aendern;
        std::string erwartet;
    };
    // The row without text and subject pins the order of the checks: the missing text is reported,
    // not the missing subject. The number 3 as disclosure fails on reading, before any comparison
    // with the settings.
    const Fall faelle[] = {
        {"reference null without a source mail", [](json& a) { a["_kelvoBezug"] = nullptr; },
         std::string(kBezugGeaendert)},
        {"attachment summary differs", [](json& a) { a["_kelvoAnhaenge"] = json::array({1}); },
         std::string(kAnhangGeaendert)},
        {"no text and no subject",
         [](json& a) {
             a.erase("text");
             a.erase("betreff");
         },
         std::string(kMailtextFehlt)},
        {"no subject", [](json& a) { a.erase("betreff"); }, std::string(kBetreffFehlt)},
        {"unreadable disclosure", [](json& a) { a["_kelvoMailDisclosure"] = 3; },
         std::string(app::kHinweisUnlesbar)},
    };
    for (const auto& f : faelle) {
        // Each row works on its own copy, so the faults do not add up.
        json a = r;
        f.aendern(a);
        EXPECT_EQ(ausgang_text(ausfuehren("mail.entwurf", a)), f.erwartet) << f.name;
    }
    // The untouched arguments still pass, which shows that the refusals above came from the
    // changes alone.
    EXPECT_EQ(ausgang_text(ausfuehren("mail.entwurf", r)), "erledigt");
}

TEST_F(Ausfuehrtest, ABusyCoreQueuesNothing) {
    const auto r = vorbereitet("mail.senden", antwort);
    // The core is taken only after the preparation, so it is the run that meets it. The reply has
    // no attachments and is held up all the same, since collecting them takes the lock even for
    // empty lists.
    const test::Kernhalter gehalten(*b.kern);
    EXPECT_TRUE(ausfuehren("mail.senden", r).ist_kern_besetzt());
    EXPECT_EQ(sendungen(), 0);
}

// Once the send is queued the mail goes out: a failing mark of the source
// mail is a warning beside the token, never a failure that invites a second send.
TEST_F(Ausfuehrtest, AFailingMarkAfterQueueingIsDoneWithAWarning) {
    const auto r = vorbereitet("mail.senden", antwort);
    // The trigger fires only on an update of the column `antwort`. Queueing the mail is not
    // affected, and the step after it fails.
    sql("CREATE TRIGGER gesperrt BEFORE UPDATE OF antwort ON messages BEGIN SELECT "
        "RAISE(ABORT, 'gesperrt'); END");
    const auto aus = ausfuehren("mail.senden", r);
    ASSERT_TRUE(aus.als_wert()) << ausgang_text(aus);
    EXPECT_TRUE((*aus.als_wert())["marke"].get<std::string>().starts_with("kp-"));
    // The warning carries the database's own message, recognised by the word the trigger raises.
    EXPECT_NE((*aus.als_wert())["warnung"].get<std::string>().find("gesperrt"), std::string::npos);
    EXPECT_EQ(sendungen(), 1);
}

TEST_F(Ausfuehrtest, ADraftReplyGetsANoteAndTheSourceStaysUnanswered) {
    auto a = antwort;
    // Without HTML the draft is composed from the plain text alone.
    a.erase("html");
    const auto r = vorbereitet("mail.entwurf", a);
    const auto aus = ausfuehren("mail.entwurf", r);
    ASSERT_TRUE(aus.als_wert()) << ausgang_text(aus);
    const json& e = *aus.als_wert();
    EXPECT_EQ(e["hint"], kEntwurfEingereiht);
    EXPECT_EQ(e["originalDraft"], nullptr);
    // For a draft both keys name the same queued entry.
    EXPECT_EQ(e["entwurf"], e["marke"]);
    EXPECT_EQ(antwortmarken(), 0);
    // The note is a row of its own for the source mail "m1", while no answered mark is queued.
    EXPECT_EQ(zahl("SELECT count(*) FROM assist_ergebnis WHERE id = 'm1' AND art = 'entwurf'"), 1);
}

TEST_F(Ausfuehrtest, AForwardIsMarkedForwarded) {
    // The source is named by `weiterleitungVon` instead of `antwortAuf`, and that alone makes the
    // mark 'weitergeleitet'.
    const auto r = vorbereitet("mail.senden", {{"konto", "a"},
                                               {"weiterleitungVon", "m1"},
                                               {"an", {"c@x.de"}},
                                               {"betreff", "Fwd"},
                                               {"text", "Zur Info"}});
    ASSERT_TRUE(ausfuehren("mail.senden", r).als_wert());
    EXPECT_EQ(zahl("SELECT count(*) FROM messages WHERE id = 'm1' AND antwort = 'weitergeleitet'"),
              1);
}

// A draft "d1" of account "a" in its drafts folder: two recipients, one copy,
// attachments "x0" and "x1".
struct Entwurftest : Ausfuehrtest {
    // The folder is inserted before the draft that lies in it. The provider then delivers 3 bytes,
    // the size recorded for both attachments.
    void SetUp() override {
        Ausfuehrtest::SetUp();
        sql("INSERT INTO folders(id, account, name, role) VALUES ('entw', 'a', 'Entwürfe', "
            "'drafts')");
        auto d = store::test::nachricht("d1", 3000, "entw");
        d.subject = "Alter Entwurf";
        d.to = {core::Address{std::nullopt, "c@x.de"}, core::Address{"D", "d@x.de"}};
        d.cc = {core::Address{std::nullopt, "e@x.de"}};
        d.has_attachments = true;
        d.attachments = {{"x0", "eins.pdf", "application/pdf", 3},
                         {"x1", "zwei.pdf", "application/pdf", 3}};
        auto s = test::datenspeicher(ordner.pfad());
        ASSERT_TRUE(store::store_upsert_message(s, d));
        anbieter.anhang = {std::vector<std::uint8_t>(3, 'x'), "application/pdf"};
    }
};

TEST_F(Entwurftest, ARevisionKeepsTheDraftsRecipientsAndAttachmentsAndChecksTheDraft) {
    // `an` and `kopie` are left out and must come from the draft, while the blind copy is given as
    // an empty list. Removing "x1" leaves "x0" as the only attachment.
    const json a = {{"konto", "a"},
                    {"id", "d1"},
                    {"blindkopie", json::array()},
                    {"text", "Neu"},
                    {"betreff", "Neuer Entwurf"},
                    {"removeAttachments", {"x1"}}};
    const auto r = vorbereitet("mail.revise_draft", a);
    EXPECT_EQ(r["an"], json::array({"c@x.de", "d@x.de"}));
    EXPECT_EQ(r["kopie"], json::array({"e@x.de"}));
    EXPECT_EQ(r["blindkopie"], json::array());
    // The kept attachment is written as an ordinary mail attachment of the draft "d1", so it is
    // loaded the same way as one from any other mail.
    EXPECT_EQ(r["anhaenge"], json::parse(R"([{"anhang":"x0","kennung":"d1","konto":"a"}])"));
    EXPECT_EQ(r["_kelvoOriginalDraft"], json({{"account", "a"}, {"subject", "Alter Entwurf"}}));
    EXPECT_EQ(r["_kelvoDraft"].get<std::string>().size(), 64u);
    ASSERT_EQ(r["_kelvoAnhaenge"].size(), 1u);

    // An empty `an` stays empty; a removal the draft does not have is refused.
    auto leer = a;
    // An empty list is a decision to have no recipients, unlike a missing key, which takes over
    // those of the draft.
    leer["an"] = json::array();
    EXPECT_EQ(vorbereitet("mail.revise_draft", leer)["an"], json::array());
    auto fremd = a;
    fremd["removeAttachments"] = {"x9"};
    EXPECT_EQ(std::get<std::string>(vorbereiten("mail.revise_draft", fremd)),
              "abgewiesen: " + std::string(kFremderEntwurfsanhang));

    // The user edited the draft since: refused, nothing queued.
    sql("UPDATE messages SET subject = 'Vom Nutzer geändert' WHERE id = 'd1'");
    EXPECT_EQ(ausgang_text(ausfuehren("mail.revise_draft", r)), kEntwurfVeraendert);
    // Once the old subject is back, the same arguments pass. The comparison therefore looks at
    // what the draft contains, not at whether it was ever written to.
    sql("UPDATE messages SET subject = 'Alter Entwurf' WHERE id = 'd1'");
    const auto aus = ausfuehren("mail.revise_draft", r);
    ASSERT_TRUE(aus.als_wert()) << ausgang_text(aus);
    EXPECT_EQ((*aus.als_wert())["originalDraft"], "d1");
    EXPECT_EQ((*aus.als_wert())["hint"], kNeueVersionEingereiht);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
