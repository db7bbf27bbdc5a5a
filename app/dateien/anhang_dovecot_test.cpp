// Saving an attachment of a mail that lies in a real Dovecot: the bytes come
// through the provider into the chosen folder, never through a link planted
// there; a second save asks first.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/abgleich/abgleich.hpp"
#include "app/dateien/anhaenge.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "platform/testdata/testordner.hpp"
#include "standards/mail/testdata/postfach.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

// The attachment is the second part of the multipart body and the only one with a file name. Its
// 20 base64 characters end in one pad sign and so stand for 14 bytes, the length of the text
// compared in the test.
constexpr std::string_view kMitAnhang =
    "From: Absender <absender@kelvo.test>\r\nTo: empfaenger@kelvo.test\r\nSubject: Angebot\r\n"
    "Message-ID: <anhang1@k>\r\nDate: Fri, 01 Mar 2024 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"grenze\"\r\n\r\n"
    "--grenze\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nAnbei das Angebot.\r\n"
    "--grenze\r\nContent-Type: application/pdf; name=\"Angebot.pdf\"\r\n"
    "Content-Disposition: attachment; filename=\"Angebot.pdf\"\r\nContent-Transfer-Encoding: "
    "base64\r\n\r\n"
    "JVBERi0xLjQKJcOkw7w=\r\n--grenze--\r\n";

class AnhangAusDovecot : public mail::test::Postfach {};

TEST_F(AnhangAusDovecot, SpeichernUndNochmalFragen) {
    dovecot.ablegen(benutzer, "INBOX", std::string(kMitAnhang));
    mail::Grenzen g;
    g.imap = std::chrono::seconds(10);
    // this-> is needed because the new variable hides the fixture's function of the same name
    // within its own initializer.
    auto adapter = this->adapter(einstellungen(), g, "a");
    auto kern = test::kern_mit(adapter);
    const std::int64_t jetzt = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
    // The sync fills the messages table, from which the ids are read next. Without it both queries
    // would find no mail.
    auto r = postfaecher_abgleichen(kern, {}, jetzt);
    ASSERT_TRUE(r) << r.error().text();
    const auto id =
        store::test::text(kern.haupt.speicher, "SELECT id FROM messages WHERE subject='Angebot'");
    const auto anhang = store::test::text(
        kern.haupt.speicher,
        "SELECT json_extract(anhaenge, '$[0].id') FROM messages WHERE subject='Angebot'");
    ASSERT_FALSE(anhang.empty());

    Betrieb state;
    // The register is set up under "a", the account the adapter was made with. The first save
    // names no account and the second names "a"; both must reach the same attachment.
    state.anhaenge = anhangsregister_fuer_konto("a", adapter);
    platform::test::Testordner ziel;
    // A link planted where a temporary file used to go leads outside.
    platform::test::Testordner draussen;
    std::ofstream(draussen / "fremd.txt") << "bleibt";
    std::filesystem::create_symlink(draussen / "fremd.txt", ziel / "Angebot.pdf.neu");
    auto pfad = anhang_ablegen(state, id, std::nullopt, anhang, "Angebot.pdf", ziel.pfad().string(),
                               std::nullopt, false);
    ASSERT_TRUE(pfad) << pfad.error();
    // Binary mode and a comparison that includes bytes above 0x7F would reveal a change to line
    // ends or character set on the way.
    std::ifstream ein(*pfad, std::ios::binary);
    const std::string inhalt{std::istreambuf_iterator<char>(ein), {}};
    EXPECT_EQ(inhalt, "%PDF-1.4\n%\xc3\xa4\xc3\xbc");
    // symlink_status looks at the entry itself, so a link in place of the saved file would fail
    // here even if its target were a regular file.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(*pfad)));
    EXPECT_TRUE(std::filesystem::is_symlink(ziel / "Angebot.pdf.neu"));
    std::ifstream fremd(draussen / "fremd.txt");
    // Had the save written through the planted link, the PDF bytes would stand here instead of the
    // old text.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(fremd), {}), "bleibt");
    auto nochmal = anhang_ablegen(state, id, "a", anhang, "Angebot.pdf", ziel.pfad().string(),
                                  std::nullopt, false);
    EXPECT_EQ(nochmal.error(), "SCHON_DA:" + *pfad);
}

}  // namespace
}  // namespace kelvo::app
