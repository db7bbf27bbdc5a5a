// dokumente.anhang against a real Dovecot: the mail is put in with doveadm, synchronised, and
// its attachments come into the topic archive through the provider's real download.
#include <gtest/gtest.h>

#include "mitarbeiter/verteiler/testdata/test_anhangpostfach.hpp"

namespace kelvo::mitarbeiter {
namespace {

class DokumenteDovecot : public test::Anhangpostfach {
  protected:
    std::string aufnehmen(int i, std::string_view konto = "a") {
        return ruf("dokumente.anhang", {{"konto", konto}, {"kennung", id}, {"anhang", anhang(i)}});
    }
};

TEST_F(DokumenteDovecot, AnhangInsThemenarchivUeberDenEchtenAbruf) {
    ASSERT_NO_FATAL_FAILURE(
        einlegen("Akte", teil("text/plain", "Notiz.txt", "Grüße aus der Notiz") +
                             teil("application/pdf", "Scan.pdf", "%PDF-1.4 gescannt") +
                             teil("application/octet-stream", "Bild.jpg", "\xff\xd8\xff")));
    ASSERT_FALSE(anhang(2).empty());

    EXPECT_EQ(aufnehmen(0), R"({"aufgenommen":true,"dokument":1})");
    // Taken over again, also through the main account: the same document.
    EXPECT_EQ(aufnehmen(0, " "), R"({"aufgenommen":true,"dokument":1})");
    EXPECT_EQ(aufnehmen(1), R"({"aufgenommen":true,"dokument":2})");
    EXPECT_EQ(aufnehmen(2),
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
        ASSERT_TRUE(s->db().stapel("UPDATE messages SET anhaenge=json_set(anhaenge,'$[0].size'," +
                                   std::to_string(groesse) + ") WHERE subject='Akte'"));
        EXPECT_EQ(aufnehmen(0), erwartet) << groesse;
    }
}

}  // namespace
}  // namespace kelvo::mitarbeiter
