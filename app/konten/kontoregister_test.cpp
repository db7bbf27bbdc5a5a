/*
 * Checks the registry against a real store in a temporary folder. The fixture writes accounts
 * through one open connection, while most readers under test get the folder and open their own, so
 * the cases also cover what a second connection sees.
 */
#include "app/konten/kontoregister.hpp"

#include <gtest/gtest.h>

#include "platform/testdata/testordner.hpp"
#include "store/konten.hpp"

namespace kelvo::app {
namespace {

class Kontoregister : public ::testing::Test {
  protected:
    void SetUp() override {
        auto db = store::store_open_in_data_dir(ordner_);
        ASSERT_TRUE(db);
        db_.emplace(std::move(*db));
    }
    // The row's own kind is "eas" for all accounts; the readers under test go by the `protokoll`
    // setting instead. A failed assertion in here leaves only this helper, not the calling test.
    void konto(const std::string& id, std::vector<std::pair<std::string, std::string>> werte) {
        ASSERT_TRUE(store::store_add_account(*db_, id, id, id, "eas"));
        for (auto& [k, v] : werte) ASSERT_TRUE(store::store_set_account_setting(*db_, id, k, v));
    }
    // Order matters: `ordner_` is built from `testordner_`, and `db_`, declared last, is destroyed
    // first, so the store closes before the folder object ends.
    platform::test::Testordner testordner_;
    std::filesystem::path ordner_ = testordner_ / "TARVEX";
    std::optional<store::Store> db_;
};

constexpr const char* kImap =
    R"({"imap":{"host":"imap.example.com","port":993,"sicherheit":"tls","benutzer":"a"},)"
    R"("smtp":{"host":"smtp.example.com","port":587,"sicherheit":"starttls","benutzer":"a"},)"
    R"("carddav":null,"caldav":null})";

TEST_F(Kontoregister, ListsKindsAndKeepsGoingPastABrokenAccount) {
    konto("a@example.com", {{"protokoll", "imap"}, {"imap_einstellungen", kImap}});
    konto("b@example.com", {{"protokoll", "imap"}});  // settings lost
    konto("c@example.com", {{"protokoll", "imap"}, {"imap_einstellungen", "{"}});
    konto("d@example.com", {});  // Microsoft 365
    konto("e@example.com",
          {{"protokoll", "ews"}, {"eas_server", "https://x/ews"}});  // no user: left out
    konto("f@example.com", {{"protokoll", "ews-geteilt"}, {"eas_haupt", "d@example.com"}});
    konto("g@example.com", {{"protokoll", "eas"}});

    auto einzeln = konten_einzeln_laden(ordner_, "");
    ASSERT_TRUE(einzeln);
    // Seven accounts give four entries, a to d: e lacks its user, f is a shared mailbox, and g has
    // a kind this list does not carry.
    ASSERT_EQ(einzeln->size(), 4u);
    ASSERT_TRUE((*einzeln)[0]);
    EXPECT_EQ(std::get<GemerktImap>(*(*einzeln)[0]).einstellungen.imap.port, 993);
    EXPECT_EQ((*einzeln)[1].error().text(),
              "Ablage: IMAP-Serverdaten fehlen. Bitte neu verbinden.");
    EXPECT_EQ((*einzeln)[2].error().text(),
              "Ablage: IMAP-Serverdaten sind unlesbar. Bitte neu verbinden.");
    EXPECT_EQ(gemerkte_art(*(*einzeln)[3]), "graph");

    // The read-back keeps the whole-list failure.
    auto ganz = konten_einstellungen_laden(ordner_, "");
    ASSERT_FALSE(ganz);
    // Both b and c are broken, but b comes first in id order, so its message is the one reported.
    EXPECT_EQ(ganz.error().text(), "Ablage: IMAP-Serverdaten fehlen. Bitte neu verbinden.");
    // Without b the entries a, c and d remain, and the broken c still holds its place.
    EXPECT_EQ(konten_einzeln_laden(ordner_, "b@example.com")->size(), 3u);
}

TEST_F(Kontoregister, HauptkontoUndAufbewahrung) {
    EXPECT_EQ(gemerktes_postfach_laden(ordner_).value(), std::nullopt);
    konto("m@example.com", {{"protokoll", "ews"}});
    konto("s@example.com", {{"protokoll", "ews-geteilt"}, {"eas_haupt", "m@example.com"}});
    ASSERT_TRUE(hauptkonto_merken(*db_, "m@example.com"));
    // The kind is stored but no server, so the mark leads to an error rather than to no account.
    auto fehlt = gemerktes_postfach_laden(ordner_);
    ASSERT_FALSE(fehlt);
    EXPECT_EQ(fehlt.error().text(),
              "Ablage: Zum gemerkten EWS-Postfach m@example.com fehlt die Serveradresse. Bitte neu "
              "verbinden.");
    ASSERT_TRUE(
        store::store_set_account_setting(*db_, "m@example.com", "eas_server", "https://x/ews"));
    auto ews = gemerktes_postfach_laden(ordner_);
    ASSERT_TRUE(ews && *ews);
    // No user was stored, so the account id stands in.
    EXPECT_EQ(std::get<GemerktEws>(**ews).benutzer, "m@example.com");

    ASSERT_TRUE(aufbewahrung_setzen(*db_, "m@example.com", 90));
    // The value was set on m only and reached s through its `eas_haupt`.
    EXPECT_EQ(store::store_get_account_setting(*db_, "s@example.com", "aufbewahrung_tage").value(),
              "90");
    // Spaces alone count as no main account, though the account's row is still there.
    ASSERT_TRUE(hauptkonto_merken(*db_, "  "));
    EXPECT_EQ(gemerktes_postfach_laden(ordner_).value(), std::nullopt);
}

}  // namespace
}  // namespace kelvo::app
