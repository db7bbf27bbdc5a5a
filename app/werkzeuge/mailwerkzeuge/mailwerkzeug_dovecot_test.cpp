// The provider tools against a real Dovecot and the SMTP sink: folders changed at the server
// and found again, a folder synced and emptied, a message reloaded, the outbox flushed.
#include <gtest/gtest.h>

#include <chrono>

#include "app/laufzeit/testdata/test_kern.hpp"
#include "app/mail/versand/versand.hpp"
#include "app/mail/versand/versand_intern.hpp"
#include "app/werkzeuge/mailwerkzeuge/mailwerkzeuge.hpp"
#include "core/json.hpp"
#include "standards/mail/testdata/postfach.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app::werkzeugruf {
namespace {

using nlohmann::json;

// Runs the real entry mailwerkzeug_ausfuehren over an IMAP adapter and a local store. The tests
// change the server through doveadm or the store through SQL and then check what the tools make of
// the difference.
class DovecotMailwerkzeug : public mail::test::Postfach {
  protected:
    // The order is fixed: the core needs the finished adapter, and speicher() reaches through
    // kern_, so the account row can be written only after emplace.
    void SetUp() override {
        mail::Grenzen g;
        g.imap = std::chrono::seconds(10);
        // The account id is the sender address, as a connected IMAP account has it.
        adapter_ = adapter(einstellungen(), g, konto);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs into an
        // empty kern_.
        ASSERT_TRUE(adapter_);
        kern_.emplace(test::kern_mit(adapter_, konto));
        store::test::sql(speicher(), "INSERT INTO accounts VALUES ('" + konto + "', 'A', '" +
                                         konto + "', 'imap')");
    }
    Werkzeugergebnis<json> ruf(std::string_view name, const json& argumente) {
        return mailwerkzeug_ausfuehren(*kern_, name, argumente, jetzt_);
    }
    // Folds success and failure into one string, so a single comparison covers both. The expected
    // JSON texts rely on nlohmann's default object type, which keeps its keys sorted.
    std::string text(std::string_view name, const json& argumente) {
        auto r = ruf(name, argumente);
        return r ? core::json::dump(*r) : "Fehler: " + werkzeugfehler_text(r.error());
    }
    // This is more than a query: it runs mail.refresh_folders and thereby replaces the stored
    // folder list. Tests call it after a change at the server to bring the local store up to date.
    std::vector<std::string> ordner_ids() {
        auto r = ruf("mail.refresh_folders", json{{"konto", konto}});
        // EXPECT instead of ASSERT, because ASSERT cannot be used in a function that returns a
        // value. After a failure the list comes back empty.
        EXPECT_TRUE(r) << (r ? "" : werkzeugfehler_text(r.error()));
        std::vector<std::string> ids;
        if (r)
            for (const auto& o : (*r)["folders"]) ids.push_back(o["id"].get<std::string>());
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // Asks Dovecot directly, past the adapter and the local store, so it can prove that a change
    // really reached the server.
    std::string mailboxen() { return dovecot.doveadm("mailbox list -u " + benutzer); }
    bool hat(const std::vector<std::string>& ids, const std::string& id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }
    // Valid only after SetUp has filled kern_.
    store::Store& speicher() { return kern_->haupt.speicher; }

    const std::string konto = "absender@kelvo.test";
    std::shared_ptr<mail::ImapAdapter> adapter_;
    std::optional<Kern> kern_;
    // Taken once per test object, so a message queued at jetzt_ and the flush that follows see the
    // same moment.
    std::int64_t jetzt_ = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
};

// Takes one folder through rename, move and delete, and checks the server's own list after each
// step.
TEST_F(DovecotMailwerkzeug, OrdnerBeimAnbieterAendern) {
    dovecot.doveadm("mailbox create -u " + benutzer + " Projekte");
    dovecot.doveadm("mailbox create -u " + benutzer + " Alt");
    auto ids = ordner_ids();
    ASSERT_TRUE(hat(ids, "Projekte")) << mailboxen();
    ASSERT_TRUE(hat(ids, "Alt"));
    // One deleted at the server is gone after the refresh.
    dovecot.doveadm("mailbox delete -u " + benutzer + " Alt");
    EXPECT_FALSE(hat(ordner_ids(), "Alt"));

    // The answer's folderId, not the old name, is used for the next step, since renaming or moving
    // a folder can change its id.
    auto umbenannt = ruf("mail.rename_folder",
                         json{{"konto", konto}, {"folder", "Projekte"}, {"name", "Kunden"}});
    ASSERT_TRUE(umbenannt) << werkzeugfehler_text(umbenannt.error());
    EXPECT_EQ((*umbenannt)["applied"], true);
    EXPECT_EQ((*umbenannt)["warning"], nullptr);
    EXPECT_NE(mailboxen().find("Kunden"), std::string::npos) << mailboxen();
    // The search runs over the whole listing, so the old name must not survive in any path either.
    EXPECT_EQ(mailboxen().find("Projekte"), std::string::npos) << mailboxen();

    dovecot.doveadm("mailbox create -u " + benutzer + " Ablage");
    // The refresh also puts the new parent into the local store before the move refers to it.
    ASSERT_TRUE(hat(ordner_ids(), "Ablage"));
    const std::string kunden = (*umbenannt)["folderId"].get<std::string>();
    auto verschoben =
        ruf("mail.move_folder", json{{"konto", konto}, {"folder", kunden}, {"parent", "Ablage"}});
    ASSERT_TRUE(verschoben) << werkzeugfehler_text(verschoben.error());
    EXPECT_NE(mailboxen().find("Ablage.Kunden"), std::string::npos) << mailboxen();
    // The refusal comes from the child folder: Ablage was created empty and now holds just Kunden.
    EXPECT_EQ(text("mail.delete_folder", json{{"konto", konto}, {"folder", "Ablage"}}),
              "Fehler: Der Ordner enthält Nachrichten oder Unterordner. Bitte zuerst deren "
              "Behandlung klären.");
    const std::string kind = (*verschoben)["folderId"].get<std::string>();
    auto geloescht = ruf("mail.delete_folder", json{{"konto", konto}, {"folder", kind}});
    ASSERT_TRUE(geloescht) << werkzeugfehler_text(geloescht.error());
    // Dovecot's provider keeps a deleted folder in the trash.
    EXPECT_EQ(mailboxen().find("Ablage.Kunden"), std::string::npos) << mailboxen();
    // A fresh refresh confirms that the deleted id does not come back from the server.
    EXPECT_FALSE(hat(ordner_ids(), kind));
}

TEST_F(DovecotMailwerkzeug, AbgleichenAuffrischenLeeren) {
    // One message per folder makes the later numbers exact: a sync of INBOX reports 1, and
    // emptying the trash removes 1.
    ablegen("Trash", mail::test::testnachricht("Weg damit", "t1@k"));
    ablegen("INBOX", mail::test::testnachricht("Bleibt", "i1@k"));
    ASSERT_TRUE(hat(ordner_ids(), "Trash"));
    EXPECT_EQ(text("mail.sync_folder", json{{"konto", konto}, {"folder", "INBOX"}}),
              R"({"synced":1})");
    // This sync puts the trash message into the local store; without it the emptying below would
    // have no local row to remove.
    auto r = ruf("mail.sync_folder", json{{"konto", konto}, {"folder", "Trash"}});
    ASSERT_TRUE(r) << werkzeugfehler_text(r.error());

    const std::string id =
        store::test::text(speicher(), "SELECT id FROM messages WHERE subject='Bleibt'");
    ASSERT_FALSE(id.empty());
    // Falsifies the local subject, so the test can pass only if mail.refresh_message really
    // overwrites the row with the server's copy.
    store::test::sql(speicher(), "UPDATE messages SET subject='veraltet' WHERE id='" + id + "'");
    // The id is enough here; the account is left out and the main account applies.
    EXPECT_EQ(text("mail.refresh_message", json{{"id", id}}), R"({"refreshed":true})");
    EXPECT_EQ(store::test::text(speicher(), "SELECT subject FROM messages WHERE id='" + id + "'"),
              "Bleibt");

    EXPECT_EQ(text("mail.empty_folder", json{{"folder", "Trash"}}), R"({"removedLocal":1})");
    EXPECT_EQ(dovecot.doveadm("search -u " + benutzer + " mailbox Trash ALL"), "");
    // Two messages were synced and one was removed with the trash, so the INBOX message must be
    // the one left.
    EXPECT_EQ(store::test::zahl(speicher(), "SELECT count(*) FROM messages"), 1);
}

TEST_F(DovecotMailwerkzeug, PostausgangAbarbeiten) {
    EXPECT_EQ(
        text("mail.flush_outbox", json{{"konto", konto}}),
        R"({"completed":0,"hint":"Verarbeitete Aufträge, keine Zustellbestätigung. Unklare Vorgänge bleiben gesperrt."})");
    // The account id is compared as given: one trailing blank is enough to make it an unknown
    // mailbox.
    EXPECT_EQ(text("mail.flush_outbox", json{{"konto", konto + " "}}),
              "Fehler: Dieses Postfach ist nicht angebunden.");
    AusgehendeNachricht n;
    n.an = {"anna@kelvo.test"};
    n.betreff = "Angebot";
    n.html = "<p>Hallo</p>";
    // Queued straight into the store, so the flush has exactly one job to work on.
    auto marke = nachricht_einreihen(speicher(), konto, n, jetzt_, true);
    ASSERT_TRUE(marke) << marke.error().text();
    auto r = ruf("mail.flush_outbox", json{{"konto", konto}});
    ASSERT_TRUE(r) << werkzeugfehler_text(r.error());
    // If the count is wrong, the output shows the attempts and the last error stored with the job.
    EXPECT_EQ((*r)["completed"], 1) << store::test::text(
        speicher(), "SELECT attempts || ' ' || ifnull(last_error, '') FROM outbox");
    // The tool's count alone would not show a delivery; the sink has to have received exactly one
    // message body.
    EXPECT_EQ(senke.eintraege("data").size(), 1u);
}

// IMAP keeps no server-side rules and no out-of-office reply: the provider's refusal reaches
// the model inside the application error.
TEST_F(DovecotMailwerkzeug, RegelnUndAbwesenheitGibtEsHierNicht) {
    // The text is searched for, not compared whole, because the application error wraps the
    // provider's words. One set of arguments serves both tools, as mail.list_rules does not need
    // the id.
    for (const char* name : {"mail.list_rules", "mail.delete_rule"})
        EXPECT_NE(text(name, json{{"id", "r1"}}).find("Regeln führt dieser Anbieter nicht."),
                  std::string::npos)
            << name;
    for (const char* name : {"mail.get_auto_reply", "mail.set_auto_reply"})
        EXPECT_NE(text(name, json{{"enabled", true}})
                      .find("Dieses Postfach fuehrt keinen Abwesenheits-Assistenten."),
                  std::string::npos)
            << name;
}

}  // namespace
}  // namespace kelvo::app::werkzeugruf
