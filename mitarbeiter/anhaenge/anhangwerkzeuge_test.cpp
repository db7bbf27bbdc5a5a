#include "mitarbeiter/anhaenge/anhangwerkzeuge.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/dateien/mailanhang.hpp"
#include "dokument/testdata/vorlage.hpp"
#include "mitarbeiter/verteiler/testdata/test_verteiler.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::mitarbeiter {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Anhangwerkzeug : test::Verteilertest {
    platform::test::Testordner ziel;

    void mail(std::vector<core::Attachment> anhaenge, bool hat = true) {
        auto m = store::test::nachricht("m1", 1000, "inbox", "a");
        m.has_attachments = hat;
        m.attachments = std::move(anhaenge);
        auto s = test::datenspeicher(ordner.pfad());
        app::test::nachricht_speichern(s, m);
    }
    void bytes(std::string inhalt) {
        anbieter.anhang.bytes.assign(inhalt.begin(), inhalt.end());
        anbieter.anhang.mime_type = "application/octet-stream";
    }
    std::string speichern_text(const std::string& ordner_text, const std::string& name,
                               const std::string& vorschau_ordner,
                               const std::string& vorschau_name) {
        json a{{"kennung", "m1"},
               {"anhang", "x1"},
               {"ordner", ordner_text},
               {"dateiname", name},
               {"_kelvoOperationPreview",
                {{"targetFolder", vorschau_ordner}, {"fileName", vorschau_name}}}};
        return text("mail.anhang_speichern", a.dump());
    }
};

TEST_F(Anhangwerkzeug, LesenGrenzenUndArten) {
    mail({{"x1", "Bericht.TXT", "text/plain", 5'242'880},
          {"x2", "gross.bin", "application/octet-stream", 5'242'881},
          {"x3", "daten.json.zip", "application/zip", 10},
          {"x4", "Tabelle.XLSX", "application/vnd.ms-excel", 10}});
    bytes("Grüße");
    EXPECT_EQ(text("mail.anhang_lesen", R"({"kennung":"m1","anhang":"x1"})"),
              R"({"name":"Bericht.TXT","text":"Grüße"})");
    EXPECT_EQ(text("mail.anhang_lesen", R"({"kennung":"m1","anhang":"x2"})"),
              "Fehler: Zum Lesen sind Anhänge auf 5 MiB begrenzt; bitte speichern.");
    EXPECT_EQ(anbieter.anzahl("fetch_attachment"), 1);
    EXPECT_EQ(text("mail.anhang_lesen", R"({"kennung":"m1","anhang":"x3"})"),
              "Fehler: Dieser Anhang kann gespeichert werden; die Textauswertung unterstützt TXT, "
              "CSV, JSON, DOCX und XLSX.");
    // The workbook goes to the viewer's reader.
    const auto mappe = dokument::testdaten::vorlage("mappe.xlsx");
    bytes(std::string(mappe.begin(), mappe.end()));
    const auto gelesen =
        json::parse(text("mail.anhang_lesen", R"({"kennung":"m1","anhang":"x4"})"));
    EXPECT_EQ(gelesen["art"], "mappe");
    EXPECT_EQ(gelesen["name"], "Tabelle.XLSX");
    EXPECT_EQ(gelesen["mappe"]["blaetter"][0]["zeilen"][0][0]["text"], "15.03.2023");
    bytes("\xff\xfe");
    EXPECT_EQ(text("mail.anhang_lesen", R"({"kennung":"m1","anhang":"x1"})"),
              "Fehler: Dieser Textanhang ist nicht UTF-8-kodiert.");
}

TEST_F(Anhangwerkzeug, Bezug) {
    mail({{"x1", "a.txt", "text/plain", 1}});
    const std::vector<std::pair<std::string, std::string>> faelle = {
        {R"({"kennung":"  ","anhang":"x1"})", "Das Feld „kennung“ fehlt, ist leer oder zu lang."},
        {json{{"kennung", std::string(4097, 'k')}, {"anhang", "x1"}}.dump(),
         "Das Feld „kennung“ fehlt, ist leer oder zu lang."},
        {R"({"kennung":"m1"})", "Das Feld „anhang“ fehlt, ist leer oder zu lang."},
        {R"({"anhang":"x1","kennung":5})", "Das Feld „kennung“ fehlt, ist leer oder zu lang."},
        {R"({"kennung":"m1","anhang":["x1"]})", "Das Feld „anhang“ fehlt, ist leer oder zu lang."},
        {R"({"kennung":"m9","anhang":"x1"})", "Die Nachricht liegt hier nicht vor."},
        {R"({"kennung":" m1 ","anhang":"X1"})",
         "Dieser Anhang gehört nicht zur angegebenen Nachricht."},
        {R"({"kennung":"m1","anhang":"x1","konto":"b"})", "Die Nachricht liegt hier nicht vor."},
    };
    for (const auto& [a, erwartet] : faelle)
        EXPECT_EQ(text("mail.anhang_lesen", a), "Fehler: " + erwartet) << a;
    // A blank account is the main one.
    bytes("x");
    EXPECT_EQ(text("mail.anhang_lesen", R"({"kennung":" m1 ","anhang":"x1","konto":"  "})"),
              R"({"name":"a.txt","text":"x"})");
    EXPECT_EQ(anbieter.anzahl("fetch_attachment"), 1);
}

TEST_F(Anhangwerkzeug, AltesVerzeichnisOhneListe) {
    mail({});
    EXPECT_EQ(text("mail.anhang_lesen", R"({"kennung":"m1","anhang":"x1"})"),
              "Fehler: Die Anhangliste dieser älteren Nachricht fehlt noch. Bitte die Nachricht "
              "zuerst in Fenra Kelvo öffnen.");
}

TEST_F(Anhangwerkzeug, SpeichernWieFreigegeben) {
    mail({{"x1", "Angebot.pdf", "application/pdf", 3}});
    bytes("PDF");
    const std::string z = ziel.pfad().string();
    EXPECT_EQ(speichern_text(z, "Angebot.pdf", z, "angebot.pdf"),
              "Fehler: Zielordner oder Dateiname stimmen nicht mit der freigegebenen Vorschau "
              "überein. Es wurde nichts gespeichert; bitte neu vorbereiten.");
    EXPECT_EQ(speichern_text(z, "Angebot.pdf", z + "/", "Angebot.pdf").substr(0, 27),
              "Fehler: Zielordner oder Dat");
    EXPECT_EQ(speichern_text("/etc", "Angebot.pdf", "/etc", "Angebot.pdf"),
              "Fehler: „/etc“ ist ein Systemordner. Dorthin wird auf diesem Weg nichts "
              "gespeichert; bitte einen anderen Ordner wählen.");
    EXPECT_TRUE(speichern_text(z, "start.desktop", z, "start.desktop")
                    .starts_with("Fehler: „start.desktop“ traegt die Endung"));
    EXPECT_EQ(anbieter.anzahl("fetch_attachment"), 0);
    EXPECT_TRUE(fs::is_empty(ziel.pfad()));

    EXPECT_EQ(speichern_text(z, "", z, "Angebot.pdf"),
              json({{"gespeichert", true}, {"groesse", 3}, {"pfad", z + "/Angebot.pdf"}}).dump());
    EXPECT_EQ(platform::test::dateiinhalt(ziel / "Angebot.pdf"), "PDF");
    EXPECT_EQ(speichern_text(z, "", z, "Angebot.pdf"), "Fehler: SCHON_DA:" + z + "/Angebot.pdf");
    // Nothing lies beside the saved file.
    EXPECT_EQ(std::distance(fs::directory_iterator(ziel.pfad()), fs::directory_iterator()), 1);
}

TEST(Anhangtexte, Dateigroesse) {
    const std::vector<std::pair<std::uint64_t, std::string>> faelle = {
        {0, "0 Bytes"},
        {1023, "1023 Bytes"},
        {1024, "1 KB (1024 Bytes)"},
        {1536, "2 KB (1536 Bytes)"},
        {2560, "2 KB (2560 Bytes)"},
        {1'048'576, "1,0 MB (1048576 Bytes)"},
        {5'767'168, "5,5 MB (5767168 Bytes)"},
    };
    for (const auto& [n, t] : faelle) EXPECT_EQ(app::dateigroesse_text(n), t) << n;
}

}  // namespace
}  // namespace kelvo::mitarbeiter
