/*
 * Checks the avatar down to single pixels, the disclosure switch against raw stored values, and
 * the JSON form of Disclosure. For the picture, the data URL is decoded with base64_dekodieren and
 * fed to cairo through a small reader over memory. It has to be drawable where the test runs,
 * otherwise the test stops with the reason.
 */
#include "app/komposition/kel_avatar.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <vector>

#include "app/komposition/base64.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

// pos is the next unread byte and never passes the end of daten, so the subtraction in png_lesen
// cannot wrap. The decoded bytes must outlive the view.
struct PngLeser {
    std::string_view daten;
    std::size_t pos = 0;
};

cairo_status_t png_lesen(void* q, unsigned char* ziel, unsigned int laenge) {
    auto* l = static_cast<PngLeser*>(q);
    // Cairo expects exactly laenge bytes, so a short rest is an error and not a partial read.
    if (l->daten.size() - l->pos < laenge) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(ziel, l->daten.data() + l->pos, laenge);
    l->pos += laenge;
    return CAIRO_STATUS_SUCCESS;
}

std::uint8_t alpha(cairo_surface_t* s, int x, int y) {
    const unsigned char* zeile =
        cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    // Alpha is the top byte of a native-endian 32-bit pixel, so the shift works on either byte
    // order. With a stride of 480, pixel (5, 2) starts at byte 2 * 480 + 4 * 5 = 980.
    std::uint32_t pixel;
    std::memcpy(&pixel, zeile + 4 * x, 4);
    return static_cast<std::uint8_t>(pixel >> 24);
}

// The PNG behind the data URL: 120 × 120, transparent outside the drawing.
TEST(KelAvatar, PngMitDurchsichtigenEcken) {
    std::vector<std::future<const std::expected<std::string, std::string>*>> gleichzeitig;
    for (int i = 0; i < 4; ++i)
        gleichzeitig.push_back(std::async(std::launch::async, [] { return &kel_avatar_png(); }));
    const auto& gezeichnet = kel_avatar_png();
    // Addresses are compared, not texts: all threads must get the one shared object.
    for (auto& f : gleichzeitig) EXPECT_EQ(f.get(), &gezeichnet);
    ASSERT_TRUE(gezeichnet) << gezeichnet.error();
    const std::string& url = *gezeichnet;
    EXPECT_EQ(*kel_avatar_png(), url);

    constexpr std::string_view kAnfang = "data:image/png;base64,";
    ASSERT_TRUE(url.starts_with(kAnfang));
    const auto png = base64_dekodieren(std::string_view(url).substr(kAnfang.size()));
    ASSERT_TRUE(png);
    PngLeser leser{*png};
    cairo_surface_t* bild = cairo_image_surface_create_from_png_stream(png_lesen, &leser);
    ASSERT_EQ(cairo_surface_status(bild), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(bild), 120);
    EXPECT_EQ(cairo_image_surface_get_height(bild), 120);
    // Cairo requires a flush before the pixel memory is read directly.
    cairo_surface_flush(bild);
    for (const auto& [x, y] : {std::pair{0, 0}, {119, 0}, {0, 119}, {119, 119}, {5, 5}})
        EXPECT_EQ(alpha(bild, x, y), 0) << x << "," << y;
    // The centre of the drawing, 50 of 100 units, falls on pixel 60 of 120.
    EXPECT_EQ(alpha(bild, 60, 60), 255);  // the dark face
    cairo_surface_destroy(bild);
}

TEST(KelAvatar, Schalter) {
    auto s = store::test::speicher_mit_konten();
    EXPECT_EQ(kel_mail_disclosure_lesen(s), true);
    for (const auto& [wert, an] :
         {std::pair{"0", false}, {"1", true}, {"false", true}, {"", true}, {" 0", true}}) {
        // Written past the setter, to cover values it would not store itself.
        ASSERT_TRUE(store::store_set_meta(s, "kel_mail_disclosure_enabled", wert));
        EXPECT_EQ(kel_mail_disclosure_lesen(s), an) << wert;
    }
    ASSERT_TRUE(kel_mail_disclosure_schreiben(s, false));
    EXPECT_EQ(
        store::test::text(s, "SELECT value FROM meta WHERE key='kel_mail_disclosure_enabled'"),
        "0");
    EXPECT_EQ(kel_mail_disclosure_lesen(s), false);
    ASSERT_TRUE(kel_mail_disclosure_schreiben(s, true));
    EXPECT_EQ(kel_mail_disclosure_lesen(s), true);
}

TEST(KelAvatar, DisclosureJson) {
    EXPECT_EQ(core::json::from_json<Disclosure>(R"({"senderName":""})"), Disclosure{""});
    EXPECT_EQ(core::json::from_json<Disclosure>(R"(["Anna"])"), Disclosure{"Anna"});
    EXPECT_EQ(core::json::to_json(Disclosure{"Anna"}), R"({"senderName":"Anna"})");
    // An empty name is accepted above, but a missing senderName is an error.
    const auto ohne = core::json::from_json<Disclosure>(R"({"name":"Anna"})");
    ASSERT_FALSE(ohne);
    const auto zahl = core::json::from_json<Disclosure>("7");
    ASSERT_FALSE(zahl);
    EXPECT_NE(zahl.error().text().find("struct Disclosure"), std::string::npos)
        << zahl.error().text();
}

}  // namespace
}  // namespace kelvo::app
