// Cards and calendars other programs wrote (the test data of Evolution Data Server and
// python3-icalendar, fetched from their Debian packages by scripts/korpus.sh), each read here
// and compared with an independent reader.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "platform/testdata/befehlsausgabe.hpp"
#include "standards/formats/vcard.hpp"

namespace kelvo::formats {
namespace {

namespace fs = std::filesystem;

std::string quelle() {
    const char* q = std::getenv("KELVO_SOURCE_DIR");
    return q ? q : ".";
}

std::string lesen(const fs::path& p) {
    std::ifstream ein(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(ein)), {});
}

// Every card as python3-vobject reads it: name, e-mail addresses, numbers and organisation
// with its units. Most of EDS's cards carry no VERSION, which this reader refuses as its
// address books' rule says: they are compared once more with "VERSION:3.0" put in.
TEST(KartenKorpus, JedeKarteWieVobjectSieLiest) {
    const fs::path korpus = fs::path(quelle()) / "third_party/korpus/vcard";
    ASSERT_TRUE(fs::is_directory(korpus)) << "scripts/korpus.sh holt das Korpus";
    std::istringstream zeilen(platform::test::befehlsausgabe(
        "/usr/bin/python3 '" + quelle() + "/standards/formats/testdata/karten_orakel.py' '" +
        korpus.string() + "'"));
    std::size_t karten = 0, gleich = 0, ohne_version = 0;
    for (std::string z; std::getline(zeilen, z);) {
        const auto o = nlohmann::json::parse(z);
        const std::string datei = o.at("datei");
        ++karten;
        SCOPED_TRACE(datei);
        std::string text = lesen(korpus / datei);
        auto k = kontakt_aus_vcard(text, "k", "b", "id");
        if (!k && k.error().message == "Das Adressbuch muss vCard 3.0 oder 4.0 liefern.") {
            ++ohne_version;
            const auto anfang = text.find('\n');
            ASSERT_NE(anfang, std::string::npos);
            text.insert(anfang + 1, "VERSION:3.0\r\n");
            k = kontakt_aus_vcard(text, "k", "b", "id");
        }
        ASSERT_TRUE(o.at("fehler").is_null()) << o.at("fehler");
        ASSERT_TRUE(k) << k.error().message;
        EXPECT_EQ(k->display_name, o.at("fn").get<std::string>());
        EXPECT_EQ(k->emails, o.at("emails").get<std::vector<std::string>>());
        // A number as a tel: URI is shown without its scheme.
        auto tels = o.at("tels").get<std::vector<std::string>>();
        for (auto& t : tels)
            if (t.starts_with("tel:")) t.erase(0, 4);
        EXPECT_EQ(k->phones, tels);
        if (o.at("org").is_null()) {
            EXPECT_EQ(k->organization, std::nullopt);
        } else {
            const auto teile = o.at("org").get<std::vector<std::string>>();
            std::string gezeigt = teile.empty() ? "" : teile.front();
            for (std::size_t i = 1; i < teile.size(); ++i)
                if (!teile[i].empty()) gezeigt += ", " + teile[i];
            EXPECT_EQ(k->organization, gezeigt);
        }
        if (!::testing::Test::HasFailure()) ++gleich;
    }
    std::cout << "Kartenkorpus: " << karten << " Karten, " << gleich << " wie vobject gelesen ("
              << ohne_version << " ohne VERSION, die das Adressbuch ablehnt, mit ihr verglichen)\n";
    EXPECT_GE(karten, 40u);
}

}  // namespace
}  // namespace kelvo::formats
