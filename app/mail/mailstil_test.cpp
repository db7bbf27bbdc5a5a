/*
 * Checks the address form lookup against a store with prepared accounts, mostly by comparing the
 * whole JSON answer or the whole error text. The fixture lays out one case for each source: a form
 * set by the user, an inferred one, and a mail that shows "du" by itself. The tests then vary the
 * account, the recipients and the reference mail, so the rows and times written in `SetUp`
 * reappear in the expected texts and must be changed together with them.
 */
#include "app/mail/mailstil.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/laufzeit/testdata/test_kern.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

using nlohmann::json;

class Mailstil_ : public ::testing::Test {
  protected:
    // Max has a stored form only in account "b", so in "a" his form can come only from the mail.
    // `Quellen` relies on that gap.
    void SetUp() override {
        auto m = store::test::nachricht("m1", 10);
        m.from = core::Address{"Max", "Max@X.de"};
        m.body_text = "Hallo Jan,\n\nkannst du mir das schicken? Ich danke dir.\n\nLiebe Grüße";
        test::nachricht_speichern(s_, m);
        ASSERT_TRUE(store::store_set_anrede(s_, "a", "chefin@x.de", store::Anrede::sie, 77));
        ASSERT_TRUE(store::store_record_erschlossene_anrede(s_, "a", "kollege@x.de",
                                                            store::Anrede::du, 55));
        // The user chose "Sie" for Max although his mail says "du".
        ASSERT_TRUE(store::store_set_anrede(s_, "b", "max@x.de", store::Anrede::sie, 5));
    }
    // Folds success and failure into one text, so a table row can state either outcome; the prefix
    // keeps an error from passing for an answer.
    std::string ermitteln(const json& argumente) {
        auto r = mailstil_ermitteln(s_, argumente);
        return r ? core::json::to_json(*r) : "Fehler: " + r.error();
    }
    store::Store s_ = store::test::speicher_mit_konten();
};

TEST_F(Mailstil_, Quellen) {
    EXPECT_EQ(
        ermitteln({{"konto", "a"},
                   {"recipients",
                    {"Chefin <CHEFIN@x.de>", "kollege@x.de", "max@x.de", "MAX@x.de", "fremd@x.de"}},
                   {"messageId", "m1"}}),
        R"({"konto":"a","recipientStyles":[)"
        R"({"recipient":"chefin@x.de","form":"sie","source":"user","updatedAt":77},)"
        R"({"recipient":"kollege@x.de","form":"du","source":"inferred","updatedAt":55},)"
        R"({"recipient":"max@x.de","form":"du","source":"message"},)"
        R"({"recipient":"max@x.de","form":"du","source":"message"},)"
        R"({"recipient":"fremd@x.de","form":null,"source":"unknown"}]})");
    // Without a reference mail nothing is guessed.
    EXPECT_EQ(ermitteln({{"konto", "a"}, {"recipients", {"max@x.de"}}, {"messageId", nullptr}}),
              R"({"konto":"a","recipientStyles":[{"recipient":"max@x.de","form":null,)"
              R"("source":"unknown"}]})");
}

// Stores a second mail with the id "m1", this time in account "b". Its text shows "du" for
// certain, as the same text does in `Quellen`, so the expected "sie" with time 5 can come only
// from the stored row.
TEST_F(Mailstil_, GespeichertGewinntUeberBezugsmail) {
    auto m = store::test::nachricht("m1", 10, "inbox", "b");
    m.from = core::Address{"Max", "max@x.de"};
    m.body_text = "Hallo Jan,\n\nkannst du mir das schicken? Ich danke dir.\n\nLiebe Grüße";
    test::nachricht_speichern(s_, m);
    EXPECT_EQ(ermitteln({{"konto", "b"}, {"recipients", {"max@x.de"}}, {"messageId", "m1"}}),
              R"({"konto":"b","recipientStyles":[{"recipient":"max@x.de","form":"sie",)"
              R"("source":"user","updatedAt":5}]})");
}

TEST_F(Mailstil_, Fehler) {
    // The two sides of the upper limit: 50 recipients are accepted, 51 are refused.
    const json fuenfzig = json(std::vector<std::string>(50, "a@x.de"));
    const json einundfuenfzig = json(std::vector<std::string>(51, "a@x.de"));
    struct Fall {
        const char* name;
        json argumente;
        std::string erwartet;
    };
    // Every case is valid up to the argument it tests, because the checks run in a fixed order and
    // the first failure decides the text. "bezug_fehlt" uses account "b", where this test stores
    // no mail, though "m1" exists in "a".
    const Fall faelle[] = {
        {"ohne_konto",
         {{"recipients", {"a@x.de"}}},
         "Fehler: Postfach für die Anredeprüfung fehlt."},
        {"leeres_konto",
         {{"konto", " "}, {"recipients", {"a@x.de"}}},
         "Fehler: Postfach für die Anredeprüfung fehlt."},
        {"konto_zahl",
         {{"konto", 1}, {"recipients", {"a@x.de"}}},
         "Fehler: Postfach für die Anredeprüfung fehlt."},
        {"leer",
         {{"konto", "a"}, {"recipients", json::array()}},
         "Fehler: Eine bis 50 konkrete Empfängeradressen angeben."},
        {"text",
         {{"konto", "a"}, {"recipients", "a@x.de"}},
         "Fehler: Eine bis 50 konkrete Empfängeradressen angeben."},
        {"einundfuenfzig",
         {{"konto", "a"}, {"recipients", einundfuenfzig}},
         "Fehler: Eine bis 50 konkrete Empfängeradressen angeben."},
        {"kennung_zahl",
         {{"konto", "a"}, {"recipients", {"a@x.de"}}, {"messageId", 7}},
         "Fehler: Die Nachrichtenkennung muss ein Text sein."},
        {"bezug_fehlt",
         {{"konto", "b"}, {"recipients", {"a@x.de"}}, {"messageId", "m1"}},
         "Fehler: Die Bezugsmail ist in diesem Postfach nicht vorhanden."},
        {"keine_adresse",
         {{"konto", "a"}, {"recipients", {"a@x.de", "kein"}}},
         "Fehler: Empfängeradresse ist ungültig."},
        {"zahl_als_empfaenger",
         {{"konto", "a"}, {"recipients", {1}}},
         "Fehler: Empfängeradresse ist ungültig."},
    };
    // All cases share this one expectation, so the name is what tells a failing case apart.
    for (const auto& f : faelle) EXPECT_EQ(ermitteln(f.argumente), f.erwartet) << f.name;
    const auto r = mailstil_ermitteln(s_, {{"konto", "a"}, {"recipients", fuenfzig}});
    ASSERT_TRUE(r);
    // The same address 50 times gives 50 entries: duplicates are answered one by one, not merged.
    EXPECT_EQ(r->recipientStyles.size(), 50u);
}

TEST_F(Mailstil_, AnredeBestimmenOhneKontoNimmtHauptkonto) {
    // Makes "a" the main account, so the call without an account finds the row the user set there.
    ASSERT_TRUE(store::store_set_meta(s_, "ms_konto", "a"));
    auto a = anrede_bestimmen(s_, std::nullopt, "chefin@x.de", std::nullopt);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->source, "user");
    // The address is checked before the account is resolved or the store is read, so this fails as
    // `Ungueltig` and not as a store error.
    auto falsch = anrede_bestimmen(s_, std::nullopt, "kein", std::nullopt);
    ASSERT_FALSE(falsch);
    EXPECT_EQ(falsch.error().kind, AppError::Kind::Ungueltig);
    EXPECT_EQ(falsch.error().text(), "Empfängeradresse ist ungültig.");
    // An uncertain detection ("Hallo" and "LG" only) is no answer.
    auto unsicher = anrede_bestimmen(s_, "a", "neu@x.de", "Hallo Jan,\n\nanbei.\n\nLG");
    // The call itself succeeds: an uncertain form is a valid answer without a form, not a failure.
    ASSERT_TRUE(unsicher);
    EXPECT_EQ(unsicher->form, std::nullopt);
    EXPECT_EQ(unsicher->source, "unknown");
}

}  // namespace
}  // namespace kelvo::app
