/*
 * Computes the window icon from formulas instead of loading an image. zeichnen walks over the
 * pixels and averages several calls of probe for each; probe builds the colour at one point by
 * laying glow, ring and star over the square with ueber. Colours stay doubles from 0 to 1 until
 * zeichnen rounds them to bytes. fenstersymbol keeps the finished array and hands out a view of
 * it.
 */
#include "shell/fenstersymbol.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace kelvo::shell {
namespace {

// Channels from 0 to 1, with the colour not multiplied by `a`.
struct Farbe {
    double r, g, b, a;
};

// Paints `oben` over `unten` (straight alpha).
Farbe ueber(Farbe unten, Farbe oben) {
    const double a = oben.a + unten.a * (1 - oben.a);
    // Two fully transparent colours would otherwise divide by zero in `kanal`.
    if (a <= 0) return {0, 0, 0, 0};
    auto kanal = [&](double o, double u) { return (o * oben.a + u * unten.a * (1 - oben.a)) / a; };
    return {kanal(oben.r, unten.r), kanal(oben.g, unten.g), kanal(oben.b, unten.b), a};
}

// One sample point of the logo, coordinates in pixels of the 32 × 32 square.
Farbe probe(double x, double y) {
    constexpr double kante = kSymbolKante;
    constexpr double radius = 7;  // soft corners
    // dx and dy measure how far the point lies outside the inner span from 7 to 25, and are 0
    // within it. At (0.125, 0.125) both are 6.875, and 94.5 > 49 makes the point transparent. At
    // (16, 31.9) only dy = 6.9 counts, so the straight edge stays filled.
    const double dx = std::max({radius - x, x - (kante - radius), 0.0});
    const double dy = std::max({radius - y, y - (kante - radius), 0.0});
    if (dx * dx + dy * dy > radius * radius) return {0, 0, 0, 0};
    Farbe f{0x1c / 255.0, 0x18 / 255.0, 0x38 / 255.0, 1};  // dark indigo

    const double mx = 16, my = 17.5;
    const double abstand = std::hypot(x - mx, y - my);
    // The glow around the ring, then the ring itself in shifting colours.
    const double schein = std::exp(-std::pow((abstand - 8.5) / 4.0, 2)) * 0.45;
    f = ueber(f, {0.49, 0.36, 1.0, schein});
    if (std::abs(abstand - 8.5) < 1.4) {
        const double winkel = std::atan2(y - my, x - mx);
        // y grows downwards, so t runs from 0 at the top of the ring to 1 at the bottom. The sine
        // gives the same value at both ends of the range of atan2, so the colour has no seam on
        // the left.
        const double t = (std::sin(winkel) + 1) / 2;
        f = ueber(f, {0.56 + 0.44 * t, 0.83 - 0.23 * t, 1.0 - 0.17 * t, 1});
    }
    // The four-pointed star on top of the ring: |x|^0.5 + |y|^0.5 <= r^0.5.
    const double sx = std::abs(x - mx) / 5.0, sy = std::abs(y - 8.0) / 5.0;
    if (std::sqrt(sx) + std::sqrt(sy) <= 1.0) f = ueber(f, {1, 1, 1, 1});
    return f;
}

std::array<std::uint8_t, kSymbolKante * kSymbolKante * 4> zeichnen() {
    std::array<std::uint8_t, kSymbolKante * kSymbolKante * 4> pixel{};
    constexpr int stufen = 4;  // 4 × 4 samples a pixel smooth the edges
    for (int y = 0; y < kSymbolKante; ++y) {
        for (int x = 0; x < kSymbolKante; ++x) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int j = 0; j < stufen; ++j) {
                for (int i = 0; i < stufen; ++i) {
                    const Farbe p = probe(x + (i + 0.5) / stufen, y + (j + 0.5) / stufen);
                    // Weighting by alpha keeps the black of transparent samples out of the colour.
                    // With 8 of 16 samples inside, r / a is still the full indigo and only alpha
                    // drops, to 128.
                    r += p.r * p.a;
                    g += p.g * p.a;
                    b += p.b * p.a;
                    a += p.a;
                }
            }
            const auto stelle = static_cast<std::size_t>((y * kSymbolKante + x) * 4);
            const auto byte = [](double v) {
                return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
            };
            pixel[stelle] = byte(a > 0 ? r / a : 0);
            pixel[stelle + 1] = byte(a > 0 ? g / a : 0);
            pixel[stelle + 2] = byte(a > 0 ? b / a : 0);
            pixel[stelle + 3] = byte(a / (stufen * stufen));
        }
    }
    return pixel;
}

}  // namespace

std::span<const std::uint8_t> fenstersymbol() {
    // Static, so the returned span stays valid after the call and each call gives the same
    // address.
    static const auto pixel = zeichnen();
    return pixel;
}

}  // namespace kelvo::shell
