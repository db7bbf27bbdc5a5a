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
#include <stdexcept>
#include <tuple>

#include "platform/testdata/befehlsausgabe.hpp"
#include "platform/testdata/testordner.hpp"
#include "standards/formats/eigenzonen.hpp"
#include "standards/formats/ical_lesen.hpp"
#include "standards/formats/serie.hpp"
#include "standards/formats/vcard.hpp"
#include "standards/formats/werte.hpp"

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

// Every calendar's events in the year after its first start, as python3-recurring-ical-events
// expands them (the series tests' oracle); a bare component (EDS keeps its test events so) is
// put into a VCALENDAR for both readers. Calendars whose times float (no zone: the oracle
// gives no instant), of several VCALENDARs (one DAV resource holds one), without events, or
// that python3-icalendar refuses as well are counted apart.
TEST(KalenderKorpus, JedesVorkommenWieRecurringIcalEvents) {
    const fs::path korpus = fs::path(quelle()) / "third_party/korpus/ical";
    ASSERT_TRUE(fs::is_directory(korpus)) << "scripts/korpus.sh holt das Korpus";
    std::vector<fs::path> dateien;
    for (const auto& e : fs::directory_iterator(korpus)) dateien.push_back(e.path());
    std::sort(dateien.begin(), dateien.end());
    const platform::test::Testordner ordner;
    std::size_t gleich = 0, ohne_termine = 0, schwebend = 0, mehrere = 0, abgelehnt = 0,
                ohne_orakel = 0, vorkommen_zahl = 0;
    for (const auto& d : dateien) {
        SCOPED_TRACE(d.filename().string());
        std::string text = lesen(d);
        if (!text.starts_with("BEGIN:VCALENDAR"))
            text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Korpus//DE\r\n" + text +
                   "END:VCALENDAR\r\n";
        auto baum = ical_kalender_lesen(text);
        if (!baum && baum.error().message == "Mehrere Kalender in einer DAV-Ressource.") {
            ++mehrere;
            continue;
        }
        const fs::path datei = ordner / d.filename();
        std::ofstream(datei, std::ios::binary) << text;
        const auto orakel = [&](std::int64_t von, std::int64_t bis) {
            return platform::test::befehlsausgabe(
                "/usr/bin/python3 '" + quelle() + "/standards/jmap/testdata/serien_orakel.py' '" +
                datei.string() + "' " + std::to_string(von) + " " + std::to_string(bis) + " 2>&1");
        };
        if (!baum) {
            // Refused here only where python3-icalendar refuses it too.
            EXPECT_THROW(orakel(0, 1), std::runtime_error) << baum.error().message;
            ++abgelehnt;
            continue;
        }
        if (baum->events.empty()) {
            ++ohne_termine;
            continue;
        }
        const Eigenzonen zonen(baum->timezones);
        std::optional<std::int64_t> erster;
        for (const auto& e : baum->events) {
            auto t = termin_aus_ical(e.properties, "k", "c", "id", &zonen);
            ASSERT_TRUE(t) << t.error().message;
            erster = std::min(erster.value_or(t->starts_at), t->starts_at);
        }
        const std::int64_t von = *erster - 86'400'000, bis = *erster + 366LL * 86'400'000;
        std::string ausgabe;
        try {
            ausgabe = orakel(von, bis);
        } catch (const std::runtime_error& e) {
            // No instant for a floating time; or the oracle itself fails (dateutil refuses an
            // UNTIL in local time in a VTIMEZONE's rule): nothing to compare with.
            if (std::string(e.what()).find("schwebende Zeit") != std::string::npos) {
                ++schwebend;
            } else {
                std::cout << "Orakel ohne Antwort: " << d.filename().string() << "\n";
                ++ohne_orakel;
            }
            continue;
        }
        auto vorkommen = vorkommen_aufloesen(*baum, von, bis);
        ASSERT_TRUE(vorkommen) << vorkommen.error().message;
        std::vector<std::tuple<std::int64_t, std::int64_t, std::string>> unsere;
        for (const auto& v : *vorkommen) {
            const Property* titel =
                eigenschaft_finden(baum->events[v.komponente].properties, "SUMMARY");
            unsere.emplace_back(v.beginn_ms, v.ende_ms,
                                titel && titel->value ? textwert_entmaskieren(*titel->value) : "");
        }
        std::sort(unsere.begin(), unsere.end());
        std::vector<std::tuple<std::int64_t, std::int64_t, std::string>> ihre;
        std::istringstream zeilen(ausgabe);
        for (std::string z; std::getline(zeilen, z);) {
            const auto a = z.find('\t'), b = z.find('\t', a + 1);
            ihre.emplace_back(std::stoll(z.substr(0, a)), std::stoll(z.substr(a + 1, b - a - 1)),
                              z.substr(b + 1));
        }
        std::sort(ihre.begin(), ihre.end());
        EXPECT_EQ(unsere, ihre);
        vorkommen_zahl += unsere.size();
        if (unsere == ihre) ++gleich;
    }
    std::cout << "Kalenderkorpus: " << dateien.size() << " Kalender, " << gleich
              << " mit jedem Vorkommen wie recurring_ical_events (" << vorkommen_zahl
              << " Vorkommen), " << ohne_termine << " ohne Termine, " << schwebend
              << " mit schwebenden Zeiten, " << mehrere << " mit mehreren VCALENDAR, " << abgelehnt
              << " von beiden Lesern abgelehnt, " << ohne_orakel << " ohne Antwort des Orakels\n";
    EXPECT_EQ(gleich + ohne_termine + schwebend + mehrere + abgelehnt + ohne_orakel,
              dateien.size());
}

}  // namespace
}  // namespace kelvo::formats
