/*
 * Starts a BrowserHost beside a UI loop on its own thread and talks to it over loopback HTTP as a
 * page would, checking statuses, bodies and what reached the handlers. The BrowserBruecke fixture
 * supplies the host's callbacks and counts their calls, post sends a single command, and Strom
 * holds a window's event stream open and collects its events. A command travels from the test
 * thread to annehmen on the UI thread and returns as the HTTP answer, while channel messages and
 * window orders arrive through the stream. The fixture has the loop running before the host starts
 * and drops the host before the loop ends.
 */
#include "platform/bruecke_http.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/fenster_bruecke.hpp"
#include "platform/fenster_kanal.hpp"
#include "platform/fenster_schleife.hpp"

namespace kelvo::platform {
namespace {

using namespace std::chrono_literals;

// The page of a window in the test: an event stream read on its own thread.
class Strom {
  public:
    // The thread starts in the constructor body, when the members declared after faden_ are
    // already built. It takes kopf by value because the constructor returns while the request is
    // still running.
    Strom(int port, httplib::Headers kopf) : klient_("127.0.0.1", port) {
        klient_.set_read_timeout(30, 0);
        faden_ = std::thread([this, kopf] {
            auto ergebnis = klient_.Get("/kanal", kopf, [this](const char* daten, std::size_t n) {
                std::lock_guard sperre(m_);
                puffer_.append(daten, n);
                std::size_t ende;
                // Network chunks need not match events, so the rest waits in puffer_. With
                // "A\n\nB\n\nC" in it, the loop stores "A" and "B" and leaves "C" for the next
                // chunk.
                while ((ende = puffer_.find("\n\n")) != std::string::npos) {
                    ereignisse_.push_back(puffer_.substr(0, ende));
                    puffer_.erase(0, ende + 2);
                }
                cv_.notify_all();
                // Returning false makes httplib cancel the request, which ends the Get and lets
                // the thread finish.
                return !aufhoeren_;
            });
            std::lock_guard sperre(m_);
            // -1 stands for a request that ended without a usable result. 0 stays reserved for a
            // stream that is still open, since status_ is written just before fertig_ under the
            // same lock.
            status_ = ergebnis ? ergebnis->status : -1;
            fertig_ = true;
            cv_.notify_all();
        });
    }
    ~Strom() {
        {
            std::lock_guard sperre(m_);
            aufhoeren_ = true;
        }
        // The flag alone takes effect when the next chunk arrives; stop() also breaks a read that
        // is waiting on a quiet stream. The join must come before the members go, because the
        // thread uses them.
        klient_.stop();
        faden_.join();
    }

    // Waits for the first `anzahl` events (comments included).
    std::vector<std::string> warten(std::size_t anzahl) {
        std::unique_lock sperre(m_);
        // Also wakes when the stream ends or after ten seconds, so the copy returned can hold
        // fewer events than asked for, or more. Callers check the size before indexing.
        cv_.wait_for(sperre, 10s, [&] { return ereignisse_.size() >= anzahl || fertig_; });
        return ereignisse_;
    }
    // Returns the HTTP status once the stream has ended, -1 if it ended without a result, or 0 if
    // it is still open after ten seconds.
    int status_am_ende() {
        std::unique_lock sperre(m_);
        cv_.wait_for(sperre, 10s, [&] { return fertig_; });
        return status_;
    }

    // Reads the page number from the JSON of the stream's first event, or gives 0 if no event
    // came. Tests also use it to wait until the host has taken up the stream before they go on.
    std::uint64_t seite() {
        auto e = warten(1);
        if (e.empty()) return 0;
        auto daten = e[0].substr(e[0].find("data: ") + 6);
        return nlohmann::json::parse(daten).at("seite").get<std::uint64_t>();
    }

  private:
    httplib::Client klient_;
    std::thread faden_;
    // Guards the buffer, the events, both flags and the status, which the reading thread and the
    // test thread share.
    std::mutex m_;
    std::condition_variable cv_;
    std::string puffer_;
    std::vector<std::string> ereignisse_;
    bool aufhoeren_ = false;
    bool fertig_ = false;
    int status_ = 0;
};

FensterAngaben angaben(std::string label, std::string seite = "index.html") {
    FensterAngaben a;
    a.label = std::move(label);
    a.seite = std::move(seite);
    return a;
}

class BrowserBruecke : public ::testing::Test {
  protected:
    void SetUp() override {
        // The loop gets its own thread so that the test thread can block in HTTP calls while
        // commands are handled here.
        schleife_ = std::thread([] { ui_schleife_laufen(); });
        // Ending a loop that has not started yet would be lost.
        while (!ui_schleife_laeuft()) std::this_thread::sleep_for(1ms);
        HostKonfig konfig;
        konfig.aufrufe = [this](Aufruf& a) { return annehmen(a); };
        konfig.csp = "default-src 'self'; frame-src http://*.localhost editor:";
        konfig.hauptfenster = angaben("main");
        // Echoes path and query so a test can see what arrived: path "/start" with query "x=1"
        // gives "plugin:/start?x=1".
        konfig.schemata.emplace_back("plugin", [this](const SchemaAnfrage& a) {
            ++schema_anfragen_;
            return SchemaAntwort{200, "text/plain", "plugin:" + a.pfad + "?" + a.abfrage, {}};
        });
        konfig.adresse_ausgabe = &ausgabe_;
        // A single command gets twice the usual limit, so the same body can be refused for
        // echo_test and accepted for gross_test.
        konfig.argumentgrenze = [](std::string_view befehl) {
            return befehl == "gross_test" ? 2 * kArgumentGrenze : kArgumentGrenze;
        };
        // Stands in for parsing: the result is just the size, handed to the command as vorgelesen.
        // The counter records whether this work ever ran on the UI thread.
        konfig.argumente_lesen = [this](std::string_view argumente) {
            if (ist_ui_thread()) ++auf_ui_gelesen_;
            return std::any(std::string(argumente).size());
        };
        auto host = BrowserHost::starten(std::move(konfig));
        // A failed start leaves SetUp here; GoogleTest then skips the test body but still runs
        // TearDown, where resetting the empty host_ does nothing.
        ASSERT_TRUE(host) << host.error();
        host_ = std::move(*host);
        port_ = host_->port();
    }
    void TearDown() override {
        // The host goes first, while the loop still runs and the stream, counters and callbacks it
        // was given still exist. The loop thread must then be joined, since destroying a joinable
        // std::thread terminates the process.
        host_.reset();
        ui_schleife_beenden();
        schleife_.join();
    }

    // Returns true once a command is taken, even if its answer comes later through the moved
    // Antwort. False means the command is unknown, which the host turns into a 404. The call is
    // counted before the command is looked at.
    bool annehmen(Aufruf& a) {
        ++aufrufe_;
        EXPECT_TRUE(ist_ui_thread());
        if (a.befehl == "echo_test") {
            a.antwort.erfolg(a.argumente);
        } else if (a.befehl == "fehl_test") {
            a.antwort.fehler_text(
                "Die Freigabe ist abgelaufen. Bitte im Chat neu vorbereiten lassen.");
        } else if (a.befehl == "fenster_test") {
            a.antwort.erfolg(json_text(a.fenster.label + "/" + std::to_string(a.fenster.seite)));
        } else if (a.befehl == "kanal_test") {
            auto args = nlohmann::json::parse(a.argumente);
            // The argument names the channel as text: "__CHANNEL__:7" leads to events with id 7.
            auto kennung = kanal_kennung(args.at("kanal").get<std::string>());
            auto kanal = host_->kanal(a.fenster, *kennung);
            bool ok = true;
            // senden stands left of && so that the later messages are still sent after one has
            // failed; ok keeps the failure.
            for (int i = 0; i < 3; ++i)
                ok = kanal->senden(R"({"n":)" + std::to_string(i) + "}") && ok;
            kanal->beenden();
            a.antwort.erfolg(ok ? "true" : "false");
        } else if (a.befehl == "gross_test") {
            // The size as the reader ahead of the UI thread saw it.
            a.antwort.erfolg(std::to_string(std::any_cast<std::size_t>(a.vorgelesen)));
        } else if (a.befehl == "halten_test") {
            // Held until the test lets go, as a long task command would.
            std::lock_guard sperre(gehalten_m_);
            gehalten_.push_back(std::move(a.antwort));
        } else if (a.befehl == "spaet_test") {
            // Answered later from another thread, as a task command would.
            std::thread([antwort = std::move(a.antwort)]() mutable {
                // The delay puts the answer well after the handler's return. The detached thread
                // holds just the moved Antwort and nothing of the fixture, so it does not depend
                // on the fixture's lifetime.
                std::this_thread::sleep_for(20ms);
                antwort.erfolg("\"spät\"");
            }).detach();
        } else {
            return false;
        }
        return true;
    }

    // Headers of a call the host accepts: its own address as Host, the key and an open window's
    // label. The refusal tests start from these and change one.
    httplib::Headers kopf(std::string fenster = "main") {
        return {{"Host", "127.0.0.1:" + std::to_string(port_)},
                {"Authorization", "Bearer " + host_->schluessel()},
                {"X-Kelvo-Fenster", fenster}};
    }
    httplib::Result post(const std::string& pfad, const httplib::Headers& h,
                         const std::string& body = "{}") {
        // A new client for each call keeps calls independent of one another. With the read
        // timeout, a missing answer becomes an empty result instead of a hanging test.
        httplib::Client c("127.0.0.1", port_);
        c.set_read_timeout(10, 0);
        return c.Post(pfad, h, body, "application/json");
    }

    std::thread schleife_;
    std::unique_ptr<BrowserHost> host_;
    int port_ = 0;
    std::ostringstream ausgabe_;
    // The counters are atomic because host threads raise them while the test thread reads or
    // resets them.
    std::atomic<int> aufrufe_{0};
    std::atomic<int> schema_anfragen_{0};
    std::atomic<int> auf_ui_gelesen_{0};
    // Guards gehalten_, which the UI thread fills while the test thread polls its size and later
    // answers the calls.
    std::mutex gehalten_m_;
    std::vector<Antwort> gehalten_;
};

// A raw connection with the whole request sent, for calls that stay open.
int roh_senden(int port, const std::string& text) {
    // The caller owns the returned descriptor and closes it.
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in ziel{};
    ziel.sin_family = AF_INET;
    ziel.sin_port = htons(static_cast<std::uint16_t>(port));
    ziel.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&ziel), sizeof ziel), 0);
    // MSG_NOSIGNAL turns a connection closed by the host into a failed expectation instead of a
    // SIGPIPE that would end the test process.
    EXPECT_EQ(::send(s, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
    return s;
}

TEST_F(BrowserBruecke, SchreibtDieAdresseMitZufaelligemSchluessel) {
    // regex_match must cover the whole output, so anything besides this one line fails. The key
    // sits in the fragment, which browsers do not send to the server.
    std::regex form(R"(http://127\.0\.0\.1:(\d+)/#([0-9a-f]{64})\n)");
    std::smatch treffer;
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
    // An empty body reaches the command as "{}", command names are case-sensitive, and error texts
    // come back as quoted JSON strings, just like results.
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
    // Builds the valid headers with some replaced or one removed, so that each row below differs
    // from an accepted call in a single header.
    auto mit = [&](std::initializer_list<std::pair<const std::string, std::string>> extra,
                   std::string ohne = "") {
        httplib::Headers h = kopf();
        for (const auto& [k, v] : extra) {
            // httplib::Headers is a multimap: without the erase, emplace would add a second value
            // beside the valid one.
            h.erase(k);
            h.emplace(k, v);
        }
        if (!ohne.empty()) h.erase(ohne);
        return h;
    };
    // A missing or wrong key gives 401; a wrong host, origin or window gives 403. "localhost" is
    // refused although it reaches the same machine, because the address has to match as written.
    // Sandboxed frames send the origin "null".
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
        // Reset per row, so the check below shows that a refused call did not reach annehmen.
        aufrufe_ = 0;
        auto r = post("/ipc/echo_test", f.kopf);
        ASSERT_TRUE(r) << f.name;
        EXPECT_EQ(r->status, f.status) << f.name << ": " << r->body;
        EXPECT_EQ(aufrufe_.load(), f.status == 200 ? 1 : 0) << f.name;
    }
    // The event stream is refused on the same terms.
    Strom ohne_schluessel(port_, mit({{"Authorization", "Bearer falsch"}}));
    EXPECT_EQ(ohne_schluessel.status_am_ende(), 401);
    Strom fremd(port_, mit({{"Origin", "http://127.0.0.2:" + std::to_string(port_)}}));
    EXPECT_EQ(fremd.status_am_ende(), 403);
}

// The Host header decides where a request goes: under plugin.localhost even /ipc/echo_test, sent
// with a valid key, lands in the scheme handler and not in annehmen.
TEST_F(BrowserBruecke, SeitenEigenerSchemataLiegenAufEigenemUrsprungOhneBruecke) {
    httplib::Headers h = kopf();
    h.erase("Host");
    h.emplace("Host", "plugin.localhost:" + std::to_string(port_));
    auto r = post("/ipc/echo_test", h);
    ASSERT_TRUE(r);
    EXPECT_EQ(aufrufe_.load(), 0);
    EXPECT_EQ(schema_anfragen_.load(), 1);

    httplib::Client c("127.0.0.1", port_);
    // No key is sent here; pages of a scheme are served without it.
    auto seite = c.Get("/start?x=1", {{"Host", "plugin.localhost:" + std::to_string(port_)}});
    ASSERT_TRUE(seite);
    EXPECT_EQ(seite->body, "plugin:/start?x=1");
}

TEST_F(BrowserBruecke, LiefertSeitenUndBrueckeMitRichtlinieFuerDenPort) {
    httplib::Client c("127.0.0.1", port_);
    auto bruecke = c.Get("/kelvo-bruecke.js");
    ASSERT_TRUE(bruecke);
    EXPECT_EQ(bruecke->status, 200);
    EXPECT_NE(bruecke->body.find("__KELVO__"), std::string::npos);
    // Only the http source gains the port; 'self' and the bare scheme "editor:" stay as they are.
    EXPECT_EQ(csp_fuer_port("default-src 'self'; frame-src http://*.localhost editor:", 4711),
              "default-src 'self'; frame-src http://*.localhost:4711 editor:");
    // No asset set here: the entry page is missing, which is a 404, not a crash.
    auto fehlt = c.Get("/");
    ASSERT_TRUE(fehlt);
    EXPECT_EQ(fehlt->status, 404);
}

TEST_F(BrowserBruecke, KanalbotschaftenErreichenDieSeiteInReihenfolge) {
    Strom strom(port_, kopf());
    const std::uint64_t seite = strom.seite();
    ASSERT_GT(seite, 0u);

    auto h = kopf();
    // Ties the call to the open stream, so that the channel knows which page receives its
    // messages.
    h.emplace("X-Kelvo-Seite", std::to_string(seite));
    auto r = post("/ipc/kanal_test", h, R"({"kanal":"__CHANNEL__:7"})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "true");

    // Five events: the page number first, then three messages with index 0 to 2, then the end
    // marker.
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
    auto ohne_seite = post("/ipc/kanal_test", kopf(), R"({"kanal":"__CHANNEL__:8"})");
    EXPECT_EQ(ohne_seite->body, "false");
}

TEST_F(BrowserBruecke, GeoeffneteFensterDuerfenRufenGeschlosseneNicht) {
    Strom haupt(port_, kopf());
    ASSERT_GT(haupt.seite(), 0u);
    EXPECT_EQ(post("/ipc/echo_test", kopf("mail-1-1"))->status, 403);

    ASSERT_TRUE(host_->oeffnen(angaben("mail-1-1", "index.html?fenster=mail")));
    EXPECT_TRUE(host_->gibt_es("mail-1-1"));
    // A label that is already open cannot be opened a second time.
    EXPECT_FALSE(host_->oeffnen(angaben("mail-1-1")));
    // The main page opens the new window with the key and the label.
    auto e = haupt.warten(2);
    ASSERT_GE(e.size(), 2u);
    EXPECT_EQ(e[1], R"(event: fenster
data: {"art":"oeffnen","label":"mail-1-1","seite":"index.html?fenster=mail"})");
    EXPECT_EQ(post("/ipc/echo_test", kopf("mail-1-1"))->status, 200);

    Strom neben(port_, kopf("mail-1-1"));
    // Waiting for the page number makes sure the stream is up before the window is destroyed;
    // otherwise the closing event could have no receiver.
    ASSERT_GT(neben.seite(), 0u);
    ASSERT_TRUE(host_->zerstoeren("mail-1-1"));
    EXPECT_EQ(post("/ipc/echo_test", kopf("mail-1-1"))->status, 403);
    auto ende = neben.warten(2);
    ASSERT_GE(ende.size(), 2u);
    EXPECT_EQ(ende[1], "event: fenster\ndata: {\"art\":\"schliessen\"}");
    // The host ends the stream itself after the closing event, so the request finishes normally
    // with 200.
    EXPECT_EQ(neben.status_am_ende(), 200);
    EXPECT_FALSE(host_->zerstoeren("mail-1-1"));
}

// Arguments beyond the limit are refused before they are read or parsed; a
// command that needs more gets more.
TEST_F(BrowserBruecke, ZuGrosseArgumenteWerdenAbgewiesen) {
    // With its two quotes the body is kArgumentGrenze + 2 bytes long: just over the usual limit,
    // but within the doubled one of gross_test.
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
    // The accepted large body was measured off the UI thread, so reading big arguments does not
    // hold up the loop.
    EXPECT_EQ(auf_ui_gelesen_.load(), 0);
}

// Calls under way are bounded: a full queue answers at once with a text the
// page can show, and the held calls still get their answers.
TEST_F(BrowserBruecke, VolleWarteschlangeAntwortetSofort) {
    // Written by hand for raw sockets because post would block until the answer comes, and these
    // calls are held open on purpose.
    const std::string anfrage =
        "POST /ipc/halten_test HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
        "\r\nAuthorization: Bearer " + host_->schluessel() +
        "\r\nX-Kelvo-Fenster: main\r\nContent-Length: 2\r\n\r\n{}";
    std::vector<int> offen;
    for (std::size_t i = 0; i < kBrueckeHoechstAuftraege; ++i)
        offen.push_back(roh_senden(port_, anfrage));
    const auto bis = std::chrono::steady_clock::now() + 20s;
    // The requests arrive in their own time. Only when gehalten_ holds kBrueckeHoechstAuftraege
    // answers is the limit known to be reached; the deadline keeps a lost request from hanging the
    // test.
    for (;;) {
        {
            std::lock_guard sperre(gehalten_m_);
            if (gehalten_.size() == kBrueckeHoechstAuftraege) break;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), bis);
        std::this_thread::sleep_for(5ms);
    }
    auto voll = post("/ipc/echo_test", kopf(), "{}");
    ASSERT_TRUE(voll);
    EXPECT_EQ(voll->status, 503);
    EXPECT_EQ(voll->body, "\"Kelvo ist gerade ausgelastet. Bitte gleich noch einmal versuchen.\"");
    {
        std::lock_guard sperre(gehalten_m_);
        // Answering the held calls frees their places, which the last call of this test relies on.
        for (auto& a : gehalten_) a.erfolg("1");
        gehalten_.clear();
    }
    char puffer[256];
    const auto n = ::recv(offen.front(), puffer, sizeof puffer, 0);
    // "HTTP/1.1 200" is 12 characters long. Asking for more than that also catches 0 for a closed
    // connection and -1 for an error.
    ASSERT_GT(n, 12);
    EXPECT_EQ(std::string(puffer, 12), "HTTP/1.1 200");
    for (int s : offen) ::close(s);
    EXPECT_EQ(post("/ipc/echo_test", kopf(), "{}")->status, 200);
}

TEST_F(BrowserBruecke, EigeneSeitenLassenSichNichtEinbetten) {
    httplib::Client c("127.0.0.1", port_);
    // The header is expected on error pages too: no assets are set in this fixture, so "/" answers
    // 404.
    for (const char* pfad : {"/kelvo-bruecke.js", "/", "/index.html"}) {
        auto r = c.Get(pfad);
        ASSERT_TRUE(r) << pfad;
        EXPECT_EQ(r->get_header_value("X-Frame-Options"), "DENY") << pfad;
    }
}

// A reloaded page opens a new stream; the window's oldest give way, so
// streams cannot pile up.
TEST_F(BrowserBruecke, AlteStroemeEinesFenstersWeichen) {
    // Held by pointer because a Strom cannot move: its thread keeps this, and it contains a mutex.
    std::vector<std::unique_ptr<Strom>> stroeme;
    for (int i = 0; i < 6; ++i) {
        stroeme.push_back(std::make_unique<Strom>(port_, kopf()));
        // Waiting for each page number before opening the next stream fixes their order of age.
        ASSERT_GT(stroeme.back()->seite(), 0u) << i;
    }
    // 0 would mean the stream was still open after ten seconds. Both a regular status and -1 count
    // as ended, since how the host cuts it off does not matter here.
    EXPECT_NE(stroeme[0]->status_am_ende(), 0);
    EXPECT_NE(stroeme[1]->status_am_ende(), 0);
    EXPECT_EQ(post("/ipc/echo_test", kopf(), "{}")->status, 200);
}

}  // namespace
}  // namespace kelvo::platform
