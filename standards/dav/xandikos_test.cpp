// Xandikos as a second server: another discovery layout (home sets under /user/, prefixed
// namespaces), conditional writes, a DELETE of a gone entry, and multigets.
#include <gtest/gtest.h>

#include "platform/testdata/testordner.hpp"
#include "standards/dav/carddav.hpp"
#include "standards/dav/eintrag.hpp"
#include "standards/dav/erkennung.hpp"
#include "standards/dav/testdata/xandikos.hpp"

namespace kelvo::dav {
namespace {

using core::BackendError;
using test::Xandikos;

const BackendError kGeaendert = BackendError::other(
    "Dieser Eintrag wurde inzwischen an anderer Stelle geändert. Bitte neu synchronisieren und die Änderung "
    "erneut prüfen.");

TEST(Xandikos, ErkennungSchreibenLoeschenLaden) {
    platform::test::Testordner ordner;
    Xandikos x(ordner.pfad());
    auto teil = dav_teil_bauen("k", DavServer{x.basis() + "/", "user"}, DavServer{x.basis() + "/", "user"}, "g", "g");
    ASSERT_TRUE(teil);
    const auto kalender = dav_erkennung(*teil->caldav);
    ASSERT_TRUE(kalender) << kalender.error().message;
    ASSERT_EQ(kalender->size(), 1u);
    EXPECT_EQ((*kalender)[0].url.text(), x.basis() + "/user/calendars/calendar/");
    const auto buecher = dav_erkennung(*teil->carddav);
    ASSERT_TRUE(buecher) << buecher.error().message;
    ASSERT_EQ(buecher->size(), 1u);
    const auto buch = (*buecher)[0].url.text();

    std::vector<Kennung> kennungen;
    for (int i = 0; i < 3; ++i) {
        const auto n = std::to_string(i);
        const auto k = dav_eintrag_schreiben(*core::Url::lesen(buch + "k" + n + ".vcf"), *teil->carddav,
                                             "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:x" + n + "\r\nFN:P" + n + "\r\nEND:VCARD\r\n",
                                             "text/vcard; charset=utf-8", nullptr);
        ASSERT_TRUE(k) << k.error().message;
        kennungen.push_back(*k);
    }
    // If-None-Match over an entry, and a stale If-Match: 412.
    const auto adresse = *core::Url::lesen(kennungen[0].href);
    EXPECT_EQ(dav_eintrag_schreiben(adresse, *teil->carddav, "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:x0\r\nFN:Q\r\nEND:VCARD\r\n",
                                    "text/vcard", nullptr),
              std::unexpected(kGeaendert));
    auto alt = kennungen[0];
    alt.etag = "\"veraltet\"";
    EXPECT_EQ(dav_eintrag_schreiben(adresse, *teil->carddav, "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:x0\r\nFN:Q\r\nEND:VCARD\r\n",
                                    "text/vcard", &alt),
              std::unexpected(kGeaendert));

    const auto kontakte = carddav_kontakte_laden(*teil, buch);
    ASSERT_TRUE(kontakte) << kontakte.error().message;
    EXPECT_EQ(kontakte->size(), 3u);

    // Xandikos answers 404 to a DELETE of a gone entry: deleting it again succeeds.
    EXPECT_TRUE(dav_eintrag_loeschen(*teil->carddav, adresse, kennungen[0], "text/vcard"));
    EXPECT_TRUE(dav_eintrag_loeschen(*teil->carddav, adresse, kennungen[0], "text/vcard"));
}

}  // namespace
}  // namespace kelvo::dav
