/*
 * Runs the folder actions against a fake provider and a real store and index, then checks three
 * things: what was sent to the provider, what the caller got back, and which rows and documents
 * remain. Most tests use the `Ordner` fixture with a provider that records its calls and can be
 * told to fail. The outbox test uses a simulated mailbox instead, because it needs messages that
 * really move. SQL triggers make the local update fail after the provider has succeeded.
 */
#include "app/mail/ordner/ordner_aktionen.hpp"

#include <gtest/gtest.h>

#include "app/abgleich/abgleich.hpp"
#include "app/laufzeit/testdata/test_anbieter.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "store/abgleich.hpp"
#include "store/mail/ordner.hpp"
#include "sync/auftrag.hpp"
#include "sync/test_hilfen.hpp"

namespace kelvo::app {
namespace {

using core::FolderRole;
using store::test::nachricht;
using store::test::sql;
using store::test::zahl;
using test::ordner;

// The order of the members matters: `kern` is built from `anbieter`, and `s` refers to the store
// inside `kern`. googletest builds a fresh fixture for each test, so no rows or recorded calls
// carry over.
struct Ordner : ::testing::Test {
    std::shared_ptr<test::TestAnbieter> anbieter = std::make_shared<test::TestAnbieter>();
    Kern kern = test::kern_mit(anbieter);
    store::Store& s = kern.haupt.speicher;

    // Replaces the whole folder list of account `a`; a second call does not add to the first.
    void lokal(const std::vector<core::Folder>& liste) {
        ASSERT_TRUE(store::store_replace_folders(s, "a", liste));
    }
    // Puts a message into both the store and the search index, so that a test can see whether a
    // removal reached both. The index key is the account and the message id, as in `a/m1`.
    void ablegen(const std::string& id, const std::string& folder) {
        test::nachricht_speichern(s, nachricht(id, 1, folder));
        ASSERT_TRUE(search::suchindex_dokument_setzen(
            kern.index, search::Suchdokument{"a/" + id, "a", "Betreff", "Text", "x", 1, {}}));
    }
    // Commits first, so that documents just put in by `ablegen` are counted.
    std::uint64_t dokumente() {
        EXPECT_TRUE(search::suchindex_commit(kern.index));
        return search::suchindex_dokumentanzahl(kern.index);
    }
};

// --- Emptying ---------------------------------------------------------------

TEST_F(Ordner, LeerenNimmtUnterordnerMitUndLaesstDenOrdnerStehen) {
    // `P2` hangs below `P1` and not directly below the trash, so a clean-up that looked only at
    // direct children would leave it behind.
    lokal({ordner("Papierkorb", FolderRole::trash), ordner("inbox", FolderRole::inbox),
           ordner("P1", FolderRole::other, "Papierkorb"), ordner("P2", FolderRole::other, "P1")});
    for (const auto* f : {"Papierkorb", "P1", "P2"}) {
        ASSERT_TRUE(store::store_set_sync_state(s, "a", f, "t", 1));
        ablegen(std::string("m-") + f, f);
    }
    ablegen("bleibt", "inbox");
    ASSERT_EQ(dokumente(), 4u);

    auto r = ordner_beim_anbieter_leeren(kern, std::nullopt, "  Papierkorb ");
    ASSERT_TRUE(r) << r.error().text();
    // The three removed messages are `m-Papierkorb`, `m-P1` and `m-P2`; the blanks around the id
    // given do not matter.
    EXPECT_EQ(*r, (Leerung{3, std::nullopt}));
    // The provider is asked once, for the trash alone; the subfolders are not emptied one by one.
    EXPECT_EQ(anbieter->geleert, std::vector<std::string>{"Papierkorb"});
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages"), 1);
    // The trash and the inbox stay as folders; only `P1` and `P2` are gone.
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM folders"), 2);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM sync_state"), 1);
    EXPECT_EQ(dokumente(), 1u);
}

// A mail restored from the trash whose move has not reached the provider
// would be deleted for good: the outbox runs first, and while the move is
// still open nothing is emptied.
TEST(OrdnerLeeren, OffenesVerschiebenAusDemOrdnerVerhindertDasLeeren) {
    // The two runs differ only in whether the provider accepts the queued move when the outbox
    // runs before the emptying.
    for (const bool scheitert : {true, false}) {
        SCOPED_TRACE(scheitert ? "move fails" : "move still queued");
        auto p = std::make_shared<sync::test::TestPostfach>();
        sync::test::standardordner_anlegen(*p);
        p->ablegen(sync::test::post("p1", "Papierkorb"));
        p->ablegen(sync::test::post("p2", "Papierkorb"));
        Kern kern = test::kern_mit(p);
        store::Store& s = kern.haupt.speicher;
        // This first sync brings both mails into the local store, where the restore below can then
        // change one of them.
        ASSERT_TRUE(postfaecher_abgleichen(kern, {}, 1'000));

        // The restore: out of the trash locally, queued for the provider.
        sql(s, "UPDATE messages SET folder = 'INBOX' WHERE id = 'p1'");
        ASSERT_TRUE(sync::outbox_mutation_einreihen(s, sync::art::ruecke, "a",
                                                    core::mutation::Move{"p1", "INBOX"}, 2'000));
        // The outbox run hits this error, so the move stays open while the mailbox still keeps
        // `p1` in the trash.
        if (scheitert)
            p->fehler(sync::test::Op::apply_mutation, core::BackendError::network("weg"));

        auto r = ordner_beim_anbieter_leeren(kern, std::nullopt, "Papierkorb");
        if (scheitert) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().text(), leeren_verschieben_offen_text);
            // The refusal must come before the provider call, not after it.
            EXPECT_EQ(p->aufrufe(sync::test::Op::empty_folder), 0);
            EXPECT_EQ(p->nachricht("p1")->folder, "Papierkorb");
            // The blocked move leaves the mail shown where the provider keeps it.
            EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages WHERE folder = 'Papierkorb'"), 2);
            EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages WHERE id = 'p1'"), 1);
        } else {
            ASSERT_TRUE(r) << r.error().text();
            EXPECT_EQ(p->aufrufe(sync::test::Op::empty_folder), 1);
            // `p2` was never restored, so it is deleted with the trash, while `p1` is already in
            // the inbox.
            EXPECT_FALSE(p->nachricht("p2"));
            // This mailbox gives a moved message a new id, here `p1.INBOX`, and the local store
            // has to follow it.
            EXPECT_EQ(p->nachricht("p1.INBOX")->folder, "INBOX");
            EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages WHERE id = 'p1.INBOX'"), 1);
        }
    }
}

TEST_F(Ordner, LeerenPruefungen) {
    lokal({ordner("Spam", FolderRole::junk), ordner("inbox", FolderRole::inbox, {}, "Posteingang"),
           // parent links in a loop must not hang the walk
           ordner("X", FolderRole::other, "Y"), ordner("Y", FolderRole::other, "X")});
    struct Fall {
        const char* name;
        const char* ordner;
        const char* fehler;
    };
    // Each case must fail with its own text. The last shows that the folder's name, not its id,
    // appears in the message: `inbox` is reported as „Posteingang".
    const Fall faelle[] = {
        {"blank", "  ", "Kein Ordner genannt."},
        {"unbekannt", "Nix", "Diesen Ordner gibt es nicht: Nix"},
        {"posteingang", "inbox",
         "„Posteingang\" lässt sich nicht leeren. Das geht nur beim Papierkorb und beim "
         "Spam-Ordner — endgültiges Löschen kennt keinen Rückweg."},
    };
    for (const auto& f : faelle) {
        auto r = ordner_beim_anbieter_leeren(kern, std::nullopt, f.ordner);
        ASSERT_FALSE(r) << f.name;
        EXPECT_EQ(r.error().text(), f.fehler) << f.name;
    }
    // None of the refused cases may have reached the provider.
    EXPECT_TRUE(anbieter->geleert.empty());
    // Emptying a junk folder without messages is a success with count 0, and the provider is still
    // asked.
    auto leer = ordner_beim_anbieter_leeren(kern, std::nullopt, "Spam");
    ASSERT_TRUE(leer);
    EXPECT_EQ(leer->entfernt, 0u);
    EXPECT_EQ(anbieter->geleert, std::vector<std::string>{"Spam"});

    sql(s, "DROP TABLE folders");  // the blank name is refused before the store is read
    EXPECT_EQ(ordner_beim_anbieter_leeren(kern, std::nullopt, " ").error().text(),
              "Kein Ordner genannt.");
}

// When the provider refuses, the message must remain in the store and in the index, since it still
// exists there.
TEST_F(Ordner, LeerenAnbieterVerweigertNichtsLokalGeaendert) {
    lokal({ordner("Papierkorb", FolderRole::trash)});
    ablegen("m1", "Papierkorb");
    anbieter->fehler["empty_folder"] =
        core::BackendError::unsupported("Dieser Anbieter kann keinen Ordner leeren.");
    auto r = ordner_beim_anbieter_leeren(kern, std::nullopt, "Papierkorb");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(),
              "Postfach: Nicht unterstützt: Dieser Anbieter kann keinen Ordner leeren.");
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages"), 1);
    EXPECT_EQ(dokumente(), 1u);
}

// The trigger lets the local deletion fail after the provider has emptied the folder. The call
// must still succeed, with count 0 and a notice, or the user would think the messages are still
// there.
TEST_F(Ordner, LeerenGeglueckteLeerungMitLokalemFehlerIstKeinFehlschlag) {
    lokal({ordner("Papierkorb", FolderRole::trash)});
    ablegen("m1", "Papierkorb");
    sql(s,
        "CREATE TRIGGER kaputt BEFORE DELETE ON messages BEGIN SELECT RAISE(ABORT, 'Platte "
        "voll'); END");
    auto r = ordner_beim_anbieter_leeren(kern, std::nullopt, "Papierkorb");
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->entfernt, 0u);
    ASSERT_TRUE(r->hinweis);
    EXPECT_EQ(*r->hinweis,
              "Der Ordner „Papierkorb“ ist beim Anbieter geleert, die lokale Ansicht aber noch "
              "nicht: Speicher: Datenbankfehler: Platte voll. Der nächste Abgleich bringt sie auf "
              "den Stand.");
    // One entry shows that the emptying was not repeated after the local failure.
    EXPECT_EQ(anbieter->geleert.size(), 1u);
}

// --- Creating ---------------------------------------------------------------

TEST_F(Ordner, AnlegenPruefungen) {
    lokal({ordner("Rechnungen"), ordner("Projekte"), ordner("Übersicht")});
    struct Fall {
        const char* name;
        const char* ordnername;
        std::optional<std::string_view> eltern;
        const char* fehler;
    };
    // A null `fehler` marks a case that must succeed. "übersicht" is accepted beside "Übersicht"
    // because only ASCII case is ignored, and a second "Rechnungen" is accepted because it lies
    // below "Projekte".
    const Fall faelle[] = {
        {"blank", "  ", std::nullopt, "Ein Ordner braucht einen Namen."},
        {"eltern_unbekannt", "Neu", "Nix", "Diesen Ordner gibt es in diesem Postfach nicht: Nix"},
        {"doppelt_ascii", " rechnungen ", std::nullopt,
         "„rechnungen\" gibt es an dieser Stelle schon."},
        {"umlaut_exakt", "übersicht", std::nullopt, nullptr},
        {"anderswo", "Rechnungen", "Projekte", nullptr},
    };
    for (const auto& f : faelle) {
        auto r = ordner_beim_anbieter_anlegen(kern, std::nullopt, f.ordnername, f.eltern);
        if (f.fehler) {
            ASSERT_FALSE(r) << f.name;
            EXPECT_EQ(r.error().text(), f.fehler) << f.name;
        } else {
            EXPECT_TRUE(r) << f.name << ": " << r.error().text();
        }
    }
    // Just the two accepted cases may reach the provider; the refused ones stop before it.
    EXPECT_EQ(anbieter->anzahl("create_folder"), 2);
}

TEST_F(Ordner, AnlegenHaengtAnUndZeigtNullen) {
    lokal({ordner("inbox", FolderRole::inbox)});
    auto r = ordner_beim_anbieter_anlegen(kern, std::nullopt, " Neu ", std::nullopt);
    ASSERT_TRUE(r);
    // Compares the complete JSON, so a renamed, moved or added field shows up here as well as a
    // wrong value.
    EXPECT_EQ(core::json::to_json(*r),
              R"({"id":"neu-Neu","name":"Neu","konto":"a","parent":null,"role":"other","total":0,)"
              R"("unread":0,"onlineTotal":0,"onlineUnread":0,"favorit":false})");
    auto liste = store::store_list_folders(s, "a");
    ASSERT_EQ(liste->size(), 2u);
    EXPECT_EQ(liste->back().id, "neu-Neu");
    EXPECT_EQ(liste->back().total, 7u);  // the provider's figure is stored

    // An account that is not connected is reported by the backend lookup; reading its folder list
    // before that raises no error.
    auto fremd = ordner_beim_anbieter_anlegen(kern, "niemand", "X", std::nullopt);
    EXPECT_EQ(fremd.error().text(), "Ablage: niemand ist hier nicht angebunden.");
}

TEST_F(Ordner, AnlegenLokalerFehlerNachErfolgIstKeinFehlschlag) {
    lokal({ordner("inbox", FolderRole::inbox)});
    // Replacing the stored list inserts rows, so this trigger breaks exactly the step after the
    // folder was created.
    sql(s, "CREATE TRIGGER kaputt BEFORE INSERT ON folders BEGIN SELECT RAISE(ABORT, 'nein'); END");
    auto r = ordner_beim_anbieter_anlegen(kern, std::nullopt, "Neu", std::nullopt);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->id, "neu-Neu");
    // The new id comes back despite the local failure, and the folder was created only once.
    EXPECT_EQ(anbieter->anzahl("create_folder"), 1);
}

// --- Moving, renaming, deleting --------------------------------------------

TEST(OrdnerName, Gueltigkeit) {
    EXPECT_TRUE(ordnername_ungueltig(std::nullopt));
    EXPECT_TRUE(ordnername_ungueltig("   "));
    EXPECT_TRUE(ordnername_ungueltig("a\nb"));
    // U+0085 is a control character above ASCII that takes two bytes in UTF-8, so it is found only
    // by decoding.
    EXPECT_TRUE(ordnername_ungueltig("a\u0085b"));
    EXPECT_TRUE(ordnername_ungueltig(std::string(257, 'x')));
    // The blanks are trimmed before counting, so exactly 256 characters remain and the name is
    // accepted.
    EXPECT_FALSE(ordnername_ungueltig("  " + std::string(256, 'x') + " "));
}

// Fills the provider's list, not the local store; tests that need local folders call `lokal`
// themselves. `A` > `A1` > `A11` is a chain for moves into a descendant, `L1` and `L2` are each
// other's parent, and `Voll` reports 3 messages. `Leer` must stay last, because a later test
// changes the last entry to give it a new id.
struct Aendern : Ordner {
    void SetUp() override {
        anbieter->ordner = {ordner("inbox", FolderRole::inbox),
                            ordner("A"),
                            ordner("A1", FolderRole::other, "A"),
                            ordner("A11", FolderRole::other, "A1"),
                            ordner("Rechnungen", FolderRole::other, {}, "Rechnungen"),
                            ordner("Uebersicht", FolderRole::other, {}, "Übersicht"),
                            ordner("Voll", FolderRole::other, {}, "Voll", 3),
                            ordner("L1", FolderRole::other, "L2"),
                            ordner("L2", FolderRole::other, "L1"),
                            ordner("Leer")};
    }
};

TEST_F(Aendern, PruefungenVorDemAnbieter) {
    struct Fall {
        const char* name;
        const char* ordner;
        const char* aktion;
        std::optional<std::string_view> neu, parent;
        const char* fehler;
    };
    // Several cases pin the order of the checks: `inbox` with an unknown action is refused for its
    // role, not for the action. Action names are case-sensitive, so "Rename" is unknown. `L1` as a
    // target for `Leer` must end with a refusal and not walk the loop forever.
    const Fall faelle[] = {
        {"fremd", "Nix", "rename", "x", {}, "Der Ordner gehört nicht zu diesem Postfach."},
        {"standard_vor_aktion",
         "inbox",
         "kaputt",
         {},
         {},
         "Standardordner können nicht verändert werden."},
        {"aktion_gross", "A", "Rename", "x", {}, "Unbekannte Ordneraktion."},
        {"name_blank", "A", "rename", "   ", {}, "Ein gültiger Ordnername ist erforderlich."},
        {"name_zeilenumbruch",
         "A",
         "rename",
         "a\nb",
         {},
         "Ein gültiger Ordnername ist erforderlich."},
        {"loeschen_voll",
         "Voll",
         "delete",
         {},
         {},
         "Der Ordner enthält Nachrichten oder Unterordner. Bitte zuerst deren Behandlung klären."},
        {"loeschen_mit_kind",
         "A",
         "delete",
         {},
         {},
         "Der Ordner enthält Nachrichten oder Unterordner. Bitte zuerst deren Behandlung klären."},
        {"ziel_fremd", "A", "move", {}, "Nix", "Der Zielordner gehört nicht zu diesem Postfach."},
        {"in_sich",
         "A",
         "move",
         {},
         "A",
         "Ein Ordner darf nicht in sich oder einen Unterordner verschoben werden."},
        {"ins_kind",
         "A",
         "move",
         {},
         "A1",
         "Ein Ordner darf nicht in sich oder einen Unterordner verschoben werden."},
        {"ins_enkel",
         "A",
         "move",
         {},
         "A11",
         "Ein Ordner darf nicht in sich oder einen Unterordner verschoben werden."},
        {"ziel_kreis",
         "Leer",
         "move",
         {},
         "L1",
         "Ein Ordner darf nicht in sich oder einen Unterordner verschoben werden."},
        {"name_doppelt",
         "A",
         "rename",
         "rechnungen",
         {},
         "An dieser Stelle gibt es bereits einen gleichnamigen Ordner."},
        {"verschieben_doppelt", "A11", "move", {}, std::nullopt, nullptr},
    };
    for (const auto& f : faelle) {
        // Cleared for each case, so the check for no recorded change concerns this case alone.
        anbieter->aenderungen.clear();
        auto r = ordner_beim_anbieter_aendern(kern, "a", f.ordner, f.aktion, f.neu, f.parent);
        if (f.fehler) {
            ASSERT_FALSE(r) << f.name;
            EXPECT_EQ(r.error().text(), f.fehler) << f.name;
            EXPECT_TRUE(anbieter->aenderungen.empty()) << f.name;
        } else {
            EXPECT_TRUE(r) << f.name << ": " << r.error().text();
        }
    }
}

// Accepted changes, checked by what the provider receives: the trimmed name and the parent the
// folder is to have.
TEST_F(Aendern, ErlaubteFaelle) {
    struct Fall {
        const char* name;
        const char* ordner;
        const char* aktion;
        std::optional<std::string_view> neu, parent;
        std::optional<std::string> gesendeter_name, gesendete_stelle;
    };
    // "RECHNUNGEN" differs from the folder's own name only in case, which is no clash. Renaming
    // `A1` sends the parent `A` although the caller gave none, while moving `A11` without a parent
    // sends none and so puts it at the top level.
    const Fall faelle[] = {
        {"eigener_name_gross",
         "Rechnungen",
         "rename",
         " RECHNUNGEN ",
         {},
         "RECHNUNGEN",
         std::nullopt},
        {"umlaut_nicht_gleich", "A", "rename", "übersicht", {}, "übersicht", std::nullopt},
        {"umbenennen_behaelt_stelle", "A1", "rename", "Neu", {}, "Neu", "A"},
        {"nach_oben", "A11", "move", {}, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& f : faelle) {
        anbieter->aenderungen.clear();
        auto r = ordner_beim_anbieter_aendern(kern, "a", f.ordner, f.aktion, f.neu, f.parent);
        ASSERT_TRUE(r) << f.name << ": " << r.error().text();
        ASSERT_EQ(anbieter->aenderungen.size(), 1u) << f.name;
        EXPECT_EQ(anbieter->aenderungen[0].name, f.gesendeter_name) << f.name;
        EXPECT_EQ(anbieter->aenderungen[0].parent, f.gesendete_stelle) << f.name;
        // The provider answers no id and lists the same folders afterwards, so nothing has
        // vanished and no refresh is pending.
        EXPECT_EQ(*r, (OrdnerAenderung{true, std::nullopt, false, std::nullopt})) << f.name;
    }
}

TEST_F(Aendern, PlatzhalterUndFremdesKonto) {
    anbieter->ordneraenderungen = false;
    EXPECT_EQ(ordner_beim_anbieter_aendern(kern, "a", "A", "delete", {}, {}).error().text(),
              "Diese Anbindung unterstützt keine Ordnerverwaltung.");
    // The refusal comes before the folder list is fetched, so an account without folder changes
    // costs no such request.
    EXPECT_EQ(anbieter->anzahl("list_folders"), 0);
    // Account `b` has no connection here, and that error takes precedence over the missing
    // support.
    EXPECT_EQ(ordner_beim_anbieter_aendern(kern, "b", "A", "delete", {}, {}).error().text(),
              "Ablage: b ist hier nicht angebunden.");
}

TEST_F(Aendern, LoeschenRaeumtLokalAuf) {
    lokal(anbieter->ordner);
    ablegen("m1", "Leer");  // the provider reports 0 messages; the store still has one
    ablegen("m2", "inbox");
    auto nachher = anbieter->ordner;
    std::erase_if(nachher, [](const core::Folder& f) { return f.id == "Leer"; });
    // The list the provider gives after the change, now without `Leer`.
    anbieter->ordner_nachher = nachher;
    auto r = ordner_beim_anbieter_aendern(kern, "a", "Leer", "delete", {}, {});
    ASSERT_TRUE(r);
    // The refresh is pending because the id `Leer` vanished; there is no warning, since the local
    // update succeeded.
    EXPECT_EQ(*r, (OrdnerAenderung{true, std::nullopt, true, std::nullopt}));
    // `m1` goes with its folder although the provider counted no messages in it; `m2` in the inbox
    // stays.
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages"), 1);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM folders WHERE id = 'Leer'"), 0);
    EXPECT_EQ(dokumente(), 1u);
}

TEST_F(Aendern, NachBestaetigungNurWarnungNieFehler) {
    lokal(anbieter->ordner);
    anbieter->geaenderte_id = "A-neu";
    // Both failures below must give this same result: applied, with the new id, a pending refresh
    // and the warning.
    const OrdnerAenderung gewarnt{true, "A-neu", true, std::string(ordner_warnung_text)};

    // The folder list after the change cannot be read: nothing local changes.
    anbieter->ordner_nachher_fehler = core::BackendError::timeout(30000);
    auto r = ordner_beim_anbieter_aendern(kern, "a", "A", "rename", "B", {});
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(*r, gewarnt);
    // All ten folders of the fixture are still stored, as there was no new list to replace them
    // with.
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM folders"), 10);

    // The local update fails part-way.
    anbieter->aufrufe.clear();
    anbieter->ordner_nachher_fehler.reset();
    // With only the inbox left in the new list, the nine other folders have to be deleted locally,
    // which the trigger below prevents.
    anbieter->ordner_nachher = std::vector<core::Folder>{ordner("inbox", FolderRole::inbox)};
    sql(s, "CREATE TRIGGER kaputt BEFORE DELETE ON folders BEGIN SELECT RAISE(ABORT, 'nein'); END");
    r = ordner_beim_anbieter_aendern(kern, "a", "A", "rename", "B", {});
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(*r, gewarnt);
}

TEST_F(Aendern, NeueIdBeimUmbenennenEntferntAlteNachrichten) {
    lokal(anbieter->ordner);
    ablegen("m1", "Leer");
    auto nachher = anbieter->ordner;
    // Renaming may give a folder a new id. To the local store this looks like one folder gone and
    // another added.
    nachher.back().id = "Leer2";
    anbieter->ordner_nachher = nachher;
    anbieter->geaenderte_id = "Leer2";
    auto r = ordner_beim_anbieter_aendern(kern, "a", "Leer", "rename", "Leer2", {});
    ASSERT_TRUE(r);
    // The vanished id `Leer` sets the pending refresh, while the working local update leaves the
    // warning empty.
    EXPECT_EQ(*r, (OrdnerAenderung{true, "Leer2", true, std::nullopt}));
    // `m1` was stored under the old id and is removed with it, from the store and from the index.
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages"), 0);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM folders WHERE id = 'Leer2'"), 1);
    EXPECT_EQ(dokumente(), 0u);
}

}  // namespace
}  // namespace kelvo::app
