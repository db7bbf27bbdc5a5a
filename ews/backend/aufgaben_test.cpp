/*
 * Runs the task, note and delete operations of the adapter against a fake Exchange server and
 * checks the results as well as the XML that was sent. Adapter and test share one fake: the
 * adapter talks to it, and the test reads its request log and its stored items. The steps inside a
 * test build on each other, because saves, moves and deletes change the store that later counts
 * rely on. Clearing the log before a step makes index 0 the first request of that step.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "core/zeit/zeit.hpp"
#include "ews/backend.hpp"
#include "ews/testdata/ews_adapter.hpp"

namespace kelvo::ews {
namespace {

class EwsAufgabenTest : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture object for each test, so the items are loaded fresh and
    // changes made by one test do not reach the next.
    void SetUp() override { fake_.items("items_aufgaben.xml"); }
    std::unique_ptr<EwsAdapter> adapter() { return test::adapter_fuer(fake_); }
    test::EwsFake fake_;
};

TEST_F(EwsAufgabenTest, AufgabenLesenUndSchreiben) {
    auto a = adapter();
    auto liste = a->list_tasks();
    ASSERT_TRUE(liste) << liste.error().text();
    // The message in the task folder is counted but not read.
    ASSERT_EQ(liste->size(), 2u);
    EXPECT_EQ((*liste)[0].title, "Angebot schreiben");
    // iso_zeit_zu_ms gives an optional, which matches due_at directly; where a plain value is
    // needed further down it has to be dereferenced.
    EXPECT_EQ((*liste)[0].due_at, core::iso_zeit_zu_ms("2024-05-10T00:00:00Z"));
    EXPECT_EQ((*liste)[0].collection, "aufgaben");
    EXPECT_EQ((*liste)[0].account, "max@example.test");
    EXPECT_EQ((*liste)[1].title, "");
    EXPECT_EQ((*liste)[1].due_at, std::nullopt);
    EXPECT_FALSE((*liste)[1].completed);  // "True" is not "true"

    fake_.leeren();
    core::Task t;
    // Three spaces count as no title. The id is set on purpose: the title is refused for an
    // existing task too, and the empty log shows that this happens before anything is sent.
    t.title = "   ";
    t.id = "aufgabe-1";
    auto r = a->save_task(t);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              core::BackendError::other("Eine Aufgabe ohne Titel laesst sich nicht anlegen."));
    EXPECT_TRUE(fake_.protokoll().empty());

    // An empty id makes save_task create an item, a filled one makes it update. The title is
    // trimmed and then escaped, so " Rechnung & Mahnung " goes out as "Rechnung &amp; Mahnung".
    t.id.clear();
    t.title = " Rechnung & Mahnung ";
    t.due_at = *core::iso_zeit_zu_ms("2024-06-01T12:00:00Z");
    r = a->save_task(t);
    ASSERT_TRUE(r) << r.error().text();
    // The body is compared as one long piece because the order of the elements counts: EWS
    // validates a Task against its schema, where Subject, DueDate and Status have fixed places.
    EXPECT_NE(fake_.protokoll()[0].body.find(
                  "<m:CreateItem MessageDisposition=\"SaveOnly\"><m:SavedItemFolderId>"
                  "<t:DistinguishedFolderId Id=\"tasks\"><t:Mailbox><t:EmailAddress>"
                  "max@example.test</t:EmailAddress></t:Mailbox></t:DistinguishedFolderId>"
                  "</m:SavedItemFolderId><m:Items><t:Task><t:Subject>Rechnung &amp; Mahnung"
                  "</t:Subject><t:DueDate>2024-06-01T12:00:00Z</t:DueDate><t:Status>NotStarted"
                  "</t:Status></t:Task></m:Items></m:CreateItem>"),
              std::string::npos);

    fake_.leeren();
    t.id = "aufgabe-1";
    // A date that was removed must be deleted explicitly. EWS leaves fields alone that an update
    // does not mention, so leaving out DueDate would keep the old one.
    t.due_at.reset();
    t.completed = true;
    r = a->save_task(t);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(*r, "aufgabe-1");
    // The update needs a request before it, so the body with the changes is at index 1, while the
    // create above was at index 0.
    const auto u = fake_.protokoll()[1].body;
    EXPECT_NE(u.find("<t:Status>Completed</t:Status>"), std::string::npos);
    EXPECT_NE(u.find("<t:DeleteItemField><t:FieldURI FieldURI=\"task:DueDate\"/>"),
              std::string::npos);

    auto zug = a->move_task(t, "");
    ASSERT_FALSE(zug);
    EXPECT_EQ(zug.error(),
              core::BackendError::other("Ohne Zielordner laesst sich nichts verschieben."));
    zug = a->move_task(t, "notizen");
    ASSERT_TRUE(zug) << zug.error().text();
    // A move gives the item a new id, here "aufgabe-1-in-notizen" for "aufgabe-1". Callers have to
    // go on with the returned id.
    EXPECT_EQ(*zug, "aufgabe-1-in-notizen");

    t.id = "aufgabe-2";
    ASSERT_TRUE(a->delete_task(t));
    // Looks into the fake's store, since a successful return alone would not prove that the item
    // is gone.
    EXPECT_EQ(fake_.item_xml("aufgabe-2"), std::nullopt);
}

TEST_F(EwsAufgabenTest, AufgabenordnerAnlegenUndLoeschen) {
    auto a = adapter();
    auto ordner = a->list_task_folders();
    ASSERT_TRUE(ordner) << ordner.error().text();
    // Comparing whole vectors also proves that there is exactly one folder at the start, which the
    // count of 2 after the create depends on.
    EXPECT_EQ(*ordner,
              (std::vector<core::PimOrdner>{{"aufgaben", "max@example.test", "Aufgaben", true}}));

    fake_.leeren();
    auto neu = a->create_task_folder(" ");
    ASSERT_FALSE(neu);
    EXPECT_EQ(neu.error(), core::BackendError::other("Ein Ordner braucht einen Namen."));
    EXPECT_TRUE(fake_.protokoll().empty());
    neu = a->create_task_folder("  Projekte  ");
    ASSERT_TRUE(neu) << neu.error().text();
    EXPECT_EQ(neu->name, "Projekte");
    EXPECT_FALSE(neu->standard);
    // The folder class is what makes this a task folder; without it the new folder would not be
    // typed for tasks. The name is trimmed in the request as well as in the result.
    EXPECT_NE(fake_.protokoll()[0].body.find("<t:FolderClass>IPF.Task</t:FolderClass>"
                                             "<t:DisplayName>Projekte</t:DisplayName>"),
              std::string::npos);
    ordner = a->list_task_folders();
    ASSERT_TRUE(ordner);
    EXPECT_EQ(ordner->size(), 2u);

    // The refusal names 2, the same number of tasks that list_tasks reads from this test data. The
    // folder created above is empty and can be deleted.
    auto voll = a->delete_task_folder("aufgaben");
    ASSERT_FALSE(voll);
    EXPECT_EQ(voll.error(), core::BackendError::other("Der Ordner ist nicht leer — es liegen noch "
                                                      "2 Aufgaben darin. Raeume ihn erst leer."));
    ASSERT_TRUE(a->delete_task_folder(neu->id));
}

TEST_F(EwsAufgabenTest, Notizen) {
    auto a = adapter();
    auto liste = a->list_notes();
    ASSERT_TRUE(liste) << liste.error().text();
    ASSERT_EQ(liste->size(), 2u);
    EXPECT_EQ((*liste)[0].titel, "Einkauf");
    // A note with an HTML body fills both fields: html keeps the markup, text has the tags removed
    // and "&amp;" decoded to "&". A plain text note leaves html empty.
    EXPECT_EQ((*liste)[0].html, "<p>Milch &amp; Brot</p>");
    EXPECT_EQ((*liste)[0].text, "Milch & Brot");
    EXPECT_EQ((*liste)[0].ordner, "notizen");
    EXPECT_EQ((*liste)[1].text, "nur Text");
    EXPECT_EQ((*liste)[1].html, "");
    EXPECT_EQ((*liste)[1].geaendert_ms, (*liste)[1].erstellt_ms);

    fake_.leeren();
    core::Note n;
    // Unlike a task, a note may have a blank title; it is sent as an empty Subject. The text is
    // not trimmed, so the leading space and the final line break of " Zeile 1\n" must survive.
    n.titel = "  ";
    n.text = " Zeile 1\n";
    auto r = a->save_note(n);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_NE(fake_.protokoll()[0].body.find(
                  "<t:Message><t:ItemClass>IPM.StickyNote</t:ItemClass><t:Subject></t:Subject>"
                  "<t:Body BodyType=\"Text\"> Zeile 1\n</t:Body></t:Message>"),
              std::string::npos);
    n.id = "notiz-1";
    // n.text is still set, so this also shows that html wins when both are filled. The markup is
    // escaped because it travels as text inside the Body element.
    n.html = "<b>fett</b>";
    r = a->save_note(n);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_NE(fake_.protokoll().back().body.find("<t:Body BodyType=\"HTML\">&lt;b&gt;fett"),
              std::string::npos);

    // The 3 is made of the two notes from the test data and the one created above; the update of
    // "notiz-1" adds none. The check has to run before the delete below, which lowers the count.
    auto voll = a->delete_note_folder("notizen");
    ASSERT_FALSE(voll);
    EXPECT_EQ(voll.error().message,
              "Der Ordner ist nicht leer — es liegen noch 3 Notizen darin. Raeume ihn erst leer.");
    ASSERT_TRUE(a->delete_note("notiz-2"));
    auto zug = a->move_note(n, "aufgaben");
    ASSERT_TRUE(zug) << zug.error().text();
    EXPECT_EQ(*zug, "notiz-1-in-aufgaben");
    auto ordner = a->create_note_folder("Ideen");
    ASSERT_TRUE(ordner) << ordner.error().text();
    auto alle = a->list_note_folders();
    ASSERT_TRUE(alle);
    ASSERT_EQ(alle->size(), 2u);
    EXPECT_TRUE((*alle)[0].standard);
    EXPECT_EQ((*alle)[1].name, "Ideen");
}

// A delete of a contact, task, note or event reads an id the server does not hold (gone, or one
// it cannot read as its own) as NotFound; any other refusal stays a protocol error.
TEST_F(EwsAufgabenTest, LoeschenOhneBekannteKennungIstNichtGefunden) {
    // Builds a refusal in which only the response code varies. The message text stays "nein", so
    // an expected error that ends in the code proves that the code is what gets reported.
    const auto antwort = [](std::string_view code) {
        return "<m:DeleteItemResponse xmlns:m=\"http://schemas.microsoft.com/exchange/services/"
               "2006/messages\"><m:ResponseMessages><m:DeleteItemResponseMessage "
               "ResponseClass=\"Error\"><m:MessageText>nein</m:MessageText><m:ResponseCode>" +
               std::string(code) +
               "</m:ResponseCode></m:DeleteItemResponseMessage></m:ResponseMessages>"
               "</m:DeleteItemResponse>";
    };
    auto a = adapter();
    core::Task t;
    t.id = "AAMk=";
    // The labels are part of the expected error, for example "Notiz loeschen (DeleteItem):
    // ErrorItemNotFound". std::function gives the four calls one type, and the lambdas refer to a
    // and t, which live until the test ends.
    const std::pair<const char*, std::function<core::BackendResult<void>()>> loeschungen[] = {
        {"Kontakt loeschen (DeleteItem)", [&] { return a->delete_contact("AAMk=", ""); }},
        {"Aufgabe loeschen (DeleteItem)", [&] { return a->delete_task(t); }},
        {"Notiz loeschen (DeleteItem)", [&] { return a->delete_note("AAMk="); }},
        {"Termin loeschen (DeleteItem)", [&] { return a->delete_event("AAMk="); }},
    };
    for (const auto& [label, loeschen] : loeschungen) {
        for (const char* code : {"ErrorItemNotFound", "ErrorInvalidIdMalformed"}) {
            fake_.antwort("DeleteItem", antwort(code));
            auto r = loeschen();
            ASSERT_FALSE(r) << label;
            EXPECT_EQ(r.error(), core::BackendError::not_found(std::string(label) + ": " + code));
        }
        // A refused permission must not look like a missing item, or a caller could take an item
        // for gone that still exists. Only the kind is compared here, not the text.
        fake_.antwort("DeleteItem", antwort("ErrorAccessDenied"));
        auto r = loeschen();
        ASSERT_FALSE(r) << label;
        EXPECT_EQ(r.error().kind, core::BackendError::Kind::Protocol) << label;
    }
}

}  // namespace
}  // namespace kelvo::ews
