/*
 * Runs the provider fetches against a TestAnbieter whose answers and failures each test sets by
 * hand, with the requested ids read back from abrufe. One kern serves several steps in a row, so
 * later expectations build on the provider state left by earlier ones. The failure entries are set
 * late in each test because nothing here takes them out again.
 */
#include "app/mail/anbieter_holen.hpp"

#include <gtest/gtest.h>

#include "app/laufzeit/testdata/test_anbieter.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"

namespace kelvo::app {
namespace {

// Sets just what the fetch tests look at: the id that is matched and a subject that tells two
// messages with the same id apart.
core::Message post(std::string id, std::string subject) {
    core::Message m;
    m.id = std::move(id);
    m.subject = std::move(subject);
    return m;
}

TEST(AnbieterHolen, NachrichtGenauDieseIdKontoOhneGrossKlein) {
    auto anbieter = std::make_shared<test::TestAnbieter>();
    auto geteilt = std::make_shared<test::TestAnbieter>();
    auto kern = test::kern_mit(anbieter, "Anna@X.de");
    kern.geteilte_postfaecher.emplace_back(
        "team@x.de", Kontozugang{store::test::speicher_mit_konten(), geteilt});
    // "M1x" has to be skipped although it comes first, and of the two messages with id "m1" the
    // earlier one wins.
    anbieter->abruf_antwort = {post("M1x", "anders"), post("m1", "erste"), post("m1", "zweite")};
    auto m = nachricht_vom_anbieter_holen(kern, "anna@x.DE", "m1");
    ASSERT_TRUE(m) << m.error().text();
    EXPECT_EQ(m->subject, "erste");
    EXPECT_EQ(anbieter->abrufe.back(), std::vector<std::string>{"m1"});

    geteilt->abruf_antwort = {post("M1", "umgeschrieben")};
    auto nicht = nachricht_vom_anbieter_holen(kern, "TEAM@x.de", "m1");
    EXPECT_EQ(nicht.error().text(), "Nachricht m1 nicht gefunden");
    EXPECT_EQ(nachricht_vom_anbieter_holen(kern, "b", "m1").error().text(),
              "Dieses Postfach ist nicht verbunden.");
    anbieter->fehler["fetch_message"] = core::BackendError::network("weg");
    EXPECT_EQ(nachricht_vom_anbieter_holen(kern, "anna@x.de", "m1").error().text(),
              "Postfach: Netzwerkfehler: weg");

    // The empty account name equals the empty main account here, so this text shows that the check
    // for a connected mailbox runs before the names are compared.
    auto leer = test::kern_ohne_postfach();
    EXPECT_EQ(nachricht_vom_anbieter_holen(leer, "", "m1").error().text(),
              "Bitte zuerst das Postfach verbinden.");
}

TEST(AnbieterHolen, AnhangUeberDasHauptkonto) {
    auto anbieter = std::make_shared<test::TestAnbieter>();
    anbieter->anhang = {{1, 2, 3}, "application/pdf"};
    auto kern = test::kern_mit(anbieter);
    auto a = anhang_vom_anbieter_holen(kern, " ", "m1", "1");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->bytes, (std::vector<std::uint8_t>{1, 2, 3}));
    anbieter->fehler["fetch_attachment"] =
        core::BackendError::unsupported("Anhänge kann dieser Anbieter nicht nachliefern.");
    EXPECT_EQ(anhang_vom_anbieter_holen(kern, std::nullopt, "m1", "1").error().text(),
              "Synchronisierung: Adapter: Nicht unterstützt: Anhänge kann dieser Anbieter nicht "
              "nachliefern.");
}

}  // namespace
}  // namespace kelvo::app

namespace kelvo::app {
namespace {

// Tells a success holding false from an error; the value is read only after r has proved to be a
// success.
bool nur_falsch(const AppResult<bool>& r) { return r && !*r; }

// Bringing a message back after an undone deletion: stored under the account
// looked up, false (not an error) when nothing can be found.
TEST(AnbieterHolen, NachschlagenUndSpeichern) {
    auto anbieter = std::make_shared<test::TestAnbieter>();
    auto kern = test::kern_mit(anbieter, "a");
    // Built with "fremd", yet the row is expected under "a": the account looked up replaces what
    // the provider's message carries.
    auto m = store::test::nachricht("m1", 1000, "inbox", "fremd");
    anbieter->abruf_antwort = {m};
    auto r = nachricht_nachschlagen(kern, " ", "m1");
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_TRUE(*r);
    EXPECT_EQ(store::test::text(kern.haupt.speicher,
                                "SELECT account || '/' || folder FROM messages WHERE id = 'm1'"),
              "a/inbox");

    // Three outcomes follow: an unconnected account and an empty answer are both false, while a
    // failed provider call is an error.
    EXPECT_TRUE(nur_falsch(nachricht_nachschlagen(kern, "b", "m1")));
    anbieter->abruf_antwort = {};
    EXPECT_TRUE(nur_falsch(nachricht_nachschlagen(kern, "a", "m1")));
    anbieter->fehler["fetch_message"] = core::BackendError::network("weg");
    auto f = nachricht_nachschlagen(kern, "a", "m1");
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error().text(), "Synchronisierung: Adapter: Netzwerkfehler: weg");
    auto leer = test::kern_ohne_postfach();
    EXPECT_TRUE(nur_falsch(nachricht_nachschlagen(leer, std::nullopt, "m1")));
}

}  // namespace
}  // namespace kelvo::app
