// The contacts page against Radicale (the fixture in live_seite.hpp): vCards
// go into two address books by raw PUT, the page (ui/e2e/kontakte.e2e.mjs)
// brings them in with the accessory sync, creates, edits, moves, deletes,
// sets the address form and "Das bin ich", dials and copies numbers in
// Chromium, and afterwards Radicale itself is read here.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "shell/e2e/live_seite.hpp"

namespace kelvo::shell {
namespace {

using test::LiveSeite;

constexpr const char* kPrivat = "/anna/privat/";

std::string karte(const std::string& uid, const std::string& eigenschaften) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\n" + eigenschaften + "END:VCARD\r\n";
}

// The vCard of the collection whose FN is `name`.
std::string vcard(const std::string& sammlung, const std::string& name) {
    const auto stelle = sammlung.find("FN:" + name + "\r\n");
    if (stelle == std::string::npos) return {};
    const auto beginn = sammlung.rfind("BEGIN:VCARD", stelle);
    const auto ende = sammlung.find("END:VCARD", stelle);
    return sammlung.substr(beginn, ende - beginn);
}

class Kontaktseite : public LiveSeite {
  protected:
    void ablegen(const std::string& buch, const std::string& uid,
                 const std::string& eigenschaften) {
        const auto antwort = radicale.senden("PUT", buch + uid + ".vcf", karte(uid, eigenschaften),
                                             {{"Content-Type", "text/vcard"}});
        ASSERT_EQ(antwort.status, 201) << antwort.body;
    }
    std::string sammlung(const std::string& buch) { return radicale.senden("GET", buch).body; }

    // A recording xdg-open first on the PATH: the page's dialled links land in a file.
    std::filesystem::path spur() {
        const auto bin = ordner.pfad() / "bin";
        std::filesystem::create_directories(bin);
        const auto skript = bin / "xdg-open";
        const auto datei = ordner.pfad() / "xdg-open.spur";
        std::ofstream(skript) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << datei.string() << "'\n";
        std::filesystem::permissions(skript, std::filesystem::perms::owner_all);
        umgebung.setzen("PATH", bin.string() + ":" + std::getenv("PATH"));
        umgebung.setzen("KELVO_XDG_SPUR", datei.string());
        return datei;
    }
};

TEST_F(Kontaktseite, KontakteImAdressbuch) {
    const auto buch = radicale.senden(
        "MKCOL", kPrivat,
        R"(<?xml version="1.0"?><mkcol xmlns="DAV:" xmlns:A="urn:ietf:params:xml:ns:carddav">)"
        R"(<set><prop><resourcetype><collection/><A:addressbook/></resourcetype><displayname>Privat</displayname></prop></set></mkcol>)");
    ASSERT_EQ(buch.status, 201) << buch.body;
    ASSERT_NO_FATAL_FAILURE(
        ablegen(kAdressbuch, "aerzte",
                "FN:Ärztehaus Mitte\r\nN:;Ärztehaus Mitte;;;\r\nTEL;TYPE=work:+49 30 5550\r\n"));
    ASSERT_NO_FATAL_FAILURE(
        ablegen(kAdressbuch, "vier", "FN:4 Jahreszeiten\r\nN:;4 Jahreszeiten;;;\r\nORG:Hotel\r\n"));
    ASSERT_NO_FATAL_FAILURE(
        ablegen(kAdressbuch, "anton",
                "FN:Anton Amsel\r\nN:Amsel;Anton;;;\r\nEMAIL;TYPE=work:anton@kelvo.test\r\n"
                "EMAIL;TYPE=home:anton.privat@kelvo.test\r\n"
                "ADR;TYPE=work:;;Hauptstr. 1;Berlin;;10115;Deutschland\r\nNOTE:bleibt stehen\r\n"));
    ASSERT_NO_FATAL_FAILURE(ablegen(
        kAdressbuch, "bernd", "FN:Bernd Bauer\r\nN:Bauer;Bernd;;;\r\nEMAIL:bernd@kelvo.test\r\n"));
    ASSERT_NO_FATAL_FAILURE(
        ablegen(kAdressbuch, "clara",
                "FN:Clara Christ\r\nN:Christ;Clara;;;\r\nEMAIL:clara@kelvo.test\r\n"));
    ASSERT_NO_FATAL_FAILURE(ablegen(kPrivat, "dora", "FN:Dora Dorn\r\nN:Dorn;Dora;;;\r\n"));
    const auto gewaehlt = spur();

    ASSERT_NO_FATAL_FAILURE(seite("kontakte.e2e.mjs"));

    const auto kontakte = sammlung(kAdressbuch);
    const auto privat = sammlung(kPrivat);
    // Created with a number only.
    EXPECT_NE(kontakte.find("+49 30 999000"), std::string::npos) << kontakte;
    // Edited: the new number, the rest of the card as it was.
    const auto anton = vcard(kontakte, "Anton Amsel");
    EXPECT_NE(anton.find("+49 30 1234567"), std::string::npos) << anton;
    EXPECT_NE(anton.find("NOTE:bleibt stehen"), std::string::npos) << anton;
    EXPECT_NE(anton.find("anton.privat@kelvo.test"), std::string::npos) << anton;
    // Deleted, and moved into the other book.
    EXPECT_EQ(kontakte.find("FN:Bernd Bauer"), std::string::npos) << kontakte;
    EXPECT_EQ(kontakte.find("FN:Clara Christ"), std::string::npos) << kontakte;
    EXPECT_NE(privat.find("FN:Clara Christ"), std::string::npos) << privat;
    // Dialled in the page (browser mode opens the link in a new tab), nothing
    // run on the serving machine.
    std::stringstream text;
    text << std::ifstream(gewaehlt).rdbuf();
    EXPECT_EQ(text.str(), "");
}

}  // namespace
}  // namespace kelvo::shell
