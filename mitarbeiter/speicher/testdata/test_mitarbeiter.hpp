#pragma once

// Test helpers of the co-worker: a temporary data directory with an opened
// mitarbeiter.db and one-value queries on it; the runtime with the reader of
// its tarvex.db.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "app/laufzeit/betrieb.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "platform/testdata/testordner.hpp"
#include "store/store.hpp"

namespace kelvo::mitarbeiter::test {

// The runtime as the co-worker reaches tarvex.db of `ordner`: the reader on a
// connection of its own and the change stamp; no core.
inline app::Betrieb leserbetrieb(const std::filesystem::path& ordner) {
    app::Betrieb b;
    b.datenordner = ordner;
    auto s = store::store_open_in_data_dir(ordner);
    EXPECT_TRUE(s) << (s ? "" : s.error().text());
    if (s) b.leser = std::make_shared<core::Gesperrt<store::Store>>(std::in_place, std::move(*s));
    b.stand = std::make_shared<std::atomic<std::uint64_t>>(0);
    return b;
}

struct Ablage {
    platform::test::Testordner ordner;
    MitarbeiterDb db = oeffnen();

    MitarbeiterDb oeffnen() {
        auto d = mitarbeiter_db_oeffnen(ordner.pfad());
        EXPECT_TRUE(d) << (d ? "" : d.error().text);
        return std::move(*d);
    }

    void sql(const std::string& text) {
        auto r = db.verbindung.stapel(text);
        ASSERT_TRUE(r) << text << ": " << r.error().text();
    }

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
    // The fingerprint the state report hands the action's card, which its yes brings back.
    std::string karte(std::int64_t aktion) {
        return text("SELECT fingerabdruck FROM aktionen WHERE id=" + std::to_string(aktion));
    }
};

}  // namespace kelvo::mitarbeiter::test
