/*
 * Checks the answer search on a real test store for account "a": the fixture writes folders and
 * thread messages, and the tests compare the hits and the exact German notes. Hinweise grows one
 * store step by step, so each expected count includes the messages saved before it.
 */
#include "app/mail/antwort_suche.hpp"

#include <gtest/gtest.h>

#include "app/laufzeit/testdata/test_anbieter.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "store/mail/ordner.hpp"

namespace kelvo::app {
namespace {

using store::test::nachricht;

// Each test gets a fixture object of its own, and with it a fresh store.
struct Antworten : ::testing::Test {
    store::Store s = store::test::speicher_mit_konten();

    // Replaces the whole folder list, so a test can call it again to add the sent folder later. A
    // failed ASSERT leaves only this helper; the test itself runs on.
    void ordner(bool mit_gesendet, std::uint32_t gesendet_total = 0) {
        std::vector<core::Folder> f{test::ordner("inbox", core::FolderRole::inbox),
                                    test::ordner("Entwuerfe", core::FolderRole::drafts)};
        if (mit_gesendet)
            f.push_back(
                test::ordner("Sent", core::FolderRole::sent, {}, "Gesendet", gesendet_total));
        ASSERT_TRUE(store::store_replace_folders(s, "a", f));
    }
    // By default the message sits in thread "t" and comes from a foreign address, so it can count
    // as an answer only through its folder.
    void faden(std::string id, std::int64_t zeit, std::string folder, std::string von = "x@y.de",
               std::string thread = "t") {
        auto m = nachricht(std::move(id), zeit, std::move(folder));
        m.thread = std::move(thread);
        m.from = core::Address{std::nullopt, std::move(von)};
        test::nachricht_speichern(s, m);
    }
};

TEST_F(Antworten, AuswahlUndReihenfolge) {
    ordner(true);
    faden("frage", 100, "inbox");
    faden("frueher", 50, "Sent");             // before the question
    faden("entwurf", 150, "Entwuerfe", "a");  // drafts never count
    faden("gesendet", 200, "Sent");
    faden("eigen", 300, "inbox", "A");  // own address, other case
    // Later and in the same thread, but neither in the sent folder nor from the own address, so it
    // is no hit.
    faden("fremd", 400, "inbox");
    auto r = antwort_im_bestand_suchen(s, std::string_view("a"), "frage");
    ASSERT_TRUE(r) << r.error().text();
    ASSERT_EQ(r->treffer.size(), 2u);
    EXPECT_EQ(r->treffer[0].id, "eigen");
    EXPECT_EQ(r->treffer[0].woher, "eigen");
    EXPECT_EQ(r->treffer[1].id, "gesendet");
    EXPECT_EQ(r->treffer[1].woher, "gesendet");
    EXPECT_EQ(r->treffer[1].folderName, "Gesendet");
    EXPECT_EQ(r->hinweis, "");  // 1 of 0 reported: not partial
}

TEST_F(Antworten, Hinweise) {
    const std::string ohne_faden =
        " Zu dieser Nachricht hat der Anbieter keinen Gesprächsfaden geliefert — sie steht in der "
        "Ablage für sich allein.";
    ordner(false);
    // Thread and id are equal, which asks for the extra sentence, but without a sent folder the
    // search returns before adding it.
    faden("frage", 100, "inbox", "x@y.de", "frage");
    EXPECT_EQ(antwort_im_bestand_suchen(s, std::string_view("a"), "frage")->hinweis,
              "Die Antwort liegt nicht im lokalen Bestand. Ein Ordner „Gesendet“ ist in diesem "
              "Postfach nicht bekannt — solange er fehlt, kann die Antwort hier gar nicht liegen.");

    ordner(true, 480);
    EXPECT_EQ(antwort_im_bestand_suchen(s, std::string_view("a"), "frage")->hinweis,
              "Die Antwort liegt nicht im lokalen Bestand; der Ordner „Gesendet“ ist nicht "
              "abgeglichen (0 von 480 Nachrichten)." +
                  ohne_faden);

    // These lie in another thread, so they raise the local count to 120 without becoming hits.
    for (int i = 0; i < 120; ++i) faden("s" + std::to_string(i), 1, "Sent", "x@y.de", "anders");
    EXPECT_EQ(antwort_im_bestand_suchen(s, std::string_view("a"), "frage")->hinweis,
              "Im lokalen Bestand steht keine Antwort in diesem Gesprächsfaden. Der Ordner "
              "„Gesendet“ hat 120 von 480 Nachrichten hier — wurde von einem anderen Gerät "
              "geantwortet, fehlt sie noch." +
                  ohne_faden);

    // Now there is a hit, and the count rises to 121 of 480. The note speaks of further answers,
    // and the sentence about the missing thread is gone.
    faden("antwort", 200, "Sent", "x@y.de", "frage");
    EXPECT_EQ(antwort_im_bestand_suchen(s, std::string_view("a"), "frage")->hinweis,
              "Der Ordner „Gesendet“ ist nur zum Teil abgeglichen (121 von 480 Nachrichten) — "
              "weitere Antworten können hier fehlen.");
}

TEST_F(Antworten, UnbekannteNachricht) {
    auto r = antwort_im_bestand_suchen(s, std::string_view("a"), "nix");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "Nachricht nix nicht gefunden");
}

}  // namespace
}  // namespace kelvo::app
