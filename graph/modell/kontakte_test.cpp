/*
 * Checks that a contact survives the trip from Graph JSON to the model and back, then that edits
 * reach the right JSON fields. Blank entries are dropped on reading, and the three phone fields
 * merge into one list without duplicates.
 */
#include "graph/modell.hpp"

#include <gtest/gtest.h>

namespace kelvo::graph {
namespace {

using nlohmann::json;

TEST(GraphKontaktmodell, NummernUndAnschriftKehrenZurueck) {
    const auto k =
        graph_contact_model(json::parse(R"({"id":"C","displayName":"  ","givenName":"Anna",
        "emailAddresses":[{"address":"a@x.de","name":"A"},{"address":" "}],
        "businessPhones":["1"," ","2"],"mobilePhone":"2","homePhones":["3"],"companyName":" ",
        "businessAddress":{"street":" ","city":""},"homeAddress":{"city":" Berlin "}})"),
                            "k", "B");
    ASSERT_TRUE(k);
    EXPECT_EQ(k->display_name, "Anna");
    EXPECT_EQ(k->emails, std::vector<std::string>{"a@x.de"});
    EXPECT_EQ(k->phones, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(k->organization, std::nullopt);
    ASSERT_TRUE(k->address);
    // The business address holds only blanks, so the home address is taken and marked as privat.
    EXPECT_EQ(k->address->art, core::Anschriftsart::privat);
    EXPECT_EQ(k->address->ort, "Berlin");
    EXPECT_EQ(
        graph_contact_write(*k).dump(),
        R"({"emailAddresses":[{"address":"a@x.de"}],"businessPhones":["1","2"],"mobilePhone":"2","homePhones":["3"],"companyName":"","homeAddress":{"street":"","postalCode":"","city":"Berlin","state":"","countryOrRegion":""}})");

    // The mobile number taken out, a new one added, the address cleared.
    core::Contact geaendert = *k;
    // "2" was the mobile number and "9" is new: the mobile field must become null, while "9" joins
    // the business numbers and "3" is no longer among them.
    geaendert.phones = {"1", "3", "9"};
    geaendert.address.reset();
    geaendert.display_name = "Anna Berg";
    const auto body = graph_contact_write(geaendert);
    EXPECT_EQ(body["businessPhones"].dump(), R"(["1","9"])");
    EXPECT_TRUE(body["mobilePhone"].is_null());
    EXPECT_TRUE(body["homeAddress"].is_null());
    EXPECT_FALSE(body.contains("businessAddress"));
    EXPECT_EQ(body["displayName"], "Anna Berg");
    EXPECT_EQ(body["emailAddresses"][0]["name"], "Anna Berg");
    // Without an id there is no contact.
    EXPECT_FALSE(graph_contact_model(json::parse(R"({"displayName":"x"})"), "k", "B"));
}

}  // namespace
}  // namespace kelvo::graph
