// Which failed mail changes tell the outbox that the server does not know the message.
#include <gtest/gtest.h>

#include "standards/jmap/abgleich.hpp"
#include "standards/jmap/adapter.hpp"
#include "standards/jmap/testdata/attrappentest.hpp"

namespace kelvo::jmap {
namespace {

// Each row scripts the two replies and expects a failed change; the rows differ in whether that
// failure carries `unbekannt`. An empty `list` from Email/get sets it, while a message that is
// found but refused with "stateMismatch" must not.
TEST_F(JmapAttrappeTest, NurDasNichtGefundenMeldetDieNachrichtUnbekannt) {
    const struct {
        const char* name;
        nlohmann::json email_get;
        nlohmann::json email_set;
        bool unbekannt;
    } rows[] = {
        {"message gone", {{"state", "k"}, {"list", nlohmann::json::array()}}, {}, true},
        {"state mismatch",
         {{"state", "k"}, {"list", {{{"id", "e1"}, {"keywords", nlohmann::json::object()}}}}},
         {{"methodResponses", {{"error", {{"type", "stateMismatch"}}, "kelvo"}}}},
         false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        attrappe.methode = [&](const std::string& name, const nlohmann::json&) -> nlohmann::json {
            if (name == "Email/get") return r.email_get;
            if (name == "Email/set") return r.email_set;
            return nlohmann::json::object();
        };
        auto a = adapter();
        // "e1" is the id the second row's Email/get lists, so there the message counts as found.
        const auto mail = kennung_bilden(*a->sitzung(), "m1", "e1");
        auto antwort = a->apply_mutation({core::mutation::SetCategories{mail, {"b"}}});
        // The call itself succeeds even when the change fails: the failure sits in the outcome of
        // the single mutation, which front() reads.
        ASSERT_TRUE(antwort);
        const auto* f = std::get_if<core::outcome::Failed>(&antwort->front());
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->unbekannt, r.unbekannt) << f->message;
    }
}

}  // namespace
}  // namespace kelvo::jmap
