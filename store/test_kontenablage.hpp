#pragma once

// Test helper: a fresh tarvex.db in a temporary folder of its own for each
// test, with the accounts a test asks for.

#include <filesystem>
#include <initializer_list>
#include <optional>

#include <gtest/gtest.h>

#include "platform/testdata/testordner.hpp"
#include "store/konten.hpp"
#include "store/store.hpp"

namespace kelvo::store::test {

class Kontenablage : public ::testing::Test {
  protected:
    // Opens tarvex.db in the folder and adds each account with the same text
    // as id, address and name, provider "graph". Call through
    // ASSERT_NO_FATAL_FAILURE.
    void ablage_oeffnen(std::initializer_list<const char*> konten) {
        auto s = store::store_oeffnen(ordner / "tarvex.db");
        ASSERT_TRUE(s) << s.error().text();
        db.emplace(std::move(*s));
        for (const auto* k : konten) ASSERT_TRUE(store::store_add_account(*db, k, k, k, "graph"));
    }

    platform::test::Testordner testordner;
    const std::filesystem::path ordner = testordner.pfad();
    // Declared after the folder, so the connection closes before it goes.
    std::optional<store::Store> db;
};

}  // namespace kelvo::store::test
