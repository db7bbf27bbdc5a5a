// The attachment tools against a real Dovecot: the mail is put in with doveadm, synchronised,
// and its attachments come through the provider's real download.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "app/abgleich/abgleich.hpp"
#include "core/base64url.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/verteiler/testdata/test_verteiler.hpp"
#include "standards/mail/testdata/postfach.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

std::string teil(std::string_view typ, std::string_view name, std::string_view inhalt) {
    const std::string b64 = core::base64_kodieren(inhalt);
    std::string zeilen;
    for (std::size_t i = 0; i < b64.size(); i += 76) zeilen += b64.substr(i, 76) + "\r\n";
    return "--grenze\r\nContent-Type: " + std::string(typ) + "; name=\"" + std::string(name) +
           "\"\r\nContent-Disposition: attachment; filename=\"" + std::string(name) +
           "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + zeilen;
}

class AnhangwerkzeugDovecot : public mail::test::Postfach {};

TEST_F(AnhangwerkzeugDovecot, LesenUndSpeichernUeberDenEchtenAbruf) {
    const std::string gross(6 * 1024 * 1024, 'g');
    const std::string tabelle = "PK\x03\x04 keine echte Mappe";
    std::string mail =
        "From: Absender <absender@kelvo.test>\r\nTo: empfaenger@kelvo.test\r\nSubject: Drei\r\n"
        "Message-ID: <drei@k>\r\nDate: Fri, 01 Mar 2024 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"grenze\"\r\n\r\n"
        "--grenze\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nAnbei.\r\n";
    mail += teil("text/plain", "Notiz.txt", "Grüße aus der Notiz");
    mail += teil("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "Zahlen.xlsx",
                 tabelle);
    mail += teil("application/octet-stream", "gross.bin", gross);
    mail += "--grenze--\r\n";
    ablegen("INBOX", mail);

    platform::test::Testordner daten;
    mail::Grenzen g;
    g.imap = std::chrono::seconds(20);
    auto imap = adapter(einstellungen(), g, "a");
    app::Betrieb b = test::betrieb_mit(daten.pfad(), imap);
    {
        auto kern = b.kern->sperren();
        ASSERT_TRUE(kern);
        auto r = app::postfaecher_abgleichen((*kern)->api, {}, core::jetzt_ms());
        ASSERT_TRUE(r) << r.error().text();
    }
    auto s = test::datenspeicher(daten.pfad());
    const auto id = store::test::text(s, "SELECT id FROM messages WHERE subject='Drei'");
    auto anhang = [&](int i) {
        return store::test::text(s, "SELECT json_extract(anhaenge, '$[" + std::to_string(i) +
                                        "].id') FROM messages WHERE subject='Drei'");
    };
    ASSERT_FALSE(anhang(2).empty());

    auto db = mitarbeiter_db_oeffnen(daten.pfad());
    ASSERT_TRUE(db) << db.error();
    Werkzeugdelegaten delegaten;
    Schalendienste schale;
    Verteilerkontext k{*db, b, delegaten, schale, nullptr};
    auto ruf = [&](std::string_view name, const json& a) {
        auto r = werkzeugruf_verteilen(k, name, a);
        if (const auto* f = r.als_fehler()) return "Fehler: " + f->text;
        return core::json::dump(*r.als_wert());
    };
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
