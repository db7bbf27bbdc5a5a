#include "app/laufzeit/im_betrieb.hpp"

#include <gtest/gtest.h>

#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

AppResult<std::int64_t> zaehlen(store::Store& s) {
    auto n = s.db().ausfuehren("DELETE FROM gibt_es_nicht");
    if (!n) return std::unexpected(AppError::store(std::move(n.error())));
    return *n;
}

// The kind-keeping step and the command body's step answer the same text; only the first
// keeps the store's kind for the roads that decide by it.
TEST(ImBetrieb, LeserBehaeltDieArtMitDemselbenText) {
    Betrieb b;
    b.leser = std::make_shared<core::Gesperrt<store::Store>>(std::in_place,
                                                             store::test::speicher_mit_konten());
    auto mit_art = im_leser(b, zaehlen);
    ASSERT_FALSE(mit_art);
    EXPECT_EQ(mit_art.error().kind, AppError::Kind::Store);
    auto als_text = unter_leser(b, zaehlen);
    ASSERT_FALSE(als_text);
    EXPECT_EQ(als_text.error(), mit_art.error().text());

    b.leser->sperren()->vergiften();
    auto vergiftet = im_leser(b, zaehlen);
    ASSERT_FALSE(vergiftet);
    EXPECT_EQ(vergiftet.error().text(), kKernUnklar);
    EXPECT_EQ(unter_leser(b, zaehlen).error(), kKernUnklar);
}

}  // namespace
}  // namespace kelvo::app
