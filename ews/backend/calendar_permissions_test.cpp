/*
 * Checks that calendar permissions survive a round trip and that entries which cannot survive it
 * are refused. The first test reads the set from the fake server, joins the XML of the entries,
 * writes it back and reads again to compare. The second gives single hand-written entries to the
 * entry check, then sends one bad entry through the whole folder read.
 */
#include "ews/backend/calendar_permissions.hpp"

#include <gtest/gtest.h>

#include "ews/testdata/ews_adapter.hpp"

namespace kelvo::ews {
namespace {

// Dereferences the parse result at once, so the snippets must be well formed. They need no "t:"
// prefix, since elements are looked up by their local name.
XmlElement element(const std::string& xml) { return *ews_xml_reader(xml); }

TEST(EwsFreigaben, JedeStufeUndUnverlierbaresZurueckschreiben) {
    test::EwsFake fake;
    auto a = test::adapter_fuer(fake);
    auto r = planung_kalenderfreigaben_lesen(*a);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->ordner_id, "kalender");
    EXPECT_EQ(r->change_key, "AgAAAA1");
    EXPECT_TRUE(r->unbekannte_eintraege);
    EXPECT_FALSE(r->bearbeitbar);  // the unresolved entry makes the set read-only
    // 13 entries with 12 different levels mean that one level occurs twice and each accepted level
    // occurs at least once, as the reader lets no others through.
    ASSERT_EQ(r->eintraege.size(), 13u);
    std::set<std::string> stufen;
    for (const auto& e : r->eintraege) stufen.insert(e.stufe);
    EXPECT_EQ(stufen.size(), 12u);
    const auto& standard = r->eintraege[0];
    EXPECT_EQ(standard.anzeigename, "Default");
    EXPECT_EQ(standard.smtp, "");
    // Two conditions hold here: the entry names a DistinguishedUser and has no mail address. Its
    // display name comes from the DistinguishedUser.
    EXPECT_TRUE(standard.geschuetzt);
    EXPECT_EQ(standard.xml,
              "<t:CalendarPermission><t:UserId><t:DistinguishedUser>Default</t:DistinguishedUser>"
              "</t:UserId><t:CalendarPermissionLevel>FreeBusyTimeOnly</t:CalendarPermissionLevel>"
              "</t:CalendarPermission>");
    EXPECT_TRUE(r->eintraege[2].geschuetzt);  // the owner
    // Shows the split between display and identity: "Editor & Co" is in anzeigename but not in the
    // XML, while SID and mail address are both written.
    const auto& editor = r->eintraege[4];
    EXPECT_EQ(editor.anzeigename, "Editor & Co");
    EXPECT_FALSE(editor.geschuetzt);
    EXPECT_EQ(editor.xml,
              "<t:CalendarPermission><t:UserId><t:SID>S-1-5-21-1004336348-1177238915-682003330-1102"
              "</t:SID><t:PrimarySmtpAddress>editor@example.test</t:PrimarySmtpAddress></t:UserId>"
              "<t:CalendarPermissionLevel>Editor</t:CalendarPermissionLevel>"
              "</t:CalendarPermission>");
    const auto& eigen = r->eintraege[11];
    EXPECT_EQ(eigen.stufe, "Custom");
    // The rights of a custom entry must stand between the user and the level, so the two searches
    // cover both ends of that block.
    EXPECT_NE(eigen.xml.find("</t:UserId><t:CanCreateItems>true</t:CanCreateItems>"
                             "<t:CanCreateSubFolders>false</t:CanCreateSubFolders>"),
              std::string::npos);
    EXPECT_NE(eigen.xml.find("<t:DeleteItems>Owned</t:DeleteItems><t:ReadItems>FullDetails"
                             "</t:ReadItems><t:CalendarPermissionLevel>Custom"),
              std::string::npos);

    // Written back unchanged, the set is the same entry for entry.
    std::string liste;
    // The update replaces the whole permission set, so each entry has to be in the list; one left
    // out would lose its rights.
    for (const auto& e : r->eintraege) liste += e.xml;
    // The change key from the read ties the write to the state the entries came from.
    auto schreiben = ews_aufruf(
        *a, "UpdateFolder",
        "<m:UpdateFolder><m:FolderChanges><t:FolderChange><t:FolderId Id=\"" + r->ordner_id +
            "\" ChangeKey=\"" + r->change_key +
            "\"/><t:Updates><t:SetFolderField><t:FieldURI FieldURI=\"folder:PermissionSet\"/>"
            "<t:CalendarFolder><t:PermissionSet><t:CalendarPermissions>" +
            liste +
            "</t:CalendarPermissions></t:PermissionSet></t:CalendarFolder></t:SetFolderField>"
            "</t:Updates></t:FolderChange></m:FolderChanges></m:UpdateFolder>");
    ASSERT_TRUE(schreiben) << schreiben.error().text();
    auto wieder = planung_kalenderfreigaben_lesen(*a);
    ASSERT_TRUE(wieder) << wieder.error().text();
    ASSERT_EQ(wieder->eintraege.size(), r->eintraege.size());
    // Compares by index, so the order has to survive as well. For the custom entry, equal XML also
    // means equal single rights.
    for (std::size_t i = 0; i < r->eintraege.size(); ++i) {
        EXPECT_EQ(wieder->eintraege[i].xml, r->eintraege[i].xml) << i;
        EXPECT_EQ(wieder->eintraege[i].stufe, r->eintraege[i].stufe) << i;
        EXPECT_EQ(wieder->eintraege[i].smtp, r->eintraege[i].smtp) << i;
    }
    // A new change key shows that the write really changed the folder; without this check, a write
    // that did nothing would pass the comparison above. It also means that the old key is outdated
    // after one write.
    EXPECT_NE(wieder->change_key, r->change_key);
}

TEST(EwsFreigaben, EintraegeDieNichtVerlustfreiGehen) {
    struct Fall {
        const char* xml;
        const char* text;
    };
    // The cases follow the order of the checks in ews_calendar_permissions, and each one passes
    // the checks before its own. The last case has seven of the eight rights and lacks only
    // ReadItems, so the loop runs to its final step before it refuses.
    const Fall faelle[] = {
        {"<CalendarPermission><CalendarPermissionLevel>Editor</CalendarPermissionLevel>"
         "</CalendarPermission>",
         "Freigabe ohne Benutzerkennung."},
        {"<CalendarPermission><UserId><SID>S-1</SID></UserId></CalendarPermission>",
         "Freigabestufe fehlt."},
        {"<CalendarPermission><UserId><SID>S-1</SID></UserId><CalendarPermissionLevel>editor"
         "</CalendarPermissionLevel></CalendarPermission>",
         "Unbekannte Freigabestufe; bestehende Rechte bleiben unverändert."},
        {"<CalendarPermission><UserId><DisplayName>Nur Name</DisplayName></UserId>"
         "<CalendarPermissionLevel>Editor</CalendarPermissionLevel></CalendarPermission>",
         "Freigabe kann nicht verlustfrei übernommen werden."},
        {"<CalendarPermission><UserId><SID>S-1</SID></UserId><CanCreateItems>true"
         "</CanCreateItems><CanCreateSubFolders>false</CanCreateSubFolders><IsFolderOwner>false"
         "</IsFolderOwner><IsFolderVisible>true</IsFolderVisible><IsFolderContact>false"
         "</IsFolderContact><EditItems>None</EditItems><DeleteItems>None</DeleteItems>"
         "<CalendarPermissionLevel>Custom</CalendarPermissionLevel></CalendarPermission>",
         "Benutzerdefinierte Freigabe ist unvollständig."},
    };
    for (const auto& f : faelle) {
        auto r = ews_calendar_permissions(element(f.xml));
        ASSERT_FALSE(r) << f.xml;
        EXPECT_EQ(r.error(), core::BackendError::protocol(f.text));
    }
    // Only IsFolderOwner can cause the protection here: the address is filled, there is no
    // DistinguishedUser, and the level is "Reviewer".
    auto eigentuemer = ews_calendar_permissions(
        element("<CalendarPermission><UserId><PrimarySmtpAddress>a&amp;b@x</PrimarySmtpAddress>"
                "</UserId><IsFolderOwner>true</IsFolderOwner><CalendarPermissionLevel>Reviewer"
                "</CalendarPermissionLevel></CalendarPermission>"));
    ASSERT_TRUE(eigentuemer);
    EXPECT_TRUE(eigentuemer->geschuetzt);
    // The address is parsed to "a&b@x" and escaped once on the way out. Reusing the raw text and
    // escaping it again would give "&amp;amp;".
    EXPECT_NE(eigentuemer->xml.find("<t:PrimarySmtpAddress>a&amp;b@x</t:PrimarySmtpAddress>"),
              std::string::npos);

    // A level outside the twelve fails the whole read.
    test::EwsFake fake;
    auto a = test::adapter_fuer(fake);
    // Folder id, change key and user are all valid, so "Superuser" is the only thing that can stop
    // the read. It stops in the loop over the entries, before UnknownEntries is looked at.
    fake.antwort("GetFolder",
                 "<m:GetFolderResponse xmlns:m=\"m\" xmlns:t=\"t\"><m:ResponseMessages>"
                 "<m:GetFolderResponseMessage ResponseClass=\"Success\"><m:ResponseCode>NoError"
                 "</m:ResponseCode><m:Folders><t:CalendarFolder><t:FolderId Id=\"k\" "
                 "ChangeKey=\"A\"/><t:PermissionSet><t:CalendarPermissions><t:CalendarPermission>"
                 "<t:UserId><t:PrimarySmtpAddress>x@y</t:PrimarySmtpAddress></t:UserId>"
                 "<t:CalendarPermissionLevel>Superuser</t:CalendarPermissionLevel>"
                 "</t:CalendarPermission></t:CalendarPermissions><t:UnknownEntries>  "
                 "</t:UnknownEntries></t:PermissionSet></t:CalendarFolder></m:Folders>"
                 "</m:GetFolderResponseMessage></m:ResponseMessages></m:GetFolderResponse>");
    auto r = planung_kalenderfreigaben_lesen(*a);
    ASSERT_FALSE(r);
    // The message is the one from the entry check, which the folder read passes on without adding
    // to it.
    EXPECT_EQ(r.error().message,
              "Unbekannte Freigabestufe; bestehende Rechte bleiben unverändert.");
}

}  // namespace
}  // namespace kelvo::ews
