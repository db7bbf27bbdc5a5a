/*
 * Feeds hand-written streams through a Stromleser and compares what comes out, then checks the
 * functions that work on finished text. The `lesen` helper follows the order a real caller needs:
 * feed parts, stop once `fertig` is set, then finish exactly once. It returns a Gelesen, whose
 * comparison lets one stream be checked under every split in two.
 */
#include "agent/strom.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvo::agent {
namespace {

// Holds only the results of a reading; the buffers for unfinished lines and bytes are left out.
struct Gelesen {
    std::string inhalt, gedanken;
    std::optional<std::string> grund;
    Verbrauch verbrauch;
    bool kaputt = false, fertig = false;
    friend bool operator==(const Gelesen&, const Gelesen&) = default;
};

Gelesen lesen(const std::vector<std::string_view>& teile) {
    Stromleser l;
    for (auto t : teile) {
        strom_bytes_anfuegen(l, t);
        if (l.fertig) break;
    }
    strom_abschliessen(l);
    return {l.inhalt, l.gedanken, l.abbruchgrund, l.verbrauch, l.kaputt, l.fertig};
}

// One stream with the awkward cases together: a comment line, an `event:` line, mixed line ends, a
// null finish reason, thoughts under two names, characters of two and three bytes, and usage
// beside empty `choices`.
const std::string kStrom =
    ": keep-alive\r\n"
    "event: message\n"
    "data: "
    "{\"choices\":[{\"delta\":{\"reasoning_content\":\"hm\"},\"finish_reason\":null}]}\r\n\r\n"
    "data: {\"choices\":[{\"delta\":{\"content\":\"{\\\"a\\\":\\\"Grüße \"}}]}\n\n"
    "data: {\"choices\":[{\"delta\":{\"content\":\"€\\\"}\",\"reasoning\":\"!\"},"
    "\"finish_reason\":\"stop\"}]}\n\n"
    "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":12,\"completion_tokens\":7}}\n\n"
    "data: [DONE]\n";

TEST(Strom, JedeTeilungGibtDasselbe) {
    const auto ganz = lesen({kStrom});
    EXPECT_EQ(ganz.inhalt, "{\"a\":\"Grüße €\"}");
    EXPECT_EQ(ganz.gedanken, "hm!");
    EXPECT_EQ(ganz.grund, "stop");
    EXPECT_EQ(ganz.verbrauch, (Verbrauch{12, 7}));
    EXPECT_TRUE(ganz.fertig);
    EXPECT_FALSE(ganz.kaputt);
    const std::string_view s = kStrom;
    // Both ends are included, so an empty first or last part is covered too. Some splits fall
    // inside ü or €, or between `\r` and `\n`.
    for (std::size_t i = 0; i <= s.size(); ++i) {
        EXPECT_EQ(lesen({s.substr(0, i), s.substr(i)}), ganz) << "geteilt bei " << i;
    }
    // And byte by byte: characters split over three parts are assembled.
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < s.size(); ++i) bytes.push_back(s.substr(i, 1));
    EXPECT_EQ(lesen(bytes), ganz);
}

TEST(Strom, NachDoneNurDerselbeTeil) {
    const std::string nach = "data: {\"choices\":[{\"delta\":{\"content\":\"b\"}}]}\n";
    // Both parts hold a `b`. The one behind `[DONE]` in the same part is still read, the second
    // part is never fed, so the result is `b` and not `bb`.
    EXPECT_EQ(lesen({"data: [DONE]\n" + nach, nach}).inhalt, "b");
}

TEST(Strom, FaelleUndSchaeden) {
    struct Fall {
        const char* name;
        std::string text;
        std::string inhalt;
        Verbrauch verbrauch;
        bool kaputt;
        std::optional<std::string> grund = std::nullopt;
    };
    // Damage sets `kaputt` but keeps what was read before, as the `a` in front of the byte FF
    // shows. Empty or broken JSON behind `data:` is damage, whereas an error event or the
    // upper-case `DATA:` merely gives no content. Counts are bent into range: 5.9 becomes 5, -1
    // and 0.5 become 0. A lone C3 at the end could still have become a character, so it only
    // counts as damage when the reading is finished.
    const std::vector<Fall> faelle = {
        {"ganzes Dokument ohne Strom",
         R"( {"choices":[{"message":{"content":"{}"},"finish_reason":"stop"}],"usage":{"prompt_tokens":3,"completion_tokens":2}} )",
         "{}",
         {3, 2},
         false,
         "stop"},
        {"kein usage", "data: {\"choices\":[{\"delta\":{\"content\":\"x\"}}]}\n", "x", {}, false},
        {"input_tokens",
         "data: {\"usage\":{\"input_tokens\":4,\"output_tokens\":5.9}}\n",
         "",
         {4, 5},
         false},
        {"prompt_tokens null",
         "data: {\"usage\":{\"prompt_tokens\":null,\"input_tokens\":4,\"completion_tokens\":-1}}\n",
         "",
         {0, 0},
         false},
        {"riesig",
         "data: {\"usage\":{\"prompt_tokens\":99999999999,\"completion_tokens\":0.5}}\n",
         "",
         {4294967295u, 0},
         false},
        {"leere Nutzlast", "data:\n", "", {}, true},
        {"kaputtes JSON", "data: {\"choices\n", "", {}, true},
        {"kein UTF-8",
         "data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\n\xff data: x\n",
         "a",
         {},
         true},
        {"letzte Zeile ohne Zeilenende",
         "data: {\"choices\":[{\"delta\":{\"content\":\"z\"}}]}",
         "z",
         {},
         false},
        {"unvollständiges Zeichen am Ende",
         "data: {\"choices\":[{\"delta\":{\"content\":\"z\"}}]}\n\xc3",
         "z",
         {},
         true},
        {"Fehlerereignis", "data: {\"error\":{\"message\":\"kaputt\"}}\n", "", {}, false},
        {"zwei Abbruchgründe",
         "data: {\"choices\":[{\"finish_reason\":null}]}\ndata: "
         "{\"choices\":[{\"finish_reason\":\"length\"}]}\n",
         "",
         {},
         false,
         "length"},
        {"DATA groß", "DATA: {\"choices\":[{\"delta\":{\"content\":\"x\"}}]}\n", "", {}, false},
    };
    for (const auto& f : faelle) {
        const auto g = lesen({f.text});
        EXPECT_EQ(g.inhalt, f.inhalt) << f.name;
        EXPECT_EQ(g.verbrauch, f.verbrauch) << f.name;
        EXPECT_EQ(g.kaputt, f.kaputt) << f.name;
        EXPECT_EQ(g.grund, f.grund) << f.name;
    }
}

TEST(Strom, GedankenUndZaun) {
    struct Fall {
        std::string text, gedanken, antwort;
    };
    // Only leading think blocks are taken off, so the one after `x` stays in the answer. A fence
    // without a line feed gives an empty answer, as its opening line is not finished.
    const std::vector<Fall> faelle = {
        {"<think>ich überlege</think>\n {\"a\":1}", "ich überlege", "{\"a\":1}"},
        {"<think>a</think><think>b</think>x <think>c</think>", "ab", "x <think>c</think>"},
        {"<think>nur gedacht", "nur gedacht", ""},
        {"```json\n{\"a\":1}\n```\n", "", "{\"a\":1}"},
        {"```json", "", ""},
        {"  {\"a\":1}  ", "", "{\"a\":1}"},
    };
    for (const auto& f : faelle) {
        const auto t = gedanken_abtrennen(f.text);
        EXPECT_EQ(t.gedanken, f.gedanken) << f.text;
        EXPECT_EQ(t.antwort, f.antwort) << f.text;
    }
}

TEST(Strom, Teilantwort) {
    EXPECT_EQ(teilantwort_lesen(R"( { "antwort" : "Hallo\nWelt")"), "Hallo\nWelt");
    // The cut escape is taken off byte by byte until the literal parses, which leaves Grü.
    EXPECT_EQ(teilantwort_lesen(R"({"antwort":"Grü\u00)"), "Grü");
    EXPECT_EQ(teilantwort_lesen(R"({"antwort":"fertig","x":1})"), "fertig");
    EXPECT_EQ(teilantwort_lesen(R"({"antwort":")"), "");
    // The lone backslash would escape the added quote, so it has to go first.
    EXPECT_EQ(teilantwort_lesen(R"({"antwort":"a\)"), "a");
    // The key must come first in the object; a later `antwort` is not searched for.
    EXPECT_EQ(teilantwort_lesen(R"({"x":"a","antwort":"b"})"), std::nullopt);
    EXPECT_EQ(teilantwort_lesen(R"({"antwort":1})"), std::nullopt);
    EXPECT_EQ(teilantwort_lesen(""), std::nullopt);
    // The literal is never closed, so this takes the path for cut text and checks that the limit
    // of 16,000 holds there as well.
    const std::string lang = "{\"antwort\":\"" + std::string(20000, 'x');
    EXPECT_EQ(teilantwort_lesen(lang)->size(), 16000u);
}

}  // namespace
}  // namespace kelvo::agent
