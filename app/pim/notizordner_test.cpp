/*
 * Drives creating, renaming and deleting note folders against a test provider and the local table
 * behind it. Each test compares three things: the answer or its error text, what the provider was
 * asked to do, and what the `notizordner` table holds afterwards. Provider and table start out
 * with the same two folders, so a later difference comes from the step under test.
 */
#include "app/pim/notizordner_intern.hpp"

#include "app/pim/test_pim.hpp"
#include "store/pim/pim_ordner.hpp"

namespace kelvo::app {
namespace {

// `std` is the default folder, which may be neither renamed nor deleted; `f1` is an ordinary one.
// Both belong to account `a`.
struct Notizordner : test::PimTest {
    void SetUp() override {
        anbieter.notizordner = {{"std", "a", "Notizen", true}, {"f1", "a", "Alt", false}};
        for (const auto& f : anbieter.notizordner)
            ASSERT_TRUE(store::store_upsert_notizordner(s, f));
    }
    // The id is pasted into the SQL text unescaped, so pass only plain ids without a quote.
    std::string name_von(const std::string& id) {
        return store::test::text(s, "SELECT name FROM notizordner WHERE id = '" + id + "'");
    }
};

// `n` counts repeats, not bytes: "ä" takes two bytes in UTF-8, so 256 repeats are 256 characters
// but 512 bytes.
std::string wiederholt(std::string_view teil, int n) {
    std::string aus;
    for (int i = 0; i < n; ++i) aus += teil;
    return aus;
}

TEST_F(Notizordner, NamenspruefungVorJedemAnbieter) {
    const std::string ungueltig =
        "Ein gültiger Ordnername mit höchstens 256 Zeichen ist erforderlich.";
    // One character over the limit, a name of blanks alone, and control characters inside or at
    // the end. U+0080 and U+0085 are two bytes each in UTF-8, so a check of single bytes below
    // 0x20 would miss them.
    for (const std::string& name :
         {wiederholt("ä", 257), std::string(" \t "), std::string("a\nb"), std::string("a\tb"),
          std::string("a\x7f"), std::string("a\u0085b"), std::string("a\u0080b")}) {
        auto r = notizordner_beim_anbieter_umbenennen(kern, "a", "f1", name);
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error().text(), ungueltig);
    }
    // The name is checked before the provider is asked for anything, even its folder list.
    EXPECT_TRUE(anbieter.aufrufe.empty());

    // Blanks at the ends are cut before counting: 258 characters go in, 256 remain and pass.
    // Provider and table both get the cut name.
    auto r =
        notizordner_beim_anbieter_umbenennen(kern, "a", "f1", " " + wiederholt("ä", 256) + "\t");
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(*r, (NotizordnerUmbenennungDto{true, std::nullopt}));
    ASSERT_EQ(anbieter.aenderungen.size(), 1u);
    EXPECT_EQ(anbieter.aenderungen[0].name, wiederholt("ä", 256));
    EXPECT_EQ(anbieter.aenderungen[0].aktion, "rename");
    EXPECT_EQ(name_von("f1"), wiederholt("ä", 256));
}

TEST_F(Notizordner, UmbenennenFaelle) {
    // The same name: no provider rename, the row is written again.
    EXPECT_EQ(notizordner_beim_anbieter_umbenennen(kern, "a", "f1", "Alt").value(),
              (NotizordnerUmbenennungDto{true, std::nullopt}));
    EXPECT_TRUE(anbieter.aenderungen.empty());

    struct Fall {
        std::string konto, id, text;
    };
    // Each case fails for its own reason: an account text that matches no folder, an id the
    // provider does not list, and the default folder.
    const Fall faelle[] = {
        {" ", "f1", "Der Notizordner gehört nicht zu diesem Postfach."},
        {"a", "weg", "Der Notizordner gehört nicht zu diesem Postfach."},
        {"a", "std", "Der Standardordner für Notizen kann nicht umbenannt werden."},
    };
    for (const auto& f : faelle) {
        auto r = notizordner_beim_anbieter_umbenennen(kern, f.konto, f.id, "Neu");
        ASSERT_FALSE(r) << f.id;
        EXPECT_EQ(r.error().text(), f.text);
    }
    // Switched off only after the loop. Account, id and name are valid here, so the refusal comes
    // from the provider's missing ability alone.
    anbieter.ordneraenderungen = false;
    EXPECT_EQ(notizordner_beim_anbieter_umbenennen(kern, "a", "f1", "Neu").error().text(),
              "Diese Anbindung unterstützt das Umbenennen von Notizordnern nicht.");
    EXPECT_TRUE(anbieter.aenderungen.empty());
    EXPECT_EQ(name_von("f1"), "Alt");
}

// A rename that gives the folder a new id counts as applied, with a warning. The table keeps the
// old id and the old name.
TEST_F(Notizordner, NeueKennungNurWarnung) {
    anbieter.geaenderte_id = "f1-neu";
    auto r = notizordner_beim_anbieter_umbenennen(kern, "a", "f1", "Neu");
    ASSERT_TRUE(r);
    EXPECT_EQ(core::json::to_json(*r),
              R"({"applied":true,"warning":"Der Server hat den Ordner umbenannt und eine neue )"
              R"(Kennung vergeben. Bitte das Postfach abgleichen; nicht erneut umbenennen."})");
    EXPECT_EQ(name_von("f1"), "Alt");
    EXPECT_EQ(zeilen("notizordner"), "a/f1,a/std");

    // A failing provider call is an error, not an applied rename with a warning.
    anbieter.fehler["change_folder"] = core::BackendError::network("aus");
    EXPECT_EQ(notizordner_beim_anbieter_umbenennen(kern, "a", "f1", "Neu").error().kind,
              AppError::Kind::Anbieter);
}

TEST_F(Notizordner, AnlegenUndLoeschen) {
    // Unlike a rename, creating keeps the blanks around the name. The test provider builds the new
    // id from it, hence `ordner- Projekt ` below.
    auto neu = notizordner_beim_anbieter_anlegen(kern, std::nullopt, " Projekt ");
    ASSERT_TRUE(neu) << neu.error().text();
    EXPECT_EQ(anbieter.angelegte_ordner, std::vector<std::string>{" Projekt "});
    EXPECT_EQ(zeilen("notizordner"), "a/f1,a/ordner- Projekt ,a/std");

    EXPECT_EQ(notizordner_beim_anbieter_loeschen(kern, std::nullopt, "std").error().text(),
              "Der Standardordner für Notizen kann nicht gelöscht werden.");
    // Only in the mirror, no longer at the provider.
    EXPECT_EQ(
        notizordner_beim_anbieter_loeschen(kern, std::nullopt, "ordner- Projekt ").error().text(),
        "Der Notizordner gehört nicht zu diesem Postfach.");
    // Neither refused deletion got as far as the provider.
    EXPECT_EQ(anbieter.loeschungen.size(), 0u);
    // A blank account is the main account.
    ASSERT_TRUE(notizordner_beim_anbieter_loeschen(kern, " ", "f1"));
    EXPECT_EQ(anbieter.loeschungen.at(0),
              (test::TestAnbieter::Loeschung{"delete_note_folder", "f1", ""}));
    // Only the row of `f1` is gone; the row whose deletion was refused stays.
    EXPECT_EQ(zeilen("notizordner"), "a/ordner- Projekt ,a/std");

    anbieter.fehler["create_note_folder"] = core::BackendError::unsupported("Nein.");
    EXPECT_EQ(notizordner_beim_anbieter_anlegen(kern, std::nullopt, "X").error().kind,
              AppError::Kind::Anbieter);
}

}  // namespace
}  // namespace kelvo::app
