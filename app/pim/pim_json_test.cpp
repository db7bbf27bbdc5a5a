/*
 * Pins the exact JSON forms that the tools receive. Items are written through the store and read
 * back with `pim_eintrag_laden`, so the account choice, the lookup and the form are tested
 * together; the mail forms need no store and are called directly. Expected texts list their keys
 * in byte order, whatever order the code names them in.
 */
#include "app/pim/pim_json.hpp"

#include <gtest/gtest.h>

#include "store/konten.hpp"
#include "store/pim/aufgaben.hpp"
#include "store/pim/kontakte.hpp"
#include "store/pim/notizen.hpp"

namespace kelvo::app {
namespace {

// Each test gets a fresh in-memory store. It sits in an optional because it is opened in `SetUp`,
// where a failure can still be asserted.
class PimJson : public ::testing::Test {
  protected:
    void SetUp() override {
        auto s = store::store_open_in_memory();
        ASSERT_TRUE(s);
        db.emplace(std::move(*s));
        // The only account; the calls below that pass no account end up at it.
        ASSERT_TRUE(store::store_add_account(*db, "k", "k", "k", "graph"));
        ASSERT_TRUE(store::store_set_meta(*db, "ms_konto", "k"));
    }
    std::optional<store::Store> db;
};

TEST_F(PimJson, FormenMitAllenSchluesseln) {
    // Only id, account and title are set, so the expected text also shows the form of everything
    // left out: "", false, null and `{}`.
    core::Task t;
    t.id = "t1";
    t.account = "k";
    t.title = "Anrufen";
    ASSERT_TRUE(store::store_upsert_aufgabe(*db, t));
    EXPECT_EQ(core::json::dump(pim_eintrag_laden(*db, std::nullopt, Pimart::Aufgabe, "t1").value()),
              R"({"account":"k","collection":"","completed":false,"due_at":null,"extensions":{},)"
              R"("id":"t1","source_message":null,"title":"Anrufen"})");

    core::Contact c;
    c.id = "c1";
    c.account = "k";
    c.display_name = "Max";
    ASSERT_TRUE(store::store_upsert_kontakt(*db, c));
    // This time the account is named, which covers the other way into the account choice.
    auto form = pim_eintrag_laden(*db, std::string("k"), Pimart::Kontakt, "c1").value();
    EXPECT_TRUE(form["address"].is_null());
    EXPECT_TRUE(form["organization"].is_null());
    EXPECT_EQ(form.size(), 9u);

    core::Anschrift a;
    a.art = core::Anschriftsart::privat;
    a.ort = "Köln";
    EXPECT_EQ(anschrift_als_json(a)["art"], "privat");

    core::Note n;
    n.id = "n1";
    n.account = "k";
    n.titel = "Notiz";
    n.text = "Text";
    ASSERT_TRUE(store::store_upsert_notiz(*db, n));
    // The note is checked in pieces: `account` comes first and `updated_at` late in byte order,
    // and `html`, a plain text, is "" and not null when unset.
    const auto notiz =
        core::json::dump(pim_eintrag_laden(*db, std::nullopt, Pimart::Notiz, "n1").value());
    EXPECT_TRUE(notiz.starts_with(R"({"account":"k")")) << notiz;
    EXPECT_NE(notiz.find(R"("html":"")"), std::string::npos);
    EXPECT_NE(notiz.find(R"(,"updated_at":)"), std::string::npos);
    EXPECT_EQ(notiz.back(), '}');
}

// An unknown kind is an error, while an unknown id is a success that holds null.
TEST_F(PimJson, Fehler) {
    const auto art = pim_eintrag_laden(*db, std::nullopt, static_cast<Pimart>(7), "x");
    ASSERT_FALSE(art);
    EXPECT_EQ(art.error().text(), "Unbekannte Büroobjektart.");
    const auto fehlt = pim_eintrag_laden(*db, std::nullopt, Pimart::Notiz, "17");
    ASSERT_TRUE(fehlt);
    EXPECT_TRUE(fehlt->is_null());
}

TEST(MailFormen, AnlassAdresseAnhang) {
    AnlassDto a;
    a.art = "aufgabe";
    a.start = 5;
    EXPECT_EQ(core::json::dump(anlass_als_json(a)),
              R"({"art":"aufgabe","beantwortbar":false,"einladung":null,"ende":null,"ort":null,)"
              R"("start":5,"zusage":null})");
    EXPECT_EQ(core::json::dump(adresse_als_json({std::nullopt, "a@x"})),
              R"({"email":"a@x","name":null})");
    // The size is 2^64 - 1, which a double cannot hold exactly; a detour through floating point
    // would change the digits.
    EXPECT_EQ(
        core::json::dump(dateiinfo_json({"1", "a.pdf", 18446744073709551615u, "application/pdf"})),
        R"({"art":"application/pdf","groesse":18446744073709551615,"id":"1","name":"a.pdf"})");
}

}  // namespace
}  // namespace kelvo::app
