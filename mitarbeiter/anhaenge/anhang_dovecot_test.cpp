// The attachment tools against a real Dovecot: the mail is put in with doveadm, synchronised,
// and its attachments come through the provider's real download.
#include <gtest/gtest.h>

#include "mitarbeiter/verteiler/testdata/test_anhangpostfach.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

class AnhangwerkzeugDovecot : public test::Anhangpostfach {};

TEST_F(AnhangwerkzeugDovecot, LesenUndSpeichernUeberDenEchtenAbruf) {
    const std::string gross(6 * 1024 * 1024, 'g');
    const std::string tabelle = "PK\x03\x04 keine echte Mappe";
    ASSERT_NO_FATAL_FAILURE(einlegen(
        "Drei", teil("text/plain", "Notiz.txt", "Grüße aus der Notiz") +
                    teil("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
                         "Zahlen.xlsx", tabelle) +
                    teil("application/octet-stream", "gross.bin", gross)));
    ASSERT_FALSE(anhang(2).empty());

    EXPECT_EQ(ruf("mail.anhang_lesen", {{"kennung", id}, {"anhang", anhang(0)}}),
              R"({"name":"Notiz.txt","text":"Grüße aus der Notiz"})");
    EXPECT_EQ(
        ruf("mail.anhang_lesen", {{"kennung", id}, {"anhang", anhang(1)}}),
        "Fehler: Die Datei ist kein gültiges Office-Dokument: das ZIP-Inhaltsverzeichnis fehlt "
        "oder ist beschädigt");
    EXPECT_EQ(ruf("mail.anhang_lesen", {{"kennung", id}, {"anhang", anhang(2)}}),
              "Fehler: Zum Lesen sind Anhänge auf 5 MiB begrenzt; bitte speichern.");

    platform::test::Testordner ziel;
    const std::string z = ziel.pfad().string();
    const json speichern{
        {"kennung", id},
        {"anhang", anhang(2)},
        {"ordner", z},
        {"_kelvoOperationPreview", {{"targetFolder", z}, {"fileName", "gross.bin"}}}};
    EXPECT_EQ(ruf("mail.anhang_speichern", speichern),
              json({{"gespeichert", true}, {"groesse", gross.size()}, {"pfad", z + "/gross.bin"}})
                  .dump());
    EXPECT_EQ(platform::test::dateiinhalt(ziel / "gross.bin"), gross);
    EXPECT_EQ(ruf("mail.anhang_speichern", speichern), "Fehler: SCHON_DA:" + z + "/gross.bin");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
