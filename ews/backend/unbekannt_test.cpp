// Which failed item changes tell the outbox that Exchange does not know the item: the
// response code decides, never the server's words.
#include <gtest/gtest.h>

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
    } rows[] = {
        {"item not found", "ErrorItemNotFound", "", true},
        {"folder not found", "ErrorFolderNotFound", "", true},
        {"store unavailable", "ErrorMailboxStoreUnavailable", "", false},
        {"other code in the words of not found", "ErrorIrgendwas",
         "Nicht gefunden: x ist beim Server nicht (mehr) bekannt.", false},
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
    }
    core::zurueckhaltung_vergessen();
}

}  // namespace
}  // namespace kelvo::ews
