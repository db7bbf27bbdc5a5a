#pragma once

// Test helpers of the co-worker: a temporary data directory with an opened
// mitarbeiter.db and one-value queries on it.

#include <gtest/gtest.h>

#include <string>

#include "mitarbeiter/speicher.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::mitarbeiter::test {

struct Ablage {
    platform::test::Testordner ordner;
    // Declared after the folder because opening needs its path; on destruction the database
    // therefore goes first, then the folder.
    MitarbeiterDb db = oeffnen();

    MitarbeiterDb oeffnen() {
        auto d = mitarbeiter_db_oeffnen(ordner.pfad());
        EXPECT_TRUE(d) << (d ? "" : d.error());
        return std::move(*d);
    }

    void sql(const std::string& text) {
        auto r = db.verbindung.stapel(text);
        ASSERT_TRUE(r) << text << ": " << r.error().text();
    }

    // Gives -1 when the statement fails or yields no value, so a test expecting -1 should not rely
    // on it alone.
    std::int64_t zahl(const std::string& sql) {
        auto a = db.verbindung.vorbereiten_einmalig(sql);
        EXPECT_TRUE(a) << sql;
        if (!a) return -1;
        auto w = a->erste([](const store::Zeile& z) { return z.i64(0); });
        EXPECT_TRUE(w && *w) << sql;
        return w && *w ? **w : -1;
    }

    std::string text(const std::string& sql) {
        auto a = db.verbindung.vorbereiten_einmalig(sql);
        EXPECT_TRUE(a) << sql;
        if (!a) return {};
        auto w = a->erste([](const store::Zeile& z) { return z.text(0); });
        EXPECT_TRUE(w && *w) << sql;
        return w && *w ? **w : std::string();
    }
};

}  // namespace kelvo::mitarbeiter::test
