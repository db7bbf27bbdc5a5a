/*
 * Exercises creating, renaming, moving, deleting and emptying folders against a fake server whose
 * folder tree really changes. Each step is checked by its return value, by the requests recorded
 * and, where the effect counts, by the tree itself. Within a test the steps build on each other: a
 * folder is renamed, moved, put into the deleted items and finally purged there. leeren() clears
 * the recorded requests but leaves the tree as it is, so it can stand between such steps.
 */
#include <gtest/gtest.h>

#include "ews/backend.hpp"
#include "ews/testdata/ews_adapter.hpp"

namespace kelvo::ews {
namespace {

class EwsOrdnerTest : public ::testing::Test {
  protected:
    std::unique_ptr<EwsAdapter> adapter() { return test::adapter_fuer(fake_); }
    // Looks for a piece of XML as plain text within a single folder entry. The piece has to match
    // the fake's element and attribute order exactly, and it cannot span two folders.
    bool im_baum(const std::string& stueck) {
        for (const auto& o : fake_.ordner())
            if (o.find(stueck) != std::string::npos) return true;
        return false;
    }
    test::EwsFake fake_;
};

TEST_F(EwsOrdnerTest, AnlegenMitNamensregeln) {
    auto a = adapter();
    std::string lang;
    // "ä" takes two bytes in UTF-8, so a check that counted bytes would refuse this name.
    for (int i = 0; i < 256; ++i) lang += "ä";
    struct Fall {
        std::string name;
        const char* text;
    };
    // The first name is empty once trimmed, the second has 257 characters, one above the limit.
    const Fall faelle[] = {
        {" \t ", "Ein Ordner braucht einen Namen."},
        {lang + "x", "Der Name ist zu lang — Exchange nimmt hoechstens 256 Zeichen."}};
    for (const auto& f : faelle) {
        auto r = a->create_folder(f.name, std::nullopt);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), core::BackendError::other(f.text));
    }
    // Both names have to be refused before anything reaches the server.
    EXPECT_TRUE(fake_.protokoll().empty());

    auto r = a->create_folder(lang, "eingang");  // 256 characters, 512 bytes
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->parent, "eingang");
    r = a->create_folder("  Rechnungen & <Belege>  ", std::nullopt);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->name, "Rechnungen & <Belege>");  // read back from the server
    EXPECT_EQ(r->parent, std::nullopt);
    EXPECT_EQ(r->role, core::FolderRole::other);
    const auto log = fake_.protokoll();
    // Each creation sends CreateFolder and then GetFolder, so entries 2 and 3 belong to the second
    // folder. The refused names added none.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_NE(log[2].body.find("<m:CreateFolder><m:ParentFolderId><t:DistinguishedFolderId "
                               "Id=\"msgfolderroot\"><t:Mailbox><t:EmailAddress>max@example.test"
                               "</t:EmailAddress></t:Mailbox></t:DistinguishedFolderId>"
                               "</m:ParentFolderId><m:Folders><t:Folder><t:FolderClass>IPF.Note"
                               "</t:FolderClass><t:DisplayName>Rechnungen &amp; &lt;Belege&gt;"
                               "</t:DisplayName>"),
              std::string::npos);
    EXPECT_EQ(log[3].operation, "GetFolder");
    // The new folder is a mail folder of the list.
    auto liste = a->list_folders();
    ASSERT_TRUE(liste);
    EXPECT_EQ(liste->back().id, r->id);

    // A failed read-back keeps the trimmed name.
    fake_.antwort("GetFolder", "<kaputt/>");
    r = a->create_folder(" Neu ", std::nullopt);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->name, "Neu");
}

TEST_F(EwsOrdnerTest, VerschiebenUmbenennenLoeschenLeeren) {
    auto a = adapter();
    // The rename keeps the id, and the test expects exactly the old one back.
    auto r = a->change_folder("projekte", "rename", "Projekte 2025", std::nullopt);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(*r, "projekte");
    EXPECT_TRUE(im_baum("<t:DisplayName>Projekte 2025</t:DisplayName>"));
    auto log = fake_.protokoll();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[1].body.find("<t:FolderId Id=\"projekte\" ChangeKey=\"AQ==\"/>"),
              std::string::npos);

    fake_.leeren();
    // The missing name is only noticed after the read: one GetFolder is recorded and no
    // UpdateFolder.
    r = a->change_folder("projekte", "rename", std::nullopt, std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), core::BackendError::protocol("Ordnername fehlt."));
    EXPECT_EQ(fake_.operationen(), (std::vector<std::string>{"GetFolder"}));

    // Without a target folder the move goes to the root of the mailbox, which the fake calls
    // "wurzel".
    r = a->change_folder("projekte", "move", std::nullopt, std::nullopt);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_TRUE(
        im_baum("<t:FolderId Id=\"projekte\" ChangeKey=\"AQ==\"/><t:ParentFolderId "
                "Id=\"wurzel\""));

    r = a->change_folder("projekte", "delete", std::nullopt, std::nullopt);
    ASSERT_TRUE(r) << r.error().text();
    // Success without an id, which differs from the error results elsewhere in this test.
    EXPECT_EQ(*r, std::nullopt);
    EXPECT_TRUE(
        im_baum("<t:FolderId Id=\"projekte\" ChangeKey=\"AQ==\"/><t:ParentFolderId "
                "Id=\"papierkorb\""));

    fake_.leeren();
    // The capital letter alone makes the action unknown, and no request may go out for it.
    r = a->change_folder("projekte", "Delete", std::nullopt, std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), core::BackendError::unsupported("Unbekannte Ordneraktion."));
    EXPECT_TRUE(fake_.protokoll().empty());

    // Emptying the deleted items takes the folder in it for good.
    ASSERT_TRUE(a->empty_folder("papierkorb"));
    EXPECT_FALSE(im_baum("Id=\"projekte\""));
    EXPECT_NE(fake_.protokoll()[0].body.find(
                  "<m:EmptyFolder DeleteType=\"HardDelete\" DeleteSubFolders=\"true\">"),
              std::string::npos);

    auto weg = a->change_folder("gibt-es-nicht", "move", std::nullopt, "eingang");
    ASSERT_FALSE(weg);
    // An error reported by the server keeps its kind, here not_found, and its text is built from
    // the operation and the response code.
    EXPECT_EQ(weg.error(), core::BackendError::not_found("MoveFolder: ErrorFolderNotFound"));
}

TEST_F(EwsOrdnerTest, UmbenennenPrueftDenGelesenenStand) {
    // The read succeeds but names the folder "anderer", so its ChangeKey belongs to a different
    // folder than the one to be renamed.
    fake_.antwort("GetFolder",
                  "<m:GetFolderResponse xmlns:m=\"m\" xmlns:t=\"t\"><m:ResponseMessages>"
                  "<m:GetFolderResponseMessage ResponseClass=\"Success\"><m:ResponseCode>NoError"
                  "</m:ResponseCode><m:Folders><t:Folder><t:FolderId Id=\"anderer\" "
                  "ChangeKey=\"AQ==\"/></t:Folder></m:Folders></m:GetFolderResponseMessage>"
                  "</m:ResponseMessages></m:GetFolderResponse>");
    auto r = adapter()->change_folder("projekte", "rename", "X", std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), core::BackendError::protocol(
                             "Der gelesene Ordnerstand gehört nicht zum ausgewählten Ordner."));
    // The refusal has to come before the second request, so no UpdateFolder may be recorded.
    EXPECT_EQ(fake_.operationen(), (std::vector<std::string>{"GetFolder"}));
}

}  // namespace
}  // namespace kelvo::ews
