// The test mails of another mail library (Python's email package, fetched from its Debian
// package by scripts/korpus.sh), each read here and compared with Python's own reading.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <vector>

#include "platform/testdata/befehlsausgabe.hpp"
#include "platform/testdata/testordner.hpp"
#include "standards/mail/mime.hpp"

namespace kelvo::mail {
namespace {

namespace fs = std::filesystem;

// Kelvo's reading goes into a file with one JSON line per mail; the Python script gets that file
// and the mails and prints one verdict line per mail, which the loop below counts.
TEST(MailKorpus, JedeMailWiePythonsEmailPaketSieLiest) {
    // Without KELVO_SOURCE_DIR the paths are relative, so the test then has to run from the source
    // root.
    const std::string quelle =
        std::getenv("KELVO_SOURCE_DIR") ? std::getenv("KELVO_SOURCE_DIR") : ".";
    const fs::path korpus = fs::path(quelle) / "third_party/korpus/mail";
    ASSERT_TRUE(fs::is_directory(korpus)) << "scripts/korpus.sh holt das Korpus";
    std::vector<fs::path> dateien;
    for (const auto& e : fs::directory_iterator(korpus)) dateien.push_back(e.path());
    // A directory is listed in no fixed order; sorting keeps the order of the lines the same on
    // each run.
    std::sort(dateien.begin(), dateien.end());
    // With an empty folder the sums at the end would agree at zero, so a minimum stops a corpus
    // that was fetched in part.
    ASSERT_GE(dateien.size(), 40u);

    const platform::test::Testordner ordner;
    const fs::path gelesen = ordner.pfad() / "kelvo.jsonl";
    std::map<std::string, std::string> zeile_von;
    {
        // The block ends the stream's life, so all lines are on disk before Python opens the file.
        std::ofstream aus(gelesen);
        for (const auto& d : dateien) {
            std::ifstream ein(d, std::ios::binary);
            const std::string roh((std::istreambuf_iterator<char>(ein)), {});
            auto m = nachricht_aus_mime("k", "id", "INBOX", roh, {}, 0);
            ASSERT_TRUE(m) << d;
            nlohmann::json anhaenge = nlohmann::json::array();
            for (const auto& a : m->attachments)
                anhaenge.push_back(
                    {{"name", a.filename}, {"typ", a.mime_type}, {"groesse", a.size}});
            // Old mails hold bytes that are not UTF-8, on which a plain dump throws; `replace`
            // puts a substitute character there. The indent of -1 keeps each mail on one line.
            const std::string zeile = nlohmann::json{
                {"datei", d.filename().string()},
                {"betreff", m->subject},
                {"von", m->from.email},
                {"text", m->body_text.value_or("")},
                {"html", m->body_html.value_or("")},
                {"anhaenge",
                 anhaenge}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            aus << zeile << "\n";
            zeile_von.emplace(d.filename().string(), zeile);
        }
    }
    std::istringstream zeilen(platform::test::befehlsausgabe(
        "/usr/bin/python3 '" + quelle + "/standards/mail/testdata/mail_orakel.py' '" +
        korpus.string() + "' '" + gelesen.string() + "'"));
    std::size_t gleich = 0, strukturfehler = 0;
    std::vector<std::string> abweichend;
    for (std::string z; std::getline(zeilen, z);) {
        // The file name stands before the first tab and the verdict behind it; any other line
        // counts as a difference and is reported whole.
        if (z.find("\tgleich") != std::string::npos) {
            ++gleich;
        } else if (z.find("\tstrukturfehler") != std::string::npos) {
            ++strukturfehler;
        } else {
            abweichend.push_back(z);
        }
    }
    std::cout << "Mailkorpus: " << dateien.size() << " Mails, " << gleich << " wie Python gelesen, "
              << strukturfehler << " mit einem Aufbaufehler, den Python selbst meldet\n";
    // A script that stops early prints too few lines: 39 verdicts for 40 mails fail here, even if
    // all 39 agree.
    EXPECT_EQ(gleich + strukturfehler + abweichend.size(), dateien.size());
    for (const auto& z : abweichend)
        ADD_FAILURE() << z << "\nKelvo: " << zeile_von[z.substr(0, z.find('\t'))].substr(0, 2000);
}

}  // namespace
}  // namespace kelvo::mail
