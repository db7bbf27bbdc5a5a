#include "platform/fenster/fenster_bruecke.hpp"

#include <gtest/gtest.h>

namespace kelvo::platform {
namespace {

using namespace std::string_literals;

// The same escapes as the JSON writer: the answer is valid JSON and UTF-8
// whatever bytes came in.
TEST(FensterBruecke, JsonTextEscaptWieDerJsonSchreiber) {
    const struct {
        const char* name;
        std::string text;
        std::string json;
    } faelle[] = {
        {"zeichen", "a\"b\\c", R"("a\"b\\c")"},
        {"steuerzeichen", "\b\f\n\r\t\x01\x1f"s + "\0"s, R"("\b\f\n\r\t\u0001\u001f\u0000")"},
        {"del_bleibt", "\x7f", "\"\x7f\""},
        {"utf8_bleibt", "gr\xc3\xbc\xc3\x9f \xf0\x9f\x98\x80 \xe2\x80\xa8",
         "\"gr\xc3\xbc\xc3\x9f \xf0\x9f\x98\x80 \xe2\x80\xa8\""},
        {"ungueltig",
         "a\xff"
         "b\xc3",
         "\"a\xef\xbf\xbd"
         "b\xef\xbf\xbd\""},
        {"ueberlang", "\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
        {"surrogat", "\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
    };
    for (const auto& f : faelle) EXPECT_EQ(json_zeichenkette(f.text), f.json) << f.name;
}

}  // namespace
}  // namespace kelvo::platform
