/*
 * Checks which targets are opened, what exactly reaches the opener program, and what is said when
 * it fails. The first test calls `oeffnen_erlaubt_pruefen` directly on files with blocked names,
 * execute bits and links. The others replace the opener command, by default with a script whose
 * recording of its arguments is read back, or with small shell commands that end in a chosen way.
 * That command belongs to the whole process, so the fixture sets it before each test and restores
 * xdg-open afterwards; tests in one process must not overlap.
 */
#include "platform/oeffnen.hpp"
#include "core/testdata/abwarten.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/testdata/testordner.hpp"

namespace kelvo::platform {
namespace {

namespace fs = std::filesystem;

void anlegen(const fs::path& datei, fs::perms rechte = fs::perms(0644)) {
    std::ofstream(datei) << "inhalt";
    // Set explicitly because the mode of a newly created file depends on the umask, and the
    // execute bits decide several cases.
    fs::permissions(datei, rechte);
}

TEST(OeffnenErlaubt, NameUndAufgeloestesZiel) {
    test::Testordner ordner;
    anlegen(ordner / "programm.exe");
    anlegen(ordner / "skript.sh");
    anlegen(ordner / "werkzeug", fs::perms(0755));
    anlegen(ordner / "brief.pdf");
    fs::create_symlink(ordner / "programm.exe", ordner / "rechnung.pdf");
    fs::create_symlink(ordner / "skript.sh", ordner / "foto.jpg");
    fs::create_symlink(ordner / "werkzeug", ordner / "anleitung.txt");
    fs::create_directory(ordner / "ablage.d");
    // Gives the folder execute bits for certain, so the last case shows that they block regular
    // files only.
    fs::permissions(ordner / "ablage.d", fs::perms(0755));

    // `endung` is the expected answer, none meaning allowed. The links have harmless names, so
    // their answers can come only from the resolved target; the two missing paths with blocked
    // names can be judged only by the name as passed.
    const struct {
        const char* name;
        fs::path pfad;
        std::optional<std::string> endung;
    } faelle[] = {
        {"pdf_das_auf_ein_programm_zeigt", ordner / "rechnung.pdf", "exe"},
        {"bild_das_auf_ein_skript_zeigt", ordner / "foto.jpg", "sh"},
        {"text_das_auf_ausfuehrbares_zeigt", ordner / "anleitung.txt", "Ausführrecht"},
        {"ausfuehrbar_ohne_endung", ordner / "werkzeug", "Ausführrecht"},
        {"gesperrt_ohne_aufloesen", ordner / "fehlt" / "bericht.pdf.exe", "exe"},
        {"starter_ohne_aufloesen", ordner / "fehlt.desktop", "desktop"},
        {"fehlender_harmloser_name", ordner / "neu.pdf", std::nullopt},
        {"gewoehnliches_dokument", ordner / "brief.pdf", std::nullopt},
        {"ordner_mit_ausfuehrrecht", ordner / "ablage.d", std::nullopt},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        EXPECT_EQ(oeffnen_erlaubt_pruefen(fall.pfad), fall.endung);
    }
}

// Children of this process that have ended but were never waited for.
int zombies() {
    int anzahl = 0;
    for (const auto& eintrag : fs::directory_iterator("/proc")) {
        std::ifstream ein(eintrag.path() / "stat");
        std::string zeile;
        // Skips entries of /proc that are no process, and processes that ended between the listing
        // and this read.
        if (!std::getline(ein, zeile)) continue;
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const auto klammer = zeile.rfind(')');
        if (klammer == std::string::npos) continue;
        // After the last bracket come state and parent: "123 (a b) Z 45 ..." leaves " Z 45 ...",
        // read as 'Z' and 45. The stream skips the leading space.
        std::istringstream rest(zeile.substr(klammer + 1));
        char zustand = 0;
        int eltern = 0;
        rest >> zustand >> eltern;
        if (zustand == 'Z' && eltern == ::getpid()) ++anzahl;
    }
    return anzahl;
}

// Each test points the opener at a script that records its arguments.
class Oeffnen : public testing::Test {
  protected:
    void SetUp() override {
        const char* quelle = std::getenv("KELVO_SOURCE_DIR");
        const std::string skript = quelle
                                       ? std::string(quelle) + "/platform/testdata/aufzeichnen.sh"
                                       : std::string("testdata/aufzeichnen.sh");
        // The fixed first argument shows that the target is appended behind what the command
        // already holds, not put in its place.
        standardprogramm_setzen({skript, "--vorweg"});
        umgebung_.setzen("KELVO_AUFZEICHNUNG", (ordner_ / "aufzeichnung").string());
    }
    // Without this, code running later in the same process would start the recording script.
    void TearDown() override { standardprogramm_setzen({"xdg-open"}); }

    // The arguments the opener got, once it has run (it runs on its own).
    std::vector<std::string> aufgezeichnet() {
        // Waits for the file to exist before reading it. The arguments are split at NUL, the one
        // byte no argument can hold, so spaces and line breaks inside them survive.
        const auto datei = ordner_ / "aufzeichnung";
        core::test::abwarten_bis([&] { return fs::exists(datei); }, "die Aufzeichnung",
                                 std::chrono::milliseconds(20));
        std::ifstream ein(datei, std::ios::binary);
        std::vector<std::string> argumente;
        std::string teil;
        while (std::getline(ein, teil, '\0')) argumente.push_back(teil);
        return argumente;
    }

    test::Testordner ordner_;
    test::Umgebung umgebung_;
};

TEST_F(Oeffnen, DateiMitLeerzeichenKommtAlsEinArgumentAn) {
    // The name puts spaces, an umlaut and a shell substitution into one path. A shell on the way
    // would split it or run `id`; an argument vector passes it on unchanged.
    fs::create_directory(ordner_ / "Meine Ablage");
    anlegen(ordner_ / "Meine Ablage" / "Angebot März $(id).pdf");
    // The relative target is resolved from the folder that holds the link, not from the working
    // directory.
    fs::create_symlink("Meine Ablage", ordner_ / "verweis");

    ASSERT_TRUE(
        mit_standardprogramm_oeffnen((ordner_ / "verweis" / "Angebot März $(id).pdf").string())
            .has_value());
    // The opener gets the path with "verweis" already resolved, so the expected value is the
    // canonical one, not the one passed in.
    const auto echt = fs::canonical(ordner_ / "Meine Ablage" / "Angebot März $(id).pdf");
    EXPECT_EQ(aufgezeichnet(), (std::vector<std::string>{"--vorweg", echt.string()}));

    // The ended opener is waited for in the background.
    core::test::abwarten_bis([&] { return zombies() == 0; }, "das Ende des Öffners",
                             std::chrono::milliseconds(50));
    EXPECT_EQ(zombies(), 0);
}

TEST_F(Oeffnen, LinksUnveraendert) {
    // Space, "&" and ";" are allowed by the link rule. They would split or end a command in a
    // shell, so the link arriving whole shows that none is involved.
    const std::string link = "https://example.org/suche?q=a b&x=1;rm -rf ~";
    ASSERT_TRUE(mit_standardprogramm_oeffnen(link).has_value());
    EXPECT_EQ(aufgezeichnet(), (std::vector<std::string>{"--vorweg", link}));
}

TEST_F(Oeffnen, MailtoUeberAnmeldeweg) {
    // The prefix is compared without regard to case, yet the address is passed on as written:
    // "MAILTO:" is not turned into lower case.
    ASSERT_TRUE(
        url_im_standardprogramm_oeffnen("MAILTO:info@example.org?subject=Hallo").has_value());
    EXPECT_EQ(aufgezeichnet(),
              (std::vector<std::string>{"--vorweg", "MAILTO:info@example.org?subject=Hallo"}));
}

TEST_F(Oeffnen, AbgelehnteZiele) {
    // Has mode 0644, so only its extension can block it; "werkzeug" has no extension and is
    // blocked by its execute bit.
    anlegen(ordner_ / "installieren.sh");
    anlegen(ordner_ / "werkzeug", fs::perms(0700));
    fs::create_symlink(ordner_ / "installieren.sh", ordner_ / "rechnung.pdf");
    using Art = OeffnenFehler::Art;
    // An empty `text` leaves the wording unchecked; only the kind of error counts there.
    const struct {
        const char* name;
        std::string ziel;
        Art art;
        std::string text;
    } faelle[] = {
        {"javascript", "javascript:alert(1)", Art::adresse_abgelehnt, ""},
        {"file_link", "file:///etc/passwd", Art::adresse_abgelehnt, ""},
        {"ftp", "ftp://example.org/datei", Art::adresse_abgelehnt, ""},
        {"http_ohne_rechner", "http:///etc/passwd", Art::adresse_abgelehnt, ""},
        {"steuerzeichen", "https://example.org/\nzweite", Art::adresse_abgelehnt, ""},
        {"leeres_mailto", "mailto:", Art::adresse_abgelehnt, ""},
        {"fehlende_datei", (ordner_ / "fehlt.pdf").string(), Art::nicht_gefunden,
         "„fehlt.pdf“ wurde nicht gefunden."},
        {"skript_hinter_pdf_namen", (ordner_ / "rechnung.pdf").string(), Art::gesperrt,
         "„rechnung.pdf“ ist eine ausführbare Datei (sh) — die öffnet Fenra Kelvo nicht."},
        {"ausfuehrrecht", (ordner_ / "werkzeug").string(), Art::gesperrt,
         "„werkzeug“ ist eine ausführbare Datei (Ausführrecht) — die öffnet Fenra Kelvo nicht."},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        auto ergebnis = mit_standardprogramm_oeffnen(fall.ziel);
        ASSERT_FALSE(ergebnis.has_value());
        EXPECT_EQ(ergebnis.error().art, fall.art);
        if (!fall.text.empty()) {
            EXPECT_EQ(ergebnis.error().text(), fall.text);
        }
    }
    // An absolute path has none of the four prefixes, so the function for addresses refuses it by
    // the link rule, whether or not the file exists.
    auto datei_als_adresse = url_im_standardprogramm_oeffnen((ordner_ / "fehlt.pdf").string());
    ASSERT_FALSE(datei_als_adresse.has_value());
    EXPECT_EQ(datei_als_adresse.error().art, Art::adresse_abgelehnt);
    // None of the refusals started the opener.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(ordner_ / "aufzeichnung"));
}

// The one link rule, for every caller: four prefixes in any case, something
// after them, and no character that could end or bend an argument.
TEST_F(Oeffnen, Linkregel) {
    // 20 + 180 + 1 = 201 characters with the forbidden quotation mark at the very end: the rule
    // has to read the whole link to refuse it, while the message shows just the first 80.
    const std::string lang = "https://example.org/" + std::string(180, 'a') + "\"";
    // The C1 cases are valid UTF-8 (U+0085 is C2 85, U+009F is C2 9F) and are refused for the
    // decoded character; a lone FF is refused because it cannot be decoded.
    const struct {
        const char* name;
        std::string link;
        bool offen;
    } faelle[] = {
        {"web_gross", "HTTPS://Example.org/pfad", true},
        {"http", "http://example.org", true},
        {"telefon", "TEL:+4930123", true},
        {"mailto", "mailto:info@example.org", true},
        {"nur_tel", "tel:", false},
        {"nur_https", "https://", false},
        {"ohne_rechner", "https:///etc/passwd", false},
        {"anfuehrungszeichen", "https://example.org/?q=\"x\"", false},
        {"apostroph", "https://example.org/it's", false},
        {"tabulator", "https://example.org/\tx", false},
        {"c1_steuerzeichen", "https://example.org/\xc2\x85x", false},
        {"c1_ende", "mailto:a@b.de\xc2\x9f", false},
        {"ftp", "ftp://example.org/", false},
        {"skript", "javascript:alert(1)", false},
        {"kaputtes_utf8", "https://example.org/\xff", false},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        // Removes the recording of the case before; otherwise `aufgezeichnet` would find the old
        // file at once and compare the wrong link.
        fs::remove(ordner_ / "aufzeichnung");
        auto ergebnis = url_im_standardprogramm_oeffnen(fall.link);
        EXPECT_EQ(ergebnis.has_value(), fall.offen);
        if (fall.offen) {
            EXPECT_EQ(aufgezeichnet(), (std::vector<std::string>{"--vorweg", fall.link}));
        } else {
            EXPECT_EQ(ergebnis.error().art, OeffnenFehler::Art::adresse_abgelehnt);
        }
    }
    EXPECT_EQ(url_im_standardprogramm_oeffnen("tel:").error().text(),
              "„tel:“ ist keine Adresse, die Fenra Kelvo öffnet.");
    // The text is ASCII, so 80 characters are also 80 bytes and `substr` gives the same cut.
    EXPECT_EQ(mit_standardprogramm_oeffnen(lang).error().text(),
              "„" + lang.substr(0, 80) + "“ ist keine Adresse, die Fenra Kelvo öffnet.");
}

// An opener that ends with a failure is told in German; one that keeps
// running (a handler in its place) counts as opened.
TEST_F(Oeffnen, ScheiterndesProgrammMeldetSich) {
    anlegen(ordner_ / "Angebot.pdf");
    const std::string datei = (ordner_ / "Angebot.pdf").string();
    using Art = OeffnenFehler::Art;
    // No `art` means success is expected. "kill -SEGV $$" ends the shell by a signal, without an
    // exit status, and gets the general message. "exec sleep 3" outlasts the two seconds of
    // watching, so it counts as opened and that case alone takes about two seconds.
    const struct {
        const char* name;
        const char* skript;
        std::string ziel;
        std::optional<Art> art;
        std::string text;
    } faelle[] = {
        {"kein_programm", "exit 3", datei, Art::kein_programm,
         "Auf diesem Rechner ist kein Programm eingerichtet, das „Angebot.pdf“ öffnet."},
        {"programm_scheitert", "exit 4", "https://example.org/", Art::kein_programm,
         "Das Standardprogramm konnte „https://example.org/“ nicht öffnen."},
        {"nicht_gefunden", "exit 2", datei, Art::nicht_gefunden,
         "„Angebot.pdf“ wurde nicht gefunden."},
        {"abgestuerzt", "kill -SEGV $$", datei, Art::kein_programm,
         "Das Standardprogramm konnte „Angebot.pdf“ nicht öffnen."},
        {"erfolg", "exit 0", datei, std::nullopt, ""},
        {"laeuft_weiter", "exec sleep 3", datei, std::nullopt, ""},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        // After "-c" and the script, "sh" becomes $0 and the appended target $1, so the target is
        // never run as part of the script.
        standardprogramm_setzen({"/bin/sh", "-c", fall.skript, "sh"});
        auto ergebnis = mit_standardprogramm_oeffnen(fall.ziel);
        // An assertion, because `error()` below may be read only when the result holds an error.
        ASSERT_EQ(ergebnis.has_value(), !fall.art.has_value());
        if (fall.art) {
            EXPECT_EQ(ergebnis.error().art, *fall.art);
            EXPECT_EQ(ergebnis.error().text(), fall.text);
        }
    }
}

TEST_F(Oeffnen, FehlendesProgrammMeldetStartfehler) {
    // The path contains a slash, so PATH is not searched and the spawn itself fails with ENOENT.
    // That is a failed start, unlike a program that starts and then ends with a failure.
    standardprogramm_setzen({(ordner_ / "gibt-es-nicht").string()});
    auto ergebnis = mit_standardprogramm_oeffnen("https://example.org/");
    ASSERT_FALSE(ergebnis.has_value());
    EXPECT_EQ(ergebnis.error().art, OeffnenFehler::Art::starten);
    EXPECT_EQ(
        ergebnis.error().text(),
        "Das Standardprogramm liess sich nicht starten: Die Datei oder der Ordner existiert nicht");
}

}  // namespace
}  // namespace kelvo::platform
