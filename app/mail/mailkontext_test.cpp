#include "app/mail/mailkontext.hpp"

#include <gtest/gtest.h>

#include "app/laufzeit/testdata/test_kern.hpp"
#include "store/pim/anreden.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

core::Message mail(std::string id, std::int64_t zeit, std::string von, std::string text) {
    auto m = store::test::nachricht(std::move(id), zeit);
    m.thread = "t";
    m.from = core::Address{std::nullopt, std::move(von)};
    m.body_text = std::move(text);
    return m;
}

class Mailkontext_ : public ::testing::Test {
  protected:
    store::Store s_ = store::test::speicher_mit_konten();
};

TEST_F(Mailkontext_, FadenAbsenderUndAnrede) {
    // 22 messages in the thread; the mail itself is among the newest 20.
    for (int i = 0; i < 22; ++i)
        test::nachricht_speichern(s_, mail("m" + std::to_string(i), 1000 * (i + 1), "p@x.de",
                                           "Text " + std::to_string(i)));
    auto eigen = mail("m5", 6000, "A", "Meine Antwort");
    test::nachricht_speichern(s_, eigen);
    auto leer = mail("m6", 7000, "p@x.de", " \n ");
    test::nachricht_speichern(s_, leer);
    auto gemeint = mail("m10", 11000, "p@x.de", "Hallo Jan,\ndas passt bis morgen.\nLG");
    gemeint.from.name = "Petra";
    gemeint.subject = "Frage";
    test::nachricht_speichern(s_, gemeint);

    auto k = mailkontext_laden(s_, "a", "m10", nullptr);
    ASSERT_TRUE(k) << appfehler_text(k.error());
    EXPECT_EQ(k->konto, "a");
    EXPECT_EQ(k->absender, "Petra");
    EXPECT_EQ(k->betreff, "Frage");
    EXPECT_EQ(k->text, gemeint.body_text);
    // m2..m21 are the newest 20; m10 itself and the blank m6 are left out.
    ASSERT_EQ(k->verlauf.size(), 18u);
    EXPECT_EQ(k->verlauf.front(),
              (agent::VerlaufEintrag{"01.01.1970 00:00", "p@x.de", "Text 2", false}));
    EXPECT_EQ(k->verlauf[3],
              (agent::VerlaufEintrag{"01.01.1970 00:00", "A", "Meine Antwort", true}));
    EXPECT_EQ(k->verlauf.back().text, "Text 21");
    // "hallo" with a name and "LG" weigh du 2 against 0: not certain, so no form.
    EXPECT_FALSE(k->anrede);

    // A stored form wins over what the mail shows.
    ASSERT_TRUE(store::store_set_anrede(s_, "a", "p@x.de", store::Anrede::sie, 1));
    k = mailkontext_laden(s_, "a", "m10", nullptr);
    ASSERT_TRUE(k);
    EXPECT_EQ(k->anrede, agent::Anredeform::sie);
}

TEST_F(Mailkontext_, AlleinImFadenUndSichereErkennung) {
    auto m =
        mail("x", 5, "s@x.de", "Sehr geehrte Frau Roth,\n\nbitte senden Sie uns die Unterlagen.");
    m.thread = "allein";
    test::nachricht_speichern(s_, m);
    const auto k = mailkontext_laden(s_, "a", "x", nullptr);
    ASSERT_TRUE(k);
    EXPECT_TRUE(k->verlauf.empty());
    EXPECT_EQ(k->absender, "s@x.de");
    EXPECT_EQ(k->anrede, agent::Anredeform::sie);

    const auto fehlt = mailkontext_laden(s_, "a", "gibt-es-nicht", nullptr);
    ASSERT_FALSE(fehlt);
    EXPECT_EQ(appfehler_text(fehlt.error()), "Nachricht gibt-es-nicht nicht gefunden");
}

TEST_F(Mailkontext_, AnredeFuerMailSchreibtNurSichereFremdpost) {
    const std::string sie = "Sehr geehrter Herr Roth,\n\nkönnen Sie morgen liefern?";
    test::nachricht_speichern(s_, mail("fremd", 500, "Kunde@X.de", sie));
    test::nachricht_speichern(s_, mail("eigen", 500, "A", sie));
    test::nachricht_speichern(s_, mail("vage", 500, "v@x.de", "Hallo Jan,\nkurz: passt.\nLG"));

    EXPECT_EQ(anrede_fuer_mail(s_, "a", "eigen", 900).value(), std::nullopt);
    EXPECT_EQ(anrede_fuer_mail(s_, "a", "vage", 900).value(), std::nullopt);
    EXPECT_EQ(anrede_fuer_mail(s_, "a", "fehlt", 900).value(), std::nullopt);
    EXPECT_EQ(store::test::zahl(s_, "SELECT count(*) FROM anreden"), 0);

    // The row takes the earlier of now and the mail's time; the same mail again writes nothing new.
    EXPECT_EQ(anrede_fuer_mail(s_, "a", "fremd", 900).value(), agent::Anredeform::sie);
    const auto row = store::store_get_anrede(s_, "a", "kunde@x.de");
    ASSERT_TRUE(row && *row);
    EXPECT_EQ((*row)->wann_ms, 500);
    EXPECT_EQ((*row)->herkunft, store::AnredeHerkunft::erschlossen);

    // The user's choice is never replaced by an inference.
    ASSERT_TRUE(store::store_set_anrede(s_, "a", "kunde@x.de", store::Anrede::du, 1));
    EXPECT_EQ(anrede_fuer_mail(s_, "a", "fremd", 900).value(), std::nullopt);

    // Without an account the main account is taken; none set means a lookup in "".
    EXPECT_EQ(anrede_fuer_mail(s_, std::nullopt, "fremd", 900).value(), std::nullopt);
}

}  // namespace
}  // namespace kelvo::app
