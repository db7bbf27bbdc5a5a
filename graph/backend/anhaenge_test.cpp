/*
 * Downloads attachments through the adapter from the answers the fixture holds ready, and checks
 * bytes, media type and error text.
 */
#include "graph/backend.hpp"

#include <gtest/gtest.h>

#include "graph/testdata/graph_adapter.hpp"

namespace kelvo::graph {
namespace {

using nlohmann::json;
using test::GraphPostfach;

// A1 is a file whose Base64 content decodes to "ab", A4 has content that strict decoding refuses,
// and A3 is an attached mail whose raw text must come through with its CRLF line ends.
TEST_F(GraphPostfach, AnhaengeHerunterladen) {
    auto a = adapter();
    auto datei = a->fetch_attachment("M1", "A1");
    ASSERT_TRUE(datei) << datei.error().text();
    EXPECT_EQ(std::string(datei->bytes.begin(), datei->bytes.end()), "ab");
    EXPECT_EQ(datei->mime_type, "text/plain");
    auto kaputt = a->fetch_attachment("M1", "A4");
    EXPECT_EQ(kaputt.error().text(),
              "Unerwartete Antwort des Anbieters: Graph hat einen besch\u00E4digten Dateiinhalt "
              "geliefert.");
    auto mail = a->fetch_attachment("M1", "A3");
    ASSERT_TRUE(mail) << mail.error().text();
    EXPECT_EQ(mail->mime_type, "message/rfc822");
    EXPECT_EQ(std::string(mail->bytes.begin(), mail->bytes.end()),
              "From: a@example.org\r\n\r\nInhalt\r\n");
}

}  // namespace
}  // namespace kelvo::graph
