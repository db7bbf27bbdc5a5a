/*
 * Runs text_encoding_detect on byte strings and compares text, encoding name and kinds of warning.
 * lesen folds success and refusal into one Erwartet, so that pruefen can check both alike.
 * Separate tests cover the edge of the searched head, the cut at the text limit, the file size
 * limit and a comparison with stored data files.
 */
#include "dokument/klartext/klartext.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace kelvo::dokument {
namespace {

// Each char is converted modulo 256, so "\xE9" arrives as E9 whether char is signed or not.
std::vector<std::uint8_t> b(std::string_view s) { return {s.begin(), s.end()}; }

struct Erwartet {
    std::string text;
    std::string kodierung;
    std::vector<std::string> warnungen;
};

// A refusal comes back with its message as the text and "Fehler" as the encoding. Of the warnings
// only `art` is kept, so their counts and wording are not checked here.
Erwartet lesen(std::string_view bytes, std::uint64_t grenze = 8'388'608) {
    auto g = paketgrenzen_standard();
    g.max_text_bytes = grenze;
    auto k = text_encoding_detect(b(bytes), g);
    if (!k) return {officefehler_text(k.error()), "Fehler", {}};
    Erwartet e{k->text, k->kodierung, {}};
    for (const auto& w : k->warnungen) e.warnungen.push_back(w.art);
    return e;
}

void pruefen(const Erwartet& ist, const Erwartet& soll, std::string_view fall) {
    EXPECT_EQ(ist.text, soll.text) << fall;
    EXPECT_EQ(ist.kodierung, soll.kodierung) << fall;
    EXPECT_EQ(ist.warnungen, soll.warnungen) << fall;
}

// Joined from the opening words in officefehler_text and the detail given by text_encoding_detect;
// a change to either breaks the cases that use it.
const std::string kNull =
    "Die Datei ist kein gültiges Office-Dokument: sie enthält Null-Bytes und ist damit keine "
    "Textdatei";

TEST(Klartext, KodierungenUndReinigung) {
    // Inputs with zero bytes carry an explicit length, because a string built from a bare literal
    // ends at the first zero. Some literals are split because a hex escape would swallow a
    // following letter such as the e after \xDF.
    const struct {
        std::string bytes;
        Erwartet soll;
    } faelle[] = {
        {"", {"", "UTF-8", {}}},
        {"\xEF\xBB\xBF", {"", "UTF-8", {}}},
        {"\xFF\xFE", {"", "UTF-16", {}}},
        {"\xFE\xFF", {"", "UTF-16", {}}},
        {std::string(1, '\0'), {kNull, "Fehler", {}}},
        {"\xE9", {"é", "Windows-1252", {}}},
        {"A", {"A", "UTF-8", {}}},
        {"Gr\xFC\xDF"
         "e",
         {"Grüße", "Windows-1252", {}}},
        {"\x80\x81\x9F", {"€\uFFFDŸ", "Windows-1252", {}}},
        {"\xC3\xA9\xFC", {"Ã©ü", "Windows-1252", {}}},
        {"\xEF\xBB\xBF"
         "a\xE2\x82"
         "b\xC0\xAF"
         "c",
         {"a\uFFFDb\uFFFD\uFFFDc", "UTF-8", {}}},
        {"\xEF\xBB\xBF\xED\xA0\x80", {"\uFFFD\uFFFD\uFFFD", "UTF-8", {}}},
        {std::string("\xFF\xFE"
                     "A\0\xC4\0B",
                     7),
         {"AÄ", "UTF-16", {}}},
        {std::string("\xFE\xFF\0A\xD8\x3D\xDE\x00", 8), {"A😀", "UTF-16", {}}},
        {std::string("\xFF\xFE\x00\xD8"
                     "A\0",
                     6),
         {"\uFFFDA", "UTF-16", {}}},
        {std::string("\xFF\xFE\x00\xDC", 4), {"\uFFFD", "UTF-16", {}}},
        {std::string("\xFF\xFE"
                     "A\0\0\0",
                     6),
         {"A", "UTF-16", {"unlesbar"}}},
        {std::string("A\0", 2), {kNull, "Fehler", {}}},
        {"a\r\nb\rc", {"a\nbc", "UTF-8", {}}},
        {"x\ay\x7F\tz", {"xy\tz", "UTF-8", {"unlesbar"}}},
        {"\xC2\x85", {"\xC2\x85", "UTF-8", {}}},
    };
    for (const auto& f : faelle) pruefen(lesen(f.bytes), f.soll, f.bytes);
}

TEST(Klartext, NullErstAbDemAchttausendeinhundertzweiundneunzigstenByte) {
    std::string s(8192, 'a');
    // The zero sits at index 8192, just behind the searched head: the file is read, the zero
    // dropped and a warning given.
    pruefen(lesen(s + std::string(1, '\0') + "b"), {s + "b", "UTF-8", {"unlesbar"}}, "8192");
    // Index 8191 is the last one searched, so the same byte now refuses the whole file.
    s[8191] = '\0';
    pruefen(lesen(s), {kNull, "Fehler", {}}, "8191");
}

TEST(Klartext, SchnittAnDerGrenzeTeiltKeinZeichen) {
    // In "a\ab€x" at limit 4 the bell is dropped and noted, then € would need 2 + 3 = 5 bytes and
    // cuts. The x would fit but is no longer taken. In "abcd\r" even a character that would be
    // dropped counts as a cut once the text is full.
    const struct {
        std::string bytes;
        std::uint64_t grenze;
        Erwartet soll;
    } faelle[] = {
        {"abcd", 4, {"abcd", "UTF-8", {}}},
        {"abcde", 4, {"abcd", "UTF-8", {"abgeschnitten"}}},
        {"abcd\r", 4, {"abcd", "UTF-8", {"abgeschnitten"}}},
        {"abc€", 5, {"abc", "UTF-8", {"abgeschnitten"}}},
        {"a\ab€x", 4, {"ab", "UTF-8", {"abgeschnitten", "unlesbar"}}},
    };
    for (const auto& f : faelle) pruefen(lesen(f.bytes, f.grenze), f.soll, f.bytes);
}

TEST(Klartext, GroesseDerDatei) {
    auto g = paketgrenzen_standard();
    g.max_datei_bytes = 10;
    // Exactly at the limit is still allowed.
    EXPECT_TRUE(text_encoding_detect(std::vector<std::uint8_t>(10, 'a'), g));
    g = paketgrenzen_standard();
    // 73,400,320 is 70 times 1,048,576, which gives the even 70 MB in the message.
    const auto f = text_encoding_detect(std::vector<std::uint8_t>(73'400'320, 'a'), g);
    ASSERT_FALSE(f);
    EXPECT_EQ(officefehler_text(f.error()),
              "Das Dokument ist grösser, als der Betrachter zulässt (die Datei selbst — 70 MB, "
              "erlaubt sind 64 MB). Zum Ansehen bitte in einem Office-Programm öffnen.");
}

// The oracle: every byte that is not UTF-8, as Python's cp1252 codec decodes it.
TEST(Klartext, Windows1252WiePythonsCodec) {
    const auto lesen_datei = [](const char* name) {
        std::ifstream in(std::string(KELVO_DOKUMENT_TESTDATEN) + "/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    const auto roh = lesen_datei("cp1252.bin");
    // A file that cannot be opened reads as empty; stopping here shows that cause rather than a
    // mismatch of encodings.
    ASSERT_FALSE(roh.empty());
    pruefen(lesen(roh), {lesen_datei("cp1252.utf8"), "Windows-1252", {}}, "cp1252");
}

}  // namespace
}  // namespace kelvo::dokument
