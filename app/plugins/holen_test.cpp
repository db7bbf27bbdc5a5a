/*
 * Runs plugin downloads, the user's agreement and supply queries against real local servers, and
 * checks the German texts the user gets to see. The fixture `Paketserver` starts a small Python
 * server and then an nginx that serves a package folder over TLS and passes some paths on to it.
 * Its `holen` calls the background job directly on the test's thread, so the state it returns is
 * the final one. The two plain tests at the end need no server: one feeds literal answers to
 * `nachschub_auswerten`, the other starts jobs on the pool and polls the shared state until the
 * expected phase appears.
 */
#include "app/plugins/holen.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "app/plugins/installiert.hpp"
#include "app/plugins/pluginliste.hpp"
#include "app/plugins/testdata/pakete.hpp"
#include "platform/testdata/nginx.hpp"
#include "platform/testdata/testprozess.hpp"
#include "platform/testdata/tls_zertifikat.hpp"

namespace kelvo::app {
namespace {

namespace fs = std::filesystem;
using platform::test::dateiinhalt;

// nginx with TLS on loopback in front of the packages, their signatures and redirects, and of
// a small server for broken, stalled and long answers.
struct Paketserver : ::testing::Test {
    // Members are destroyed in reverse order, so both server processes end before `w`, whose
    // folder holds their logs and the files they serve.
    test::Paketwerkstatt w;
    fs::path ablage = w.ordner / "ablage";
    std::optional<platform::test::TlsZertifikat> tls;
    // Both ports are picked before anything starts, because the nginx configuration has to name
    // its own port in the redirects and the other one in the proxy rule.
    std::uint16_t port = platform::test::freier_port();
    std::uint16_t hinten = platform::test::freier_port();
    std::unique_ptr<platform::test::Testprozess> gegenstelle;
    std::unique_ptr<platform::test::Testprozess> nginx;
    fs::path gut;

    void SetUp() override {
        fs::create_directories(ablage);
        fs::create_directories(w.ordner / "nginx");
        tls.emplace(w.ordner.pfad());
        // OpenSSL takes its CA certificates from the file this variable names, so it has to be set
        // before the first https request; otherwise the certificate made for this test would fail
        // verification.
        w.umgebung.setzen("SSL_CERT_FILE", tls->zertifikat.string());
        gut = w.archiv("gut", w.quelle("gut"));
        fs::copy_file(gut, ablage / "gut.zip");
        fs::copy_file(fs::path(gut.string() + ".minisig"), ablage / "gut.zip.minisig");
        // `fehlt.zip` gets a signature but no archive, so its download passes the signature step
        // and meets the 404 on the package itself. `nichts.zip`, used further down, has neither
        // and stops at the signature.
        fs::copy_file(ablage / "gut.zip.minisig", ablage / "fehlt.zip.minisig");
        // One byte over the limit of 65,536. As a static file it goes out with a Content-Length,
        // so this covers the case where the size is announced ahead of the body.
        platform::test::datei_schreiben(ablage / "gross.json", std::string(65'537, ' '));
        gegenstelle = std::make_unique<platform::test::Testprozess>(
            std::vector<std::string>{"/usr/bin/python3",
                                     std::string(KELVO_PLUGIN_TESTDATEN) + "/gegenstelle.py",
                                     std::to_string(hinten), ablage.string()},
            std::vector<std::pair<std::string, std::string>>{}, w.ordner / "gegenstelle.log",
            hinten);
        // A fatal failure in `SetUp` keeps the test body from running, so a server that did not
        // come up is reported with its log instead of as a string of download errors.
        ASSERT_TRUE(gegenstelle->bereit()) << gegenstelle->protokoll();
        const auto p = std::to_string(port);
        // The captured suffix is carried into the redirect, so the signature follows its package:
        // `/umweg-sicher.minisig` leads to `/pakete/gut.zip.minisig`. The slash ending
        // `proxy_pass` strips the prefix, so `/hinten/abbruch` arrives as `/abbruch`. With
        // buffering off, nginx hands on partial answers as they come, which the stalled and broken
        // downloads depend on.
        nginx = platform::test::nginx_starten(
            w.ordner / "nginx", port,
            "    location /pakete/ { alias " + ablage.string() +
                "/; }\n"
                "    location ~ ^/nach-http(.*)$ { return 302 http://127.0.0.1:" +
                p +
                "/pakete/gut.zip$1; }\n"
                "    location ~ ^/umweg-sicher(.*)$ { return 302 https://127.0.0.1:" +
                p +
                "/pakete/gut.zip$1; }\n"
                "    location /hinten/ { proxy_pass http://127.0.0.1:" +
                std::to_string(hinten) + "/; proxy_buffering off; proxy_http_version 1.1; }\n",
            {.tls = &*tls});
        ASSERT_TRUE(nginx->bereit()) << nginx->protokoll();
    }

    [[nodiscard]] std::string url(const std::string& pfad) const {
        return "https://127.0.0.1:" + std::to_string(port) + pfad;
    }

    PluginHolStandDto holen(const std::string& quelle,
                            std::chrono::milliseconds stillstand = kHolenStillstand) {
        auto stand = std::make_shared<core::Gesperrt<PluginHolstand>>();
        (*stand->sperren())->stand.laeuft = true;  // as `plugin_einspielen` leaves it
        // A default-constructed stop token can never ask for a stop, so the job ends by its own
        // outcome or by `stillstand`.
        plugin_holen_und_einspielen(quelle, stand, {}, stillstand);
        // Checked after every run, successful or not: the temporary download file has to be gone
        // by the time the job returns.
        for (const auto& e : w.inhalt()) EXPECT_FALSE(e.starts_with(".holen-")) << e;
        return (*stand->sperren())->stand;
    }
};

// Downloaded, checked and waiting for the user's agreement; a redirect to https is followed.
TEST_F(Paketserver, GeholtesPaketWartetAufZustimmung) {
    for (const auto* pfad : {"/pakete/gut.zip", "/umweg-sicher"}) {
        const auto s = holen(url(pfad));
        EXPECT_EQ(s.phase, "bestaetigen") << s.klage;
        // The job has returned, yet `laeuft` stays true while the agreement is pending. That is
        // what keeps a second installation out in the meantime.
        EXPECT_TRUE(s.laeuft);
        EXPECT_EQ(s.text, "„Testplugin“ 1.0.0 ist geprüft und wartet auf deine Zustimmung.");
        ASSERT_TRUE(s.bestaetigung.has_value());
        EXPECT_EQ(s.bestaetigung->sha256, core::sha256_hex(dateiinhalt(gut)));
        EXPECT_EQ(s.bestaetigung->rechte,
                  (std::vector<TextPaar>{{"mail-lesen",
                                          "Deine Nachrichten lesen — Betreff, Text, "
                                          "Absender, Anhänge und Ordner."}}));
        // Only the archive's bytes count as fetched; those of the signature are not added.
        EXPECT_EQ(s.geholt, fs::file_size(gut));
        // Before the agreement nothing may be in force: without `aktuell.txt` the plugin does not
        // count as installed.
        EXPECT_FALSE(fs::exists(w.plugins / "testplugin" / "aktuell.txt"));
    }
}

// Every way a download fails ends in "fehler" with its text, and no download file stays.
TEST_F(Paketserver, FehlgeschlageneDownloads) {
    // `anfang` and `ende` frame the parts of a message that are fixed here; whatever lies between
    // them is not compared. An empty `ende` matches any text.
    const struct {
        std::string quelle;
        std::string anfang;
        std::string ende;
    } faelle[] = {
        {"http://x.test/p.zip",
         "Ablage: Ein Plugin wird nur über `https` geholt. Die Prüfsummen liegen im Archiv — sie "
         "zeigen, dass nichts verrutscht ist, nicht von wem es kommt. Wer eine Datei schon "
         "heruntergeladen hat, gibt hier ihren Pfad an.",
         ""},
        {url("/nach-http"),
         "Ablage: " + url("/nach-http") + ".minisig liess sich nicht abrufen: ", ""},
        {url("/pakete/fehlt.zip"), "Ablage: " + url("/pakete/fehlt.zip") + " antwortete mit 404",
         " — dort liegt kein Paket."},
        {url("/pakete/nichts.zip"),
         "Ablage: Zu " + url("/pakete/nichts.zip") + " fehlt die Signatur", ""},
        {url("/hinten/abbruch"), "Ablage: Die Verbindung brach ab: ", ""},
    };
    for (const auto& f : faelle) {
        const auto s = holen(f.quelle);
        EXPECT_EQ(s.phase, "fehler") << f.quelle;
        EXPECT_FALSE(s.laeuft);
        EXPECT_TRUE(s.klage.starts_with(f.anfang)) << s.klage;
        EXPECT_TRUE(s.klage.ends_with(f.ende)) << s.klage;
        EXPECT_FALSE(s.bestaetigung.has_value());
    }
}

// A server that falls silent is given up after the silence limit, not held for ever.
TEST_F(Paketserver, StillstandBeendetDenDownload) {
    // Half a second replaces the default of 60 seconds to keep the test short. Giving up on
    // silence yields the same opening words as a connection that breaks.
    const auto s = holen(url("/hinten/haenger"), std::chrono::milliseconds(500));
    EXPECT_EQ(s.phase, "fehler");
    EXPECT_TRUE(s.klage.starts_with("Ablage: Die Verbindung brach ab: ")) << s.klage;
}

// Supply answers at and past the 65,536-byte limit, declared and undeclared.
TEST_F(Paketserver, AuskunftGrenze) {
    auto genug = nachschub_erfragen(url("/hinten/auskunft/65536"), "testplugin", "1.0.0");
    ASSERT_TRUE(genug.has_value()) << genug.error().text();
    // Two layers are checked: the outer result tells whether the query worked, the inner optional
    // whether there is an offer. An answer of exactly 65,536 bytes still has to pass.
    ASSERT_TRUE(genug->has_value());
    EXPECT_EQ((*genug)->fassung, "2.0.0");
    for (const auto* pfad : {"/hinten/auskunft/65537", "/pakete/gross.json"}) {
        auto r = nachschub_erfragen(url(pfad), "testplugin", "1.0.0");
        ASSERT_FALSE(r.has_value()) << pfad;
        EXPECT_EQ(r.error().text(), "Ablage: Die Auskunft unter " + url(pfad) + " ist zu gross.");
    }
    auto fehlt = nachschub_erfragen(url("/pakete/keine.json"), "testplugin", "1.0.0");
    ASSERT_FALSE(fehlt.has_value());
    EXPECT_EQ(fehlt.error().text(),
              "Ablage: " + url("/pakete/keine.json") +
                  " antwortete mit 404 Not Found — dort steht keine Auskunft.");
}

// The checks of a received answer, without a network.
TEST(Nachschub, AntwortAuswerten) {
    const std::string a = "https://x.test/n";
    // With version 1 installed, answers naming 2 and 0.9 are both offers, while one naming 1 is
    // none: what counts is that the version differs, not that it is newer. An empty `fehler` marks
    // a case that must succeed.
    const struct {
        std::string antwort;
        std::optional<std::string> angebot;  // the offered version, or none
        std::string fehler;
    } faelle[] = {
        {R"({"kennung":"p","fassung":"2","paket":"https://x.test/p.zip"})", "2", ""},
        {R"({"kennung":"p","fassung":"0.9","paket":"https://x.test/p.zip","hinweise":"alt"})",
         "0.9", ""},
        {R"({"kennung":"p","fassung":"1","paket":"https://x.test/p.zip"})", std::nullopt, ""},
        {R"({"kennung":"q","fassung":"2","paket":"https://x.test/p.zip"})", std::nullopt,
         "Ablage: Die Auskunft unter https://x.test/n gilt für „q“, installiert ist aber „p“ — das "
         "wäre "
         "ein anderes Paket und keine neue Fassung."},
        {R"({"kennung":"p","fassung":"2","paket":"http://x.test/p.zip"})", std::nullopt,
         "Ablage: Die Auskunft unter https://x.test/n nennt ein Archiv, das nicht über https "
         "liegt."},
        {R"({"kennung":"p","fassung":"2 0","paket":"https://x.test/p.zip"})", std::nullopt,
         "Ablage: Das Plugin-Manifest ist unbrauchbar: „fassung“ enthält Zeichen, die dort nicht "
         "stehen dürfen (2 0)."},
        {R"({"kennung":"p","fassung":"2"})", std::nullopt,
         "Ablage: Die Auskunft unter https://x.test/n ist unlesbar: missing field `paket` at line "
         "1 "
         "column 29"},
    };
    for (const auto& f : faelle) {
        auto r = nachschub_auswerten(f.antwort, a, "p", "1");
        if (!f.fehler.empty()) {
            ASSERT_FALSE(r.has_value()) << f.antwort;
            EXPECT_EQ(r.error().text(), f.fehler);
            continue;
        }
        ASSERT_TRUE(r.has_value()) << r.error().text();
        EXPECT_EQ(r->has_value(), f.angebot.has_value()) << f.antwort;
        if (*r) {
            EXPECT_EQ((*r)->fassung, *f.angebot);
        }
    }
    // The scheme is compared as written, so capital letters are refused too. The refusal comes
    // from the address alone, which is why this test needs no server.
    auto http = nachschub_erfragen("HTTPS://x.test/n", "p", "1");
    ASSERT_FALSE(http.has_value());
    EXPECT_EQ(
        http.error().text(),
        "Ablage: Die Nachschubadresse von „p“ ist keine https-Adresse — es wird nicht gefragt.");
}

// The command's road: one installation at a time, the agreement, a refusal, and the result
// texts of the list and the check.
TEST(PluginHolstand, ZustimmungUndAblehnung) {
    test::Paketwerkstatt w;
    core::Laufzeit laufzeit(2);
    auto stand = std::make_shared<core::Gesperrt<PluginHolstand>>();
    // Polls until the wanted phase appears, but also returns once the job has stopped in a
    // different one. A failed installation then shows up in the next comparison instead of keeping
    // the loop going.
    const auto warten = [&](std::string_view bis) {
        for (;;) {
            auto s = plugin_hol_stand(*stand);
            if (s && s->phase == bis) return *s;
            if (s && !s->laeuft && s->phase != bis) return *s;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    // Blanks alone count as no source at all, and the refusal comes straight from the call without
    // a job being started. Further down, a path with blanks around it is accepted.
    EXPECT_EQ(plugin_einspielen(stand, laufzeit, "   ").error(),
              "Ohne Adresse oder Pfad gibt es nichts einzuspielen.");
    EXPECT_EQ(plugin_einspielen_bestaetigen(stand, laufzeit, true).error(),
              "Es wartet kein Plugin auf deine Zustimmung.");

    const auto zip = w.archiv("gut", w.quelle("gut"));
    ASSERT_TRUE(plugin_einspielen(stand, laufzeit, " " + zip.string() + " ").has_value());
    auto s = warten("bestaetigen");
    ASSERT_EQ(s.phase, "bestaetigen") << s.klage;
    EXPECT_EQ(plugin_einspielen(stand, laufzeit, zip.string()).error(),
              "Es wird schon eingespielt — einen Moment.");
    EXPECT_EQ(core::json::to_json(s.bestaetigung->kennung), "\"testplugin\"");
    ASSERT_TRUE(plugin_einspielen_bestaetigen(stand, laufzeit, true).has_value());
    s = warten("fertig");
    EXPECT_EQ(s.text, "„Testplugin“ 1.0.0 eingespielt — 3 Dateien geprüft.");
    EXPECT_EQ(s.fassung, "1.0.0");
    EXPECT_FALSE(s.bestaetigung.has_value());
    // The file ends with a newline, which `laden_unter` trims off before it uses the version as a
    // folder name.
    EXPECT_EQ(dateiinhalt(w.plugins / "testplugin" / "aktuell.txt"), "1.0.0\n");
    EXPECT_EQ(plugin_pruefen_ausfuehren("testplugin").value_or(""),
              "„Testplugin“ 1.0.0: 3 Dateien geprüft, keine Abweichung.");

    // A second version refused: the staging folder goes, the current version stays.
    const auto neu = w.archiv("neu", w.quelle("neu", {{"index.html", "x"}}, "", "2.0.0"));
    ASSERT_TRUE(plugin_einspielen(stand, laufzeit, neu.string()).has_value());
    ASSERT_EQ(warten("bestaetigen").phase, "bestaetigen");
    // The new version is unpacked next to the current one under a name of its own, so refusing it
    // only has to remove that folder and never touches `aktuell.txt`.
    EXPECT_TRUE(fs::exists(w.plugins / "testplugin" / ".neu-2.0.0"));
    ASSERT_TRUE(plugin_einspielen_bestaetigen(stand, laufzeit, false).has_value());
    // A refusal ends in the same phase as a failure; only the text in `klage` tells them apart.
    s = warten("fehler");
    EXPECT_EQ(s.klage, "Das Einspielen wurde abgebrochen.");
    EXPECT_FALSE(fs::exists(w.plugins / "testplugin" / ".neu-2.0.0"));
    EXPECT_EQ(dateiinhalt(w.plugins / "testplugin" / "aktuell.txt"), "1.0.0\n");
}

}  // namespace
}  // namespace kelvo::app
