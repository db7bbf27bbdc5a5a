// dokumente.anhang against a real Dovecot: the mail is put in with doveadm, synchronised, and
// its attachments come into the topic archive through the provider's real download.
#include <gtest/gtest.h>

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

class DokumenteDovecot : public mail::test::Postfach {};

TEST_F(DokumenteDovecot, AnhangInsThemenarchivUeberDenEchtenAbruf) {
    std::string mail =
        "From: Absender <absender@kelvo.test>\r\nTo: empfaenger@kelvo.test\r\nSubject: Akte\r\n"
        "Message-ID: <akte@k>\r\nDate: Fri, 01 Mar 2024 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"grenze\"\r\n\r\n"
        "--grenze\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nAnbei.\r\n";
    mail += teil("text/plain", "Notiz.txt", "Grüße aus der Notiz");
    mail += teil("application/pdf", "Scan.pdf", "%PDF-1.4 gescannt");
    mail += teil("application/octet-stream", "Bild.jpg", "\xff\xd8\xff");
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
    const auto id = store::test::text(s, "SELECT id FROM messages WHERE subject='Akte'");
    auto anhang = [&](int i) {
        return store::test::text(s, "SELECT json_extract(anhaenge, '$[" + std::to_string(i) +
                                        "].id') FROM messages WHERE subject='Akte'");
    };
    ASSERT_FALSE(anhang(2).empty());

    auto db = mitarbeiter_db_oeffnen(daten.pfad());
    ASSERT_TRUE(db) << db.error();
    Werkzeugdelegaten delegaten;
    Schalendienste schale;
    Verteilerkontext k{*db, b, delegaten, schale, nullptr};
    auto ruf = [&](int i, std::string_view konto = "a") {
        auto r = werkzeugruf_verteilen(k, "dokumente.anhang",
                                       {{"konto", konto}, {"kennung", id}, {"anhang", anhang(i)}});
        if (const auto* f = r.als_fehler()) return "Fehler: " + f->text;
        return core::json::dump(*r.als_wert());
    };
    EXPECT_EQ(ruf(0), R"({"aufgenommen":true,"dokument":1})");
    // Taken over again, also through the main account: the same document.
    EXPECT_EQ(ruf(0, " "), R"({"aufgenommen":true,"dokument":1})");
    EXPECT_EQ(ruf(1), R"({"aufgenommen":true,"dokument":2})");
    EXPECT_EQ(ruf(2),
              "Fehler: Unterstützt werden PDF einschließlich gescannter PDFs, DOCX, XLSX, PPTX und "
              "Textdateien. Einzelbilder bitte als PDF bereitstellen.");
    auto zeile = [&](const std::string& sql) {
        auto a = db->verbindung.vorbereiten(sql);
        return a->erste([](const store::Zeile& z) { return z.text(0); })->value_or("");
    };
    EXPECT_EQ(zeile("SELECT name||'|'||status||'|'||text FROM arbeitsdokumente WHERE id=1"),
              "Notiz.txt|fertig|Grüße aus der Notiz");
    EXPECT_EQ(zeile("SELECT status||'|'||quelle FROM arbeitsdokumente WHERE id=2"),
              R"(bereit|{"anhang":")" + anhang(1) + R"(","art":"mail","kennung":")" + id +
                  R"(","konto":"a"})");

    // The recorded size decides before anything is fetched.
    for (const auto& [groesse, erwartet] :
         {std::pair{26'214'401, std::string("Fehler: Anhang größer als 25 MiB.")},
          std::pair{26'214'400, std::string(R"({"aufgenommen":true,"dokument":1})")}}) {
        ASSERT_TRUE(s.db().stapel("UPDATE messages SET anhaenge=json_set(anhaenge,'$[0].size'," +
                                  std::to_string(groesse) + ") WHERE subject='Akte'"));
        EXPECT_EQ(ruf(0), erwartet) << groesse;
    }
}

}  // namespace
}  // namespace kelvo::mitarbeiter
