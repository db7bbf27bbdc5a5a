#pragma once

// For tests only: a cpp-httplib server on 127.0.0.1 (another address only
// inside a private network namespace) and a free port, run on its own thread. Register the routes on `server()`, then call `starten()`;
// the destructor stops the server and joins the thread.

#include <httplib.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace kelvo::platform {

class HttpTestserver {
  public:
    explicit HttpTestserver(std::string host = "127.0.0.1") : host_(std::move(host)) {
        port_ = server_.bind_to_any_port(host_);
        if (port_ <= 0) throw std::runtime_error("Testserver: kein freier Port");
    }
    HttpTestserver(const HttpTestserver&) = delete;
    HttpTestserver& operator=(const HttpTestserver&) = delete;
    ~HttpTestserver() {
        // httplib closes the listening socket only when running; a server that
        // was never started would otherwise keep accepting into its backlog.
        if (!faden_.joinable()) starten();
        server_.stop();
        faden_.join();
    }

    httplib::Server& server() { return server_; }
    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] std::string basis() const { return "http://" + host_ + ":" + std::to_string(port_); }

    void starten() {
        faden_ = std::thread([this] { server_.listen_after_bind(); });
        // The socket already listens; wait only until the accept loop runs.
        for (int i = 0; i < 500 && !server_.is_running(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

  private:
    std::string host_;
    httplib::Server server_;
    int port_ = 0;
    std::thread faden_;
};

}  // namespace kelvo::platform
