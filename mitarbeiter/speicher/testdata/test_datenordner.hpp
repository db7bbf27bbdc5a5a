#pragma once

// A data folder with tarvex.db (accounts "a" and "b", "a" the main mailbox) reached by the core
// over the recording provider, by the reader and by connections of the test's own, and
// mitarbeiter.db beside it.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/laufzeit/testdata/test_anbieter.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "platform/testdata/testordner.hpp"
#include "store/store.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::mitarbeiter::test {

inline store::Store datenspeicher(const std::filesystem::path& ordner) {
    auto s = store::store_open_in_data_dir(ordner);
    EXPECT_TRUE(s) << (s ? "" : s.error().text());
    return std::move(*s);
}

inline app::Betrieb betrieb_mit(const std::filesystem::path& ordner,
                                std::shared_ptr<core::Backend> anbieter) {
    auto s = datenspeicher(ordner);
    EXPECT_TRUE(
        s.db().stapel("INSERT OR IGNORE INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph'),"
                      "('b', 'B', 'b@x.de', 'imap')"));
    EXPECT_TRUE(store::store_set_meta(s, "ms_konto", "a"));
    app::Betrieb b = leserbetrieb(ordner);
    b.anhaenge = app::anhangsregister_fuer_konto("a", anbieter);
    app::Kern kern{"a",     app::Kontozugang{std::move(s), anbieter},
                   {},      app::test::index_im_speicher(),
                   nullptr, true};
    b.kern = std::make_shared<core::Gesperrt<app::Kernzustand>>(
        std::in_place, app::Kernzustand{std::move(kern), b.anhaenge, ordner, nullptr});
    return b;
}

struct Datenordnertest : ::testing::Test {
    platform::test::Testordner ordner;
    std::shared_ptr<app::test::TestAnbieter> anbieter_halter =
        std::make_shared<app::test::TestAnbieter>();
    app::test::TestAnbieter& anbieter = *anbieter_halter;
    app::Betrieb b = betrieb_mit(ordner.pfad(), anbieter_halter);
    std::optional<MitarbeiterDb> db;

    void SetUp() override {
        anbieter.faehigkeiten = app::test::volle_faehigkeiten();
        auto d = mitarbeiter_db_oeffnen(ordner.pfad());
        ASSERT_TRUE(d) << d.error();
        db = std::move(*d);
    }
    std::uint64_t stand() const { return b.stand->load(); }
    // One number of tarvex.db, on a connection of its own.
    std::int64_t zahl(const std::string& sql) {
        auto s = datenspeicher(ordner.pfad());
        return store::test::zahl(s, sql);
    }
};

}  // namespace kelvo::mitarbeiter::test
