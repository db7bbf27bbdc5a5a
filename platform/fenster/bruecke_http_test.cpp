/*
 * Drives a real BrowserHost over loopback connections and checks what a client sees: status, body,
 * event order and whether a command ran. The fixture starts the UI loop on its own thread, then
 * the host with callbacks that count into atomics, and answers test commands by name in annehmen.
 * Requests go out through httplib (post, Strom) or as raw bytes where the exact text or several
 * requests on one connection matter. Tests that need a busy host block the UI loop or keep answers
 * in gehalten_, wait for a counter to show that the requests arrived, then let go.
 */
#include "platform/fenster/bruecke_http.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "core/testdata/abwarten.hpp"
#include "platform/fenster/fenster_bruecke.hpp"
#include "platform/fenster/fenster_kanal.hpp"
#include "platform/fenster/fenster_schleife.hpp"
#include "platform/testdata/roh_http.hpp"

namespace kelvo::platform {
namespace {

using namespace std::chrono_literals;
using test::antworten_lesen;
using test::roh_senden;

// The page of a window in the test: an event stream read on its own thread.
class Strom {
  public:
    // The thread is assigned in the body, not in the initialiser list, because faden_ is declared
    // before m_, cv_ and the buffers it uses: started earlier, it could touch members not yet
    // built. It takes its own copy of the headers, since the parameter is gone once the
    // constructor returns.
    Strom(int port, httplib::Headers kopf) : klient_("127.0.0.1", port) {
        // Seconds of silence allowed on the stream. A test may leave its stream quiet while it
        // does other work, and a shorter limit would look like an end of the stream.
        klient_.set_read_timeout(30, 0);
        faden_ = std::thread([this, kopf] {
            auto ergebnis = klient_.Get("/kanal", kopf, [this](const char* daten, std::size_t n) {
                std::lock_guard sperre(m_);
                puffer_.append(daten, n);
                std::size_t ende;
                // A network block may end inside an event or hold several. Complete ones are cut
                // off at the blank line and the rest stays for the next block: "A\n\nB\n\nC"
                // yields the events "A" and "B" and leaves "C" in puffer_.
                while ((ende = puffer_.find("\n\n")) != std::string::npos) {
                    ereignisse_.push_back(puffer_.substr(0, ende));
                    // Skips the two newlines as well, so stored events carry no trailing line
                    // break and the tests can compare them whole.
                    puffer_.erase(0, ende + 2);
                }
                cv_.notify_all();
                // False makes httplib give up the request. It is asked only when data arrives, so
                // the destructor cannot rely on this alone to end a quiet stream.
                return !aufhoeren_;
            });
            // Get has returned: refused, ended by the host, or broken off. Status and fertig_
            // change under one lock, so a waiter that sees the end also sees its status.
            std::lock_guard sperre(m_);
            status_ = ergebnis ? ergebnis->status : -1;
            fertig_ = true;
            cv_.notify_all();
        });
    }
    // The lock is released before the join because the reader needs m_ to record its end; joining
    // while holding it would deadlock. stop() wakes a reader that is blocked on a silent
    // connection.
    ~Strom() {
        {
            std::lock_guard sperre(m_);
            aufhoeren_ = true;
        }
        klient_.stop();
        faden_.join();
    }

    // Waits for the first `anzahl` events (comments included).
    std::vector<std::string> warten(std::size_t anzahl) {
        // The end of the stream also ends the wait, so fewer events than asked for may come back
        // and callers check the size before they index. More may come back too: the result is a
        // copy of everything so far.
        std::unique_lock sperre(m_);
        core::test::abwarten(
            cv_, sperre, [&] { return ereignisse_.size() >= anzahl || fertig_; },
            std::to_string(anzahl) + " Ereignisse des Stroms");
        return ereignisse_;
    }
    // Blocks until the stream is over, so it suits streams that the host refuses or closes; on one
    // that stays open the wait cannot succeed.
    int status_am_ende() {
        std::unique_lock sperre(m_);
        core::test::abwarten(
            cv_, sperre, [&] { return fertig_; }, "das Ende des Stroms");
        return status_;
    }

    // Takes the page id from the first event: the text after "data: " (6 characters) is parsed as
    // JSON, so {"seite":3} gives 3. 0 means that the stream ended without an event, which is why
    // the tests demand a value above 0.
    std::uint64_t seite() {
        auto e = warten(1);
        if (e.empty()) return 0;
        auto daten = e[0].substr(e[0].find("data: ") + 6);
        return nlohmann::json::parse(daten).at("seite").get<std::uint64_t>();
    }

  private:
    httplib::Client klient_;
    std::thread faden_;
    // Guards everything below that both threads touch: buffer, events, the two flags and the
    // status.
    std::mutex m_;
    std::condition_variable cv_;
    // Bytes after the last complete event.
    std::string puffer_;
    std::vector<std::string> ereignisse_;
    bool aufhoeren_ = false;
    bool fertig_ = false;
    // 0 while the stream runs, then the HTTP status, or -1 when httplib reports an error instead
    // of a response.
    int status_ = 0;
};

FensterAngaben angaben(std::string label, std::string seite = "index.html") {
    FensterAngaben a;
    a.label = std::move(label);
    a.seite = std::move(seite);
    return a;
}

// GoogleTest builds a new fixture for each test, so counters, held answers and the host start
// fresh. A test that loops over cases on one host has to reset aufrufe_ itself.
class BrowserBruecke : public ::testing::Test {
  protected:
    void SetUp() override {
        // The loop needs a thread of its own: the test thread blocks on HTTP answers that the loop
        // has to produce.
        schleife_ = std::thread([] { ui_schleife_laufen(); });
        // Ending a loop that has not started yet would be lost.
        while (!ui_schleife_laeuft()) std::this_thread::sleep_for(1ms);
        // The callbacks capture the fixture and run on other threads, so what they write is atomic
        // or guarded by a mutex.
        HostKonfig konfig;
        konfig.aufrufe = [this](Aufruf& a) { return annehmen(a); };
        // A command that answers from the pool, as task commands do.
        konfig.vorab = [](Aufruf& a) {
            // False passes the call on to aufrufe, so nothing may be moved out of it before this
            // check. After true, the answer belongs to the thread started below.
            if (a.befehl != "vorab_test") return false;
            // The init capture evaluates ist_ui_thread() on the thread that runs this callback,
            // not on the new one. The answer therefore tells where the host called it.
            std::thread([antwort = std::move(a.antwort), ui = ist_ui_thread()]() mutable {
                antwort.erfolg(ui ? "\"ui\"" : "\"vorab\"");
            }).detach();
            return true;
        };
        konfig.csp = "default-src 'self'; frame-src http://*.localhost editor:";
        konfig.hauptfenster = angaben("main");
        // Returns path and query as they came in. The "?" is added even without a query, so /start
        // gives "plugin:/start?", a text the HEAD test counts on.
        konfig.schemata.emplace_back("plugin", [this](const SchemaAnfrage& a) {
            ++schema_anfragen_;
            return SchemaAntwort{200, "text/plain", "plugin:" + a.pfad + "?" + a.abfrage, {}};
        });
        // Echoes what reached it: the body's size and the headers it was sent.
        konfig.schemata.emplace_back("dokument", [](const SchemaAnfrage& a) {
            std::string kopf;
            for (const auto& [name, wert] : a.kopfzeilen) {
                // Only x- headers are echoed, which keeps Host, Content-Length and the client's
                // own headers out of the expected text. The prefix is lower case because the tests
                // expect names in that form: "X-Probe: eins" comes back as "x-probe=eins;".
                if (name.starts_with("x-")) kopf += name + "=" + wert + ";";
            }
            return SchemaAntwort{200,
                                 "text/plain",
                                 a.methode + " " + std::to_string(a.koerper.size()) + " " + kopf,
                                 {}};
        });
        // Two schemes with different limits show that the limit is looked up per scheme and not
        // shared.
        konfig.schema_koerpergrenze = [](std::string_view schema) {
            return schema == "dokument" ? 4 * kSchemaKoerperGrenze : kSchemaKoerperGrenze;
        };
        konfig.adresse_ausgabe = &ausgabe_;
        // gross_test gets twice the usual limit, so one and the same text can be refused for
        // echo_test and accepted here.
        konfig.argumentgrenze = [](std::string_view befehl) {
            return befehl == "gross_test" ? 2 * kArgumentGrenze : kArgumentGrenze;
        };
        // Stands in for the reader that runs ahead of a command. The std::any holds a std::size_t,
        // and gross_test casts to exactly that type; another integer type here would make the
        // any_cast throw.
        konfig.argumente_lesen = [this](std::string_view, std::string_view argumente) {
            ++gelesen_;
            if (ist_ui_thread()) ++auf_ui_gelesen_;
            return std::any(std::string(argumente).size());
        };
        // After a failed assertion here GoogleTest skips the test body but still runs TearDown,
        // which copes with an empty host_ and joins the loop.
        auto host = BrowserHost::starten(std::move(konfig));
        ASSERT_TRUE(host) << host.error();
        host_ = std::move(*host);
        port_ = host_->port();
    }
    // The host goes first, while the UI loop and the fixture members used by its callbacks still
    // exist. The loop must be told to end before the join, which would otherwise wait forever.
    void TearDown() override {
        host_.reset();
        ui_schleife_beenden();
        schleife_.join();
    }

    // Runs on the UI thread and answers by command name. True means that the call was taken, even
    // if its answer comes later; false leaves the answer untouched and the client gets a 404. The
    // counter rises before the name is looked at, so unknown commands count as well.
    bool annehmen(Aufruf& a) {
        ++aufrufe_;
        EXPECT_TRUE(ist_ui_thread());
        if (a.befehl == "echo_test") {
            a.antwort.erfolg(a.argumente);
        } else if (a.befehl == "fehl_test") {
            // Plain text goes in; the client receives it as a quoted JSON string with status 400.
            a.antwort.fehler_text(
                "Die Freigabe ist abgelaufen. Bitte im Chat neu vorbereiten lassen.");
        } else if (a.befehl == "fenster_test") {
            // Label and page id as the host understood them, for example "main/3".
            a.antwort.erfolg(
                json_zeichenkette(a.fenster.label + "/" + std::to_string(a.fenster.seite)));
        } else if (a.befehl == "kanal_test") {
            // The page names its channel in text: "__CHANNEL__:7" yields the id 7, which the
            // frames on the event stream then carry.
            auto args = nlohmann::json::parse(a.argumente);
            auto kennung = kanal_kennung(args.at("kanal").get<std::string>());
            auto kanal = host_->kanal(a.fenster, *kennung);
            bool ok = true;
            for (int i = 0; i < 3; ++i)
                ok = kanal->senden(R"({"n":)" + std::to_string(i) + "}") && ok;
            // The end is a frame of its own, sent after the three messages and without an index.
            kanal->beenden();
            a.antwort.erfolg(ok ? "true" : "false");
        } else if (a.befehl == "gross_test") {
            // The size as the reader ahead of the UI thread saw it.
            a.antwort.erfolg(std::to_string(std::any_cast<std::size_t>(a.vorgelesen)));
        } else if (a.befehl == "zaehl_test") {
            // Counts real executions, so a test can prove that a dropped call did not run.
            ++gezaehlt_;
            a.antwort.erfolg("null");
        } else if (a.befehl == "halten_test") {
            // Held until the test lets go, as a long task command would.
            std::lock_guard sperre(gehalten_m_);
            // Moving the answer out keeps the call under way after this function returns; it holds
            // its place in the queue until erfolg is called. The lock is needed because the test
            // thread reads and clears the list.
            gehalten_.push_back(std::move(a.antwort));
        } else if (a.befehl == "stuecke_test" || a.befehl == "stueckbruch_test") {
            // Four pieces larger than a socket's buffer, an empty one, then the end; the second
            // fails in stueckbruch_test.
            const bool bruch = a.befehl == "stueckbruch_test";
            // The opening text is followed by what the source returns, one pull at a time: a
            // string is the next piece, nullopt the end, an unexpected value a failure. The
            // counter n lives in the mutable lambda, so it carries on from pull to pull.
            a.antwort.erfolg_stueckweise(Stueckantwort{
                "[\"a\"",
                [this, bruch,
                 n = 0]() mutable -> std::expected<std::optional<std::string>, std::string> {
                    // fetch_add returns the value before the increment; anything above 0 means
                    // that another pull was still inside the source. The flag is kept for the test
                    // to check at the end.
                    if (in_quelle_.fetch_add(1) > 0) ueberlappt_ = true;
                    ++n;
                    // n starts at 1, so pieces 1 to 4 are filled with the letters b to e. Piece 5
                    // is empty on purpose: in chunked coding a chunk of length 0 ends the body, so
                    // an empty piece written as a chunk would cut off the "]" that follows.
                    std::expected<std::optional<std::string>, std::string> r;
                    if (bruch && n == 2)
                        r = std::unexpected("\"kaputt\"");
                    else if (n <= 4)
                        r = ",\"" + std::string(300'000, static_cast<char>('a' + n)) + "\"";
                    else if (n == 5)
                        r = std::string();
                    else if (n == 6)
                        r = "]";
                    else
                        r = std::nullopt;
                    // Leaves the source only once the piece is built, so a second pull during that
                    // work would be noticed.
                    in_quelle_.fetch_sub(1);
                    return r;
                }});
        } else if (a.befehl == "spaet_test") {
            // Answered later from another thread, as a task command would.
            std::thread([antwort = std::move(a.antwort)]() mutable {
                // Gives annehmen time to return first, so the answer really arrives after the UI
                // thread is done with the call.
                std::this_thread::sleep_for(20ms);
                antwort.erfolg("\"spät\"");
            }).detach();
        } else {
            return false;
        }
        return true;
    }

    // httplib keeps headers in a multimap: a further emplace adds a second line instead of
    // replacing the first. Tests that change a header therefore erase it first.
    httplib::Headers kopf(std::string fenster = "main") {
        return {{"Host", "127.0.0.1:" + std::to_string(port_)},
                {"Authorization", "Bearer " + host_->schluessel()},
                {"X-Kelvo-Fenster", fenster}};
    }
    // The rest of an authorised raw request after its request line, with the body "{}".
    std::string befugter_rest() {
        // Content-Length 2 matches the body "{}". The caller puts a request line with its CRLF in
        // front; several of these may follow each other on one connection.
        return "Host: 127.0.0.1:" + std::to_string(port_) + "\r\nAuthorization: Bearer " +
               host_->schluessel() + "\r\nX-Kelvo-Fenster: main\r\nContent-Length: 2\r\n\r\n{}";
    }
    // Opens a connection per call, so tests about reuse of a connection take their own client or
    // raw sockets. The result is empty when no usable answer arrives, hence the ASSERT_TRUE before
    // most uses.
    httplib::Result post(const std::string& pfad, const httplib::Headers& h,
                         const std::string& body = "{}") {
        httplib::Client c("127.0.0.1", port_);
        c.set_read_timeout(10, 0);
        return c.Post(pfad, h, body, "application/json");
    }

    std::thread schleife_;
    std::unique_ptr<BrowserHost> host_;
    int port_ = 0;
    // The host is given a pointer to this stream; as a fixture member it outlives the host.
    std::ostringstream ausgabe_;
    // Calls that reached annehmen, whether or not the command was known.
    std::atomic<int> aufrufe_{0};
    std::atomic<int> schema_anfragen_{0};
    // Argument reads that happened on the UI thread; expected to stay 0.
    std::atomic<int> auf_ui_gelesen_{0};
    // Argument reads in total. It rises before a call runs, so a test can tell that requests have
    // arrived while the UI thread is still blocked.
    std::atomic<int> gelesen_{0};
    std::atomic<int> gezaehlt_{0};
    // Pulls inside the piece source at this moment; above 1 means an overlap, which ueberlappt_
    // then remembers.
    std::atomic<int> in_quelle_{0};
    std::atomic<bool> ueberlappt_{false};
    std::mutex gehalten_m_;
    // Unanswered calls of halten_test, guarded by gehalten_m_.
    std::vector<Antwort> gehalten_;
};

TEST_F(BrowserBruecke, SchreibtDieAdresseMitZufaelligemSchluessel) {
    // regex_match has to cover the entire output, so this also proves that exactly one line was
    // written. The key is 64 lower-case hex digits behind the "#".
    std::regex form(R"(http://127\.0\.0\.1:(\d+)/#([0-9a-f]{64})\n)");
    std::smatch treffer;
    // Needs a name: the match results point into this string and would dangle after a temporary.
    std::string zeile = ausgabe_.str();
    ASSERT_TRUE(std::regex_match(zeile, treffer, form)) << zeile;
    EXPECT_EQ(std::stoi(treffer[1]), port_);
    EXPECT_EQ(treffer[2], host_->schluessel());
}

TEST_F(BrowserBruecke, BeantwortetBefehleMitErgebnisFehlerOderUnbekannt) {
    struct Fall {
        const char* name;
        std::string pfad;
        std::string body;
        int status;
        std::string antwort;
    };
    // An empty body counts as "{}", and command names are case-sensitive: Echo_test is unknown
    // although echo_test exists. The late answer comes from another thread and holds a non-ASCII
    // character that must arrive unchanged.
    const Fall faelle[] = {
        {"ergebnis", "/ipc/echo_test", R"({"a":[1,2]})", 200, R"({"a":[1,2]})"},
        {"ohne_argumente", "/ipc/echo_test", "", 200, "{}"},
        {"fehlertext", "/ipc/fehl_test", "{}", 400,
         "\"Die Freigabe ist abgelaufen. Bitte im Chat neu vorbereiten lassen.\""},
        {"spaete_antwort", "/ipc/spaet_test", "{}", 200, "\"spät\""},
        {"unbekannt", "/ipc/gibt_es_nicht", "{}", 404, "\"Command gibt_es_nicht not found\""},
        {"gross_geschrieben", "/ipc/Echo_test", "{}", 404, "\"Command Echo_test not found\""},
    };
    for (const auto& f : faelle) {
        auto r = post(f.pfad, kopf(), f.body);
        ASSERT_TRUE(r) << f.name;
        EXPECT_EQ(r->status, f.status) << f.name;
        EXPECT_EQ(r->body, f.antwort) << f.name;
        EXPECT_EQ(r->get_header_value("Content-Type"), "application/json; charset=utf-8") << f.name;
    }
}

TEST_F(BrowserBruecke, WeistFremdeUndUnberechtigteAufrufeAb) {
    const std::string eigen = "127.0.0.1:" + std::to_string(port_);
    const std::string ursprung = "http://" + eigen;
    const std::string schluessel = host_->schluessel();
    struct Fall {
        const char* name;
        httplib::Headers kopf;
        int status;
    };
    // Starts from headers that would be accepted and changes just the named ones, so each case
    // fails for its own reason. The erase comes first because emplace alone would send the header
    // twice.
    auto mit = [&](std::initializer_list<std::pair<const std::string, std::string>> extra,
                   std::string ohne = "") {
        httplib::Headers h = kopf();
        for (const auto& [k, v] : extra) {
            h.erase(k);
            h.emplace(k, v);
        }
        if (!ohne.empty()) h.erase(ohne);
        return h;
    };
    // Host, origin and window label give 403, the key 401. The key is tried with one character
    // missing (63 of 64) and under the Basic scheme, so a check that compares only a part of the
    // header would show up. The origin cases include localhost and the plugin host on the same
    // port: same machine, but another origin.
    const Fall faelle[] = {
        {"eigene_seite", mit({{"Origin", ursprung}}), 200},
        {"host_localhost", mit({{"Host", "localhost:" + std::to_string(port_)}}), 403},
        {"host_fremd", mit({{"Host", "kelvo.example:" + std::to_string(port_)}}), 403},
        {"host_anderer_port", mit({{"Host", "127.0.0.1:1"}}), 403},
        {"ursprung_fremd", mit({{"Origin", "http://localhost:" + std::to_string(port_)}}), 403},
        {"ursprung_null_aus_sandbox", mit({{"Origin", "null"}}), 403},
        {"ursprung_pluginseite",
         mit({{"Origin", "http://plugin.localhost:" + std::to_string(port_)}}), 403},
        {"ohne_schluessel", mit({}, "Authorization"), 401},
        {"falscher_schluessel", mit({{"Authorization", "Bearer " + std::string(64, '0')}}), 401},
        {"gekuerzter_schluessel", mit({{"Authorization", "Bearer " + schluessel.substr(1)}}), 401},
        {"schluessel_als_basic", mit({{"Authorization", "Basic " + schluessel}}), 401},
        {"fenster_nicht_geoeffnet", mit({{"X-Kelvo-Fenster", "kel-chat"}}), 403},
        {"fenster_leer", mit({{"X-Kelvo-Fenster", ""}}), 403},
        {"ohne_fenster", mit({}, "X-Kelvo-Fenster"), 403},
    };
    for (const auto& f : faelle) {
        // All cases share one host, so the count has to start again.
        aufrufe_ = 0;
        auto r = post("/ipc/echo_test", f.kopf);
        ASSERT_TRUE(r) << f.name;
        EXPECT_EQ(r->status, f.status) << f.name << ": " << r->body;
        // The status alone is not enough: a refused call must not have run either.
        EXPECT_EQ(aufrufe_.load(), f.status == 200 ? 1 : 0) << f.name;
    }
    // The event stream is refused on the same terms.
    Strom ohne_schluessel(port_, mit({{"Authorization", "Bearer falsch"}}));
    EXPECT_EQ(ohne_schluessel.status_am_ende(), 401);
    Strom fremd(port_, mit({{"Origin", "http://127.0.0.2:" + std::to_string(port_)}}));
    EXPECT_EQ(fremd.status_am_ende(), 403);
}

TEST_F(BrowserBruecke, SeitenEigenerSchemataLiegenAufEigenemUrsprungOhneBruecke) {
    // Key and window label stay valid and only the host changes. On a scheme's host /ipc/echo_test
    // is an ordinary path, so the scheme handler gets it and no command runs.
    httplib::Headers h = kopf();
    h.erase("Host");
    h.emplace("Host", "plugin.localhost:" + std::to_string(port_));
    auto r = post("/ipc/echo_test", h);
    ASSERT_TRUE(r);
    EXPECT_EQ(aufrufe_.load(), 0);
    EXPECT_EQ(schema_anfragen_.load(), 1);

    httplib::Client c("127.0.0.1", port_);
    auto seite = c.Get("/start?x=1", {{"Host", "plugin.localhost:" + std::to_string(port_)}});
    ASSERT_TRUE(seite);
    EXPECT_EQ(seite->body, "plugin:/start?x=1");
    // The handler gets the path as sent: it alone decides what an escape means.
    auto roh = c.Get("/a%20b.html?y=%41", {{"Host", "plugin.localhost:" + std::to_string(port_)}});
    ASSERT_TRUE(roh);
    EXPECT_EQ(roh->body, "plugin:/a%20b.html?y=%41");
}

TEST_F(BrowserBruecke, LiefertSeitenUndBrueckeMitRichtlinieFuerDenPort) {
    httplib::Client c("127.0.0.1", port_);
    auto bruecke = c.Get("/kelvo-bruecke.js");
    ASSERT_TRUE(bruecke);
    EXPECT_EQ(bruecke->status, 200);
    EXPECT_NE(bruecke->body.find("__KELVO__"), std::string::npos);
    EXPECT_EQ(csp_fuer_port("default-src 'self'; frame-src http://*.localhost editor:", 4711),
              "default-src 'self'; frame-src http://*.localhost:4711 editor:");
    // No asset set here: the entry page is missing, which is a 404, not a crash.
    auto fehlt = c.Get("/");
    ASSERT_TRUE(fehlt);
    EXPECT_EQ(fehlt->status, 404);
}

TEST_F(BrowserBruecke, KanalbotschaftenErreichenDieSeiteInReihenfolge) {
    // The stream has to be open and its first event read before the call, because that event
    // supplies the id for X-Kelvo-Seite.
    Strom strom(port_, kopf());
    const std::uint64_t seite = strom.seite();
    ASSERT_GT(seite, 0u);

    auto h = kopf();
    h.emplace("X-Kelvo-Seite", std::to_string(seite));
    auto r = post("/ipc/kanal_test", h, R"({"kanal":"__CHANNEL__:7"})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "true");

    // Five events: the page's own, three messages and the end.
    auto e = strom.warten(5);
    ASSERT_GE(e.size(), 5u);
    EXPECT_EQ(e[1], R"(event: kanal
data: {"id":7,"rahmen":{"index":0,"message":{"n":0}}})");
    EXPECT_EQ(e[2], R"(event: kanal
data: {"id":7,"rahmen":{"index":1,"message":{"n":1}}})");
    EXPECT_EQ(e[3], R"(event: kanal
data: {"id":7,"rahmen":{"index":2,"message":{"n":2}}})");
    EXPECT_EQ(e[4], R"(event: kanal
data: {"id":7,"rahmen":{"end":true}})");

    // The call knows its page; a call that names no page (or another
    // window's page) has a channel that takes nothing.
    auto fenster = post("/ipc/fenster_test", h);
    EXPECT_EQ(fenster->body, "\"main/" + std::to_string(seite) + "\"");
    // Without the page header senden returns false, yet the command still finishes and answers
    // with status 200 and the text "false".
    auto ohne_seite = post("/ipc/kanal_test", kopf(), R"({"kanal":"__CHANNEL__:8"})");
    EXPECT_EQ(ohne_seite->body, "false");
}

TEST_F(BrowserBruecke, GeoeffneteFensterDuerfenRufenGeschlosseneNicht) {
    // The main window's stream must exist before oeffnen, since the event that opens the new
    // window is read from it.
    Strom haupt(port_, kopf());
    ASSERT_GT(haupt.seite(), 0u);
    EXPECT_EQ(post("/ipc/echo_test", kopf("mail-1-1"))->status, 403);

    ASSERT_TRUE(host_->oeffnen(angaben("mail-1-1", "index.html?fenster=mail")));
    EXPECT_TRUE(host_->gibt_es("mail-1-1"));
    // A label that is already open is refused, not replaced.
    EXPECT_FALSE(host_->oeffnen(angaben("mail-1-1")));
    // The main page opens the new window with the key and the label.
    auto e = haupt.warten(2);
    ASSERT_GE(e.size(), 2u);
    EXPECT_EQ(e[1], R"(event: fenster
data: {"art":"oeffnen","label":"mail-1-1","seite":"index.html?fenster=mail"})");
    EXPECT_EQ(post("/ipc/echo_test", kopf("mail-1-1"))->status, 200);

    Strom neben(port_, kopf("mail-1-1"));
    ASSERT_GT(neben.seite(), 0u);
    ASSERT_TRUE(host_->zerstoeren("mail-1-1"));
    // The label loses its rights with the window, although the key is still the right one.
    EXPECT_EQ(post("/ipc/echo_test", kopf("mail-1-1"))->status, 403);
    auto ende = neben.warten(2);
    ASSERT_GE(ende.size(), 2u);
    EXPECT_EQ(ende[1], "event: fenster\ndata: {\"art\":\"schliessen\"}");
    // 200 rather than -1: the host ended the stream properly after its last event instead of
    // breaking the connection.
    EXPECT_EQ(neben.status_am_ende(), 200);
    EXPECT_FALSE(host_->zerstoeren("mail-1-1"));
}

// Arguments beyond the limit are refused before they are read or parsed; a
// command that needs more gets more.
TEST_F(BrowserBruecke, ZuGrosseArgumenteWerdenAbgewiesen) {
    // With its two quotes the text is 2 bytes over the normal limit and far below the doubled one
    // of gross_test.
    const std::string gross = "\"" + std::string(kArgumentGrenze, 'x') + "\"";
    auto r = post("/ipc/echo_test", kopf(), gross);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 413);
    EXPECT_EQ(r->body, "\"Die Anfrage ist zu groß.\"");
    EXPECT_EQ(aufrufe_.load(), 0);

    // Scheme pages are reached without the key: no large bodies there.
    httplib::Headers schema = kopf();
    schema.erase("Host");
    schema.emplace("Host", "plugin.localhost:" + std::to_string(port_));
    auto an_schema = post("/seite", schema, std::string(100 * 1024, 'x'));
    ASSERT_TRUE(an_schema);
    EXPECT_EQ(an_schema->status, 413);
    EXPECT_EQ(schema_anfragen_.load(), 0);

    auto erlaubt = post("/ipc/gross_test", kopf(), gross);
    ASSERT_TRUE(erlaubt);
    EXPECT_EQ(erlaubt->status, 200);
    EXPECT_EQ(erlaubt->body, std::to_string(gross.size()));
    // The large arguments were read, but not on the UI thread, which would be held up by the
    // parsing.
    EXPECT_EQ(auf_ui_gelesen_.load(), 0);
}

// A scheme gets the body and headers of its request, up to its own limit.
TEST_F(BrowserBruecke, SchemataErhaltenKoerperUndKopfBisZuIhrerGrenze) {
    httplib::Headers h;
    h.emplace("Host", "dokument.localhost:" + std::to_string(port_));
    h.emplace("X-Probe", "eins");
    // The limit itself is still allowed: a body of exactly this size passes and one byte more
    // gives 413.
    const std::size_t grenze = 4 * kSchemaKoerperGrenze;
    struct Fall {
        std::size_t groesse;
        int status;
        std::string koerper;
    };
    for (const auto& f : {Fall{0, 200, "POST 0 x-probe=eins;"},
                          Fall{grenze, 200, "POST " + std::to_string(grenze) + " x-probe=eins;"},
                          Fall{grenze + 1, 413, ""}}) {
        auto r = post("/ergebnis/k", h, std::string(f.groesse, 'x'));
        ASSERT_TRUE(r) << f.groesse;
        EXPECT_EQ(r->status, f.status) << f.groesse;
        // For the refused size only the status is compared.
        if (f.status == 200) {
            EXPECT_EQ(r->body, f.koerper);
        }
    }
    // The other scheme keeps the small limit.
    h.erase("Host");
    h.emplace("Host", "plugin.localhost:" + std::to_string(port_));
    auto klein = post("/seite", h, std::string(kSchemaKoerperGrenze + 1, 'x'));
    ASSERT_TRUE(klein);
    EXPECT_EQ(klein->status, 413);
}

// Calls under way are bounded: a full queue answers at once with a text the
// page can show, and the held calls still get their answers.
TEST_F(BrowserBruecke, VolleWarteschlangeAntwortetSofort) {
    const std::string anfrage =
        "POST /ipc/halten_test HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
        "\r\nAuthorization: Bearer " + host_->schluessel() +
        "\r\nX-Kelvo-Fenster: main\r\nContent-Length: 2\r\n\r\n{}";
    std::vector<int> offen;
    // Raw sockets, because an httplib call would block on its held answer. Each connection carries
    // one call, 128 in total, which fills the queue exactly.
    for (std::size_t i = 0; i < kBrueckeHoechstAuftraege; ++i)
        offen.push_back(roh_senden(port_, anfrage));
    // All calls have to be under way before the next is sent; otherwise it might still find a free
    // place and get 200 instead of 503.
    core::test::abwarten_bis(
        [&] {
            std::lock_guard sperre(gehalten_m_);
            return gehalten_.size() == kBrueckeHoechstAuftraege;
        },
        "die gehaltenen Aufrufe");
    auto voll = post("/ipc/echo_test", kopf(), "{}");
    ASSERT_TRUE(voll);
    EXPECT_EQ(voll->status, 503);
    EXPECT_EQ(voll->body, "\"Kelvo ist gerade ausgelastet. Bitte gleich noch einmal versuchen.\"");
    {
        std::lock_guard sperre(gehalten_m_);
        for (auto& a : gehalten_) a.erfolg("1");
        gehalten_.clear();
    }
    char puffer[256];
    const auto n = ::recv(offen.front(), puffer, sizeof puffer, 0);
    ASSERT_GT(n, 12);
    // "HTTP/1.1 200" is 12 characters long, hence the check for more than 12 bytes above.
    EXPECT_EQ(std::string(puffer, 12), "HTTP/1.1 200");
    for (int s : offen) ::close(s);
    EXPECT_EQ(post("/ipc/echo_test", kopf(), "{}")->status, 200);
}

TEST_F(BrowserBruecke, EigeneSeitenLassenSichNichtEinbetten) {
    // No assets are set here, so "/" is answered with 404: the header is expected on such an
    // answer too, not just on a delivered page.
    httplib::Client c("127.0.0.1", port_);
    for (const char* pfad : {"/kelvo-bruecke.js", "/", "/index.html"}) {
        auto r = c.Get(pfad);
        ASSERT_TRUE(r) << pfad;
        EXPECT_EQ(r->get_header_value("X-Frame-Options"), "DENY") << pfad;
    }
}

// A reloaded page opens a new stream; the window's oldest give way, so
// streams cannot pile up.
TEST_F(BrowserBruecke, AlteStroemeEinesFenstersWeichen) {
    // Held by pointer because a Strom cannot move: its thread refers to the object, and it owns a
    // mutex.
    std::vector<std::unique_ptr<Strom>> stroeme;
    for (int i = 0; i < 6; ++i) {
        stroeme.push_back(std::make_unique<Strom>(port_, kopf()));
        // Waiting for the page id before opening the next stream fixes their order of age.
        ASSERT_GT(stroeme.back()->seite(), 0u) << i;
    }
    // status_am_ende returns only after the stream has ended, so reaching this check is most of
    // the proof. 200 or -1 are both accepted; 0 would mean still running. With six streams opened,
    // the first two must have given way.
    EXPECT_NE(stroeme[0]->status_am_ende(), 0);
    EXPECT_NE(stroeme[1]->status_am_ende(), 0);
    EXPECT_EQ(post("/ipc/echo_test", kopf(), "{}")->status, 200);
}

// What a lenient reader would take in another sense than the client meant
// is refused before any check or call; a lower-case method is no method
// offered here.
TEST_F(BrowserBruecke, UnlesbareKoepfeWerdenAbgewiesen) {
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
    const std::string befugt =
        host + "Authorization: Bearer " + host_->schluessel() + "\r\nX-Kelvo-Fenster: main\r\n";
    // Has no empty line at its end, so a case can add header lines before it closes the head.
    const std::string echo = "POST /ipc/echo_test HTTP/1.1\r\n" + befugt;
    struct Fall {
        const char* name;
        std::string anfrage;
        int status;
        // Empty means that the body is not compared.
        std::string koerper;
    };
    const Fall faelle[] = {
        {"gueltig", echo + "Content-Length: 2\r\n\r\n{}", 200, "{}"},
        {"leerzeile_davor", "\r\n" + echo + "Content-Length: 2\r\n\r\n{}", 200, "{}"},
        {"laenge_mit_leerraum", echo + "Content-Length : 2\r\n\r\n{}", 400, ""},
        {"obs_fold", echo + "X-A: a\r\n b\r\nContent-Length: 2\r\n\r\n{}", 400, ""},
        {"nul_im_wert", echo + "X-A: a" + std::string(1, '\0') + "b\r\nContent-Length: 2\r\n\r\n{}",
         400, ""},
        {"steuerzeichen_im_wert", echo + "X-A: \x1b[0m\r\nContent-Length: 2\r\n\r\n{}", 400, ""},
        {"http12", "POST /ipc/echo_test HTTP/1.2\r\n" + befugt + "Content-Length: 2\r\n\r\n{}", 400,
         ""},
        {"http2", "GET / HTTP/2.0\r\n" + host + "\r\n", 400, ""},
        {"leerraum_im_ziel", "GET /index.html x HTTP/1.1\r\n" + host + "\r\n", 400, ""},
        {"laenge_doppelt_auf_seite",
         "GET / HTTP/1.1\r\n" + host + "Content-Length: 0\r\nContent-Length: 0\r\n\r\n", 400, ""},
        {"laenge_doppelt_auf_befehl", echo + "Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}",
         400, ""},
        {"kleine_methode_auf_befehl",
         "post /ipc/echo_test HTTP/1.1\r\n" + befugt + "Content-Length: 2\r\n\r\n{}", 405, ""},
        {"kleine_methode_auf_seite", "get / HTTP/1.1\r\n" + host + "\r\n", 405, ""},
        {"get_auf_befehl", "GET /ipc/echo_test HTTP/1.1\r\n" + befugt + "\r\n", 405, ""},
        {"post_auf_kanal", "POST /kanal HTTP/1.1\r\n" + befugt + "Content-Length: 0\r\n\r\n", 405,
         ""},
        {"kopf_zu_gross", echo + "X-A: " + std::string(17 * 1024, 'a') + "\r\n\r\n", 431, ""},
        // Raw bytes of the path come back as valid JSON and UTF-8.
        {"pfad_bytes_im_404",
         "POST /ipc/a%FF%00%C3%BC HTTP/1.1\r\n" + befugt + "Content-Length: 2\r\n\r\n{}", 404,
         "\"Command a\xef\xbf\xbd\\u0000\xc3\xbc not found\""},
    };
    for (const auto& f : faelle) {
        aufrufe_ = 0;
        const int s = roh_senden(port_, f.anfrage);
        auto a = antworten_lesen(s, 1);
        ::close(s);
        ASSERT_EQ(a.size(), 1u) << f.name;
        EXPECT_EQ(a[0].status, f.status) << f.name << ": " << a[0].koerper;
        if (!f.koerper.empty()) {
            EXPECT_EQ(a[0].koerper, f.koerper) << f.name;
        }
        // HTTP requires a 405 to name the permitted methods in Allow.
        if (f.status == 405) {
            EXPECT_NE(a[0].kopf.find("\r\nAllow: "), std::string::npos) << f.name;
        }
        // A 404 counts as one call because annehmen counts before it declines the name; the
        // refusals must not get that far.
        EXPECT_EQ(aufrufe_.load(), f.status == 200 || f.status == 404 ? 1 : 0) << f.name;
    }
}

// A head ends at its first empty line, whatever its line ending: a CRLFCRLF
// inside the body is body, and the request after it is answered too. Only
// the head counts against its limit, not a large body behind it.
TEST_F(BrowserBruecke, KopfEndetAnDerErstenLeerzeile) {
    // The heads use bare LF throughout, so the first CRLFCRLF on the wire lies inside a body. A
    // reader that searched for that sequence would take part of the body for the head.
    const std::string befugt = "Host: 127.0.0.1:" + std::to_string(port_) +
                               "\nAuthorization: Bearer " + host_->schluessel() +
                               "\nX-Kelvo-Fenster: main\n";
    auto anfrage = [&](const std::string& koerper) {
        return "POST /ipc/echo_test HTTP/1.1\n" + befugt +
               "Content-Length: " + std::to_string(koerper.size()) + "\n\n" + koerper;
    };
    const std::string erster = "{\"a\":\"x\r\n\r\ny\"}";
    // At 20 KiB this body is larger than the 17 KiB head refused with 431 in the previous test, so
    // counting it towards the head would fail here.
    const std::string grosser = "\"" + std::string(20 * 1024, 'g') + "\r\n\r\n\"";
    // All three requests leave in one go on one connection; the answers must come back in the same
    // order.
    const int s = roh_senden(port_, anfrage(erster) + anfrage("[2]") + anfrage(grosser));
    auto a = antworten_lesen(s, 3);
    ::close(s);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].status, 200);
    EXPECT_EQ(a[0].koerper, erster);
    EXPECT_EQ(a[1].status, 200);
    EXPECT_EQ(a[1].koerper, "[2]");
    EXPECT_EQ(a[2].status, 200);
    EXPECT_EQ(a[2].koerper, grosser);
}

// While a call waits, what the client sends next is kept for after its
// answer, in order.
TEST_F(BrowserBruecke, NaechsteAnfrageWartetHinterDemAufruf) {
    const std::string befugt = befugter_rest();
    const int s = roh_senden(port_, "POST /ipc/halten_test HTTP/1.1\r\n" + befugt);
    // The second request may go out only after the first has reached the command; sent earlier, it
    // would not arrive during the wait that is tested.
    core::test::abwarten_bis(
        [&] {
            std::lock_guard sperre(gehalten_m_);
            return !gehalten_.empty();
        },
        "der gehaltene Aufruf");
    const std::string zweite = "POST /ipc/echo_test HTTP/1.1\r\n" + befugt;
    // MSG_NOSIGNAL turns a connection closed by the host into a failed check; without it SIGPIPE
    // would kill the test process.
    ASSERT_EQ(::send(s, zweite.data(), zweite.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(zweite.size()));
    {
        std::lock_guard sperre(gehalten_m_);
        gehalten_.front().erfolg("\"erst\"");
        gehalten_.clear();
    }
    auto a = antworten_lesen(s, 2);
    ::close(s);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].koerper, "\"erst\"");
    EXPECT_EQ(a[1].koerper, "{}");
}

// Head and body leave as two pieces: on a kept connection a body larger than the socket's
// buffer arrives whole behind its exact head, the next answer after it; a HEAD gets the head
// with the body's length and no body.
TEST_F(BrowserBruecke, AntwortenKommenByteGenauAuchWennSieGrossSind) {
    // Three MiB plus JSON escapes and an "ä", which takes two bytes in UTF-8: the length has to
    // count bytes, not characters, and the escapes must pass through untouched.
    const std::string gross = "{\"a\":\"" + std::string(3 << 20, 'x') + "\\n\\u0001ä\"}";
    auto anfrage = [&](const std::string& body) {
        return "POST /ipc/echo_test HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
               "\r\nAuthorization: Bearer " + host_->schluessel() +
               "\r\nX-Kelvo-Fenster: main\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n\r\n" + body;
    };
    const int s = roh_senden(port_, anfrage(gross) + anfrage("{}"));
    auto a = antworten_lesen(s, 2);
    ::close(s);
    ASSERT_EQ(a.size(), 2u);
    // The entire head is compared, including the order of its lines, so a header added to command
    // answers has to be added here as well.
    const auto kopf = [](std::size_t laenge) {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\n"
               "Cache-Control: no-store\r\nContent-Length: " +
               std::to_string(laenge) + "\r\nConnection: keep-alive";
    };
    EXPECT_EQ(a[0].kopf, kopf(gross.size()));
    // Compared inside EXPECT_TRUE so that a failure prints the size and not megabytes of text. The
    // same is done for the answer in pieces.
    EXPECT_TRUE(a[0].koerper == gross) << a[0].koerper.size();
    EXPECT_EQ(a[1].kopf, kopf(2));
    EXPECT_EQ(a[1].koerper, "{}");

    const int h = roh_senden(port_, "HEAD /start HTTP/1.1\r\nHost: plugin.localhost:" +
                                        std::to_string(port_) + "\r\n\r\n");
    // Reading goes on until the host closes or 10 seconds pass in silence, so a body wrongly sent
    // after the head would be collected too.
    timeval frist{10, 0};
    ::setsockopt(h, SOL_SOCKET, SO_RCVTIMEO, &frist, sizeof frist);
    std::string alles;
    char block[4096];
    for (ssize_t n; (n = ::recv(h, block, sizeof block, 0)) > 0;)
        alles.append(block, static_cast<std::size_t>(n));
    ::close(h);
    // What GET would return, 14 bytes. The HEAD answer must state this length and stop at the
    // empty line.
    const std::string koerper = "plugin:/start?";
    EXPECT_TRUE(alles.starts_with("HTTP/1.1 200 OK\r\n")) << alles;
    EXPECT_NE(alles.find("Content-Length: " + std::to_string(koerper.size()) + "\r\n"),
              std::string::npos)
        << alles;
    EXPECT_TRUE(alles.ends_with("\r\n\r\n")) << alles;
}

// The bridge's end of a page's connection sends without Nagle's wait: an answer's short last
// segment and a piece's end otherwise waited for the page's delayed acknowledgement. The
// accepted socket is found among this process's descriptors by its two ports.
TEST_F(BrowserBruecke, AngenommeneVerbindungenSendenOhneNagle) {
    // One complete round trip ensures that the connection has been accepted and, as the socket
    // stays open, can still be found.
    const int s = roh_senden(port_, "POST /ipc/echo_test HTTP/1.1\r\n" + befugter_rest());
    ASSERT_EQ(antworten_lesen(s, 1).size(), 1u);
    sockaddr_in klient{};
    socklen_t laenge = sizeof klient;
    ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&klient), &laenge), 0);
    const auto port_von = [](const sockaddr_in& a) { return static_cast<int>(ntohs(a.sin_port)); };
    int gefunden = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        int fd = -1;
        try {
            // stoi throws on a name that is not a number; such entries are skipped.
            fd = std::stoi(e.path().filename().string());
        } catch (const std::exception&) {
            continue;
        }
        sockaddr_in hier{}, dort{};
        socklen_t l1 = sizeof hier, l2 = sizeof dort;
        // Both ends of the connection belong to this process. The local port must be the host's,
        // which rules out the client's end; the listening socket drops out because it has no peer,
        // and other connections because their peer port differs.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&hier), &l1) != 0 ||
            hier.sin_family != AF_INET || port_von(hier) != port_ ||
            ::getpeername(fd, reinterpret_cast<sockaddr*>(&dort), &l2) != 0 ||
            port_von(dort) != port_von(klient))
            continue;
        int an = 0;
        socklen_t l3 = sizeof an;
        ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &an, &l3), 0);
        EXPECT_NE(an, 0);
        ++gefunden;
    }
    ::close(s);
    // With 0 matches the loop would have checked nothing and still passed.
    EXPECT_EQ(gefunden, 1);
}

// A result in pieces goes out chunked, byte for byte the joined text, its pieces pulled one
// at a time, and the kept connection then takes the next call; a piece that fails breaks the
// answer off, so the client sees a failed call rather than a short result.
TEST_F(BrowserBruecke, ErgebnisInStueckenKommtGanzOderAbgebrochen) {
    // Rebuilds the text the source delivers: letters b to e, 300,000 of each. The empty fifth
    // piece leaves no trace in it.
    std::string erwartet = "[\"a\"";
    for (int n = 1; n <= 4; ++n)
        erwartet += ",\"" + std::string(300'000, static_cast<char>('a' + n)) + "\"";
    erwartet += "]";
    httplib::Client c("127.0.0.1", port_);
    // The same client makes the next call too, so a body with a wrong end would spoil the answer
    // that follows on the connection.
    c.set_keep_alive(true);
    c.set_read_timeout(30, 0);
    auto r = c.Post("/ipc/stuecke_test", kopf(), "{}", "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Transfer-Encoding"), "chunked");
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json; charset=utf-8");
    EXPECT_TRUE(r->body == erwartet) << r->body.size();
    auto danach = c.Post("/ipc/echo_test", kopf(), R"({"n":1})", "application/json");
    ASSERT_TRUE(danach);
    EXPECT_EQ(danach->body, R"({"n":1})");
    EXPECT_FALSE(ueberlappt_.load());

    auto gebrochen = post("/ipc/stueckbruch_test", kopf());
    // The head with status 200 has already left when the second piece fails, so the status can no
    // longer change. A chunked body that stops without its last chunk is what tells the client;
    // httplib then returns no result.
    EXPECT_FALSE(gebrochen) << (gebrochen ? gebrochen->body.substr(0, 40) : "");
    auto weiter = post("/ipc/echo_test", kopf(), "{}");
    ASSERT_TRUE(weiter);
    EXPECT_EQ(weiter->body, "{}");
}

// Calls whose clients went away while the UI thread was busy (a page
// reloaded during a long command) are dropped unrun, so the next call is
// not held behind them.
TEST_F(BrowserBruecke, VerlasseneAufrufeHaltenDenUiThreadNichtAuf) {
    std::promise<void> los;
    // shared() makes the future copyable, so the lambda that holds it can be copied as well.
    auto freigabe = los.get_future().share();
    // Blocks the UI loop until los is set. That has to happen before TearDown, or the loop could
    // not end and the join would hang.
    ASSERT_TRUE(ui_posten([freigabe] { freigabe.wait(); }));

    const std::string befugt = befugter_rest();
    // Stays below the queue limit of 128, so none of these calls is turned away with 503 and the
    // one sent after them still fits.
    constexpr int kVerlassen = 120;
    std::vector<int> verbindungen;
    for (int i = 0; i < kVerlassen; ++i)
        verbindungen.push_back(roh_senden(port_, "POST /ipc/zaehl_test HTTP/1.1\r\n" + befugt));
    // Closing starts only when the arguments of all 120 have been read; a connection closed
    // earlier might not have become a call at all.
    core::test::abwarten_bis([&] { return gelesen_.load() >= kVerlassen; },
                             "die gelesenen Anfragen");
    for (int s : verbindungen) ::close(s);

    const int naechste = roh_senden(port_, "POST /ipc/echo_test HTTP/1.1\r\n" + befugt);
    // The 121st read shows that the new call has arrived behind the abandoned ones while the UI
    // thread is still blocked.
    core::test::abwarten_bis([&] { return gelesen_.load() >= kVerlassen + 1; },
                             "die Anfrage nach den verlassenen");
    los.set_value();
    auto a = antworten_lesen(naechste, 1);
    ::close(naechste);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].status, 200);
    EXPECT_EQ(gezaehlt_.load(), 0);
    // Their places in the queue are free again.
    EXPECT_EQ(post("/ipc/echo_test", kopf(), "{}")->status, 200);
}

// A call the bridge's own thread takes is answered while the UI thread is busy (a command
// there waiting for the mail store's reader); the UI thread's calls wait, in order.
TEST_F(BrowserBruecke, VorabGenommeneAufrufeWartenNichtAufDenUiThread) {
    std::promise<void> los;
    auto freigabe = los.get_future().share();
    ASSERT_TRUE(ui_posten([freigabe] { freigabe.wait(); }));
    const std::string befugt = befugter_rest();
    // Sent first and stuck behind the blocked loop; its answer can come only after los is set.
    const int wartend = roh_senden(port_, "POST /ipc/echo_test HTTP/1.1\r\n" + befugt);
    // Returns while the loop is still blocked. If this call needed the UI thread, post would run
    // into its 10 second limit and give no result.
    auto vorab = post("/ipc/vorab_test", kopf());
    ASSERT_TRUE(vorab);
    EXPECT_EQ(vorab->status, 200);
    EXPECT_EQ(vorab->body, "\"vorab\"");
    // Shows that the waiting call has not run yet and that the early one did not pass through
    // annehmen.
    EXPECT_EQ(aufrufe_.load(), 0);
    los.set_value();
    auto a = antworten_lesen(wartend, 1);
    ::close(wartend);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].koerper, "{}");
    EXPECT_EQ(aufrufe_.load(), 1);
}

}  // namespace
}  // namespace kelvo::platform
