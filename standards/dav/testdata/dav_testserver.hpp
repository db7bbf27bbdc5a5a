/*
 * Listens on a loopback port in a thread of its own, takes each request apart by hand, records it
 * and sends back what the handler returns. A test passes the handler to the constructor, points
 * its client at basis() and looks at anfragen() afterwards. The record has no lock, so it is to be
 * read only while no request is running. The handler runs on the server's thread, and what it
 * captures by reference must outlive the server.
 */
#pragma once

// Test helper: a small HTTP server on Asio for the WebDAV methods that cpp-httplib refuses
// (PROPFIND, REPORT). One connection at a time, one request per connection ("Connection:
// close"); the handler sees method, path, headers and body and gives status, headers and body.

#include <asio.hpp>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/text.hpp"

namespace kelvo::dav::test {

struct TestAnfrage {
    std::string methode;
    std::string pfad;
    std::map<std::string, std::string> kopf;  // names in lower case
    std::string body;
};

// Extra headers only: the server writes Connection and Content-Length itself.
struct TestAntwort {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> kopf;
    std::string body;
};

class DavTestserver {
  public:
    using Handler = std::function<TestAntwort(const TestAnfrage&)>;

    // Port 0 lets the system choose a free port. The acceptor already listens when the thread
    // starts, so basis() can be used at once.
    explicit DavTestserver(Handler handler)
        : handler_(std::move(handler)),
          acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        faden_ = std::thread([this] { laufen(); });
    }
    // The flag must be set before the connection is made; otherwise the loop could return to
    // accept and join would wait forever.
    ~DavTestserver() {
        ende_ = true;
        asio::error_code ec;
        // Wake the blocking accept with a connection of our own.
        asio::ip::tcp::socket s(io_);
        s.connect(acceptor_.local_endpoint(), ec);
        faden_.join();
    }
    DavTestserver(const DavTestserver&) = delete;
    DavTestserver& operator=(const DavTestserver&) = delete;

    [[nodiscard]] std::string basis() const {
        return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port());
    }
    [[nodiscard]] const std::vector<TestAnfrage>& anfragen() const { return anfragen_; }

  private:
    void laufen() {
        while (!ende_) {
            asio::ip::tcp::socket s(io_);
            asio::error_code ec;
            acceptor_.accept(s, ec);
            // The waking connection ends up here and is dropped unread; continue then tests the
            // flag again.
            if (ec || ende_) continue;
            asio::streambuf puffer;
            // This may read beyond the blank line, so the buffer can already hold the start of the
            // body.
            asio::read_until(s, puffer, "\r\n\r\n", ec);
            if (ec) continue;
            std::string alles{asio::buffers_begin(puffer.data()), asio::buffers_end(puffer.data())};
            const auto kopfende = alles.find("\r\n\r\n");
            TestAnfrage a;
            std::size_t zeile_ende = alles.find("\r\n");
            const std::string erste = alles.substr(0, zeile_ende);
            // For "PROPFIND /buch/ HTTP/1.1" the spaces are at 8 and 15, so the path is the 6
            // characters from 9.
            const auto l1 = erste.find(' ');
            const auto l2 = erste.find(' ', l1 + 1);
            a.methode = erste.substr(0, l1);
            a.pfad = erste.substr(l1 + 1, l2 - l1 - 1);
            // The last header's line end is at kopfende itself, so pos then passes it and the loop
            // stops.
            for (std::size_t pos = zeile_ende + 2; pos < kopfende;) {
                const auto e = alles.find("\r\n", pos);
                const std::string z = alles.substr(pos, e - pos);
                const auto d = z.find(':');
                const std::string name = platform::klein_ascii(z.substr(0, d));
                a.kopf[name] = z.substr(z.find_first_not_of(' ', d + 1));
                pos = e + 2;
            }
            a.body = alles.substr(kopfende + 4);
            const std::size_t laenge =
                a.kopf.count("content-length") ? std::stoul(a.kopf["content-length"]) : 0;
            // Fetches just the missing rest: with a length of 300 and 120 bytes already here, 180
            // more.
            if (a.body.size() < laenge) {
                std::string rest(laenge - a.body.size(), '\0');
                asio::read(s, asio::buffer(rest), ec);
                a.body += rest;
            }
            // Recorded before the handler runs and the answer goes out, so a client with an answer
            // finds its request listed.
            anfragen_.push_back(a);
            const auto antwort = handler_(a);
            std::string text = "HTTP/1.1 " + std::to_string(antwort.status) +
                               " X\r\nConnection: close\r\nContent-Length: " +
                               std::to_string(antwort.body.size()) + "\r\n";
            for (const auto& [n, w] : antwort.kopf) text += n + ": " + w + "\r\n";
            text += "\r\n" + antwort.body;
            asio::write(s, asio::buffer(text), ec);
            s.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
        }
    }

    Handler handler_;
    // Declared before acceptor_, which is built on it.
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    // Atomic, as the destructor sets it while the server's thread reads it.
    std::atomic<bool> ende_{false};
    std::vector<TestAnfrage> anfragen_;
    std::thread faden_;
};

}  // namespace kelvo::dav::test
