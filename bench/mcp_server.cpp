// Costs of the local MCP server, each beside the bare work it rests on, with the ratio:
// - `ping` and `tools/list` with all ten mailbox rights (95 tools, the application's own
//   catalogue) through the MCP listener, one keep-alive connection, beside a bare answer of the
//   same size from the shared listener (head read, body read, fixed answer written); each run
//   in a session of its own, so that no run meets the session's limit of request ids;
// - the envelope and session checks of a 1 MiB `tools/call` body (`mcp_http_post` up to the
//   provider, which answers at once), beside nlohmann's parse of the same bytes.
//
// KELVO_BENCH_PAARE the pairs (31), KELVO_BENCH_ANFRAGEN the requests per run (200).

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/write.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <future>
#include <limits>
#include <string>
#include <thread>

#include "app/mcp/katalog.hpp"
#include "bench/paare.hpp"
#include "mcp/endpunkt.hpp"
#include "mcp/server.hpp"
#include "platform/netz/lauscher.hpp"

using namespace kelvo;

namespace {

using Uhr = std::chrono::steady_clock;
const std::string kSchluessel = std::string(64, 'a');

double sekunden(Uhr::time_point a) { return std::chrono::duration<double>(Uhr::now() - a).count(); }

// The application's catalogue with every mailbox right granted.
class Katalogquelle final : public mcp::Werkzeugquelle {
  public:
    Katalogquelle() {
        auto e = *zustand_.einstellungen.sperren();
        e->config.aktiv = true;
        // Casts 2 up to and including 11, ten values, to app::Recht, so it depends on that enum's
        // numbering: rights inserted or renumbered there change the size of the catalogue that
        // tools/list returns.
        for (unsigned r = 2; r <= 11; ++r) e->config.rechte.push_back(static_cast<app::Recht>(r));
    }
    void auflisten(std::function<void(Liste)> fertig) override {
        fertig(app::mcp_tool_list(zustand_));
    }
    // Ignores name and arguments and answers within the call, so a tools/call measures the
    // server's own handling and no tool.
    void aufrufen(std::string, nlohmann::json, Fertig fertig,
                  std::shared_ptr<mcp::Abbruchsignal>) override {
        fertig(nlohmann::json("ok"));
    }

  private:
    app::McpZustand zustand_;
};

// The shared listener with nothing behind it: every POST gets the same body.
struct Nacktserver {
    asio::io_context io;
    asio::ip::tcp::acceptor annehmer{io};
    // The word struct inside the template argument declares Nacktverbindung in the enclosing
    // namespace; the two types refer to each other, so one has to be named before its definition.
    platform::Verbindungsliste<struct Nacktverbindung> verbindungen;
    // Set by main between runs and read on faden for each answer, so it may change only while no
    // bare request is under way.
    std::string koerper;
    std::thread faden;
};

struct Nacktverbindung : platform::Lauscherverbindung<Nacktverbindung> {
    Nacktverbindung(asio::ip::tcp::socket s, Nacktserver& n)
        : Lauscherverbindung(std::move(s)), server(n) {
        schluessel_ = true;
    }
    bool ruht() const { return puffer_.empty(); }
    void schliessen() {
        if (!socket_schliessen()) return;
        // entfernen may drop the list's reference to this connection; selbst keeps the object
        // alive until the function ends.
        auto selbst = shared_from_this();
        server.verbindungen.entfernen(platz_);
    }
    void bearbeiten() { koerper_holen(std::numeric_limits<std::size_t>::max()); }
    static platform::Antwortdaten abweisung(int status) {
        platform::Antwortdaten a;
        a.status = status;
        return a;
    }
    void koerper_bearbeiten(std::string) {
        senden({200, "application/json", server.koerper, {}, false}, true);
    }

    Nacktserver& server;
};

// One keep-alive client: POSTs and reads whole answers.
struct Klient {
    asio::io_context io;
    asio::ip::tcp::socket s{io};
    // Outlives a single answer, because a read may fetch more bytes than asked for.
    asio::streambuf ein;

    explicit Klient(std::uint16_t port) {
        s.connect({asio::ip::make_address("127.0.0.1"), port});
        // Turns Nagle's algorithm off, so that a small request is sent at once and no waiting for
        // an acknowledgement enters the times.
        s.set_option(asio::ip::tcp::no_delay(true));
    }
    std::string post(std::uint16_t port, const std::string& koerper, const std::string& sitzung) {
        return senden("POST", port, koerper, sitzung);
    }
    // A session of its own: a session takes 4,096 request ids, fewer than the runs send.
    std::string sitzung_oeffnen(std::uint16_t port) {
        // initialize is sent without a session, and its answer brings the new id in a header,
        // which senden then returns in place of the body. The notification's answer has to be read
        // too, or the next request would read it as its own.
        const auto s = post(
            port,
            R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})",
            "");
        post(port, R"({"jsonrpc":"2.0","method":"notifications/initialized"})", s);
        return s;
    }
    void sitzung_schliessen(std::uint16_t port, const std::string& sitzung) {
        (void)senden("DELETE", port, "", sitzung);
    }

  private:
    // Sends one request and blocks until the whole answer is read. Returns the body, or the
    // session id when the answer's head carries one. The body's length comes from Content-Length
    // and counts as 0 without that header.
    std::string senden(const char* methode, std::uint16_t port, const std::string& koerper,
                       const std::string& sitzung) {
        std::string a = std::string(methode) +
                        " /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nAuthorization: Bearer " + kSchluessel +
                        "\r\nContent-Type: application/json\r\nAccept: application/json, "
                        "text/event-stream\r\n";
        if (!sitzung.empty())
            a += "mcp-session-id: " + sitzung + "\r\nmcp-protocol-version: 2025-11-25\r\n";
        a += "Content-Length: " + std::to_string(koerper.size()) + "\r\n\r\n" + koerper;
        asio::write(s, asio::buffer(a));
        // Returns the length up to and including the blank line, but ein may already hold part of
        // the body, so the read below asks for the missing bytes only: with 300 announced and 120
        // there, it fetches 180.
        const auto kopf_ende = asio::read_until(s, ein, "\r\n\r\n");
        std::string kopf(asio::buffers_begin(ein.data()),
                         asio::buffers_begin(ein.data()) + static_cast<long>(kopf_ende));
        ein.consume(kopf_ende);
        std::size_t laenge = 0;
        std::string sitzung_neu;
        // The head ends in two line breaks, so find succeeds in each pass; the last pass sees an
        // empty line and sets pos to the end.
        for (std::size_t pos = 0; pos < kopf.size();) {
            auto ende = kopf.find("\r\n", pos);
            std::string z = kopf.substr(pos, ende - pos);
            for (auto& c : z) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (z.starts_with("content-length:")) laenge = std::stoul(z.substr(15));
            // Cut from kopf and not from z, whose letters are now lower case; 16 skips the name,
            // the colon and one space, and up to 64 characters are taken.
            if (z.starts_with("mcp-session-id:")) sitzung_neu = kopf.substr(pos + 16, 64);
            pos = ende + 2;
        }
        if (ein.size() < laenge) asio::read(s, ein, asio::transfer_exactly(laenge - ein.size()));
        std::string k(asio::buffers_begin(ein.data()),
                      asio::buffers_begin(ein.data()) + static_cast<long>(laenge));
        ein.consume(laenge);
        return sitzung_neu.empty() ? k : sitzung_neu;
    }
};

}  // namespace

int main() {
    const int paare = bench::paare_lesen("KELVO_BENCH_PAARE", 31);
    const int anfragen = bench::paare_lesen("KELVO_BENCH_ANFRAGEN", 200);

    auto mcp_server = mcp::mcp_server_starten({asio::ip::make_address("127.0.0.1"), 0}, kSchluessel,
                                              std::make_shared<Katalogquelle>());
    if (!mcp_server) return std::fprintf(stderr, "%s\n", mcp_server.error().c_str()), 1;
    const auto mport = mcp_server->adresse().port();

    Nacktserver nackt;
    if (!platform::loopback_binden(nackt.annehmer, {asio::ip::make_address("127.0.0.1"), 0}))
        return 1;
    const auto nport = nackt.annehmer.local_endpoint().port();
    platform::verbindungen_annehmen(
        nackt.annehmer, nackt.verbindungen, [&nackt](asio::ip::tcp::socket s) {
            return std::make_shared<Nacktverbindung>(std::move(s), nackt);
        });
    // Counts as work, so run() does not return in moments without a pending operation; it is
    // released at shutdown.
    auto arbeit = asio::make_work_guard(nackt.io);
    nackt.faden = std::thread([&] { nackt.io.run(); });

    Klient m(mport);
    Klient n(nport);

    std::printf("%-44s %12s %12s %8s\n", "", "MCP", "bar", "Faktor");
    // Starts at 1 because initialize uses 0, and counts on across both methods and both sides, so
    // no id comes twice within a session.
    int id = 1;
    for (const char* methode : {"ping", "tools/list"}) {
        const auto anfrage = [&] {
            return R"({"jsonrpc":"2.0","id":)" + std::to_string(id++) + R"(,"method":")" + methode +
                   "\"}";
        };
        auto sitzung = m.sitzung_oeffnen(mport);
        // One trial answer gives the size for the bare body, so both sides transfer the same
        // number of payload bytes, and shows an error before any timing.
        const auto probe = m.post(mport, anfrage(), sitzung);
        m.sitzung_schliessen(mport, sitzung);
        if (probe.find("\"error\"") != std::string::npos)
            return std::fprintf(stderr, "%s: %s\n", methode, probe.c_str()), 1;
        nackt.koerper = std::string(probe.size(), 'x');
        if (std::getenv("KELVO_BENCH_ZEIGEN")) std::printf("%s\n", probe.substr(0, 300).c_str());
        bool abweichung = false;
        auto p = bench::abwechselnd(
            paare,
            [&] {
                // Each run in a session of its own, opened and closed outside the time.
                sitzung = m.sitzung_oeffnen(mport);
                // Holds the last answer's size for the check below: beside a probe of 100 bytes,
                // 92 still passes, while 91 counts as a deviation.
                std::size_t groesse = 0;
                const auto a = Uhr::now();
                for (int i = 0; i < anfragen; ++i)
                    groesse = m.post(mport, anfrage(), sitzung).size();
                const auto t = sekunden(a) / anfragen;
                m.sitzung_schliessen(mport, sitzung);
                // Ids grow by a digit now and then; an error answer is far shorter.
                abweichung |= groesse + 8 < probe.size();
                return t;
            },
            [&] {
                const auto a = Uhr::now();
                for (int i = 0; i < anfragen; ++i) (void)n.post(nport, anfrage(), "");
                return sekunden(a) / anfragen;
            });
        if (abweichung)
            return std::fprintf(stderr, "%s: eine Antwort war ein Fehler\n", methode), 1;
        std::printf(
            "%-44s %12s %12s %7.2fx\n",
            (std::string(methode) + " (" + std::to_string(probe.size()) + " Bytes)").c_str(),
            bench::dauer(p.wir_median()).c_str(), bench::dauer(p.sie_median()).c_str(), p.faktor());
    }

    // The envelope and session checks of a 1 MiB tools/call, straight through the handler.
    auto zustand = std::make_shared<mcp::McpServerState>(kSchluessel, "127.0.0.1:1",
                                                         std::make_shared<Katalogquelle>());
    platform::Anfragekopf kopf;
    kopf.methode = "POST";
    kopf.pfad = kopf.ziel = "/mcp";
    kopf.kopf = {{"host", "127.0.0.1:1"},
                 {"authorization", "Bearer " + kSchluessel},
                 {"content-type", "application/json"},
                 {"accept", "application/json, text/event-stream"}};
    // The first function runs its work at once on the calling thread; the second drops both delay
    // and callback, so no timer ever fires.
    const mcp::Ablauf ablauf{[](std::function<void()> f) { f(); },
                             [](Uhr::duration, std::function<void()>) {}};
    // Takes kopf by reference, so the session headers added further down go along with later
    // calls. get() waits for the answer, which keeps the promise alive until the callback has set
    // it.
    const auto post = [&](const std::string& koerper) {
        std::promise<mcp::HttpAntwort> p;
        mcp::mcp_http_post(zustand, kopf, koerper, ablauf,
                           [&p](mcp::HttpAntwort a) { p.set_value(std::move(a)); });
        return p.get_future().get();
    };
    auto init = post(
        R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})");
    for (const auto& [name, wert] : init.kopfzeilen)
        if (name == "mcp-session-id") {
            kopf.kopf.emplace_back("mcp-session-id", wert);
            kopf.kopf.emplace_back("mcp-protocol-version", "2025-11-25");
        }
    (void)post(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    // 1,048,576 - 200 = 1,048,376 letters. The JSON around them adds 100 characters plus the
    // digits of the id, so the body stays just below 1 MiB: 1,048,477 bytes for id 1.
    const std::string fuellung(1024 * 1024 - 200, 'a');
    int gross_id = 1;
    const auto koerper = [&] {
        return R"({"jsonrpc":"2.0","id":)" + std::to_string(gross_id++) +
               R"(,"method":"tools/call","params":{"name":"mail.lesen","arguments":{"text":")" +
               fuellung + "\"}}}";
    };
    auto g = bench::abwechselnd(
        paare,
        [&] {
            // Built before the clock starts, so that joining the 1 MiB string is not timed.
            const auto k = koerper();
            const auto a = Uhr::now();
            auto antwort = post(k);
            const auto t = sekunden(a);
            if (antwort.status != 200) std::fprintf(stderr, "Status %d\n", antwort.status);
            return t;
        },
        [&] {
            const auto k = koerper();
            const auto a = Uhr::now();
            // j lives until the lambda ends, after t is taken, so freeing the parsed value is not
            // part of the time.
            auto j = nlohmann::json::parse(k);
            const auto t = sekunden(a);
            if (!j.is_object()) std::fprintf(stderr, "kein Objekt\n");
            return t;
        });
    std::printf("%-44s %12s %12s %7.2fx\n", "tools/call 1 MiB: Prüfung / nlohmann",
                bench::dauer(g.wir_median()).c_str(), bench::dauer(g.sie_median()).c_str(),
                g.faktor());

    mcp::mcp_server_stoppen(std::move(*mcp_server));
    // Acceptor and connections are in use on faden, so closing them is handed to that thread. Only
    // then does the guard go: the queued handler still runs, run() returns once nothing is
    // pending, and join ends. With the guard in place join would wait for good.
    asio::post(nackt.io, [&] {
        nackt.annehmer.close();
        nackt.verbindungen.alle_schliessen();
    });
    arbeit.reset();
    nackt.faden.join();
    return 0;
}
