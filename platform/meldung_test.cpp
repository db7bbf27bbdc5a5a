/*
 * Checks the fallback without a display: no window, and the text on standard error.
 */
#include "platform/meldung.hpp"

#include <gtest/gtest.h>

#include "platform/testdata/testordner.hpp"

namespace kelvo::platform {
namespace {

TEST(Meldung, OhneAnzeigeAufStandardfehler) {
    test::Umgebung umgebung;
    umgebung.setzen("DISPLAY", std::nullopt);
    // Empty rather than removed, so both forms of "no display" are covered.
    umgebung.setzen("WAYLAND_DISPLAY", "");
    EXPECT_FALSE(anzeige_vorhanden());
    EXPECT_FALSE(meldungsfenster_zeigen("Fenra Kelvo – Datenschutz", "Text", MeldungsArt::fehler));

    testing::internal::CaptureStderr();
    // The percent sign and line breaks must come out unchanged.
    meldung_zeigen("Fenra Kelvo – Datenschutz", "Zeile 1\n\n100 % sicher");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Fenra Kelvo – Datenschutz: Zeile 1\n\n100 % sicher\n");
}

}  // namespace
}  // namespace kelvo::platform
