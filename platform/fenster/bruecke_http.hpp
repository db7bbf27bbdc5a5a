#pragma once

// Browser mode of the window host: the pages and the command bridge over
// HTTP on 127.0.0.1. The entry address carries a key that is random per
// start; it never travels to the server except in the Authorization header.
//
//   POST /ipc/<command>   JSON object of arguments; headers
//                         "Authorization: Bearer <key>" and
//                         "X-Kelvo-Fenster: <window label>"
//                         200 result | 400 failure value | 404 unknown command
//   GET  /kanal           the page's event stream (text/event-stream), same
//                         headers; its first event names the page, whose id
//                         the page sends as "X-Kelvo-Seite" with its calls
//   anything else         the embedded interface; a registered custom URI
//                         scheme is served under http://<scheme>.localhost:<port>
//
// Refusals: 400 for a head that RFC 9112 does not let a server read, 405
// for a method not offered on the path (methods are case-sensitive), 403
// for a foreign Host or Origin and for a window label the host has not
// opened, 401 without the right key, 413 for arguments beyond the command's
// limit, 503 while the calls under way fill the queue. A call whose client
// goes away before the UI thread runs it is dropped unrun.
//
// Anyone who can reach loopback can connect, so the server is our own small
// Asio loop: every check runs on its one network thread, a request head has
// one deadline, connections are capped (the oldest that never showed the key
// give way first), a request without the key gets no long keep-alive, and
// only complete, admitted calls leave the thread. Event streams are written
// by the network thread too, a few per window label. Our own pages are sent
// with "X-Frame-Options: DENY".

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "platform/fenster/fenster.hpp"

namespace kelvo::platform {

// Calls handed on (to the UI thread, the task pool or a scheme handler) and
// not yet answered; one more is answered 503 at once.
inline constexpr std::size_t kBrueckeHoechstAuftraege = 128;

class BrowserHost final : public Fensterhost {
  public:
    // Binds 127.0.0.1 (the given port, else a free one), registers the main
    // window and writes the address line.
    [[nodiscard]] static std::expected<std::unique_ptr<BrowserHost>, std::string> starten(
        HostKonfig konfig);
    ~BrowserHost() override;

    [[nodiscard]] std::uint16_t port() const;
    [[nodiscard]] const std::string& schluessel() const;

    [[nodiscard]] Modus modus() const override { return Modus::browser; }
    std::expected<void, std::string> oeffnen(const FensterAngaben& angaben) override;
    [[nodiscard]] bool gibt_es(std::string_view label) override;
    [[nodiscard]] std::vector<std::string> fenster() override;
    // The page the window was opened with: a browser tab's later address is not reported.
    [[nodiscard]] std::optional<std::string> fenster_adresse(std::string_view label) override;
    std::expected<bool, std::string> sichtbar(std::string_view label) override;
    std::expected<void, std::string> wiederherstellen(std::string_view label) override;
    std::expected<void, std::string> zeigen(std::string_view label) override;
    std::expected<void, std::string> verbergen(std::string_view label) override;
    std::expected<void, std::string> fokussieren(std::string_view label) override;
    std::expected<void, std::string> oben_halten(std::string_view label, bool an) override;
    std::expected<void, std::string> schliessen(std::string_view label) override;
    std::expected<void, std::string> zerstoeren(std::string_view label) override;
    [[nodiscard]] std::shared_ptr<Kanal> kanal(const Fenster& aufrufer,
                                               std::uint64_t kennung) override;
    [[nodiscard]] std::string adresse() const override;
    [[nodiscard]] std::string schema_ursprung(std::string_view schema) const override;

    struct Innen;

  private:
    explicit BrowserHost(std::unique_ptr<Innen> innen);
    std::unique_ptr<Innen> innen_;
};

// The policy for pages served over HTTP on `port`: a `http://<host>.localhost`
// source without a port would admit only port 80, so it gets this port.
[[nodiscard]] std::string csp_fuer_port(std::string_view csp, std::uint16_t port);

}  // namespace kelvo::platform
