/*
 * Checks page serving on two levels: packages are installed in a temporary workshop, listed and
 * captured into a registry, and requests are then put to that registry or to the quarantine view.
 * The two handlers differ in where their bytes come from: a plugin scheme answers from the
 * registry handed in, so a later change on disk does not reach it, while the quarantine view reads
 * the installed package anew. The request tests compare status, body and the full header list, so
 * a changed header or a changed order of headers fails them.
 */
#include "app/plugins/pluginseiten.hpp"

#include <gtest/gtest.h>

#include "app/plugins/testdata/seitenpakete.hpp"

namespace kelvo::app {
namespace {

namespace fs = std::filesystem;
using platform::SchemaAnfrage;
using platform::SchemaAntwort;

// Has exactly one "</head>", so the place where the SDK tag must appear in the served page is
// unambiguous.
const std::string kSeite = "<html><head><title>T</title></head><body><main>x</main></body></html>";

// Puts the content type, which the answer holds in a field of its own, in front of the other
// headers, so one comparison covers them all in order.
std::vector<std::pair<std::string, std::string>> kopf(const SchemaAntwort& a) {
    std::vector<std::pair<std::string, std::string>> k{{"Content-Type", a.inhaltstyp}};
    k.insert(k.end(), a.kopfzeilen.begin(), a.kopfzeilen.end());
    return k;
}

TEST(Pluginseiten, PfadRegel) {
    // Only whole parts count as "." or "..", so "..x/y.html" passes while "a/../b.html" fails. A
    // trailing slash leaves an empty last part and fails too. The NUL case needs its explicit
    // length of 3, as a plain literal would end at the NUL and test just "a".
    const struct {
        std::string_view pfad;
        bool gut;
    } faelle[] = {
        {"index.html", true},
        {"a/b/c.js", true},
        {"..x/y.html", true},
        {"", false},
        {"/index.html", false},
        {"a//b", false},
        {"a/", false},
        {"./a", false},
        {"a/../b.html", false},
        {"a%20b.html", false},
        {"a:b", false},
        {"a\\b", false},
        {std::string_view("a\0b", 3), false},
        {"..", false},
    };
    for (const auto& f : faelle) EXPECT_EQ(relativer_pfad_zulaessig(f.pfad), f.gut) << f.pfad;
}

TEST(Pluginseiten, NurGepruefteSeitenpluginsWerdenBeimStartErfasst) {
    test::Paketwerkstatt w;
    using test::Seitenpaket;
    const auto gross = [](std::size_t n) { return std::string(n, 'x'); };
    // Each package but "seiten" and "gerade" breaks one condition for being served: a shared
    // scheme, a page that is not listed, an upper-case digest, a file one byte over the limit, or
    // no `ui`. "gerade" sits exactly on the limit of 10,000,000 bytes and must stay in.
    const Seitenpaket pakete[] = {
        {"seiten",
         "plugseiten",
         {{"index.html", kSeite}, {"bild.png", "png"}},
         test::ui_je_ort("index.html")},
        {"zwilling-a", "plugdoppelt", {{"index.html", kSeite}}, test::ui_je_ort("index.html")},
        {"zwilling-b", "plugdoppelt", {{"index.html", kSeite}}, test::ui_je_ort("index.html")},
        {"ohneseite", "plugohne", {{"index.html", kSeite}}, test::ui_je_ort("fehlt.html")},
        {"grossbuchstaben",
         "plugupper",
         {{"index.html", kSeite}},
         test::ui_je_ort("index.html"),
         R"(["mail-lesen"])",
         [](std::string l) {
             // Changes just the first 64 characters, the length of a SHA-256 digest in hex, so the
             // file name behind it keeps its spelling and the digest's case is the sole
             // difference.
             std::transform(l.begin(), l.begin() + 64, l.begin(), ::toupper);
             return l;
         }},
        {"zugross",
         "plugzugross",
         {{"index.html", kSeite}, {"b.bin", gross(10'000'001)}},
         test::ui_je_ort("index.html")},
        {"gerade",
         "pluggerade",
         {{"index.html", kSeite}, {"b.bin", gross(10'000'000)}},
         test::ui_je_ort("index.html")},
        {"ohneui", "plugohneui", {{"index.html", kSeite}}, ""},
    };
    // All of them must install without complaint. Otherwise a scheme absent from the registry
    // below could be due to a failed installation instead of the capture's own checks.
    for (const auto& p : pakete) ASSERT_EQ(test::seitenpaket_einspielen(w, p), "") << p.kennung;
    // The installation accepts the upper-case digest; only serving refuses it.
    ASSERT_TRUE(plugin_laden("grossbuchstaben").has_value());

    const auto r = plugins_beim_start_erfassen(plugins_auflisten());
    std::vector<std::string> schemata;
    for (const auto& [s, p] : r.nach_schema) schemata.push_back(s);
    // Both "plugdoppelt" twins are gone, not just the second one. The expected names are in the
    // order in which iterating the registry yields them.
    EXPECT_EQ(schemata, (std::vector<std::string>{"pluggerade", "plugseiten"}));
    const auto& seiten = r.nach_schema.at("plugseiten");
    EXPECT_EQ(seiten.manifest.kennung, "seiten");
    EXPECT_EQ(seiten.dateien.at("index.html"), kSeite);
    EXPECT_EQ(r.nach_schema.at("pluggerade").dateien.at("b.bin").size(), 10'000'000U);
    EXPECT_TRUE(manifest_unveraendert(r, seiten.manifest));

    // What is served was read at start: a change on disk changes nothing.
    auto p = plugin_laden("seiten");
    // The new text no longer matches the digest listed for the page. The registry captured earlier
    // still answers with the old title, whereas a fresh capture drops the whole plugin.
    platform::test::datei_schreiben(p->ordner / "index.html", "anders");
    const auto a = plugin_seite_liefern(r, "plugseiten", {"plugseiten", "GET", "/index.html", ""});
    EXPECT_EQ(a.status, 200);
    EXPECT_NE(a.koerper.find("<title>T</title>"), std::string::npos);
    EXPECT_TRUE(plugins_beim_start_erfassen(plugins_auflisten()).nach_schema.count("plugseiten") ==
                0);
}

// Pins how the outcome for a shared scheme depends on the order of the listing.
TEST(Pluginseiten, EinGescheiterterErsterAnwaerterLaesstDasSchemaFrei) {
    test::Paketwerkstatt w;
    // Both claim one scheme; "kaputt" names a page its check list lacks.
    ASSERT_EQ(test::seitenpaket_einspielen(
                  w, {"gut", "plugteilt", {{"index.html", kSeite}}, test::ui_je_ort("index.html")}),
              "");
    ASSERT_EQ(
        test::seitenpaket_einspielen(
            w, {"kaputt", "plugteilt", {{"index.html", kSeite}}, test::ui_je_ort("fehlt.html")}),
        "");
    // A plugin that cannot be loaded becomes an entry holding the error text, the other form a
    // listing entry can take. "fehlt" below is never installed and gets into the list this way.
    const auto laden = [](const char* kennung) -> PluginLadung {
        auto p = plugin_laden(kennung);
        if (!p) return appfehler_text(p.error());
        return std::move(*p);
    };
    // The list in a fixed order, whatever order the folder gives: only a claimant met first
    // that passes its checks doubles the scheme.
    const struct {
        // With "kaputt" first, nothing has been accepted when "gut" arrives, so "gut" gets the
        // scheme. With "gut" first, the scheme is already taken when "kaputt" claims it, and that
        // claim alone ends service for both. An entry that is only an error text claims nothing.
        std::vector<std::string> reihe;
        std::string bedient;  // empty: the scheme is served for nobody
    } faelle[] = {
        {{"kaputt", "gut"}, "gut"},
        {{"gut", "kaputt"}, ""},
        {{"fehlt", "gut"}, "gut"},
        {{"kaputt", "kaputt"}, ""},
    };
    for (const auto& f : faelle) {
        std::vector<PluginLadung> liste;
        for (const auto& k : f.reihe) liste.push_back(laden(k.c_str()));
        const auto r = plugins_beim_start_erfassen(liste);
        const auto it = r.nach_schema.find("plugteilt");
        // A scheme missing from the registry is turned into an empty string, so one comparison
        // covers both "served by this plugin" and "served by nobody".
        EXPECT_EQ(it == r.nach_schema.end() ? std::string() : it->second.manifest.kennung,
                  f.bedient)
            << f.reihe.front() << ", " << f.reihe.back();
    }
}

TEST(Pluginseiten, AnfragenAnDasSchema) {
    PluginsBeimStart r;
    Seitenplugin p;
    // Filled by hand, without the capture's checks, which allows contents such as an invalid UTF-8
    // byte. The keys carry no leading slash, unlike the request paths. The plugin's own
    // "_tarvex/sdk.js" is there to show that the built-in file wins over it.
    p.dateien = {{"index.html", kSeite},
                 {"gross.html", "<HTML><HEAD></HEAD></HTML>"},
                 {"kopflos.html", "<p>ohne</p>"},
                 {"kaputt.html", "<head>\xff</head>"},
                 {"a b.html", "leer"},
                 {"app.js", "1;"},
                 {"_tarvex/sdk.js", "eigen"}};
    r.nach_schema.emplace("plugseiten", p);
    const std::string tag(kSdkMarke);
    ASSERT_EQ(tag.size(), 79U);
    // Leading slashes are dropped, so "//index.html" finds the page. The search for "</head>"
    // ignores case but leaves the page's spelling alone, and the byte FF is replaced by EF BF BD,
    // the UTF-8 form of U+FFFD. "/a%20b.html" stays a 404 although "a b.html" is registered,
    // because nothing is decoded. A refusal still carries the content type that the requested
    // ending would have had, such as image/png for a missing picture.
    const struct {
        std::string methode, pfad;
        int status;
        std::string typ, koerper;  // koerper empty: not compared
    } faelle[] = {
        {"GET", "/index.html", 200, "text/html; charset=utf-8",
         "<html><head><title>T</title>" + tag + "</head><body><main>x</main></body></html>"},
        {"GET", "//index.html", 200, "text/html; charset=utf-8", ""},
        {"GET", "/gross.html", 200, "text/html; charset=utf-8",
         "<HTML><HEAD>" + tag + "</HEAD></HTML>"},
        {"GET", "/kopflos.html", 200, "text/html; charset=utf-8", tag + "<p>ohne</p>"},
        {"GET", "/kaputt.html", 200, "text/html; charset=utf-8",
         "<head>\xef\xbf\xbd" + tag + "</head>"},
        {"GET", "/app.js", 200, "text/javascript; charset=utf-8", "1;"},
        {"GET", "/a%20b.html", 404, "text/html; charset=utf-8", std::string(kPluginSeiteFehlt)},
        {"HEAD", "/index.html", 404, "text/html; charset=utf-8", std::string(kPluginSeiteFehlt)},
        {"POST", "/index.html", 404, "text/html; charset=utf-8", ""},
        {"GET", "/", 404, "application/octet-stream", ""},
        {"GET", "", 404, "application/octet-stream", ""},
        {"GET", "/a/../index.html", 404, "text/html; charset=utf-8", ""},
        {"GET", "/a:b.html", 404, "text/html; charset=utf-8", ""},
        {"GET", "/a\\b.html", 404, "text/html; charset=utf-8", ""},
        {"GET", "/Index.html", 404, "text/html; charset=utf-8", ""},
        {"GET", "/bild.png", 404, "image/png", std::string(kPluginSeiteFehlt)},
        {"GET", "/x.htm", 404, "application/octet-stream", ""},
        {"GET", "/_tarvex/sdk.js", 200, "text/javascript; charset=utf-8",
         std::string(seitenressource("sdk.js"))},
        {"GET", "/_tarvex/ui.css", 200, "text/css; charset=utf-8",
         std::string(seitenressource("ui.css"))},
        {"GET", "/_tarvex/font.woff2", 200, "font/woff2",
         std::string(seitenressource("font.woff2"))},
    };
    // Every request carries the query "x=1", which must not influence the lookup. The same headers
    // are expected on refusals as on served files, so a 404 page is bound by the same content
    // policy.
    for (const auto& f : faelle) {
        const auto a =
            plugin_seite_liefern(r, "plugseiten", {"plugseiten", f.methode, f.pfad, "x=1"});
        EXPECT_EQ(a.status, f.status) << f.methode << " " << f.pfad;
        EXPECT_EQ(kopf(a), (std::vector<std::pair<std::string, std::string>>{
                               {"Content-Type", f.typ},
                               {"Content-Security-Policy",
                                "default-src 'none'; script-src 'self'; style-src 'self' "
                                "'unsafe-inline'; img-src 'self' data:; font-src 'self'; "
                                "connect-src 'none'; frame-src 'none'; form-action 'none'; "
                                "base-uri 'none'"},
                               {"X-Content-Type-Options", "nosniff"},
                               {"Cache-Control", "no-store"}}))
            << f.pfad;
        if (!f.koerper.empty()) {
            EXPECT_EQ(a.koerper, f.koerper) << f.pfad;
        }
    }
    // The built-in files are ours: a WOFF2 font and the SDK defining TARVEX.
    EXPECT_TRUE(seitenressource("font.woff2").starts_with("wOF2"));
    EXPECT_NE(seitenressource("sdk.js").find("window.TARVEX = Object.freeze"), std::string::npos);
    // Another scheme, or none registered, serves nothing but the SDK.
    EXPECT_EQ(
        plugin_seite_liefern(r, "plugandere", {"plugandere", "GET", "/index.html", ""}).status,
        404);
    // Even an empty registry serves the SDK's files, since they do not depend on a plugin being
    // registered.
    EXPECT_EQ(
        plugin_seite_liefern({}, "plugseiten", {"plugseiten", "GET", "/_tarvex/ui.css", ""}).status,
        200);
}

// Follows the view from "not installed" through a valid package to one changed on disk.
TEST(Pluginseiten, QuarantaeneSicht) {
    test::Paketwerkstatt w;
    // The refusal here is always plain text with one fixed message, unlike the plugin schemes,
    // where the type follows the requested path.
    const auto fehlt = [](const SchemaAntwort& a) {
        return a.status == 404 && a.inhaltstyp == "text/plain; charset=utf-8" &&
               a.koerper == kRelmoraFehlt;
    };
    const auto holen = [](std::string methode, std::string pfad) {
        return quarantaene_seite_liefern({"quarantaene", std::move(methode), std::move(pfad), ""});
    };
    EXPECT_TRUE(fehlt(holen("GET", "/index.html")));
    // The package has no `ui`, which would keep it out of the registry of plugin pages. The
    // quarantine view serves it nevertheless.
    ASSERT_EQ(test::seitenpaket_einspielen(
                  w, {"relmora",
                      "quarantaene",
                      {{"index.html", "<p>Q</p>"}, {"app.js", "1;"}, {"style.css", "p{}"}},
                      "",
                      R"(["quarantaene-lesen","quarantaene-schreiben"])"}),
              "");
    // "/" and the empty path both stand for index.html. The body is compared in full and equals
    // the file, so no SDK tag is inserted here.
    const auto wurzel = holen("GET", "/");
    EXPECT_EQ(wurzel.status, 200);
    EXPECT_EQ(wurzel.koerper, "<p>Q</p>");
    EXPECT_EQ(holen("GET", "/index.html").koerper, wurzel.koerper);
    EXPECT_EQ(holen("GET", "").koerper, wurzel.koerper);
    // The policy is tighter than that of plugin pages: no inline styles, no images and no mention
    // of fonts, which therefore fall back to 'none'.
    EXPECT_EQ(kopf(wurzel),
              (std::vector<std::pair<std::string, std::string>>{
                  {"Content-Type", "text/html; charset=utf-8"},
                  {"Content-Security-Policy",
                   "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'none'; "
                   "img-src 'none'; form-action 'none'; base-uri 'none'"},
                  {"X-Content-Type-Options", "nosniff"},
                  {"Cache-Control", "no-store"}}));
    EXPECT_EQ(holen("GET", "/style.css").inhaltstyp, "text/css; charset=utf-8");
    // Paths must match exactly: "//app.js" is refused here, though a plugin scheme would accept
    // the doubled slash. The package's own list of digests is not served either.
    for (const auto& [m, p] :
         std::vector<std::pair<std::string, std::string>>{{"HEAD", "/app.js"},
                                                          {"POST", "/app.js"},
                                                          {"PUT", "/app.js"},
                                                          {"GET", "/App.js"},
                                                          {"GET", "/assets/app.js"},
                                                          {"GET", "//app.js"},
                                                          {"GET", "/dateien.sha256"}})
        EXPECT_TRUE(fehlt(holen(m, p))) << m << " " << p;
    // A changed file spoils the whole view, the page included.
    auto r = plugin_laden("relmora");
    // Only the style sheet is altered, yet index.html is refused as well, because the package is
    // judged as a whole. No restart or new capture lies between the change and the refusal.
    platform::test::datei_schreiben(r->ordner / "style.css", "p{color:red}");
    EXPECT_TRUE(fehlt(holen("GET", "/")));
    EXPECT_TRUE(fehlt(holen("GET", "/index.html")));
}

}  // namespace
}  // namespace kelvo::app
