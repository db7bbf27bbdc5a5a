/*
 * Checks path lookup, response headers, content types and decompression failures against a small
 * set of embedded files, and then the channel's token parsing and message framing. The asset tests
 * share one constant set in which a few short streams stand behind many paths, since the rules
 * under test depend mostly on the name. The channel tests replace the transport with a lambda that
 * records frames or reports the page as gone.
 */
#include "platform/fenster/fenster_assets.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fenster/fenster_kanal.hpp"

namespace kelvo::platform {
namespace {

// Brotli streams of short texts, made once with the encoder.
constexpr unsigned char kHtml[] = {0x1b, 0x28, 0x00, 0xf8, 0x9d, 0x09, 0x36, 0x4e, 0xa8, 0x57,
                                   0x37, 0xbe, 0x7e, 0x31, 0x5a, 0x2a, 0x53, 0x6c, 0x6e, 0x05,
                                   0xc2, 0xd3, 0x61, 0x6f, 0x72, 0x76, 0xb2, 0x10, 0x61, 0x08,
                                   0x4a, 0x0c, 0x44, 0x50, 0xa1, 0xf8, 0x7d, 0x68, 0x9b, 0x00};
constexpr std::string_view kHtmlText = "<!doctype html><title>Fenra Kelvo</title>";
constexpr unsigned char kJs[] = {0x0b, 0x09, 0x80, 0x65, 0x78, 0x70, 0x6f, 0x72,
                                 0x74, 0x20, 0x63, 0x6f, 0x6e, 0x73, 0x74, 0x20,
                                 0x78, 0x20, 0x3d, 0x20, 0x31, 0x3b, 0x03};
constexpr std::string_view kJsText = "export const x = 1;";
constexpr unsigned char kKaputt[] = {0x1b, 0x28, 0x00, 0xf8, 0x9d, 0xff, 0xff};

// Several names carry the script's bytes whatever their extension says, because type and caching
// are decided by the path alone. Each last value is the declared unpacked size;
// "/falsche-laenge.js" pairs an intact stream with a size one too large. The asset sets built on
// this vector keep pointers into it.
const std::vector<Asset> kSatz = {
    {"/index.html", kHtml, sizeof kHtml, kHtmlText.size()},
    {"/assets/app.js", kJs, sizeof kJs, kJsText.size()},
    {"/assets/pdf.worker.min-x.mjs", kJs, sizeof kJs, kJsText.size()},
    {"/hilfe/index.html", kHtml, sizeof kHtml, kHtmlText.size()},
    {"/seite.html", kHtml, sizeof kHtml, kHtmlText.size()},
    {"/kaputt.js", kKaputt, sizeof kKaputt, 19},
    {"/falsche-laenge.js", kJs, sizeof kJs, kJsText.size() + 1},
    {"/assets/index-BdX3k9aZ.js", kJs, sizeof kJs, kJsText.size()},
    {"/assets/pdf.worker.min-CIqJB0yW.mjs", kJs, sizeof kJs, kJsText.size()},
    {"/assets/plex-latin-400-normal-BAy4Vx0-.woff2", kJs, sizeof kJs, kJsText.size()},
    {"/assets/karte-kurz-Bd.js", kJs, sizeof kJs, kJsText.size()},
    {"/assets/ohne-Strich_BdX3k9aZ.js", kJs, sizeof kJs, kJsText.size()},
    {"/pdfjs/cmaps/Adobe-Japan1-UCS2.bcmap", kJs, sizeof kJs, kJsText.size()},
    {"/neben-BdX3k9aZ.js", kJs, sizeof kJs, kJsText.size()},
    {"/assets/pdfjs-Ab3dE_gH/standard_fonts/FoxitSans.pfb", kJs, sizeof kJs, kJsText.size()},
    {"/assets/pdfjs/standard_fonts/FoxitSans.pfb", kJs, sizeof kJs, kJsText.size()},
    {"/assets/ohne-endung-BdX3k9aZ", kJs, sizeof kJs, kJsText.size()},
};

TEST(Assetsatz, FindetPfadeNachDerNachschlageregel) {
    const Assetsatz satz(kSatz, "default-src 'self'");
    struct Fall {
        const char* name;
        std::string_view anfrage;
        std::string_view erwartet;
    };
    // The last three cases miss every attempt and fall back to the entry page. An image extension
    // does not prevent that, and "/Assets/App.js" shows that lookup distinguishes upper and lower
    // case.
    const Fall faelle[] = {
        {"wurzel", "/", "/index.html"},
        {"leer", "", "/index.html"},
        {"eintrittsseite", "/index.html", "/index.html"},
        {"datei", "/assets/app.js", "/assets/app.js"},
        {"mit_html_endung", "/seite", "/seite.html"},
        {"ordner", "/hilfe", "/hilfe/index.html"},
        {"ordner_mit_schraegstrich", "/hilfe/", "/hilfe/index.html"},
        {"unbekannter_pfad", "/einstellungen", "/index.html"},
        {"tief_unbekannt", "/a/b/c/d.png", "/index.html"},
        {"gross_geschrieben", "/Assets/App.js", "/index.html"},
    };
    for (const auto& f : faelle) {
        const Asset* a = satz.finden(f.anfrage);
        // Must stop the test here, since the next line dereferences the pointer.
        ASSERT_NE(a, nullptr) << f.name;
        EXPECT_EQ(a->pfad, f.erwartet) << f.name;
    }
}

TEST(Assetsatz, LiefertHtmlMitRichtlinieUndAndereDateienOhne) {
    const Assetsatz satz(kSatz, "default-src 'self'");
    // No file has this name, so the answer is the entry page; it shows that the policy is also set
    // on the fallback.
    auto html = satz.ausliefern("/einstellungen");
    EXPECT_EQ(html.status, 200);
    EXPECT_EQ(html.inhaltstyp, "text/html; charset=utf-8");
    EXPECT_EQ(html.koerper, kHtmlText);
    // Stops the test before the indexed reads below, and also shows that the entry page gets no
    // caching header.
    ASSERT_EQ(html.kopfzeilen.size(), 1u);
    EXPECT_EQ(html.kopfzeilen[0].first, "Content-Security-Policy");
    EXPECT_EQ(html.kopfzeilen[0].second, "default-src 'self'");

    auto js = satz.ausliefern("/assets/app.js");
    EXPECT_EQ(js.status, 200);
    EXPECT_EQ(js.inhaltstyp, "text/javascript; charset=utf-8");
    EXPECT_EQ(js.koerper, kJsText);
    // Neither header applies: the type is not HTML, and "app" is too short to hold a dash and a
    // hash of eight characters.
    EXPECT_TRUE(js.kopfzeilen.empty());

    // A module worker only starts when served as a script.
    EXPECT_EQ(satz.ausliefern("/assets/pdf.worker.min-x.mjs").inhaltstyp,
              "text/javascript; charset=utf-8");
}

// Only the build's files named by their content may be kept by the browser; a name that is not
// found gets the entry page, which is never kept, whatever the name looks like.
TEST(Assetsatz, NurNachInhaltBenannteDateienDuerfenBleiben) {
    const Assetsatz satz(kSatz, "default-src 'self'");
    struct Fall {
        std::string_view pfad;
        bool bleibt;
    };
    // The false cases each break one condition: "karte-kurz-Bd" has no dash nine characters from
    // its end, "Strich_BdX3k9aZ" has an underscore there, "/neben-BdX3k9aZ.js" lies outside
    // assets/, and "ohne-endung-BdX3k9aZ" has neither an extension nor a folder below it.
    // "fehlt-BdX3k9aZ.js" has a fitting name but is not in the set, so the entry page's path is
    // judged instead.
    const Fall faelle[] = {
        {"/assets/index-BdX3k9aZ.js", true},
        {"/assets/pdf.worker.min-CIqJB0yW.mjs", true},
        {"/assets/plex-latin-400-normal-BAy4Vx0-.woff2", true},
        {"/assets/app.js", false},
        {"/assets/karte-kurz-Bd.js", false},
        {"/assets/ohne-Strich_BdX3k9aZ.js", false},
        {"/pdfjs/cmaps/Adobe-Japan1-UCS2.bcmap", false},
        {"/neben-BdX3k9aZ.js", false},
        {"/index.html", false},
        {"/assets/fehlt-BdX3k9aZ.js", false},
        {"/assets/pdfjs-Ab3dE_gH/standard_fonts/FoxitSans.pfb", true},
        {"/assets/pdfjs/standard_fonts/FoxitSans.pfb", false},
        {"/assets/ohne-endung-BdX3k9aZ", false},
    };
    for (const auto& f : faelle) {
        const auto a = satz.ausliefern(f.pfad);
        EXPECT_EQ(a.status, 200) << f.pfad;
        // Built in the order in which ausliefern adds its headers, because comparing vectors also
        // compares the order. Comparing the whole list also catches a header that should not be
        // there.
        std::vector<std::pair<std::string, std::string>> erwartet;
        if (a.inhaltstyp.starts_with("text/html"))
            erwartet.emplace_back("Content-Security-Policy", "default-src 'self'");
        if (f.bleibt) erwartet.emplace_back("Cache-Control", "public, max-age=31536000, immutable");
        EXPECT_EQ(a.kopfzeilen, erwartet) << f.pfad;
    }
}

TEST(Assetsatz, BeschaedigteDateiIstEinFehlerUndKeinMuell) {
    const Assetsatz satz(kSatz, "");
    EXPECT_EQ(satz.ausliefern("/kaputt.js").status, 500);
    // This stream unpacks without error to 19 bytes, but the asset declares 20, so the size
    // comparison alone rejects it.
    EXPECT_EQ(satz.ausliefern("/falsche-laenge.js").status, 500);
}

TEST(Assetsatz, OhneEintrittsseiteGibtEsNichts) {
    // Declared before the set that points into it, so that it is destroyed after it.
    const std::vector<Asset> nur_js = {{"/app.js", kJs, sizeof kJs, kJsText.size()}};
    const Assetsatz satz(nur_js, "");
    // The final fallback looks for index.html as well, and this is the one situation in which
    // finden returns null.
    EXPECT_EQ(satz.finden("/fehlt"), nullptr);
    EXPECT_EQ(satz.ausliefern("/fehlt").status, 404);
}

TEST(Inhaltstyp, NachEndung) {
    struct Fall {
        std::string_view pfad;
        std::string_view typ;
    };
    // ".WOFF2" needs the extension lowered before the comparison; "/ordner.x/datei" has its only
    // dot in the folder name and must not be read as having an extension.
    const Fall faelle[] = {
        {"/a.css", "text/css; charset=utf-8"},   {"/schrift.WOFF2", "font/woff2"},
        {"/logo.svg", "image/svg+xml"},          {"/fenra-kelvo.png", "image/png"},
        {"/README", "application/octet-stream"}, {"/ordner.x/datei", "application/octet-stream"},
    };
    for (const auto& f : faelle) EXPECT_EQ(inhaltstyp_fuer(f.pfad), f.typ) << f.pfad;
}

TEST(KanalKennung, NurDasTokenDerSeite) {
    struct Fall {
        std::string_view token;
        std::optional<std::uint64_t> kennung;
    };
    // 18446744073709551615 is the largest 64-bit value and still counts; one more must give
    // nothing instead of wrapping to 0. The prefix is matched exactly, and a sign or a trailing
    // space spoils the number.
    const Fall faelle[] = {
        {"__CHANNEL__:7", 7},
        {"__CHANNEL__:18446744073709551615", 18446744073709551615u},
        {"__CHANNEL__:18446744073709551616", std::nullopt},
        {"__CHANNEL__:", std::nullopt},
        {"__CHANNEL__:-1", std::nullopt},
        {"__CHANNEL__:7 ", std::nullopt},
        {"__channel__:7", std::nullopt},
        {"7", std::nullopt},
    };
    for (const auto& f : faelle) EXPECT_EQ(kanal_kennung(f.token), f.kennung) << f.token;
}

TEST(Kanal, NummeriertInReihenfolgeUndEndet) {
    // Stands before the channel because the lambda writes into it by reference.
    std::vector<std::string> rahmen;
    Kanal kanal([&](std::string r) {
        rahmen.push_back(std::move(r));
        return true;
    });
    EXPECT_TRUE(kanal.senden(R"({"a":1})"));
    EXPECT_TRUE(kanal.senden("\"zwei\""));
    EXPECT_TRUE(kanal.beenden());
    // After the end the send is refused and leaves no frame: the list below holds exactly three,
    // with the index counting from 0 and each message embedded as JSON, not quoted again.
    EXPECT_FALSE(kanal.senden("3"));
    EXPECT_FALSE(kanal.offen());
    EXPECT_EQ(rahmen,
              (std::vector<std::string>{R"({"index":0,"message":{"a":1}})",
                                        R"({"index":1,"message":"zwei"})", R"({"end":true})"}));
}

TEST(Kanal, EineVerschwundeneSeiteSchliesstIhn) {
    int versuche = 0;
    Kanal kanal([&](std::string) {
        ++versuche;
        return false;
    });
    EXPECT_FALSE(kanal.senden("1"));
    EXPECT_FALSE(kanal.senden("2"));
    // The first send reached the lambda and its false closed the channel; the second was refused
    // without another attempt.
    EXPECT_EQ(versuche, 1);
    EXPECT_FALSE(kanal.offen());
}

}  // namespace
}  // namespace kelvo::platform
