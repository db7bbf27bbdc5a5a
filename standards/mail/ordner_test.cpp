// Folders and moving on a real Dovecot, with and without MOVE and UIDPLUS.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "standards/mail/mailkennung.hpp"
#include "standards/mail/testdata/postfach.hpp"

namespace kelvo::mail {
namespace {

using test::DovecotOptionen;
using test::testnachricht;

using test::zaehlen;

class Ordner : public test::Postfach {};

// Removing a folder here means renaming it under Trash: change_folder answers the folder's new id,
// and each step builds on the folders the earlier ones left behind.
TEST_F(Ordner, AnlegenUndSicherEntfernen) {
    auto a = adapter();
    auto muell = a->create_folder("Müll", std::nullopt);
    ASSERT_TRUE(muell.has_value()) << muell.error().text();
    // The id is the name on the wire, in modified UTF-7: ü is U+00FC, its 16 bits padded to 000000
    // 001111 110000, which is "APw" in base64, set between "&" and "-".
    EXPECT_EQ(muell->id, "M&APw-ll");
    EXPECT_EQ(muell->name, "Müll");
    // The blanks around the name are dropped before it is joined to the parent with the server's
    // delimiter, so the id ends in "Projekte".
    auto unter = a->create_folder(" Projekte ", std::string_view("INBOX"));
    ASSERT_TRUE(unter.has_value()) << unter.error().text();
    EXPECT_EQ(unter->id, "INBOX.Projekte");
    EXPECT_EQ(unter->parent, "INBOX");
    // With "." as the delimiter "a.b" would name a folder b inside a, so it is refused instead of
    // creating two levels.
    EXPECT_EQ(a->create_folder("a.b", std::string_view("INBOX")).error().text(),
              "Der Ordnername enthält das Hierarchietrennzeichen des Servers.");
    EXPECT_EQ(a->create_folder("   ", std::nullopt).error().text(), "Ungültiger Ordnername.");

    // The same folder is created and removed twice. The second time "Projekte (entfernt)" is
    // already taken in Trash, so the suffix counts on to "(entfernt 2)" and the earlier folder
    // stays untouched.
    for (const char* erwartet : {"Trash.Projekte (entfernt)", "Trash.Projekte (entfernt 2)"}) {
        ASSERT_TRUE(a->create_folder("Projekte", std::nullopt).has_value());
        auto neu = a->change_folder("Projekte", "delete", std::nullopt, std::nullopt);
        ASSERT_TRUE(neu.has_value()) << neu.error().text();
        EXPECT_EQ(*neu, erwartet);
    }
    // Both calls use an action the adapter doesn't know. The missing folder is reported first;
    // only for a folder that exists, as below, does the action itself get refused.
    EXPECT_EQ(a->change_folder("Projekte", "Move", std::nullopt, std::nullopt).error().text(),
              "Ordner nicht vorhanden.");
    EXPECT_EQ(a->change_folder("M&APw-ll", "Move", std::nullopt, std::nullopt).error().text(),
              "Nicht unterstützt: Unbekannte Ordneraktion.");
    // A rename without a parent puts the folder at the top level, so INBOX.Projekte becomes Neu
    // and not INBOX.Neu.
    auto umbenannt =
        a->change_folder("INBOX.Projekte", "rename", std::string_view("Neu"), std::nullopt);
    ASSERT_TRUE(umbenannt.has_value());
    EXPECT_EQ(*umbenannt, "Neu");
    // Counted over the whole test: two folders were removed, yet the server never got a DELETE,
    // which would have taken their mail along.
    EXPECT_EQ(zaehlen(dovecot.befehle(benutzer), " DELETE "), 0u);
}

TEST_F(Ordner, LeerenEntferntNurEigeneMarkierungen) {
    for (int i = 0; i < 3; ++i)
        ablegen("INBOX", testnachricht("x", "l" + std::to_string(i) + "@k"));
    auto a = adapter();
    ASSERT_TRUE(a->empty_folder("INBOX").has_value());
    // Asked through doveadm, past the adapter, so the empty answer is the server's own word that
    // no message is left.
    EXPECT_EQ(dovecot.doveadm("search -u " + benutzer + " mailbox INBOX ALL"), "");
}

class SchraegstrichOhneSonderordner : public test::Postfach {
  protected:
    // Besides the "/" delimiter, the fourth option is false where the other fixtures pass true;
    // the account then starts without a trash folder.
    SchraegstrichOhneSonderordner() : Postfach(DovecotOptionen{"", 10, "/", false, true}) {}
};

// The order matters: the folder removal has to be tried while there is no trash, since deleting
// the message further down creates one.
TEST_F(SchraegstrichOhneSonderordner, HierarchieUndKeinPapierkorb) {
    auto a = adapter();
    auto alt = a->create_folder("Alt", std::string_view("INBOX"));
    ASSERT_TRUE(alt.has_value()) << alt.error().text();
    EXPECT_EQ(alt->id, "INBOX/Alt");
    EXPECT_EQ(alt->extensions.at("imap.delimiter"), "/");
    // Without a trash there is nowhere to move the folder, so the removal is refused and the
    // folder stays; the renames below still find it.
    EXPECT_EQ(a->change_folder("INBOX/Alt", "delete", std::nullopt, std::nullopt).error().text(),
              "Nicht unterstützt: Zum sicheren Entfernen bitte zuerst einen Papierkorbordner "
              "einrichten.");
    EXPECT_EQ(*a->change_folder("INBOX/Alt", "rename", std::string_view("Neu"),
                                std::string_view("INBOX")),
              "INBOX/Neu");
    // Same name, other parent: rename also moves a folder, here from INBOX to the top level.
    EXPECT_EQ(*a->change_folder("INBOX/Neu", "rename", std::string_view("Neu"), std::nullopt),
              "Neu");
    // Deleting a message creates the missing trash first.
    ablegen("INBOX", testnachricht("x", "s1@k"));
    const std::string id =
        std::get<core::change::Upsert>(a->sync_folder("INBOX", {})->changes.at(0)).id;
    auto r = a->apply_mutation({core::mutation::Delete{id}});
    // The streamed text is evaluated only when the assertion fails, so std::get<Failed> isn't
    // reached on a Done outcome, where it would throw.
    ASSERT_TRUE(std::holds_alternative<core::outcome::Done>(r->at(0)))
        << std::get<core::outcome::Failed>(r->at(0)).message;
    EXPECT_NE(dovecot.doveadm("search -u " + benutzer + " mailbox Trash ALL"), "");
}

class OhneMoveUndUidplus : public test::Postfach {
  protected:
    OhneMoveUndUidplus()
        : Postfach(DovecotOptionen{"IMAP4rev1 LITERAL+ SPECIAL-USE", 10, ".", true, true}) {}
};

// Without MOVE a message has to be copied and then expunged, and without UIDPLUS there is only the
// plain EXPUNGE, which removes every message marked \Deleted, another client's too. Both
// operations must therefore be refused.
TEST_F(OhneMoveUndUidplus, VerschiebenUndLeerenWerdenAbgelehnt) {
    ablegen("INBOX", testnachricht("x", "o1@k"));
    auto a = adapter();
    auto b = a->sync_folder("INBOX", {});
    ASSERT_TRUE(b.has_value());
    const std::string id = std::get<core::change::Upsert>(b->changes.at(0)).id;
    auto r = a->apply_mutation({core::mutation::Move{id, "Junk"}});
    ASSERT_TRUE(std::holds_alternative<core::outcome::Failed>(r->at(0)));
    EXPECT_EQ(std::get<core::outcome::Failed>(r->at(0)).message,
              "Nicht unterstützt: Sicheres Verschieben benötigt IMAP MOVE oder UIDPLUS.");
    EXPECT_FALSE(std::get<core::outcome::Failed>(r->at(0)).nicht_angekommen);
    EXPECT_EQ(a->empty_folder("INBOX").error().text(),
              "Nicht unterstützt: Sicheres Leeren benötigt UIDPLUS.");
    // After both refusals the message is still in INBOX, so neither call stopped halfway.
    EXPECT_NE(dovecot.doveadm("search -u " + benutzer + " mailbox INBOX ALL"), "");
}

// The moved message's new id, from COPYUID; only where the server offers UIDPLUS.
struct Variante {
    const char* faehigkeiten;
    // Must appear exactly once in the server's command log; it tells the two ways of moving apart.
    const char* befehl;
    bool neue_kennung;
};

class Verschieben : public test::Postfach, public ::testing::WithParamInterface<Variante> {
  protected:
    // GetParam() can be used in the constructor already, as GoogleTest sets the parameter before
    // it builds the fixture.
    Verschieben() : Postfach(DovecotOptionen{GetParam().faehigkeiten, 10, ".", true, true}) {}
};

TEST_P(Verschieben, AntwortetDieNeueKennung) {
    ablegen("INBOX", testnachricht("x", "v1@k"));
    // Gives Junk a message with UID 1, so the moved one gets UID 2 there. In INBOX it had UID 1,
    // so an old UID carried over by mistake would be noticed.
    ablegen("Junk", testnachricht("y", "v0@k"));
    auto a = adapter();
    const std::string id =
        std::get<core::change::Upsert>(a->sync_folder("INBOX", {})->changes.at(0)).id;
    auto r = a->apply_mutation({core::mutation::Move{id, "Junk"}});
    ASSERT_TRUE(std::holds_alternative<core::outcome::Done>(r->at(0)))
        << std::get<core::outcome::Failed>(r->at(0)).message;
    const auto neu = std::get<core::outcome::Done>(r->at(0)).new_id;
    EXPECT_EQ(zaehlen(dovecot.befehle(benutzer), GetParam().befehl), 1u);
    // The move itself succeeded, but the rest of the test works with the new id, so a variant
    // without one ends here.
    if (!GetParam().neue_kennung) {
        EXPECT_FALSE(neu);
        return;
    }
    ASSERT_TRUE(neu);
    auto kennung = mailkennung_lesen(*neu);
    EXPECT_EQ(kennung->folder, "Junk");
    EXPECT_EQ(kennung->uid, 2u);
    // Fetching by the new id shows that it names the moved message, subject "x", and not Junk's
    // earlier one, "y".
    auto items = a->fetch_message({*neu});
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ(std::get<core::Message>(items->at(0)).subject, "x");
    // A later change reaches the moved message, and Delete answers no id.
    auto loeschen = a->apply_mutation({core::mutation::Delete{*neu}});
    ASSERT_TRUE(std::holds_alternative<core::outcome::Done>(loeschen->at(0)));
    EXPECT_FALSE(std::get<core::outcome::Done>(loeschen->at(0)).new_id);
    EXPECT_NE(dovecot.doveadm("search -u " + benutzer + " mailbox Trash ALL"), "");
}

// With UIDPLUS but no MOVE the adapter goes by UID COPY and still learns the id; with MOVE but no
// UIDPLUS it moves in one command and learns none.
INSTANTIATE_TEST_SUITE_P(
    Server, Verschieben,
    ::testing::Values(Variante{"", "UID MOVE", true},
                      Variante{"IMAP4rev1 LITERAL+ SPECIAL-USE UIDPLUS", "UID COPY", true},
                      Variante{"IMAP4rev1 LITERAL+ SPECIAL-USE MOVE", "UID MOVE", false}));

// The listing's counts are the server's, with LIST-STATUS in one request, without it by one STATUS
// a folder; a folder the server cannot open is listed without counts either way.
struct Listenweg {
    const char* faehigkeiten;
    // The STATUS commands expected for one list_folders call, one for each listed folder where
    // LIST-STATUS is missing.
    std::size_t status_befehle;
};

class Ordnerliste : public test::Postfach, public ::testing::WithParamInterface<Listenweg> {
  protected:
    Ordnerliste() : Postfach(DovecotOptionen{GetParam().faehigkeiten, 10, ".", true, true}) {}
};

TEST_P(Ordnerliste, ZahlenDesServers) {
    dovecot.einlegen(benutzer, {testnachricht("a", "l1@k"), testnachricht("b", "l2@k")});
    // Stored as already read, so INBOX comes to 3 messages with 2 unread, and the two counts can't
    // be mixed up unnoticed.
    dovecot.einlegen(benutzer, {testnachricht("c", "l3@k")}, "S");
    ablegen("Junk", testnachricht("d", "l4@k"));
    dovecot.doveadm("mailbox create -u " + benutzer + " Leer");
    auto liste = adapter()->list_folders();
    ASSERT_TRUE(liste) << liste.error().text();
    std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> zahlen;
    for (const auto& f : *liste) zahlen[f.id] = {f.total, f.unread};
    EXPECT_EQ(zahlen["INBOX"], std::pair(3u, 2u));
    EXPECT_EQ(zahlen["Junk"], std::pair(1u, 1u));
    EXPECT_EQ(zahlen["Leer"], std::pair(0u, 0u));
    // Six folders in all, which is also where the 6 STATUS commands of the second variant come
    // from.
    EXPECT_EQ(zahlen.size(), 6u);
    const auto befehle = dovecot.befehle(benutzer);
    EXPECT_EQ(zaehlen(befehle, " STATUS "), GetParam().status_befehle);
    EXPECT_EQ(zaehlen(befehle, " LIST "), 1u);
}

INSTANTIATE_TEST_SUITE_P(Server, Ordnerliste,
                         ::testing::Values(Listenweg{"", 0},
                                           Listenweg{"IMAP4rev1 LITERAL+ SPECIAL-USE", 6}));

}  // namespace
}  // namespace kelvo::mail
