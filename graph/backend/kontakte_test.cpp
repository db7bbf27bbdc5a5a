#include "graph/backend.hpp"

#include <gtest/gtest.h>

#include "graph/testdata/graph_adapter.hpp"

namespace kelvo::graph {
namespace {

using nlohmann::json;
using test::GraphPim;

TEST_F(GraphPim, KontakteUndAdressbuecher) {
    auto a = adapter();
    auto kontakte = a->list_contacts();
    ASSERT_TRUE(kontakte) << kontakte.error().text();
    ASSERT_EQ(kontakte->size(), 3u);
    const auto& anna = (*kontakte)[0];
    EXPECT_EQ(anna.phones, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(anna.collection, "KF0");
    EXPECT_EQ((*kontakte)[2].display_name, "Ben");

    fake.leeren();
    ASSERT_TRUE(a->save_contact(anna));
    const auto body = json::parse(schreibende().at(0)["body"].get<std::string>());
    EXPECT_EQ(schreibende().at(0)["pfad"], "/v1.0/me/contactFolders/KF0/contacts/C1");
    EXPECT_EQ(body["businessPhones"], (json{"1", "2"}));
    EXPECT_EQ(body["mobilePhone"], "2");
    EXPECT_EQ(body["homePhones"], (json{"3"}));
    EXPECT_EQ(body["homeAddress"]["city"], "Berlin");

    fake.leeren();
    auto bild = a->move_contact("C2", "KF0", "KF1");
    ASSERT_FALSE(bild);
    EXPECT_EQ(bild.error().kind, core::BackendError::Kind::Unsupported);
    EXPECT_TRUE(bild.error().message.starts_with("Der Kontakt C2 hat ein Bild."))
        << bild.error().message;
    EXPECT_TRUE(schreibende().empty());

    auto verschoben = a->move_contact("C1", "KF0", "KF1");
    ASSERT_TRUE(verschoben) << verschoben.error().text();
    auto danach = a->list_contacts_in("KF1");
    ASSERT_TRUE(danach);
    ASSERT_EQ(danach->size(), 2u);
    EXPECT_EQ(danach->back().id, *verschoben);
    EXPECT_EQ(danach->back().phones, anna.phones);

    auto ordner = a->list_contact_folders();
    ASSERT_TRUE(ordner) << ordner.error().text();
    EXPECT_EQ(*ordner,
              (std::vector<core::PimOrdner>{{"KF0", "max@example.com", "Kontakte", true},
                                            {"KF1", "max@example.com", "Team", false},
                                            {"KF2", "max@example.com", "Lieferanten", false}}));

    json viele = json::array();
    for (int i = 0; i < 200; ++i)
        viele.push_back({{"id", "F" + std::to_string(i)}, {"displayName", "x"}});
    fake.skript(
        json::array({{{"pfad", "/contactFolders?"}, {"status", 200}, {"body", {{"value", viele}}}},
                     {{"pfad", "/childFolders"},
                      {"status", 200},
                      {"body", {{"value", json::array()}}},
                      {"mal", 1000}}}));
    EXPECT_EQ(a->list_contact_folders().error().text(),
              "Unerwartete Antwort des Anbieters: Mehr als 200 Kontaktordner \u2014 der Anbieter "
              "verweist im Kreis.");

    fake.skript(
        json::array({{{"pfad", "/contacts?$select="},
                      {"status", 200},
                      {"body", {{"value", json::array({{{"displayName", "ohne id"}}})}}}}}));
    EXPECT_EQ(a->list_contacts().error().text(),
              "Unerwartete Antwort des Anbieters: Kontakt unlesbar; Adressbuchabruf ist "
              "unvollst\u00E4ndig");

    fake.skript(json::array({{{"pfad", "/photo"}, {"status", 500}}}));
    EXPECT_EQ(a->move_contact("C3", "KF1", "KF0").error().kind, core::BackendError::Kind::Server);
}

}  // namespace
}  // namespace kelvo::graph
