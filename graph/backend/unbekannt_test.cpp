// Which failed changes tell the outbox that the service does not know the message.
#include <gtest/gtest.h>

#include "graph/backend.hpp"
#include "graph/testdata/graph_adapter.hpp"

namespace kelvo::graph {
namespace {

using test::GraphPostfach;

// The second row flags M1 and fails only because the sign-in is missing, so a failure alone must
// not set unbekannt.
TEST_F(GraphPostfach, NurDasNichtGefundenMeldetDieNachrichtUnbekannt) {
    const struct {
        const char* name;
        core::Mutation auftrag;
        bool ohne_anmeldung;
        bool unbekannt;
    } rows[] = {
        {"unknown message", core::mutation::Flag{"weg", false}, false, true},
        {"no sign-in", core::mutation::Flag{"M1", true}, true, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Assigned on every pass before adapter() builds a request, so the first row runs signed
        // in and no row inherits the value of the one before it.
        token_fehlt = r.ohne_anmeldung;
        auto a = adapter()->apply_mutation({r.auftrag});
        ASSERT_TRUE(a);
        const auto* f = std::get_if<core::outcome::Failed>(&a->front());
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->unbekannt, r.unbekannt) << f->message;
    }
}

}  // namespace
}  // namespace kelvo::graph
