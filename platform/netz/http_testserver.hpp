#pragma once

// For tests only: a cpp-httplib server on 127.0.0.1 (another address only
// inside a private network namespace) and a free port, run on its own thread. Register the routes
// on `server()`, then call `starten()`; the destructor stops the server and joins the thread. With
// CPPHTTPLIB_OPENSSL_SUPPORT defined before this header (OpenSSL in tests only), a server built
// from a test certificate speaks HTTPS.

#include <httplib.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
#include "platform/testdata/tls_zertifikat.hpp"
#endif

namespace kelvo::platform {

class HttpTestserver {
  public:
    // `ohne_verzoegerung`: answers with TCP_NODELAY, as the servers behind real endpoints do;
    // cpp-httplib writes the head and the body apart, and without it the body waits for the
    // client's delayed acknowledgement, some 40 ms.
    explicit HttpTestserver(std::string host = "127.0.0.1", bool ohne_verzoegerung = false)
        : host_(std::move(host)), server_(std::make_unique<httplib::Server>()) {
        binden(ohne_verzoegerung);
    }
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
    explicit HttpTestserver(const test::TlsZertifikat& z)
        : host_("127.0.0.1"),
          server_(std::make_unique<httplib::SSLServer>(z.zertifikat.c_str(), z.schluessel.c_str())),
          schema_("https") {
        if (!server_->is_valid()) throw std::runtime_error("Testserver: Zertifikat unbrauchbar");
        binden();
    }
#endif
    HttpTestserver(const HttpTestserver&) = delete;
    HttpTestserver& operator=(const HttpTestserver&) = delete;
    ~HttpTestserver() {
        // httplib closes the listening socket only when running; a server that
        // was never started would otherwise keep accepting into its backlog.
        if (!faden_.joinable()) starten();
        server_->stop();
        faden_.join();
    }

    httplib::Server& server() { return *server_; }
    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] std::string basis() const {
        return schema_ + "://" + host_ + ":" + std::to_string(port_);
    }

    void starten() {
        faden_ = std::thread([this] { server_->listen_after_bind(); });
        // The socket already listens; wait only until the accept loop runs, with no bound: a
        // stop before it runs is not seen by it, and the join would then wait for ever.
        while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

  private:
    void binden(bool ohne_verzoegerung = false) {
        // Without cpp-httplib's SO_REUSEPORT: with it a free port may be one
        // that a test in another process listens on, which then gets half
        // of this server's connections. Accepted sockets take TCP_NODELAY over.
        server_->set_socket_options([ohne_verzoegerung](socket_t s) {
            int ja = 1;
            ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &ja, sizeof(ja));
            if (ohne_verzoegerung) ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &ja, sizeof(ja));
        });
        port_ = server_->bind_to_any_port(host_);
        if (port_ <= 0) throw std::runtime_error("Testserver: kein freier Port");
    }

    std::string host_;
    std::unique_ptr<httplib::Server> server_;
    std::string schema_ = "http";
    int port_ = 0;
    std::thread faden_;
};

}  // namespace kelvo::platform
