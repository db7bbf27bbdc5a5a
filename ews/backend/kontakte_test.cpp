/*
 * Runs the contact calls of the Exchange adapter against a fake server and checks both the model
 * values that come back and the request XML that went out. The fixture fills the fake with
 * contacts before a test starts; the adapter built on it lists, saves, moves or deletes, and the
 * fake keeps the resulting items and a log of request bodies. Tests read that log to pin how many
 * requests a call makes and what they contain. Failures are compared as whole error values, so a
 * changed message text breaks a test too.
 */
#include <gtest/gtest.h>

#include "ews/backend.hpp"
#include "ews/testdata/ews_adapter.hpp"

namespace kelvo::ews {
namespace {

class EwsKontakteTest : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so contacts created, moved or deleted in one
    // test do not show up in another.
    void SetUp() override { fake_.items("items_kontakte.xml"); }
    // Tests with a single call let the adapter die at the end of that statement. Items and log
    // belong to fake_, so they can still be read afterwards.
    std::unique_ptr<EwsAdapter> adapter() { return test::adapter_fuer(fake_); }
    test::EwsFake fake_;
};

TEST_F(EwsKontakteTest, StandardadressbuchUndModell) {
    auto r = adapter()->list_contacts();
    ASSERT_TRUE(r) << r.error().text();
    // The distribution list is counted but neither fetched nor listed.
    ASSERT_EQ(r->size(), 2u);
    const auto& anna = (*r)[0];
    EXPECT_EQ(anna.id, "kontakt-1");
    EXPECT_EQ(anna.collection, "kontakte");
    EXPECT_EQ(anna.display_name, "Anna Beispiel");
    EXPECT_EQ(anna.emails, (std::vector<std::string>{"anna@example.test", "privat@example.test"}));
    // Vector equality pins the order as well: 030 2 has to come before 030 1.
    EXPECT_EQ(anna.phones, (std::vector<std::string>{"030 2", "030 1"}));
    EXPECT_EQ(anna.organization, "Beispiel GmbH");
    ASSERT_TRUE(anna.address);
    EXPECT_EQ(*anna.address, (core::Anschrift{core::Anschriftsart::privat, "Hauptstr. 1", "10115",
                                              "Berlin", "", "Deutschland"}));
    EXPECT_EQ(anna.extensions, (core::Extensions{{"ews.anschrift.fach", "Home"}}));
    const auto& leer = (*r)[1];
    EXPECT_EQ(leer.display_name, "(ohne Namen)");
    EXPECT_EQ(leer.extensions.at("ews.anzeigename.behelf"), "(ohne Namen)");
    EXPECT_EQ(leer.address, std::nullopt);
    const auto log = fake_.protokoll();
    // One request lists the ids, the second fetches the contacts.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(
        log[0].body.find("<m:IndexedPageItemView MaxEntriesReturned=\"512\" Offset=\"0\" "
                         "BasePoint=\"Beginning\"/><m:ParentFolderIds><t:DistinguishedFolderId "
                         "Id=\"contacts\">"),
        std::string::npos);
    EXPECT_EQ(log[1].body.find("liste-1"), std::string::npos);
}

TEST_F(EwsKontakteTest, AnderesAdressbuchUndBehelfsname) {
    auto r = adapter()->list_contacts_in("kunden");
    ASSERT_TRUE(r) << r.error().text();
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ((*r)[0].collection, "kunden");  // no ParentFolderId: the book asked for
    EXPECT_EQ((*r)[0].display_name, "nur@example.test");
    EXPECT_EQ((*r)[0].extensions.at("ews.anzeigename.behelf"), "nur@example.test");
}

TEST_F(EwsKontakteTest, UnvollstaendigerAbrufGibtNichtsHer) {
    // Listed, then gone before GetItem: the server answers it as not found.
    fake_.item(
        "<t:Contact><t:ItemId Id=\"geist\"/><t:ParentFolderId Id=\"kontakte\"/></t:Contact>");
    fake_.antwort("GetItem",
                  "<m:GetItemResponse xmlns:m=\"m\"><m:ResponseMessages><m:GetItemResponseMessage "
                  "ResponseClass=\"Error\"><m:ResponseCode>ErrorItemNotFound</m:ResponseCode>"
                  "</m:GetItemResponseMessage></m:ResponseMessages></m:GetItemResponse>");
    auto r = adapter()->list_contacts();
    // A shortened list must not pass for the full one, because a caller would take the missing
    // contact for deleted.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), core::BackendError::protocol(
                             "Kontaktabruf unvollständig; vorhandene Kontakte bleiben erhalten"));
}

TEST_F(EwsKontakteTest, Adressbuecher) {
    auto r = adapter()->list_contact_folders();
    ASSERT_TRUE(r) << r.error().text();
    // The hidden folder is left out; the default one is marked.
    EXPECT_EQ(*r, (std::vector<core::PimOrdner>{{"kontakte", "max@example.test", "Kontakte", true},
                                                {"kunden", "max@example.test", "Kunden", false}}));
    const auto log = fake_.protokoll();
    ASSERT_EQ(log.size(), 2u);
    // The default book is asked for by its fixed name, since its real id differs from mailbox to
    // mailbox.
    EXPECT_NE(log[0].body.find("<t:DistinguishedFolderId Id=\"contacts\">"), std::string::npos);
}

TEST_F(EwsKontakteTest, AnlegenAendernVerschiebenLoeschen) {
    auto a = adapter();
    // No id is set, so save_contact creates. The steps below share one fake and build on each
    // other, so their order matters.
    core::Contact c;
    c.display_name = "  Bert <Chef>  ";
    // Outer blanks are trimmed and the blank second entry vanishes, so only EmailAddress1 is
    // expected in the request.
    c.emails = {" bert@example.test ", " "};
    c.phones = {"030 3"};
    c.address = core::Anschrift{core::Anschriftsart::privat, "Weg 2", "", "Köln", "", ""};
    auto id = a->save_contact(c);
    ASSERT_TRUE(id) << id.error().text();
    auto log = fake_.protokoll();
    ASSERT_EQ(log.size(), 1u);
    // One unbroken string fixes the element order too, which the Exchange schema prescribes. The
    // empty postcode and country must produce no elements at all.
    EXPECT_NE(log[0].body.find(
                  "<m:CreateItem><m:SavedItemFolderId><t:DistinguishedFolderId Id=\"contacts\">"
                  "<t:Mailbox><t:EmailAddress>max@example.test</t:EmailAddress></t:Mailbox>"
                  "</t:DistinguishedFolderId></m:SavedItemFolderId><m:Items><t:Contact><t:FileAs>"
                  "Bert &lt;Chef&gt;</t:FileAs><t:DisplayName>Bert &lt;Chef&gt;</t:DisplayName>"
                  "<t:EmailAddresses><t:Entry Key=\"EmailAddress1\">bert@example.test</t:Entry>"
                  "</t:EmailAddresses><t:PhysicalAddresses><t:Entry Key=\"Home\"><t:Street>Weg 2"
                  "</t:Street><t:City>Köln</t:City></t:Entry></t:PhysicalAddresses>"
                  "<t:PhoneNumbers><t:Entry Key=\"BusinessPhone\">030 3</t:Entry></t:PhoneNumbers>"
                  "</t:Contact></m:Items></m:CreateItem>"),
              std::string::npos)
        << log[0].body;
    // Read back through the listing: the model reads what the writer wrote.
    auto liste = a->list_contacts();
    ASSERT_TRUE(liste) << liste.error().text();
    // Looked up by id because the contacts loaded by the fixture are in the same list.
    const auto neu = std::find_if(liste->begin(), liste->end(),
                                  [&](const core::Contact& k) { return k.id == *id; });
    ASSERT_NE(neu, liste->end());
    EXPECT_EQ(neu->display_name, "Bert <Chef>");
    EXPECT_EQ(neu->address->ort, "Köln");

    // A listed contact with a made-up name, saved without a name of its own.
    fake_.leeren();
    // The id makes this save an update. The log was emptied just before, so the create and the
    // listing do not count in the size checked below.
    core::Contact alt;
    alt.id = "kontakt-2";
    alt.display_name = "nur@example.test";
    alt.extensions = {{"ews.anzeigename.behelf", "nur@example.test"},
                      {"ews.anschrift.fach", "Home"}};
    alt.emails = {"nur@example.test"};
    auto r = a->save_contact(alt);
    ASSERT_TRUE(r) << r.error().text();
    log = fake_.protokoll();
    ASSERT_EQ(log.size(), 2u);  // the change key, then the UpdateItem
    const auto& u = log[1].body;
    EXPECT_EQ(u.find("contacts:DisplayName"), std::string::npos);
    // An update leaves unnamed fields as they are, so an empty model field needs an explicit
    // delete.
    EXPECT_NE(u.find("<t:DeleteItemField><t:FieldURI FieldURI=\"contacts:CompanyName\"/>"),
              std::string::npos);
    EXPECT_NE(u.find("<t:SetItemField><t:IndexedFieldURI FieldURI=\"contacts:EmailAddress\" "
                     "FieldIndex=\"EmailAddress1\"/><t:Contact><t:EmailAddresses><t:Entry "
                     "Key=\"EmailAddress1\">nur@example.test</t:Entry>"),
              std::string::npos);
    // One address fills slot 1; a slot without a value is cleared.
    EXPECT_NE(u.find("<t:DeleteItemField><t:IndexedFieldURI FieldURI=\"contacts:EmailAddress\" "
                     "FieldIndex=\"EmailAddress3\"/>"),
              std::string::npos);
    // The address slot comes from the ews.anschrift.fach extension, here Home. Business stays out
    // of the request, so an address stored there survives the save.
    EXPECT_NE(u.find("<t:DeleteItemField><t:IndexedFieldURI "
                     "FieldURI=\"contacts:PhysicalAddress:PostalCode\" FieldIndex=\"Home\"/>"),
              std::string::npos);
    EXPECT_EQ(u.find("FieldIndex=\"Business\""), std::string::npos);

    // Moving gives the new id; the old one is gone.
    auto zug = a->move_contact("kontakt-1", "kontakte", "kunden");
    ASSERT_TRUE(zug) << zug.error().text();
    EXPECT_EQ(*zug, "kontakt-1-in-kunden");
    EXPECT_EQ(fake_.item_xml("kontakt-1"), std::nullopt);
    EXPECT_EQ(fake_.item_ids("kunden"),
              (std::vector<std::string>{"kontakt-1-in-kunden", "kontakt-2"}));

    ASSERT_TRUE(a->delete_contact("kontakt-3", ""));
    EXPECT_EQ(fake_.item_xml("kontakt-3"), std::nullopt);
}

TEST_F(EwsKontakteTest, EingabenVorJederAnfrage) {
    auto a = adapter();
    struct Fall {
        core::Contact kontakt;
        const char* text;
    };
    core::Contact viele;
    viele.display_name = "Viele";
    viele.emails = {"a@x", "b@x", "c@x", "d@x"};
    // The id makes this case an update, so the limit is proven there as well as for new contacts.
    core::Contact nummern;
    nummern.id = "kontakt-1";
    nummern.phones = {"1", "2", "3", "4"};
    // The placeholder counts as no name even with blanks around it.
    core::Contact ohne;
    ohne.display_name = " (ohne Namen) ";
    const Fall faelle[] = {
        {viele,
         "Exchange fuehrt hoechstens 3 Mailadressen je Kontakt; dieser hat 4. Entferne eine, dann "
         "laesst er sich speichern."},
        {nummern,
         "Fenra Kelvo fuehrt hoechstens 3 Rufnummern je Kontakt (geschaeftlich, mobil, privat); "
         "dieser hat 4. Entferne eine, dann laesst er sich speichern."},
        {ohne, "Ein Kontakt ohne Namen laesst sich nicht anlegen — trage einen Anzeigenamen ein."},
    };
    for (const auto& f : faelle) {
        auto r = a->save_contact(f.kontakt);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), core::BackendError::other(f.text));
    }
    // Refused input must not cost a request, not even the one for the change key.
    EXPECT_TRUE(fake_.protokoll().empty());
}

}  // namespace
}  // namespace kelvo::ews
