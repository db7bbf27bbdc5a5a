#include "store/leser.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace kelvo::store {
namespace {

namespace fs = std::filesystem;

std::int64_t zahl(Verbindung& v, const std::string& sql) {
    auto a = v.vorbereiten_einmalig(sql);
    EXPECT_TRUE(a) << sql;
    if (!a) return -1;
    auto w = a->erste([](const Zeile& z) { return z.i64(0); });
    EXPECT_TRUE(w && *w) << sql;
    return w && *w ? **w : -1;
}

// Every reader the store opens keeps the small page cache; other connections keep SQLite's.
// In memory the database is its cache: more than the cache's size stays readable.
TEST(Leser, JederLeserHatDenKleinenSeitenspeicher) {
    const auto dir =
        fs::path(::testing::TempDir()) / ("kelvo_store_leser_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    {
        auto allgemein = store_open_in_data_dir(dir);
        ASSERT_TRUE(allgemein) << allgemein.error().text();
        EXPECT_EQ(zahl(allgemein->db(), "PRAGMA cache_size"), -2000);
    }
    // Each closes before the next opens: the unchanging one reads the file without its WAL.
    for (const Leserort ort : {Leserort::datenordner, Leserort::nur_lesend,
                               Leserort::unveraenderlich, Leserort::arbeitsspeicher}) {
        SCOPED_TRACE(static_cast<int>(ort));
        auto leser = store_leser_oeffnen(dir, ort);
        ASSERT_TRUE(leser) << leser.error().text();
        EXPECT_EQ(zahl(leser->db(), "PRAGMA cache_size"), -256);
        EXPECT_EQ(leser->on_disk(), ort != Leserort::arbeitsspeicher);
    }
    auto fluechtig = store_leser_oeffnen({}, Leserort::arbeitsspeicher);
    ASSERT_TRUE(fluechtig) << fluechtig.error().text();
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(fluechtig->db().stapel("INSERT INTO meta VALUES ('gross" + std::to_string(i) +
                                           "', hex(zeroblob(100000)))"));
    EXPECT_EQ(zahl(fluechtig->db(), "SELECT sum(length(value)) FROM meta WHERE key LIKE 'gross%'"),
              1'600'000);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kelvo::store
