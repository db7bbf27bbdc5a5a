/*
 * Runs the planning calls and their readers against a fake EWS server and against small XML
 * snippets. The first two tests follow one path: the fake is loaded with items or a ready answer,
 * an adapter is built on it, the call runs, and then both the returned value and the request body
 * logged by the fake are checked. The last test needs no server; it feeds parsed snippets straight
 * to the readers and pins the error texts for incomplete answers.
 */
#include "ews/backend/event_drag.hpp"

#include <gtest/gtest.h>

#include "ews/testdata/ews_adapter.hpp"

namespace kelvo::ews {
namespace {

// The reader's result is dereferenced unchecked, so the snippet must be well-formed XML.
XmlElement element(const std::string& xml) { return *ews_xml_reader(xml); }

TEST(EwsPlanung, TerminMitMarke) {
    test::EwsFake fake;
    fake.items("items_kalender.xml");
    auto a = test::adapter_fuer(fake);
    auto t = planung_termin_mit_marke_holen(*a, "verschoben-1");
    // Two layers are tested: the outer result says the call worked, the inner optional says the
    // event exists. Only then may **t be used as the element.
    ASSERT_TRUE(t && *t) << (t ? "" : t.error().text());
    EXPECT_EQ(planung_marke_lesen(**t), "op-1");
    const auto body = fake.protokoll()[0].body;
    EXPECT_NE(body.find("<t:ExtendedFieldURI PropertySetId=\"6f1e2c7a-3b4d-4c8e-9a52-"
                        "7d0b1e4f3a96\" PropertyName=\"RaveloPlanningMove\" "
                        "PropertyType=\"String\"/>"),
              std::string::npos);
    auto zeit = ews_termin_zeitraum_lesen(**t);
    ASSERT_TRUE(zeit);
    // One hour: 60 * 60 * 1000 ms.
    EXPECT_EQ(zeit->ende_ms - zeit->start_ms, 3'600'000);
    auto kennung = ews_item_id_lesen(**t);
    ASSERT_TRUE(kennung);
    EXPECT_EQ(kennung->change_key, "DwAAAH==");
    auto termin = ews_termin_aus_element(*a, **t);
    ASSERT_TRUE(termin);
    EXPECT_EQ(termin->title, "Planung verschoben");

    // An id the server does not know is a success with an empty optional, not an error.
    auto weg = planung_termin_mit_marke_holen(*a, "unbekannt");
    ASSERT_TRUE(weg) << weg.error().text();
    EXPECT_EQ(*weg, std::nullopt);
    // An event without the marker is still returned; just its marker is empty.
    auto ohne = planung_termin_mit_marke_holen(*a, "termin-1");
    ASSERT_TRUE(ohne && *ohne);
    EXPECT_EQ(planung_marke_lesen(**ohne), std::nullopt);

    auto kalender = planung_kalender_pruefen(*a, "team@example.test");
    ASSERT_TRUE(kalender) << kalender.error().text();
    EXPECT_NE(fake.protokoll().back().body.find("<t:EmailAddress>team@example.test"),
              std::string::npos);
}

TEST(EwsPlanung, NamenAufloesen) {
    test::EwsFake fake;
    // Of the three entries the third must win. The first has the right address in other case but a
    // blank surname, and its mailbox name is just the address; the second belongs to another
    // address; the third has padded names that are trimmed and joined.
    fake.antwort(
        "ResolveNames",
        "<m:ResolveNamesResponse xmlns:m=\"m\" xmlns:t=\"t\"><m:ResponseMessages>"
        "<m:ResolveNamesResponseMessage ResponseClass=\"Success\"><m:ResponseCode>NoError"
        "</m:ResponseCode><m:ResolutionSet TotalItemsInView=\"3\" IncludesLastItemInRange=\"true\">"
        "<t:Resolution><t:Mailbox><t:Name>anna@example.test</t:Name><t:EmailAddress>"
        "ANNA@example.test</t:EmailAddress></t:Mailbox><t:Contact><t:GivenName>Anna"
        "</t:GivenName><t:Surname> </t:Surname></t:Contact></t:Resolution>"
        "<t:Resolution><t:Mailbox><t:Name>Falsch</t:Name><t:EmailAddress>bert@example.test"
        "</t:EmailAddress></t:Mailbox></t:Resolution>"
        "<t:Resolution><t:Mailbox><t:Name>x</t:Name><t:EmailAddress>anna@example.test"
        "</t:EmailAddress></t:Mailbox><t:Contact><t:GivenName> Anna </t:GivenName><t:Surname> "
        "Beispiel </t:Surname></t:Contact></t:Resolution></m:ResolutionSet>"
        "</m:ResolveNamesResponseMessage></m:ResponseMessages></m:ResolveNamesResponse>");
    auto a = test::adapter_fuer(fake);
    auto r = ews_namen_aufloesen(*a, "anna@example.test");
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(*r, "Anna Beispiel");
    EXPECT_NE(fake.protokoll()[0].body.find(
                  "<m:ResolveNames ReturnFullContactData=\"true\" SearchScope=\"ActiveDirectory\">"
                  "<m:UnresolvedEntry>anna@example.test</m:UnresolvedEntry>"),
              std::string::npos);
    // None of the entries above carries this address, so the call succeeds without a name.
    r = ews_namen_aufloesen(*a, "niemand@example.test");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, std::nullopt);
}

TEST(EwsPlanung, Leser) {
    struct Fall {
        const char* xml;
        const char* text;
    };
    // The cases are: message element absent, Success with a code other than NoError, an Error
    // whose empty MessageText still wins over the code, and an Error with neither text nor code.
    const Fall faelle[] = {
        {"<x/>", "Exchange hat den Vorgang nicht bestätigt. Bitte Kalender aktualisieren."},
        {"<M ResponseClass=\"Success\"><ResponseCode>ErrorX</ResponseCode></M>", "ErrorX"},
        {"<M ResponseClass=\"Error\"><MessageText></MessageText><ResponseCode>E</ResponseCode></M>",
         ""},
        {"<M ResponseClass=\"Error\"/>", "Exchange hat den Vorgang abgelehnt."},
    };
    for (const auto& f : faelle) {
        // The parsed element is a temporary that ends with this statement, so a pointer held in r
        // must not be followed; the checks below read just the error.
        auto r = planung_antwort_termin_lesen(element(f.xml), "M");
        ASSERT_FALSE(r) << f.xml;
        EXPECT_EQ(r.error(), core::BackendError::protocol(f.text));
    }
    EXPECT_TRUE(planung_antwort_termin_lesen(
        element("<a><M ResponseClass=\"Success\"><ResponseCode>NoError</ResponseCode></M></a>"),
        "M"));
    EXPECT_EQ(ews_termin_zeitraum_lesen(element("<I><Start>2024-05-01T08:00:00</Start></I>"))
                  .error()
                  .message,
              "Terminbeginn fehlt.");
    // An empty ChangeKey counts as missing even though the Id is there.
    EXPECT_EQ(
        ews_item_id_lesen(element("<I><ItemId Id=\"x\" ChangeKey=\"\"/></I>")).error().message,
        "Änderungsstand des Termins fehlt.");
    EXPECT_EQ(ews_t_element("Value", "<\"&\">"), "<t:Value>&lt;&quot;&amp;&quot;&gt;</t:Value>");
}

}  // namespace
}  // namespace kelvo::ews
