#include "platform/netz/lauscher.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/testdata/roh_http.hpp"

namespace kelvo::platform {
namespace {

using test::antworten_lesen;
using test::roh_senden;

constexpr std::size_t kProbeGrenze = 8 << 20;

// A protocol on the shared loop that answers each POST with its body's length and notes the
// room its read buffer holds as the body leaves it.
class Probe : public Lauscherverbindung<Probe> {
  public:
    struct Server {
        asio::io_context io;
        asio::ip::tcp::acceptor annehmer{io};
        Verbindungsliste<Probe> verbindungen;
        std::mutex m;
        std::vector<std::size_t> raum;
    };

    Probe(asio::ip::tcp::socket s, Server& server)
        : Lauscherverbindung(std::move(s)), server_(server) {}

    bool ruht() const { return zustand_ == Zustand::kopf && puffer_.empty(); }
    void schliessen() {
        if (socket_schliessen()) server_.verbindungen.entfernen(platz_);
    }

  private:
    friend class Lauscherverbindung<Probe>;

    static Antwortdaten abweisung(int status) {
        Antwortdaten a;
        a.status = status;
        return a;
    }
    void bearbeiten() {
        schluessel_ = true;
        koerper_holen(kProbeGrenze);
    }
    void koerper_bearbeiten(std::string koerper) {
        {
            std::lock_guard sperre(server_.m);
            server_.raum.push_back(puffer_.capacity());
        }
        Antwortdaten a;
        a.koerper = std::to_string(koerper.size());
        senden(std::move(a), true);
    }

    Server& server_;
};

std::string anfrage(std::size_t laenge) {
    return "POST /probe HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(laenge) +
           "\r\n\r\n" + std::string(laenge, 'x');
}

// A connection stays open for the whole day: what its largest body needed is not kept for the
// requests after it, whether the body came alone or with the next request right behind it.
TEST(Lauscherverbindung, HaeltNachGrossenKoerpernNurRaumFuerEinenKopf) {
    struct Fall {
        const char* name;
        bool naechste_dahinter;  // the next request arrives in the same bytes as the body
    };
    for (const Fall fall : {Fall{"allein", false}, Fall{"mit der naechsten dahinter", true}}) {
        SCOPED_TRACE(fall.name);
        Probe::Server server;
        ASSERT_TRUE(loopback_binden(server.annehmer, {asio::ip::address_v4::loopback(), 0}));
        verbindungen_annehmen(server.annehmer, server.verbindungen, [&](asio::ip::tcp::socket s) {
            return std::make_shared<Probe>(std::move(s), server);
        });
        std::thread netz([&] { server.io.run(); });
        const int port = server.annehmer.local_endpoint().port();

        // Forty rounds of a 3 MB body and a small one on one connection.
        constexpr int kRunden = 40;
        const std::string gross = anfrage(3 << 20), klein = anfrage(200);
        int s = -1;
        for (int i = 0; i < kRunden; ++i) {
            const std::string runde = fall.naechste_dahinter ? gross + klein : gross;
            if (s < 0)
                s = roh_senden(port, runde);
            else
                ASSERT_EQ(::send(s, runde.data(), runde.size(), MSG_NOSIGNAL),
                          static_cast<ssize_t>(runde.size()));
            const auto antworten = antworten_lesen(s, fall.naechste_dahinter ? 2 : 1);
            ASSERT_EQ(antworten.size(), fall.naechste_dahinter ? 2u : 1u) << "Runde " << i;
            EXPECT_EQ(antworten[0].koerper, std::to_string(3 << 20));
        }
        ::close(s);
        asio::post(server.io, [&] {
            server.annehmer.close();
            server.verbindungen.alle_schliessen();
        });
        netz.join();

        std::lock_guard sperre(server.m);
        ASSERT_EQ(server.raum.size(), fall.naechste_dahinter ? 2u * kRunden : 1u * kRunden);
        EXPECT_LE(std::ranges::max(server.raum), kGehaltenerPuffer);
    }
}

}  // namespace
}  // namespace kelvo::platform
