/*
 * Tests the store-level mail changes for one property above all: the local change and its outbox
 * order stand or fall together. The fixture puts "m1" into the inbox, the tests call the changes
 * and then read rows and order payloads by SQL, using SQLite triggers to make a chosen step fail.
 * The tokens that the changes answer then drive the outbox functions, which discard or retry
 * orders and put set-aside mails back.
 */
#include "app/mail/mail_aendern_intern.hpp"

#include <gtest/gtest.h>

#include "app/komposition/mime.hpp"
#include "app/mail/versand/postausgang_sicht.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/ordner.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

using store::test::sql;
using store::test::text;
using store::test::zahl;

constexpr std::int64_t kJetzt = 1'700'000'000'000;
// The inner query sorts by rowid before the payloads are joined, so the text lists the orders in
// the sequence they were queued.
constexpr std::string_view kOrderSql =
    "SELECT group_concat(payload, ' ') FROM (SELECT payload FROM outbox ORDER BY rowid)";

// GoogleTest builds a new fixture object for each test, so `s_` is a fresh store every time and
// changes do not leak between tests. A failed assertion in `SetUp` skips the test body.
class MailAendern : public ::testing::Test {
  protected:
    void SetUp() override {
        auto r = store::store_upsert_message(s_, store::test::nachricht("m1", 1000, "inbox"));
        ASSERT_TRUE(r) << r.error().text();
    }
    // Replaces the whole folder list of account "a". The id doubles as the name, and the sequence
    // of the list matters where several folders share a role.
    void ordner(std::vector<std::pair<std::string, core::FolderRole>> liste) {
        std::vector<core::Folder> f;
        for (auto& [id, rolle] : liste) {
            core::Folder o;
            o.id = o.name = id;
            o.account = "a";
            o.role = rolle;
            f.push_back(std::move(o));
        }
        ASSERT_TRUE(store::store_replace_folders(s_, "a", f));
    }
    std::string auftraege() { return text(s_, std::string(kOrderSql)); }
    // 1 while "m1" is still stored locally, 0 once a move or deletion has taken its row.
    std::int64_t zeilen() { return zahl(s_, "SELECT count(*) FROM messages WHERE id = 'm1'"); }

    store::Store s_ = store::test::speicher_mit_konten();
};

// The change and its order are one: with the order refused, the local copy
// keeps its old value, or the next sync would silently undo what the user saw.
TEST_F(MailAendern, MarkierungUndAuftragZusammen) {
    // The blanks around the account show that it is trimmed before the row is looked up.
    auto token = mail_markieren(s_, " a ", core::mutation::MarkRead{"m1", true}, kJetzt);
    ASSERT_TRUE(token) << token.error().text();
    EXPECT_TRUE(token->starts_with("lese-")) << *token;
    EXPECT_EQ(zahl(s_, "SELECT is_read FROM messages WHERE id = 'm1'"), 1);
    EXPECT_EQ(auftraege(), R"({"MarkRead":{"id":"m1","read":true}})");

    // The trigger fails the outbox insert, which comes after the local write. `is_read` has
    // therefore already been set to 0 inside the transaction, and the rollback is what brings back
    // the 1 checked below.
    sql(s_, "CREATE TRIGGER kaputt BEFORE INSERT ON outbox BEGIN SELECT RAISE(ABORT, 'voll'); END");
    auto r = mail_markieren(s_, "a", core::mutation::MarkRead{"m1", false}, kJetzt);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().text().starts_with("Speicher: ")) << r.error().text();
    EXPECT_EQ(zahl(s_, "SELECT is_read FROM messages WHERE id = 'm1'"), 1);
}

TEST_F(MailAendern, KontoUndArtGeprueft) {
    // No account at all: the tool hears why, the command does nothing.
    auto ohne = mail_markieren(s_, std::nullopt, core::mutation::Flag{"m1", true}, kJetzt);
    ASSERT_FALSE(ohne);
    EXPECT_EQ(ohne.error().text(), "Postfach fehlt.");
    // A blank account counts as none, and `ms_konto` is not set yet, so there is no main account
    // to fall back on.
    auto still = mail_aendern(s_, "  ", core::mutation::Flag{"m1", true}, kJetzt);
    ASSERT_TRUE(still);
    EXPECT_EQ(*still, "");

    // With a main account set, the refusal below can come from the kind of change alone and not
    // from a missing account.
    ASSERT_TRUE(store::store_set_meta(s_, "ms_konto", "a"));
    auto zug = mail_markieren(s_, std::nullopt, core::mutation::Move{"m1", "x"}, kJetzt);
    ASSERT_FALSE(zug);
    EXPECT_EQ(zug.error().text(), "Diese Änderung ist hier nicht unterstützt.");
    EXPECT_EQ(zahl(s_, "SELECT count(*) FROM outbox"), 0);

    auto kat = mail_markieren(s_, std::nullopt, core::mutation::SetCategories{"m1", {" Rot ", ""}},
                              kJetzt);
    ASSERT_TRUE(kat) << kat.error().text();
    EXPECT_TRUE(kat->starts_with("etikett-"));
    // The message keeps the list exactly as given, blanks and empty entry included, while the
    // table of known categories receives the trimmed, non-empty name.
    EXPECT_EQ(text(s_, "SELECT kategorien FROM messages WHERE id = 'm1'"), R"([" Rot ",""])");
    EXPECT_EQ(text(s_, "SELECT group_concat(name) FROM kategorien_bekannt"), "Rot");
}

TEST_F(MailAendern, EntfernenInDenErstenPapierkorb) {
    ordner({{"inbox", core::FolderRole::inbox},
            {"Trash", core::FolderRole::trash},
            {"Trash2", core::FolderRole::trash}});
    // Two folders carry the trash role; the order below names the first one listed.
    auto token = mail_entfernen(s_, "a", "m1", kJetzt);
    ASSERT_TRUE(token) << token.error().text();
    EXPECT_TRUE(token->starts_with("weg-")) << *token;
    EXPECT_EQ(zeilen(), 0);
    EXPECT_EQ(auftraege(), R"({"Move":{"id":"m1","to":"Trash"}})");
}

// Withdrawing a waiting move or delete puts each mail back where it was, with
// everything it had, without a provider: every mail in exactly one folder.
TEST_F(MailAendern, ZurueckgenommenerZugLegtDieNachrichtZurueck) {
    ordner({{"inbox", core::FolderRole::inbox},
            {"Archiv", core::FolderRole::other},
            {"Trash", core::FolderRole::trash}});
    sql(s_, "UPDATE messages SET extensions = '{\"mail.message_id\":\"x@k\"}' WHERE id = 'm1'");
    // `quote` writes a NULL column as the word NULL and text in quotation marks. Without it a
    // single NULL column would make the whole concatenation NULL, and the comparison at the end
    // would say nothing.
    const std::string vorher =
        text(s_,
             "SELECT quote(folder) || quote(subject) || quote(body_text) "
             "|| quote(body_html) || quote(vorschau) || "
             "quote(extensions) FROM " KELVO_TEST_MIT_KOERPER " WHERE id = 'm1'");
    std::vector<std::string> marken;
    for (int i = 2; i <= 10; ++i)
        ASSERT_TRUE(store::store_upsert_message(
            s_, store::test::nachricht("m" + std::to_string(i), 1000 + i, "inbox")));
    for (int i = 1; i <= 10; ++i) {
        const std::string id = "m" + std::to_string(i);
        // Odd numbers are deleted into the trash and even ones moved to "Archiv", five each, so
        // both paths are withdrawn below. "m1" is a deletion, "m10" a move.
        auto t = i % 2 ? mail_entfernen(s_, "a", id, kJetzt)
                       : mail_verschieben(s_, "a", id, "Archiv", kJetzt);
        ASSERT_TRUE(t) << t.error().text();
        marken.push_back(*t);
    }
    EXPECT_EQ(zahl(s_, "SELECT count(*) FROM messages"), 0);

    // The outbox names each mail by its subject.
    auto liste = outbox_offene_auflisten(s_, "a", &outbox_auftrag_zusammenfassen);
    ASSERT_TRUE(liste);
    ASSERT_EQ(liste->size(), 10u);
    // "m1" went through `mail_entfernen`, but with a trash folder present its order is a `Move`
    // and is titled as one. Its subject is still found although the row has left `messages`.
    EXPECT_EQ((*liste)[0].betreff, "Nachricht verschieben");
    EXPECT_EQ((*liste)[0].text, "Betreff m1");

    // A claimed one may have reached the provider: it stays, and so does the gap.
    sql(s_,
        "UPDATE outbox SET attempts = 5, last_error = 'Ausführung begonnen; Ergebnis noch "
        "nicht bestätigt. Vor erneutem Versand beim Anbieter prüfen.' WHERE client_token = '" +
            marken[9] + "'");
    // Index 9 is "m10", the order just marked as begun; it alone must refuse to be discarded.
    for (std::size_t i = 0; i < marken.size(); ++i)
        EXPECT_EQ(outbox_auftrag_verwerfen(s_, marken[i]), i != 9) << i;
    // Ten mails less the claimed "m10", which stays gone because its order still stands.
    EXPECT_EQ(zahl(s_, "SELECT count(*) FROM messages WHERE folder = 'inbox'"), 9);
    EXPECT_EQ(zahl(s_, "SELECT count(*) FROM messages WHERE folder <> 'inbox'"), 0);
    EXPECT_EQ(
        text(s_,
             "SELECT quote(folder) || quote(subject) || quote(body_text) || "
             "quote(body_html) || quote(vorschau) || quote(extensions) FROM " KELVO_TEST_MIT_KOERPER
             " WHERE id = 'm1'"),
        vorher);
    // The function answers an `AppResult<bool>`, and comparing it with a plain bool holds just
    // when it carries that value; a store error would fail both checks.
    EXPECT_EQ(nachricht_lokal_vorhanden(s_, "a", "m1"), true);
    EXPECT_EQ(nachricht_lokal_vorhanden(s_, "a", "m10"), false);
    // The stored folder count has to follow the restored rows as well, not just the rows
    // themselves.
    EXPECT_EQ(zahl(s_, "SELECT anzahl FROM ordner_bestand WHERE folder = 'inbox'"), 9);
    // Withdrawn once, put back once.
    EXPECT_EQ(outbox_auftrag_verwerfen(s_, marken[0]), false);
    // Still nine: the second discard neither adds a duplicate nor removes the restored mail.
    EXPECT_EQ(zahl(s_, "SELECT count(*) FROM messages"), 9);
}

TEST_F(MailAendern, OhnePapierkorbEndgueltig) {
    ordner({{"inbox", core::FolderRole::inbox}});
    auto r = mail_entfernen(s_, "a", "m1", kJetzt);
    ASSERT_TRUE(r);
    // The empty answer does not mean that nothing was queued: the `Delete` order is checked below.
    EXPECT_EQ(*r, "");
    EXPECT_EQ(zeilen(), 0);
    EXPECT_EQ(auftraege(), R"({"Delete":{"id":"m1"}})");
}

// A failed local delete must not leave a queued move behind: the command
// answers an error, so the move must not happen either.
TEST_F(MailAendern, EntfernenUndVerschiebenGanzOderGarNicht) {
    // Deleting the row is the last step of both operations. When the trigger stops it, the order
    // and the set-aside copy are already written and have to disappear with the rollback.
    sql(s_, "CREATE TRIGGER fest BEFORE DELETE ON messages BEGIN SELECT RAISE(ABORT, 'fest'); END");
    auto zug = mail_verschieben(s_, "a", "m1", "Archiv", kJetzt);
    ASSERT_FALSE(zug);
    EXPECT_TRUE(zug.error().text().starts_with("Speicher: ")) << zug.error().text();
    auto weg = mail_entfernen(s_, "a", "m1", kJetzt);
    ASSERT_FALSE(weg);
    EXPECT_EQ(zahl(s_, "SELECT count(*) FROM outbox"), 0);
    EXPECT_EQ(zeilen(), 1);

    sql(s_, "DROP TRIGGER fest");
    // The same move as before now succeeds, so the failed attempts left nothing behind that blocks
    // it, and the outbox holds exactly this one order.
    auto ok = mail_verschieben(s_, "a", "m1", "Archiv", kJetzt);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->starts_with("ruecke-")) << *ok;
    EXPECT_EQ(auftraege(), R"({"Move":{"id":"m1","to":"Archiv"}})");
    EXPECT_EQ(zeilen(), 0);
}

// An order that may already have run at the provider is neither retried nor
// discarded; a token that is not pending is told apart from it.
TEST_F(MailAendern, AuftragAendernNurWennUnzweifelhaft) {
    auto a = mail_markieren(s_, "a", core::mutation::Flag{"m1", true}, kJetzt);
    auto b = mail_markieren(s_, "b", core::mutation::Flag{"m1", true}, kJetzt + 1);
    // Both orders are pending; the updates below turn the first into one with an unknown outcome
    // and the second into one that has plainly failed.
    ASSERT_TRUE(a && b);
    sql(s_,
        "UPDATE outbox SET last_error = 'Ausführung begonnen; Ergebnis noch nicht bestätigt.'"
        " WHERE client_token = '" +
            *a + "'");
    // Five attempts and an error text do not make an order uncertain; the text about a begun
    // execution does, as on the first order, whose attempts are left unchanged.
    sql(s_, "UPDATE outbox SET attempts = 5, last_error = 'weg' WHERE client_token = '" + *b + "'");

    // The last argument chooses the action: false discards the order, true makes it ready for
    // another try.
    auto unklar = outbox_eintrag_aendern(s_, *a, false);
    ASSERT_FALSE(unklar);
    EXPECT_EQ(unklar.error().text(), kAuftragUnklar);
    EXPECT_EQ(zahl(s_, "SELECT count(*) FROM outbox"), 2);

    auto fremd = outbox_eintrag_aendern(s_, "LESE-1", true);
    ASSERT_FALSE(fremd);
    EXPECT_EQ(fremd.error().text(), kAuftragNichtOffen);

    // Retrying sets the attempts back to 0 and clears the error; `ifnull` turns the cleared column
    // into visible text, hence "0/NULL".
    ASSERT_TRUE(outbox_eintrag_aendern(s_, *b, true));
    EXPECT_EQ(text(s_,
                   "SELECT attempts || '/' || ifnull(last_error, 'NULL') FROM outbox WHERE "
                   "client_token = '" +
                       *b + "'"),
              "0/NULL");
    ASSERT_TRUE(outbox_eintrag_aendern(s_, *b, false));
    EXPECT_EQ(zahl(s_, "SELECT count(*) FROM outbox"), 1);

    // The callback may answer empty texts because just the count and the token are compared. The
    // uncertain order is the one left.
    auto liste = postausgang_auflisten(s_, [](std::string_view) { return sync::Auftragstexte{}; });
    ASSERT_TRUE(liste);
    ASSERT_EQ(liste->size(), 1u);
    EXPECT_EQ((*liste)[0].marke, *a);
}

}  // namespace
}  // namespace kelvo::app
