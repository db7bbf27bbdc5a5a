/*
 * Runs raw request heads through mcp_http_guard and compares the status it returns, row by row.
 * The rows share one McpServerState, whose provider the guard does not touch. The closed state
 * comes last because the flag stays off for the rest of the test.
 */
#include "mcp/waechter.hpp"

#include <gtest/gtest.h>

#include "mcp/testdata/testquelle.hpp"

namespace kelvo::mcp {
namespace {

const std::string kSchluessel(64, 'a');

// Lines in `felder` must end in CRLF, since only the request line and the closing empty line are
// added here. A head that does not parse fails the test but yields an empty head, so the run goes
// on.
platform::Anfragekopf kopf(const std::string& felder) {
    auto k = platform::anfragekopf_lesen("POST /mcp HTTP/1.1\r\n" + felder + "\r\n");
    EXPECT_TRUE(k) << felder;
    return k.value_or(platform::Anfragekopf{});
}

TEST(McpWaechter, PrueftHerkunftHostUndSchluesselInDieserReihenfolge) {
    McpServerState zustand(kSchluessel, "127.0.0.1:38473", std::make_shared<test::Testquelle>());
    const std::string host = "Host: 127.0.0.1:38473\r\n";
    const std::string traeger = "Authorization: Bearer " + kSchluessel + "\r\n";
    struct Fall {
        std::string felder;
        std::uint16_t status;
    };
    const std::vector<Fall> faelle = {
        {host + traeger, 0},
        {host + traeger + "Origin: null\r\n", 403},
        {host + traeger + "Origin: http://127.0.0.1:38473\r\n", 403},
        {host + traeger + "Origin:\r\n", 403},
        {"Host: localhost:38473\r\n" + traeger, 403},
        {"Host: 127.0.0.1\r\n" + traeger, 403},
        {host + host + traeger, 403},
        {traeger, 403},
        // The count of authorization comes before the value of host.
        {"Host: localhost:38473\r\n", 401},
        {host + host, 403},
        {host, 401},
        {host + "Authorization: bearer " + kSchluessel + "\r\n", 401},
        {host + "Authorization: Bearer " + kSchluessel + "b\r\n", 401},
        {host + "Authorization: Bearer " + kSchluessel.substr(1) + "\r\n", 401},
        {host + "Authorization: Bearer  " + kSchluessel + "\r\n", 401},
        {host + traeger + traeger, 401},
        {host + "Authorization: Bearer " + kSchluessel + "\xc3\xa4\r\n", 401},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(mcp_http_guard(zustand, kopf(f.felder)), f.status) << f.felder;
    }

    // Being closed outranks the other checks: the empty head would otherwise get 403 for its
    // missing host.
    zustand.offen.store(false);
    EXPECT_EQ(mcp_http_guard(zustand, kopf(host + traeger)), 503);
    EXPECT_EQ(mcp_http_guard(zustand, kopf("")), 503);
}

}  // namespace
}  // namespace kelvo::mcp
