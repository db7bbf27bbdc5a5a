/*
 * Pins down which JSON shapes count as a decision or a text file, and with which messages others
 * are refused. Texts and parsed values go through their own entry points.
 */
#include "mitarbeiter/entscheidung/entscheidung.hpp"

#include <gtest/gtest.h>

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

TEST(Entscheidung, FormenUndFehler) {
    // The one value that every accepted text must give, whether it is written as an object or as
    // an array.
    const Entscheidung erwartet{"Hallo", "mail.lesen", "{\"id\":1}", {}};
    // An empty `fehleranfang` on a bad case means that only the refusal is checked, not its
    // wording. Three array elements suffice because `followUps` has a default; two do not. That
    // default covers a missing key, not an explicit null.
    const struct {
        std::string text;
        bool gut;
        std::string fehleranfang;
    } faelle[] = {
        {R"({"werkzeug":"mail.lesen","antwort":"Hallo","argumente":"{\"id\":1}","extra":[1]})",
         true, ""},
        {R"(["Hallo","mail.lesen","{\"id\":1}"])", true, ""},
        {R"(["Hallo","mail.lesen","{\"id\":1}",[]] )"
         "\n",
         true, ""},
        {R"(["Hallo","mail.lesen"])", false,
         "invalid length 2, expected struct Entscheidung with 4 elements"},
        {R"({"antwort":"Hallo","werkzeug":"mail.lesen"})", false, "missing field `argumente`"},
        {R"({"antwort":"Hallo","werkzeug":"mail.lesen","argumente":"{}","followUps":null})", false,
         ""},
        {R"({"antwort":"a","antwort":"b","werkzeug":"","argumente":""})", false,
         "duplicate field `antwort`"},
        {R"("text")", false, ""},
        {R"({"antwort":"Hallo","werkzeug":"mail.lesen","argumente":"{\"id\":1}"} x)", false, ""},
    };
    for (const auto& f : faelle) {
        auto e = entscheidung_aus_text(f.text);
        ASSERT_EQ(e.has_value(), f.gut) << f.text << (e ? "" : ": " + e.error().text);
        if (e) {
            EXPECT_EQ(*e, erwartet) << f.text;
        } else if (!f.fehleranfang.empty()) {
            EXPECT_NE(e.error().text.find(f.fehleranfang), std::string::npos) << e.error().text;
        }
    }
    // Follow-ups may mix types; here an object and a number come back unchanged and in order.
    auto mit = entscheidung_aus_wert(
        {{"antwort", ""}, {"werkzeug", ""}, {"argumente", ""}, {"followUps", {{{"a", 1}}, 2}}});
    ASSERT_TRUE(mit);
    EXPECT_EQ(mit->followUps, (std::vector<json>{{{"a", 1}}, 2}));
    // A bare number is neither of the two shapes.
    EXPECT_FALSE(entscheidung_aus_wert(json(5)));
    // A decision kept in a payload has no follow-ups.
    EXPECT_TRUE(entscheidung_aus_wert({{"antwort", "a"}, {"werkzeug", "w"}, {"argumente", "{}"}})
                    ->followUps.empty());
}

TEST(Entscheidung, TextdateienDerNachricht) {
    auto d =
        chat_textdateien_lesen(json::parse(R"([{"name":"a.txt","text":"A","x":1},["b.csv","B"]])"));
    ASSERT_TRUE(d) << d.error();
    EXPECT_EQ(*d, (std::vector<ChatTextFile>{{"a.txt", "A"}, {"b.csv", "B"}}));
    // A default-constructed `json` is null, the case of a message without files.
    EXPECT_TRUE(chat_textdateien_lesen(json())->empty());
    // Both fields are required: a missing `text`, a bare string as element and an array of three
    // values each fail the whole list.
    EXPECT_FALSE(chat_textdateien_lesen(json::parse(R"([{"name":"a"}])")));
    EXPECT_FALSE(chat_textdateien_lesen(json::parse(R"(["a.txt"])")));
    EXPECT_FALSE(chat_textdateien_lesen(json::parse(R"([["a","b","c"]])")));
}

}  // namespace
}  // namespace kelvo::mitarbeiter
