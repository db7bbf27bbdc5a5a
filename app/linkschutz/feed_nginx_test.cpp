// The feed updater against nginx on port 443 in a private network, where a hosts file names
// the feed's hosts and a throw-away certificate is trusted through SSL_CERT_FILE. nginx's own
// ETag, Last-Modified and 304 answer the conditional requests; location blocks give the
// refusals and redirects.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "app/linkschutz/feed.hpp"
#include "app/linkschutz/pruefen.hpp"
#include "app/linkschutz/test_feed.hpp"
#include "app/linkschutz/test_linkschutz.hpp"
#include "core/zeit/zeit.hpp"
#include "platform/testdata/privates_netz.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each host is one behaviour of the feed.
constexpr const char* kHosts[] = {
    "feed.test",       "cdn.test",       "limit.test",       "riesig.test",  "verboten.test",
    "kaputt.test",     "weiter.test",    "klartext.test",    "port.test",    "fremd.test",
    "kette3.test",     "kette4.test",    "keindatum.test",   "zukunft.test", "stumpf.test",
    "klein.test",      "voll.test",      "max.test",         "zuviel.test",  "nein.test",
    "ohneonline.test", "falschurl.test", "riesendatei.test", "schleife.test"};

// Repeats the text from feed.cpp, where it is private to the file; the two have to be changed
// together.
constexpr std::string_view kUnerreichbar =
    "PhishTank ist derzeit nicht erreichbar. Kelvo versucht die Aktualisierung später erneut.";

using platform::test::datei_schreiben;
using platform::test::dateiinhalt;

// Builds everything the server needs in one folder: the certificate, a www tree with one list per
// behaviour, and the configuration. It starts nginx at the end of the constructor and stops it in
// the destructor, so the tests run within its lifetime.
struct Nginx {
    fs::path ordner;

    explicit Nginx(fs::path o) : ordner(std::move(o)) {
        std::string namen;
        // Gives "DNS:feed.test,DNS:cdn.test,..." so that one certificate fits each host in the
        // table. A host missing there would fail at the TLS handshake rather than show its
        // behaviour.
        for (const char* h : kHosts) namen += std::string(namen.empty() ? "" : ",") + "DNS:" + h;
        // The certificate is self-signed and therefore its own authority: the same cert.pem is
        // served by nginx and named in SSL_CERT_FILE.
        const std::string zertifikat =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
            "-subj /CN=kelvo-test-ca -addext subjectAltName=" +
            namen + ",IP:127.0.0.1 -keyout '" + (ordner / "key.pem").string() + "' -out '" +
            (ordner / "cert.pem").string() + "' >/dev/null 2>&1";
        if (std::system(zertifikat.c_str()) != 0) throw std::runtime_error("openssl");

        // The path below www/<name> repeats the one the updater asks for, so a plain root
        // directive is enough to serve the file.
        const auto gz = [&](const char* name, std::string_view datei) {
            datei_schreiben(ordner / "www" / name / "data/online-valid.csv.gz", test::gzip(datei));
        };
        // The "~" in this address matters: the first case below looks the entry up with "%7e" in
        // its place.
        gz("feed", "phish_id,url,verified,online\n7,https://beispiel.de/a/~user,yes,yes\n");
        // One row either side of the bound that applies with 10,000 stored entries: 10,000 / 5 =
        // 2,000.
        gz("klein", test::feed_zeilen(1'999));
        gz("voll", test::feed_zeilen(2'000));
        gz("max", test::feed_zeilen(kFeedHoechstEintraege));
        gz("zuviel", test::feed_zeilen(kFeedHoechstEintraege + 1));
        // The first row is valid, so the refusal shows that a single unverified row costs the
        // entire list.
        gz("nein",
           "phish_id,url,verified,online\n1,https://a.example/,yes,yes\n"
           "2,https://b.example/,no,yes\n");
        gz("ohneonline", "phish_id,url,verified\n1,https://a.example/,yes\n");
        // The second address has no scheme and is therefore no URL at all.
        gz("falschurl",
           "phish_id,url,verified,online\n1,https://a.example/,yes,yes\n"
           "2,beispiel.de/login,yes,yes\n");
        {  // Exactly the refused size once decompressed.
            // The fifth column x is in the header too, so the row has the right number of fields
            // and only its size can be wrong.
            const std::string anfang =
                "phish_id,url,verified,online,x\n1,https://a.example/,yes,yes,";
            // The sizes add up to the limit: anfang, then the limit less anfang and 1, then the
            // newline, which makes 104,857,601 bytes. One byte less would pass the size check.
            gz("riesendatei",
               anfang + std::string(kFeedHoechstEntpackt - anfang.size() - 1, 'p') + "\n");
        }
        gz("zukunft", "phish_id,url,verified,online\n7,https://beispiel.de/a/~user,yes,yes\n");
        const auto zukunft = ordner / "www/zukunft/data/online-valid.csv.gz";
        // nginx takes Last-Modified from the file's modification time, so this has to come after
        // the file is written.
        std::system(("touch -d '+2 hours' '" + zukunft.string() + "'").c_str());
        const auto voll =
            test::gzip("phish_id,url,verified,online\n7,https://beispiel.de/,yes,yes\n");
        // Half of a valid gzip file: the header is right, but the stream ends before its trailer.
        datei_schreiben(ordner / "www/stumpf/data/online-valid.csv.gz",
                        voll.substr(0, voll.size() / 2));

        const std::string d = ordner.string();
        // The pid file, logs and temporary paths all point into the test's folder, so nginx
        // doesn't depend on its compiled-in directories.
        std::string conf = "user root root;\nworker_processes 1;\npid " + d +
                           "/nginx.pid;\n"
                           "error_log " +
                           d +
                           "/error.log;\nevents {}\nhttp {\n"
                           "  types { application/gzip gz; }\n"
                           "  access_log " +
                           d + "/access.log;\n";
        for (const char* t : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
            conf += std::string("  ") + t + "_temp_path " + d + "/" + t + ";\n";
        // Adds one virtual host. They all listen on the same address, and nginx tells them apart
        // by name; innen holds the directives that make up the behaviour.
        const auto server = [&](std::string_view host, std::string_view root,
                                std::string_view innen) {
            conf += "  server {\n    listen 127.0.0.1:443 ssl;\n    server_name " +
                    std::string(host) + ";\n    ssl_certificate " + d +
                    "/cert.pem;\n"
                    "    ssl_certificate_key " +
                    d + "/key.pem;\n    root " + d + "/www/" + std::string(root) + ";\n" +
                    std::string(innen) + "  }\n";
        };
        // An exact match, so the special answer applies to the feed's path alone and the other
        // steps of a redirect chain keep their own locations.
        const std::string pfad = "location = /data/online-valid.csv.gz ";
        server("feed.test", "feed", "");
        server("cdn.test", "feed", "");
        server("klein.test", "klein", "");
        server("voll.test", "voll", "");
        server("zukunft.test", "zukunft", "");
        server("stumpf.test", "stumpf", "");
        for (const char* name : {"max", "zuviel", "nein", "ohneonline", "falschurl", "riesendatei"})
            server(std::string(name) + ".test", name, "");
        // Sends this text in place of the file's own date.
        server("keindatum.test", "feed", "    add_header Last-Modified \"kein Datum\";\n");
        // Without "always" nginx adds headers only to certain success and redirect statuses, and
        // the 429 would arrive without its interval.
        server(
            "limit.test", "feed",
            "    " + pfad + "{ add_header x-request-limit-interval 86400 always; return 429; }\n");
        // The largest 64-bit number as seconds, and a Retry-After that no longer fits once turned
        // into milliseconds. The next time must still come out as one day.
        server("riesig.test", "feed",
               "    " + pfad +
                   "{ add_header x-request-limit-interval 9223372036854775807 always; "
                   "add_header Retry-After 1000000000000000000 always; return 509; }\n");
        server("verboten.test", "feed", "    " + pfad + "{ return 403; }\n");
        server("kaputt.test", "feed", "    " + pfad + "{ return 500; }\n");
        // cdn.test is the second host that Lauf passes by default, so this redirect is allowed.
        server("weiter.test", "feed",
               "    " + pfad + "{ return 302 https://cdn.test/data/online-valid.csv.gz; }\n");
        // Right host, wrong scheme; the next one has the right scheme but the wrong port.
        server("klartext.test", "feed",
               "    " + pfad + "{ return 302 http://cdn.test/data/online-valid.csv.gz; }\n");
        server("port.test", "feed",
               "    " + pfad + "{ return 302 https://cdn.test:8443/data/online-valid.csv.gz; }\n");
        // feed.test does exist and would deliver a list, but in this run the permitted hosts are
        // fremd.test and cdn.test.
        server("fremd.test", "feed",
               "    " + pfad + "{ return 302 https://feed.test/data/online-valid.csv.gz; }\n");
        const std::string kette =
            "    location = /a { return 302 /b; }\n"
            "    location = /b { return 302 /c; }\n";
        // The feed's path, /a and /b make three redirects. /c then delivers the file through an
        // internal rewrite, which the client does not see as a redirect.
        server("kette3.test", "feed",
               "    " + pfad + "{ return 302 /a; }\n" + kette +
                   "    location = /c { rewrite ^ /data/online-valid.csv.gz break; }\n");
        // One redirect more than kette3. /d would deliver a valid list, so a failure can only come
        // from the limit on redirects.
        const std::string kette4 =
            "    " + pfad + "{ return 302 /a; }\n" + kette +
            "    location = /c { return 302 /d; }\n"
            "    location = /d { rewrite ^ /data/online-valid.csv.gz break; }\n";
        server("kette4.test", "feed", kette4);
        // Behaves like kette4.test under a name of its own, for the case that runs the feed
        // thread.
        server("schleife.test", "feed", kette4);
        conf += "}\n";
        datei_schreiben(ordner / "nginx.conf", conf);
        const std::string start = "nginx -c '" + d + "/nginx.conf' -e '" + d + "/error.log'";
        // nginx puts itself in the background, so system returns once it has started; a broken
        // configuration gives a status other than 0, and the error log then explains it.
        if (std::system(start.c_str()) != 0)
            throw std::runtime_error("nginx: " + dateiinhalt(ordner / "error.log"));
        ::setenv("SSL_CERT_FILE", (ordner / "cert.pem").c_str(), 1);
    }

    ~Nginx() {
        // nginx writes the number of its master process here. stoi stops at the newline after it,
        // and SIGTERM ends the workers with the master.
        const auto pid = dateiinhalt(ordner / "nginx.pid");
        if (!pid.empty()) ::kill(std::stoi(pid), SIGTERM);
    }

    // The status of the last request nginx logged.
    std::string letzter_status() const {
        const auto log = dateiinhalt(ordner / "access.log");
        // The search starts two characters before the end to skip the final newline and find the
        // one before the last line. With a single line rfind gives npos, and adding 1 wraps it to
        // 0, the start of the text.
        const auto zeile = log.substr(log.rfind('\n', log.size() - 2) + 1);
        // The first quote followed by a space closes the request, as in "GET /x HTTP/1.1" 304, so
        // the three characters after it are the status.
        const auto nach = zeile.find("\" ");
        return zeile.substr(nach + 2, 3);
    }
};

// A folder and database of its own for each case, so that one case's failures and due times don't
// reach the next. The time is an argument, which lets a case move hours ahead without waiting.
struct Lauf {
    test::Linkschutzordner o;
    std::expected<Laufergebnis, std::string> laufen(std::string host, std::int64_t jetzt,
                                                    std::string cdn = "cdn.test") {
        return phishtank_aktualisieren(*o.linkschutz, FeedQuelle{std::move(host), std::move(cdn)},
                                       jetzt);
    }
};

TEST(FeedNginx, Ablauf) {
    // The test goes through this function twice. Outside the private network it only writes the
    // hosts file and starts itself again inside; there im_privaten_netz is true and the cases run.
    if (!platform::test::im_privaten_netz()) {
        if (std::system("command -v nginx >/dev/null 2>&1") != 0) GTEST_SKIP() << "nginx fehlt";
        // Has to outlive the inner run, which keeps nginx's files in this folder and finds it
        // through KELVO_FEED_ORDNER.
        platform::test::Testordner ordner;
        std::string hosts = "127.0.0.1 localhost\n";
        for (const char* h : kHosts) hosts += std::string("127.0.0.1 ") + h + "\n";
        datei_schreiben(ordner / "hosts", hosts);
        return platform::test::privat_ausfuehren(
            {.einbinden = {{ordner / "hosts", "/etc/hosts"}},
             .umgebung = {{"KELVO_FEED_ORDNER", ordner.pfad().string()}}});
    }
    Nginx nginx(std::getenv("KELVO_FEED_ORDNER"));
    // The real clock, not a fixed number, because nginx's file dates come from it; the case with
    // the future list compares the two. It is read after the files have been written.
    const std::int64_t t = core::jetzt_ms();
    std::string etag;

    {  // First run, then a conditional one that nginx answers with 304.
        Lauf l;
        ASSERT_EQ(l.laufen("feed.test", t), Laufergebnis::aktuell);
        // The hash is a literal, so a change to the normal form shows here even if import and
        // lookup change in the same way.
        EXPECT_EQ(l.o.text("SELECT hex(hash), phish_id FROM urls"),
                  "F3CACF70F5C0708CE6DBB4269BD62588751B2142FADD7AFF1CE8447C80B49F03|7");
        // next_update_at is six hours after the run's time, and the two IS conditions come out as
        // 1.
        EXPECT_EQ(
            l.o.text("SELECT entry_count, failures, next_update_at, last_updated_at, error IS "
                     "NULL, etag IS NOT NULL FROM feed_state"),
            "1|0|" + std::to_string(t + 21'600'000) + "|" + std::to_string(t) + "|1|1");
        const auto lm = l.o.text("SELECT last_modified FROM feed_state");
        // Kept beyond this block for the next case, which needs an etag that nginx will recognise.
        etag = l.o.text("SELECT etag FROM feed_state");
        EXPECT_EQ(l.o.text("SELECT feed_updated_at FROM feed_state"),
                  std::to_string(core::http_datum_ms(lm).value()));
        // Differs from the stored address in case, trailing dot, explicit port, escaped "~" and
        // fragment, and must still reach the same normal form.
        const auto s = link_pruefen(*l.o.linkschutz, "HTTPS://Beispiel.DE.:443/a/%7euser#x", t);
        ASSERT_TRUE(s) << s.error();
        EXPECT_EQ(s->status, "listed");
        EXPECT_FALSE(s->stale);

        // The columns that a 304 has to leave alone; the two times it does move are checked
        // separately below.
        const auto vorher = l.o.text(
            "SELECT feed_updated_at, entry_count, failures, etag, "
            "last_modified, error FROM feed_state");
        // A minute later is well before the six hours claimed by the first run, so this one sends
        // nothing.
        EXPECT_EQ(l.laufen("feed.test", t + 60'000), Laufergebnis::uebersprungen);
        // Makes the run due without moving the clock.
        l.o.ausfuehren("UPDATE feed_state SET next_update_at=0");
        ASSERT_EQ(l.laufen("feed.test", t + 60'000), Laufergebnis::aktuell);
        // The result is aktuell for a 200 as well; only nginx's log shows that the conditions were
        // sent and matched.
        EXPECT_EQ(nginx.letzter_status(), "304");
        EXPECT_EQ(l.o.text("SELECT feed_updated_at, entry_count, failures, etag, last_modified, "
                           "error FROM feed_state"),
                  vorher);
        EXPECT_EQ(l.o.text("SELECT last_updated_at, next_update_at FROM feed_state"),
                  std::to_string(t + 60'000) + "|" + std::to_string(t + 60'000 + 21'600'000));
    }
    {  // 304 while no list is stored is a failure.
        Lauf l;
        // The etag is known but the table is empty, which draws a 304 for a list that isn't there.
        l.o.ausfuehren("UPDATE feed_state SET etag='" + etag + "'");
        EXPECT_EQ(l.laufen("feed.test", t).error(),
                  "PhishTank meldet eine unveränderte Liste, aber lokal fehlt noch eine "
                  "vollständige Datenbank.");
        EXPECT_EQ(nginx.letzter_status(), "304");
        // The count was 0 before this run, so the wait is the first step of the backoff, 30
        // minutes.
        EXPECT_EQ(l.o.text("SELECT failures, next_update_at FROM feed_state"),
                  "1|" + std::to_string(t + 1'800'000));
    }
    {  // Refusals: the text, the rate limit, and a day at most however large the headers.
        struct Fall {
            const char* host;
            const char* code;
            std::int64_t naechste;
        };
        // 86,400 s gives exactly one day, and the huge values are cut to it. The 403 has no header
        // and gets the minimum of six hours, while the 500 is no rate limit and gets the first
        // backoff of 30 minutes.
        const Fall faelle[] = {
            {"limit.test", "429", t + 86'400'000},
            {"riesig.test", "509", t + 86'400'000},
            {"verboten.test", "403", t + 21'600'000},
            {"kaputt.test", "500", t + 1'800'000},
        };
        for (const auto& f : faelle) {
            Lauf l;
            const std::string text =
                std::string("PhishTank hat den Download nicht freigegeben (HTTP ") + f.code +
                "). Die vorhandene Liste bleibt erhalten.";
            EXPECT_EQ(l.laufen(f.host, t).error(), text) << f.host;
            // The stored error must be the same text that the run returned.
            EXPECT_EQ(l.o.text("SELECT next_update_at, failures, error FROM feed_state"),
                      std::to_string(f.naechste) + "|1|" + text)
                << f.host;
        }
    }
    {  // Redirects: to the CDN and three in a row are followed, the rest is refused.
        struct Fall {
            const char* host;
            bool ok;
        };
        const Fall faelle[] = {{"weiter.test", true},    {"kette3.test", true},
                               {"klartext.test", false}, {"port.test", false},
                               {"fremd.test", false},    {"kette4.test", false}};
        for (const auto& f : faelle) {
            Lauf l;
            const auto r = l.laufen(f.host, t);
            if (f.ok) {
                EXPECT_EQ(r.value(), Laufergebnis::aktuell) << f.host;
            } else {
                EXPECT_EQ(r.error(), kUnerreichbar) << f.host;
                // Nothing was imported, and the refused redirect counts as an ordinary failure.
                EXPECT_EQ(l.o.text("SELECT entry_count, failures FROM feed_state"), "0|1")
                    << f.host;
            }
        }
    }
    {  // A Last-Modified that is no date: the import time is the list time, the text is kept.
        Lauf l;
        ASSERT_EQ(l.laufen("keindatum.test", t), Laufergebnis::aktuell);
        EXPECT_EQ(l.o.text("SELECT feed_updated_at, last_modified FROM feed_state"),
                  std::to_string(t) + "|kein Datum");
    }
    {  // A list two hours ahead of the clock is refused; one minute ahead is taken.
        // The file's date is two hours after it was written, at most 7,200,000 ms past t and so
        // beyond the hour allowed.
        Lauf l;
        EXPECT_EQ(l.laufen("zukunft.test", t).error(),
                  "PhishTank hat einen ungültigen Listenstand geliefert.");
        Lauf m;
        // The clock is moved instead of the file: at one hour and 59 minutes past t the same date
        // lies no more than a minute ahead.
        EXPECT_EQ(m.laufen("zukunft.test", t + 7'200'000 - 60'000), Laufergebnis::aktuell);
    }
    {  // Files refused as a whole keep the old list; exactly 500,000 rows are taken.
        struct Fall {
            const char* host;
            const char* text;
        };
        const Fall faelle[] = {
            {"stumpf.test", "Die PhishTank-Datei ist unvollständig oder beschädigt."},
            {"zuviel.test", "Die PhishTank-Liste ist ungültig oder zu groß."},
            {"nein.test", "Die PhishTank-Liste ist ungültig oder zu groß."},
            {"ohneonline.test", "Die PhishTank-Datei hat ein unbekanntes Format."},
            {"falschurl.test", "Die PhishTank-Liste enthält eine ungültige Webadresse."},
            {"riesendatei.test", "Die PhishTank-Datei überschreitet die zulässige Größe."},
        };
        for (const auto& f : faelle) {
            Lauf l;
            // The old list is stored as if imported a second before t; the due time is then reset,
            // as the run would otherwise be skipped.
            l.o.liste({"https://alt.example/"}, t - 1000);
            l.o.ausfuehren("UPDATE feed_state SET next_update_at=0");
            const auto alt = l.o.text("SELECT hex(hash) FROM urls");
            EXPECT_EQ(l.laufen(f.host, t).error(), f.text) << f.host;
            // Still one entry, one failure counted, and the text recorded. The hash comparison
            // after it shows that it is the old entry and not a new one.
            EXPECT_EQ(l.o.text("SELECT entry_count, failures, error FROM feed_state"),
                      std::string("1|1|") + f.text)
                << f.host;
            EXPECT_EQ(l.o.text("SELECT hex(hash) FROM urls"), alt) << f.host;
        }
        Lauf l;
        ASSERT_EQ(l.laufen("max.test", t), Laufergebnis::aktuell);
        // The count comes from the table, so it also shows that none of the 500,000 rows was
        // dropped as a duplicate.
        EXPECT_EQ(l.o.text("SELECT entry_count, failures FROM feed_state"), "500000|0");
    }
    {  // With 10,000 entries stored a list of 1,999 is refused, one of 2,000 taken.
        // Both runs share one database here: the refused list must leave the 10,000 entries in
        // place for the second comparison to use the same bound.
        Lauf l;
        std::vector<std::string> alt;
        for (int i = 0; i < 10'000; ++i)
            alt.push_back("https://alt" + std::to_string(i) + ".example/");
        l.o.liste(alt, t - 1000);
        l.o.ausfuehren("UPDATE feed_state SET next_update_at=0");
        EXPECT_EQ(l.laufen("klein.test", t).error(),
                  "Die neue PhishTank-Liste ist leer oder ungewöhnlich unvollständig. Die "
                  "bisherige Liste bleibt erhalten.");
        EXPECT_EQ(l.o.text("SELECT entry_count FROM feed_state"), "10000");
        // The refusal has set a wait of 30 minutes, which would make the second run at the same t
        // a skipped one.
        l.o.ausfuehren("UPDATE feed_state SET next_update_at=0");
        EXPECT_EQ(l.laufen("voll.test", t), Laufergebnis::aktuell);
        EXPECT_EQ(l.o.text("SELECT entry_count, failures FROM feed_state"), "2000|0");
    }
    {  // The feed thread says why a run failed, after "Linkschutz: ", and ends at its stop.
        Lauf l;
        ::testing::internal::CaptureStderr();
        {
            // The jthread's destructor at the end of the block requests the stop and joins. The
            // loop is waiting for its next 300 s by then, so the test also relies on the stop
            // waking it at once.
            std::jthread faden([&](std::stop_token stop) {
                linkschutz_schleife(*l.o.linkschutz, {"schleife.test", "cdn.test"}, stop);
            });
            // Waited for without the minute's note: standard error is captured here, and the
            // note would stand in it.
            while (l.o.text("SELECT failures FROM feed_state") != "1")
                std::this_thread::sleep_for(50ms);
            // The line follows the run's end; the stop must not come before it. The captured
            // standard error is the file behind descriptor 2.
            const auto zeile_da = [] {
                // Opening the path anew gives a separate read position at the start of the file,
                // so reading here doesn't disturb what is still being written.
                std::ifstream fehler("/proc/self/fd/2");
                const std::string text((std::istreambuf_iterator<char>(fehler)),
                                       std::istreambuf_iterator<char>());
                return text.ends_with('\n');
            };
            while (!zeile_da()) std::this_thread::sleep_for(10ms);
        }
        // Compared as a whole, so a second run or any other output on standard error would fail
        // the test.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "Linkschutz: " + std::string(kUnerreichbar) + "\n");
        EXPECT_EQ(l.o.text("SELECT error FROM feed_state"), kUnerreichbar);
    }
}

}  // namespace
}  // namespace kelvo::app
