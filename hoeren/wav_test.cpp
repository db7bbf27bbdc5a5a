/*
 * Builds WAV files byte by byte and checks what wav_lesen makes of them. The helpers append to a
 * growing buffer: numbers go into chunks, chunks into a RIFF frame, and wav joins these steps for
 * the usual file. One test compares outcomes as text, refusals included; the other compares the
 * samples themselves after a walk over unusual chunks.
 */
#include "hoeren/wav.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelvo::hoeren {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Lowest byte first, as the reader expects: 16000 is 0x3E80 and becomes 80 3E 00 00.
void u32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
void u16(Bytes& b, std::uint16_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
// The size is given apart from the content so that a header can claim more than follows. No pad
// byte is added; a caller with an odd size appends it.
void chunk(Bytes& b, std::string_view id, const Bytes& inhalt, std::uint32_t groesse) {
    b.insert(b.end(), id.begin(), id.end());
    u32(b, groesse);
    b.insert(b.end(), inhalt.begin(), inhalt.end());
}
// Gives 16 bytes, the least wav_lesen accepts, with the channels at offset 2, the rate at 4 and
// the bits at 14. One channel of 16 bits at 16000 Hz makes 32000 bytes a second and 2 a frame.
Bytes fmt_inhalt(std::uint16_t kanaele, std::uint32_t rate, std::uint16_t bits) {
    Bytes f;
    u16(f, 1);
    u16(f, kanaele);
    u32(f, rate);
    u32(f, rate * kanaele * bits / 8);
    u16(f, std::uint16_t(kanaele * bits / 8));
    u16(f, bits);
    return f;
}
Bytes riff(const Bytes& chunks) {
    Bytes b{'R', 'I', 'F', 'F'};
    // The 4 counts the "WAVE" mark, which belongs to the size. wav_lesen does not look at this
    // field.
    u32(b, std::uint32_t(chunks.size() + 4));
    b.insert(b.end(), {'W', 'A', 'V', 'E'});
    b.insert(b.end(), chunks.begin(), chunks.end());
    return b;
}
// A file as the page writes it: "fmt " then "data".
Bytes wav(std::uint16_t kanaele, std::uint32_t rate, std::uint16_t bits, const Bytes& daten) {
    Bytes c;
    const auto f = fmt_inhalt(kanaele, rate, bits);
    chunk(c, "fmt ", f, std::uint32_t(f.size()));
    chunk(c, "data", daten, std::uint32_t(daten.size()));
    return riff(c);
}

// Success shows only the number of samples, which is enough to tell "0 Proben" from a recording
// refused as empty.
std::string ergebnis(const Bytes& b) {
    const auto r = wav_lesen(b);
    if (!r) return diktatfehler_text(r.error());
    return std::to_string(r->size()) + " Proben";
}

// Every refusal in the order the checks run, and what passes.
TEST(WavLesen, PruefungenInIhrerReihenfolge) {
    // Two samples at the ends of the range, -32768 and 32767, low byte first.
    const Bytes zwei{0x00, 0x80, 0xff, 0x7f};
    Bytes nur_kopf = riff({});
    Bytes zwoelf = nur_kopf;  // "RIFF", size, "WAVE": 12 bytes
    Bytes neunzehn = zwoelf;
    // Seven more bytes make 19, one short of a whole chunk header, so the walk never starts.
    neunzehn.insert(neunzehn.end(), {'d', 'a', 't', 'a', 1, 0, 0});
    // Cut one byte before the end of "WAVE".
    Bytes elf(zwoelf.begin(), zwoelf.begin() + 11);
    Bytes kein_riff = wav(1, 16000, 16, zwei);
    kein_riff[0] = 'X';
    Bytes kurzes_fmt;
    // Fourteen bytes are too few for the format, so the rate stays 0 although a good "data" chunk
    // follows.
    chunk(kurzes_fmt, "fmt ", Bytes(14, 0), 14);
    chunk(kurzes_fmt, "data", zwei, 4);

    // The format is right but no samples follow, so this file gets past the format checks and is
    // reported as empty.
    Bytes ohne_data;
    const auto f = fmt_inhalt(1, 16000, 16);
    chunk(ohne_data, "fmt ", f, 16);

    // The 44100 Hz stereo row breaks two rules and must name the rate, which is checked before the
    // channels.
    const struct {
        const char* name;
        Bytes bytes;
        std::string erwartet;
    } faelle[] = {
        {"elf_bytes", elf, "Die Aufnahme ist unbrauchbar: das ist keine WAV-Datei"},
        {"kein_riff", kein_riff, "Die Aufnahme ist unbrauchbar: das ist keine WAV-Datei"},
        {"nur_kopf", zwoelf, "Die Aufnahme ist unbrauchbar: sie hat 0 Hz statt 16000 Hz"},
        {"neunzehn_bytes", neunzehn, "Die Aufnahme ist unbrauchbar: sie hat 0 Hz statt 16000 Hz"},
        {"kurzes_fmt", riff(kurzes_fmt),
         "Die Aufnahme ist unbrauchbar: sie hat 0 Hz statt 16000 Hz"},
        {"stereo_44100", wav(2, 44100, 16, zwei),
         "Die Aufnahme ist unbrauchbar: sie hat 44100 Hz statt 16000 Hz"},
        {"stereo_16000", wav(2, 16000, 16, zwei),
         "Die Aufnahme ist unbrauchbar: sie hat 2 Kanäle statt einem"},
        {"acht_bit", wav(1, 16000, 8, zwei),
         "Die Aufnahme ist unbrauchbar: sie hat 8 Bit statt 16"},
        {"ohne_data", riff(ohne_data), "Die Aufnahme ist leer."},
        {"leeres_data", wav(1, 16000, 16, {}), "Die Aufnahme ist leer."},
        {"ein_byte", wav(1, 16000, 16, {7}), "0 Proben"},
        {"zwei_proben", wav(1, 16000, 16, zwei), "2 Proben"},
    };
    for (const auto& c : faelle) EXPECT_EQ(ergebnis(c.bytes), c.erwartet) << c.name;
}

// The walk skips foreign chunks, honours pad bytes, takes the last "data" and
// what is there of a chunk whose size runs past the end.
TEST(WavLesen, KettenDerDatei) {
    const auto f = fmt_inhalt(1, 16000, 16);
    Bytes c;
    chunk(c, "LIST", {'a', 'b', 'c'}, 3);  // odd: one pad byte follows
    // The content of "LIST" ends at byte 23, and its odd size moves the next chunk to 24. Without
    // this byte the walk would miss "fmt ".
    c.push_back(0);
    chunk(c, "fmt ", f, 16);
    // Replaced by the next "data" chunk, so its sample must not show up in the result.
    chunk(c, "data", {1, 0}, 2);
    // Claims 99 bytes but holds 7, so the reader takes the 7 up to the end of the file and stops
    // there.
    chunk(c, "data", {0x00, 0x80, 0xff, 0x7f, 0x00, 0x40, 0x09}, 99);
    const auto r = wav_lesen(riff(c));
    ASSERT_TRUE(r) << diktatfehler_text(r.error());
    // Six whole bytes of seven: the odd last byte is dropped.
    EXPECT_EQ(*r, (std::vector<float>{-1.0f, 32767.0f / 32768.0f, 0.5f}));
}

}  // namespace
}  // namespace kelvo::hoeren
