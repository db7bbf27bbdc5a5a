/*
 * Pins the JSON that the MCP views put on the wire: rights spelled as words, and the key order of
 * two answer types, so a renamed or reordered field fails here.
 */
#include "app/mcp/sichten_mcp.hpp"

#include <gtest/gtest.h>

#include "core/testdata/datensaetze.hpp"

namespace kelvo::app {
namespace {

using core::test::schluessel;

TEST(SichtenMcp, KonfigurationMitRechtenAlsWoertern) {
    EXPECT_EQ(core::json::to_json(McpKonfigDto{
                  true, {Datenrecht::quarantaene_lesen, Datenrecht::dateien_lesen}, {}}),
              R"({"aktiv":true,"rechte":["quarantaene-lesen","dateien-lesen"],"automatisch":[]})");
}

TEST(SichtenMcp, SchluesselUndReihenfolgeDerAntworten) {
    const struct {
        const char* name;
        std::string ist;
        const char* soll;
    } faelle[] = {
        {"McpWerkzeugDto", schluessel<McpWerkzeugDto>(), "name,beschreibung,recht,bestaetigung"},
        {"McpFrageDto", schluessel<McpFrageDto>(), "marke,werkzeug,text,argumente"},
    };
    // The name is streamed in so that a failure says which type's keys differ.
    for (const auto& f : faelle) EXPECT_EQ(f.ist, f.soll) << f.name;
}

}  // namespace
}  // namespace kelvo::app
