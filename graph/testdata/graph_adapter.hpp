#pragma once

// For tests: the Graph adapter against the fake, as the own mailbox of
// "max@example.com" (GraphPostfach, with graph/testdata/postfach.json) or
// with the PIM fixture (GraphPim).

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "graph/backend.hpp"
#include "graph/testdata/graph_fake.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::graph::test {

using nlohmann::json;
namespace fs = std::filesystem;

class GraphPostfach : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(fake.bereit()); }

    std::unique_ptr<GraphAdapter> adapter(std::optional<std::string> inhaber = std::nullopt,
                                          GraphGrenzen grenzen = {}) {
        auto t = graph_transport_neu(
            [this]() -> std::expected<std::string, std::string> {
                ++tokenabrufe;
                if (token_fehlt) return std::unexpected(std::string("Keine Anmeldung."));
                return std::string("kp-1-1-0");
            },
            fake.wurzel(), grenzen);
        EXPECT_TRUE(t.has_value());
        return graph_adapter_neu(
            konto, std::move(inhaber), *t, journal,
            GraphPausen{std::chrono::milliseconds(1), std::chrono::milliseconds(1)});
    }

    // The logged requests without the test's own.
    json anfragen() const { return fake.protokoll(); }

    GraphFake fake;
    platform::test::Testordner ordner;
    fs::path journal = ordner / "versandjournal";
    std::string konto = "max@example.com";
    std::atomic<int> tokenabrufe{0};
    bool token_fehlt = false;
};

// The calendar, To Do, contacts, notes, rules and settings of a mailbox at the
// fake with graph/testdata/pim.json.
class GraphPim : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(fake.bereit()); }

    std::unique_ptr<GraphAdapter> adapter() {
        auto t = graph_transport_neu(
            [] { return std::expected<std::string, std::string>("kp-pim"); }, fake.wurzel());
        EXPECT_TRUE(t.has_value());
        return graph_adapter_neu("max@example.com", std::nullopt, *t, ordner / "versandjournal");
    }
    // The requests that changed something.
    std::vector<json> schreibende() const {
        std::vector<json> aus;
        for (const auto& e : fake.protokoll())
            if (e["methode"] != "GET") aus.push_back(e);
        return aus;
    }

    GraphFake fake{"graph/testdata/pim.json"};
    platform::test::Testordner ordner;
};

inline constexpr std::int64_t k1Mai8Uhr = 1714550400000;  // 2024-05-01T08:00:00Z

}  // namespace kelvo::graph::test
