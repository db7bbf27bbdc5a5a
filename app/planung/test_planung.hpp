/*
 * A test fixture that gives each test its own planning environment: a fresh data folder, an open
 * store in it and an in-memory key store. Tests first fill the store with accounts, settings and
 * sign-ins through the helpers, then pass umgebung() to the code under test. Both sides work on
 * the same folder and the same sign-in store, so what a helper writes is what the tested function
 * finds.
 */
#pragma once

// For tests: a data folder with tarvex.db and the Exchange accounts a test
// asks for, as the account connection stores them.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/planung/postfach.hpp"
#include "auth/speicher.hpp"
#include "platform/schluesselbund.hpp"
#include "platform/testdata/testordner.hpp"
#include "store/konten.hpp"
#include "store/store.hpp"

namespace kelvo::app::test {

class Planungsablage : public ::testing::Test {
  protected:
    // The helpers dereference db_, so a derived fixture that overrides SetUp has to call this one
    // first.
    void SetUp() override {
        auto db = store::store_open_in_data_dir(ordner);
        ASSERT_TRUE(db) << db.error().text();
        db_.emplace(std::move(*db));
    }
    store::Store& db() { return *db_; }
    // The id also goes in as the third account value. Settings are written one by one after the
    // account exists; a failed ASSERT leaves only this helper, not the calling test.
    void konto(const std::string& id, const std::string& name,
               std::vector<std::pair<std::string, std::string>> werte) {
        ASSERT_TRUE(store::store_add_account(*db_, id, name, id, "ews"));
        for (auto& [k, v] : werte) ASSERT_TRUE(store::store_set_account_setting(*db_, id, k, v));
    }
    // An Exchange main account and, when `haupt` is given, a shared mailbox under it.
    void ews_konto(const std::string& id, const std::string& server, const std::string& name = "") {
        konto(id, name, {{"protokoll", "ews"}, {"eas_server", server}, {"eas_benutzer", "max"}});
    }
    void ews_geteilt(const std::string& id, const std::string& haupt, const std::string& server,
                     const std::string& name = "") {
        konto(id, name,
              {{"protokoll", "ews-geteilt"},
               {"eas_haupt", haupt},
               {"eas_server", server},
               {"eas_benutzer", "max"}});
    }
    void hauptkonto(const std::string& id) {
        ASSERT_TRUE(store::store_set_meta(*db_, "ms_konto", id));
    }
    void meta(std::string_view key, std::string_view wert) {
        ASSERT_TRUE(store::store_set_meta(*db_, key, wert));
    }
    // EXPECT rather than ASSERT, because ASSERT needs a void function. A failed read therefore
    // marks the test as failed and yields nullopt, like a missing key.
    std::optional<std::string> meta(std::string_view key) {
        auto w = store::store_get_meta(*db_, key);
        EXPECT_TRUE(w);
        return w ? *w : std::nullopt;
    }

    // The sign-in stored for an account, as connecting it stores the password.
    void anmeldung(const std::string& konto, const std::string& geheimnis = "geheim") {
        ASSERT_TRUE(auth::anmeldung_ablegen(ablage, {konto, "", geheimnis, 0}));
    }
    [[nodiscard]] Planungsumgebung umgebung() const { return {ordner, ablage}; }

    platform::test::Testordner testordner;
    // Built from testordner, so it must stay declared after it; likewise ablage after speicher.
    // db_ comes last and is thus destroyed first, before the folder object.
    const std::filesystem::path ordner = testordner.pfad() / "TARVEX";
    std::shared_ptr<platform::SchluesselbundImSpeicher> speicher =
        std::make_shared<platform::SchluesselbundImSpeicher>();
    auth::Anmeldeablage ablage{std::string(auth::kAnmeldeDienst), speicher};
    std::optional<store::Store> db_;
};

}  // namespace kelvo::app::test
