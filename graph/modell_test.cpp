/*
 * Checks the escaping of path segments, the length of the mail field list and the reading of Graph
 * time values, including the exact error texts.
 */
#include "graph/modell.hpp"

#include <gtest/gtest.h>

namespace kelvo::graph {
namespace {

using nlohmann::json;

TEST(GraphModell, PfadsegmenteWerdenByteweiseMaskiert) {
    // An id may contain "/", which unescaped would split the path into two segments.
    EXPECT_EQ(graph_escape_segment("AAMk+/="), "AAMk%2B%2F%3D");
    // One character becomes two escapes, because its UTF-8 form has the bytes C3 and BC.
    EXPECT_EQ(graph_escape_segment("\u00FC"), "%C3%BC");
    EXPECT_EQ(graph_escape_segment("a-b.c_d~e"), "a-b.c_d~e");
    EXPECT_EQ(graph_escape_segment("team@example.org"), "team%40example.org");
    EXPECT_EQ(graph_mail_select.size(), 197u);  // with sentDateTime, the Date the list orders by
}

TEST(GraphModell, Zeitangaben) {
    // Digits after the second are dropped, so .1234567 adds no 123 ms. A missing zone counts as
    // UTC, and a written Z outweighs the timeZone member.
    const std::pair<const char*, std::expected<std::int64_t, std::string>> faelle[] = {
        {R"({"dateTime":"2026-03-01T10:00:00.1234567","timeZone":"UTC"})", 1772359200000},
        {R"({"dateTime":"2026-03-01T10:00:00"})", 1772359200000},
        {R"({"dateTime":"2026-03-01T10:00:00Z","timeZone":"Pacific"})", 1772359200000},
        {R"({"dateTime":"2026-03-01T10:00:00","timeZone":"W. Europe Standard Time"})",
         std::unexpected("Zeitzone \u201EW. Europe Standard Time\u201C l\u00E4sst sich nicht "
                         "umrechnen \u2014 angefordert war UTC")},
        {R"({"dateTime":"2026-03-01T10:00:00+1"})",
         std::unexpected("unlesbarer Zeitversatz \u201E+1\u201C")},
        {R"({"dateTime":"gestern"})", std::unexpected("unlesbare Zeitangabe \u201Egestern\u201C")},
        {R"({"timeZone":"UTC"})", std::unexpected(std::string("Zeitangabe ohne dateTime"))},
    };
    // Comparing the whole expected value covers both results and error texts; the input is printed
    // to identify a failing row.
    for (const auto& [text, erwartet] : faelle)
        EXPECT_EQ(graph_datetime_read(json::parse(text)), erwartet) << text;
}

}  // namespace
}  // namespace kelvo::graph
