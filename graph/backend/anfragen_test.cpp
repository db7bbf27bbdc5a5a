/*
 * Runs the adapter against scripted Graph answers and checks how its request helpers retry, wait,
 * name errors and limit what they accept. A test first hands `fake.skript` a list of paths with
 * status, body or headers, then calls the adapter from `adapter()` and looks at the result. The
 * fixture also records the requests and token fetches, which shows how many attempts a call made.
 * The counting of JSON values is tested directly, without the fixture.
 */
#include "graph/backend/anfragen.hpp"

#include <gtest/gtest.h>

#include "core/zeit/zeit.hpp"
#include "graph/testdata/graph_adapter.hpp"
#include "graph/transport.hpp"

namespace kelvo::graph {
namespace {

using nlohmann::json;
using test::GraphPostfach;

// Of the four scripted 503 answers the read uses three, its first attempt and two repeats. The
// write takes the fourth and stops there, so the request count goes from 3 to 4 and no further.
TEST_F(GraphPostfach, GatewayfehlerWerdenNurBeimLesenWiederholt) {
    fake.skript(json::array({{{"pfad", "/me/messages/X"}, {"status", 503}, {"mal", 4}}}));
    auto a = adapter();
    auto r = a->graph_get_json("/me/messages/X");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(),
              "Microsoft 365 antwortet gerade nicht (503). Kelvo versucht es beim n\u00E4chsten "
              "Abgleich erneut.");
    EXPECT_EQ(anfragen().size(), 3u);
    // Each attempt fetches the token anew, so three attempts make three fetches.
    EXPECT_EQ(tokenabrufe, 3);
    auto w = a->graph_write(GraphMethod::patch, "/me/messages/X", json{{"isRead", true}});
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error().kind, core::BackendError::Kind::Unavailable);
    EXPECT_EQ(anfragen().size(), 4u);
}

// Graph names its wait in Retry-After, as seconds or an HTTP date, on the whole answer and on
// each sub-answer of a `$batch`; without one (or with an unreadable one) 30 s.
TEST_F(GraphPostfach, ZuVieleAnfragenWartenSoLangeWieVerlangt) {
    struct Fall {
        const char* name;
        json kopf;
        std::uint64_t sekunden;
    };
    // A date in the past gives a wait of 0, not a negative number that would wrap in the unsigned
    // field.
    const Fall faelle[] = {
        {"Sekunden", {{"Retry-After", "5"}}, 5},
        {"Datum vorbei", {{"Retry-After", "Sun, 06 Nov 1994 08:49:37 GMT"}}, 0},
        {"ohne", json::object(), 30},
        {"unlesbar", {{"Retry-After", "bald"}}, 30},
    };
    auto a = adapter();
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // Status 429 is no gateway error, so each call ends after one answer. The header is
        // scripted in mixed case on purpose of both paths: stapel_lesen lowers the names of
        // sub-answers before "retry-after" is looked up. The sub-answer's id "0" is the position
        // of the one message asked for.
        fake.skript(json::array(
            {{{"pfad", "/me/messages/Y"}, {"status", 429}, {"kopf", f.kopf}},
             {{"pfad", "/$batch"},
              {"status", 200},
              {"body",
               {{"responses",
                 json::array({{{"id", "0"}, {"status", 429}, {"headers", f.kopf}}})}}}}}));
        auto ganz = a->graph_get_json("/me/messages/Y");
        ASSERT_FALSE(ganz);
        EXPECT_EQ(ganz.error(), core::BackendError::rate_limited(f.sekunden));
        auto teil = a->fetch_message({"M1"});
        ASSERT_FALSE(teil);
        EXPECT_EQ(teil.error(), core::BackendError::rate_limited(f.sekunden));
    }
    // A date ahead counts from now, rounded up.
    const auto spaeter = core::rfc2822_datum(core::jetzt_ms() + 90'000);
    // The last five characters are the numeric zone, such as "+0000"; an HTTP date has "GMT" in
    // that place.
    const std::string http = spaeter.substr(0, spaeter.size() - 5) + "GMT";
    fake.skript(json::array(
        {{{"pfad", "/me/messages/Y"}, {"status", 429}, {"kopf", {{"Retry-After", http}}}}}));
    auto datum = a->graph_get_json("/me/messages/Y");
    ASSERT_FALSE(datum);
    EXPECT_EQ(datum.error().kind, core::BackendError::Kind::RateLimited);
    // The date has whole seconds only and some time passes before the answer is read, so the wait
    // can fall short of 90. The lower bound leaves room for a slow run, the upper one for rounding
    // up.
    EXPECT_GE(datum.error().retry_after_secs(), 85u);
    EXPECT_LE(datum.error().retry_after_secs(), 91u);
}

// Covers five ways an answer can fail. The 401 with an HTML body ends as a protocol error, not as
// an auth error, so an unreadable body is reported before graph_check_status judges the status. A
// body cut off in transit counts as a network error.
TEST_F(GraphPostfach, KaputteAntwortenWerdenBenannt) {
    const std::string html = "<html>" + std::string(300, 'x') + "</html>";
    fake.skript(json::array({
        {{"pfad", "/me/messages/H"}, {"status", 200}, {"body", html}},
        {{"pfad", "/me/messages/C"},
         {"status", 200},
         {"body", "{\"id\":\"C\""},
         {"abschneiden", true}},
        {{"pfad", "/me/messages/K"}, {"status", 401}, {"body", "<html>Anmeldung</html>"}},
        {{"pfad", "/me/messages/N"}, {"status", 501}, {"body", {{"error", {{"message", "Nein"}}}}}},
        {{"pfad", "/me/messages/L"}, {"status", 404}},
    }));
    auto a = adapter();
    auto h = a->graph_get_json("/me/messages/H");
    ASSERT_FALSE(h);
    EXPECT_EQ(h.error().kind, core::BackendError::Kind::Protocol);
    // The page has 313 characters, and the message quotes just the first 200 and an ellipsis.
    EXPECT_TRUE(h.error().message.ends_with(html.substr(0, 200) + " \u2026")) << h.error().message;
    auto c = a->graph_get_json("/me/messages/C");
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().kind, core::BackendError::Kind::Network);
    auto k = a->graph_get_json("/me/messages/K");
    EXPECT_EQ(k.error().kind, core::BackendError::Kind::Protocol);
    auto n = a->graph_get_json("/me/messages/N");
    EXPECT_EQ(n.error().text(), "Der Server meldet einen Fehler (501): /me/messages/N: Nein");
    auto l = a->graph_get_json("/me/messages/L");
    // Without a body there is no error.message, so the text falls back to the status.
    EXPECT_EQ(l.error(), core::BackendError::not_found("/me/messages/L: HTTP 404"));
}

// Containers and the values in them count, object keys do not. The fifth case makes 5: the object,
// the array under "a", its two empty objects and the string under "b". Brackets, commas and
// escaped quotes inside strings must not change the count.
TEST(GraphJson, WerteWerdenOhneParsenGezaehlt) {
    const std::pair<const char*, std::size_t> faelle[] = {
        {"1", 1},
        {"[]", 1},
        {"[ ]", 1},
        {"[1,2,3]", 4},
        {"[[],[]]", 3},
        {R"({"a":[{},{}],"b":"x,[{"})", 5},
        {R"( { "a" : [ 1 ] } )", 3},
        {R"(["\",[", "\\", ","])", 4},
    };
    for (const auto& [text, werte] : faelle) EXPECT_EQ(graph_json_werte(text), werte) << text;
}

// Checks the limit on values in one answer and the limit on entries in one page, the latter from
// both sides: 1,001 entries fail and 1,000 pass.
TEST_F(GraphPostfach, WasEineAntwortAufbautHatGrenzen) {
    std::string winzig = "{\"value\":[[]";
    for (int k = 0; k < 700'000; ++k) winzig += ",[]";
    winzig += "]}";
    json zu_viele = json::array();
    for (int k = 0; k <= 1000; ++k) zu_viele.push_back({{"id", "m" + std::to_string(k)}});
    json genug = json::array();
    for (int k = 0; k < 1000; ++k) genug.push_back({{"id", "m" + std::to_string(k)}});
    fake.skript(json::array({
        {{"pfad", "/me/messages/W"}, {"status", 200}, {"body", winzig}},
        {{"pfad", "/me/mailFolders/Z/messages"},
         {"status", 200},
         {"body", json{{"value", zu_viele}}.dump()}},
        {{"pfad", "/me/mailFolders/G/messages"},
         {"status", 200},
         {"body", json{{"value", genug}}.dump()}},
    }));
    auto a = adapter();
    auto w = a->graph_get_json("/me/messages/W");
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error().kind, core::BackendError::Kind::Protocol);
    // 700,003 values: the outer object, the array under "value", its first empty array and the
    // 700,000 added by the loop.
    EXPECT_NE(w.error().text().find("Antwort baut zu viel auf (700003 Werte"), std::string::npos)
        << w.error().text();
    auto z = a->graph_get_all_pages("/me/mailFolders/Z/messages", {});
    ASSERT_FALSE(z);
    EXPECT_EQ(z.error().kind, core::BackendError::Kind::Protocol);
    EXPECT_NE(z.error().message.find("mehr als 1000 Einträge auf einer Seite"), std::string::npos)
        << z.error().message;
    auto g = a->graph_get_all_pages("/me/mailFolders/G/messages", {});
    ASSERT_TRUE(g) << g.error().text();
    ASSERT_EQ(g->size(), 1000u);
    // The last id shows that the full page arrived in its order.
    EXPECT_EQ(g->back().at("id"), "m999");
}

}  // namespace
}  // namespace kelvo::graph
