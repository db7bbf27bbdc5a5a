// A first sync's closing work at a large folder, over the real standard-account
// provider and a real Dovecot: once the listing is through, the looks handed
// in meanwhile go between the pieces of that work instead of after the pass,
// and a look there brings its new mail without disturbing the rest.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/abgleich/abgleich.hpp"
#include "app/abgleich/einzelordner.hpp"
#include "app/konten/testdata/grosser_ordner.hpp"
#include "core/zeit/zeit.hpp"
#include "store/konten.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

using test::GrosserOrdner;

TEST_F(GrosserOrdner, BlickeGehenZwischenDieTeileDesAbschlusses) {
    Kern kern = kern_auf(ordner.pfad() / "tarvex.db");
    auto& s = kern.haupt.speicher;
    ASSERT_TRUE(store::store_add_account(s, "a", "A", "a@x.de", "imap"));
    const auto grundlinie = [&] {
        return store::test::zahl(s, "SELECT count(*) FROM baseline WHERE id != ''");
    };
    const auto markiert = [&] {
        return store::test::zahl(s, "SELECT count(*) FROM baseline WHERE id = ''") > 0;
    };

    // Each call while the listing's ids are still there: whether it was inside a step, and
    // whether the listing was still being collected.
    struct Aufruf {
        bool im_schritt;
        bool markiert;
    };
    std::vector<Aufruf> im_abschluss;
    std::uint64_t vom_blick = 0;
    Abgleichgrenzen grenzen;
    grenzen.zwischendurch = [&](bool im_schritt) {
        if (grundlinie() == 0) return;
        im_abschluss.push_back({im_schritt, markiert()});
        if (im_abschluss.size() > 1) return;
        // The watcher's look, with a mail that came meanwhile.
        ablegen("INBOX", mail::test::testnachricht("Neu im Abschluss", "abschluss@k"));
        Abgleichgrenzen blick;
        blick.seiten_je_ordner = blickseiten_allein;
        auto r = einzelordner_abgleichen(kern, "a", "INBOX", core::jetzt_ms(), blick);
        ASSERT_TRUE(r) << r.error().text();
        vom_blick = *r;
    };
    auto r = postfaecher_abgleichen(kern, {}, core::jetzt_ms(), grenzen);
    ASSERT_TRUE(r) << r.error().text();

    ASSERT_FALSE(im_abschluss.empty()) << "kein Blick, solange der Abschluss lief";
    EXPECT_FALSE(im_abschluss.front().im_schritt);
    EXPECT_FALSE(im_abschluss.front().markiert) << "der Blick kam, bevor die Auflistung endete";
    EXPECT_EQ(vom_blick, 1u);
    // Nothing of the listing is left, the look's mail is stored once beside every other.
    EXPECT_EQ(grundlinie(), 0);
    EXPECT_FALSE(markiert());
    EXPECT_EQ(gespeicherte_uids(s), server_uids());
    EXPECT_EQ(store::test::zahl(s,
                                "SELECT count(*) FROM messages WHERE subject = 'Neu im "
                                "Abschluss'"),
              1);
    EXPECT_EQ(store::test::zahl(s,
                                "SELECT count(*) FROM sync_state WHERE completed_at IS NOT "
                                "NULL AND collection = 'INBOX'"),
              1);
}

}  // namespace
}  // namespace kelvo::app
