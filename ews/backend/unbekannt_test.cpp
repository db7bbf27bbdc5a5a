// Which failed item changes tell the outbox that Exchange does not know the item, and which
// it refused for good (an error answer of its own carried nothing out): the response code
// decides, never the server's words.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/zurueckhaltung.hpp"
#include "ews/backend.hpp"
#include "ews/testdata/ews_fake.hpp"

namespace kelvo::ews {
namespace {

TEST(EwsAenderung, NurDerCodeMeldetDasElementUnbekannt) {
    core::zurueckhaltung_vergessen();
    test::EwsFake fake;
    auto a = ews_adapter_neu(ews_transport_bauen(fake.endpunkt(), "max", "geheim"),
                             "max@example.test", {});
    const struct {
        const char* name;
        const char* code;
        const char* text;
        bool unbekannt;
        bool abgelehnt;
    } rows[] = {
        {"item not found", "ErrorItemNotFound", "", true, false},
        {"folder not found", "ErrorFolderNotFound", "", true, false},
        {"store unavailable", "ErrorMailboxStoreUnavailable", "", false, false},
        {"server busy", "ErrorServerBusy", "", false, false},
        {"other code in the words of not found", "ErrorIrgendwas",
         "Nicht gefunden: x ist beim Server nicht (mehr) bekannt.", false, true},
        {"quota", "ErrorQuotaExceeded", "Postfach voll", false, true},
        {"access denied", "ErrorAccessDenied", "", false, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto antwort = ews_xml_reader(
            std::string("<A><UpdateItemResponseMessage ResponseClass=\"Error\"><MessageText>") +
            r.text + "</MessageText><ResponseCode>" + r.code +
            "</ResponseCode></UpdateItemResponseMessage></A>");
        ASSERT_TRUE(antwort);
        const auto ergebnis =
            als_ergebnis(ews_neue_item_id(*a, *antwort, "UpdateItemResponseMessage", "L"));
        const auto* f = std::get_if<core::outcome::Failed>(&ergebnis);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->unbekannt, r.unbekannt) << f->message;
        EXPECT_EQ(f->abgelehnt, r.abgelehnt) << f->message;
        if (r.abgelehnt) {
            EXPECT_TRUE(f->message.starts_with(
                "Der Server hat die Änderung abgelehnt; nichts geändert. (Server: L: "))
                << f->message;
            EXPECT_EQ(f->retry, 0);
        }
    }
    core::zurueckhaltung_vergessen();
}

// A move into a folder deleted on the server: ErrorFolderNotFound names the target, so the
// order fails for good with the reason, and the mail stays where it was.
TEST(EwsAenderung, EinVerschiebenInEinenEntferntenOrdnerIstAbgelehnt) {
    core::zurueckhaltung_vergessen();
    test::EwsFake fake;
    fake.items("items_post.xml");
    fake.ordner_entfernt("altablage");
    auto a = ews_adapter_neu(ews_transport_bauen(fake.endpunkt(), "max", "geheim"),
                             "max@example.test", {});
    auto r = a->apply_mutation({core::mutation::Move{"n-bild", "altablage"}});
    ASSERT_TRUE(r) << r.error().debug();
    const auto* f = std::get_if<core::outcome::Failed>(&r->front());
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->abgelehnt);
    EXPECT_FALSE(f->unbekannt);
    EXPECT_EQ(f->message,
              "Den Zielordner gibt es auf dem Server nicht mehr; nichts verschoben. (Server: "
              "Verschieben (MoveItem): ErrorFolderNotFound)");
    const auto eingang = fake.item_ids("eingang");
    EXPECT_NE(std::ranges::find(eingang, "n-bild"), eingang.end());
    EXPECT_TRUE(fake.item_ids("altablage").empty());
    core::zurueckhaltung_vergessen();
}

}  // namespace
}  // namespace kelvo::ews
