/*
 * Feeds small hand-built files to safetensors_lesen and compares the outcome as text. datei lays
 * out the bytes and ergebnis turns either result into one string, so good and broken files share
 * one table.
 */
#include "hoeren/safetensors.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace kelvo::hoeren {
namespace {

// A nonzero laenge is written in place of the header's real length, to let the two disagree; 0
// stands for the real length.
std::vector<std::uint8_t> datei(const std::string& kopf, std::size_t daten,
                                std::uint64_t laenge = 0) {
    if (!laenge) laenge = kopf.size();
    std::vector<std::uint8_t> b(8);
    for (int i = 0; i < 8; ++i) b[std::size_t(i)] = std::uint8_t(laenge >> (8 * i));
    b.insert(b.end(), kopf.begin(), kopf.end());
    for (std::size_t i = 0; i < daten; ++i) b.push_back(std::uint8_t(i));
    return b;
}

std::string ergebnis(const std::vector<std::uint8_t>& b) {
    const auto t = safetensors_lesen(b);
    if (!t) return t.error();
    std::string s;
    // The map is sorted by name, so the text has a fixed order.
    for (const auto& [name, x] : *t) s += name + ":" + std::to_string(x.daten.size()) + " ";
    return s;
}

// Each range is checked against its shape and the data behind the header.
TEST(Safetensors, KopfUndBereiche) {
    // Tensor a needs 2 * 2 * 4 = 16 bytes and b, with no dimensions, one value of 4. That makes
    // 20, so a file with 19 data bytes cuts off b alone.
    const std::string gut =
        R"({"__metadata__":{"format":"pt"},"a":{"dtype":"F32","shape":[2,2],"data_offsets":[0,16]},)"
        R"("b":{"dtype":"F32","shape":[],"data_offsets":[16,20]}})";
    // In the "ueberlauf" row the element count would wrap to 0 in 64 bits and match the empty
    // range [0, 0], so only the overflow check can refuse it.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string erwartet;
    } faelle[] = {
        {"gut", datei(gut, 20), "a:16 b:4 "},
        {"zu_kurz", {1, 0, 0}, "Die Datei ist kürzer als ihr Kopf."},
        {"kopf_zu_gross", datei("{}", 0, 100'000'001), "Der Kopf ist mit 100000001 Bytes zu groß."},
        {"kopf_ueber_ende", datei("{}", 0, 3), "Der Kopf reicht über das Dateiende hinaus."},
        {"daten_fehlen", datei(gut, 19), "Tensor b liegt außerhalb der Datei."},
        {"verkehrt", datei(R"({"a":{"dtype":"F32","shape":[0],"data_offsets":[4,0]}})", 4),
         "Tensor a liegt außerhalb der Datei."},
        {"form_passt_nicht",
         datei(R"({"a":{"dtype":"F32","shape":[3],"data_offsets":[0,16]}})", 16),
         "Tensor a hat 16 Bytes, seine Form verlangt 12."},
        {"ueberlauf",
         datei(R"({"a":{"dtype":"F32","shape":[4294967296,4294967296],"data_offsets":[0,0]}})", 0),
         "Tensor a ist zu groß."},
        {"doppelt", datei(R"({"a":{"dtype":"F32","shape":[],"data_offsets":[0,4]},"a":{}})", 4),
         "Der Kopf ist unlesbar: duplicate field `a` at line 1 column 56"},
        {"kein_objekt", datei("[]", 0), "Der Kopf ist kein JSON-Objekt."},
        {"ohne_form", datei(R"({"a":{"dtype":"F32","data_offsets":[0,4]}})", 4),
         "Tensor a ist unlesbar: missing field `shape`"},
    };
    for (const auto& f : faelle) EXPECT_EQ(ergebnis(f.bytes), f.erwartet) << f.name;
}

}  // namespace
}  // namespace kelvo::hoeren
