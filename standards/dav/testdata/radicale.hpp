#pragma once

// Test helper: Radicale (Debian `radicale`) on 127.0.0.1 and a free port with a throw-away
// storage folder, started in the constructor and stopped by its process id in the destructor
// (platform/testdata/testprozess.hpp).
// Without a password file it takes any login; with one (user "anna", password "geheim") it
// refuses the rest.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/netz/http_client.hpp"
#include "platform/testdata/testprozess.hpp"

namespace kelvo::dav::test {

using platform::test::freier_port;

using platform::test::port_antwortet;

struct RadicaleOptionen {
    bool mit_kennwort = false;
    std::filesystem::path zertifikat = {};  // with a certificate: https
    std::filesystem::path schluessel = {};
    bool mitschreiben = false;       // every request with its headers and body into the log
    std::string host = "127.0.0.1";  // another address only inside a private network namespace
};

class Radicale {
  public:
    explicit Radicale(const std::filesystem::path& ordner, RadicaleOptionen o = {})
        : ablage_(ordner / "radicale"),
          log_(ordner / "radicale.log"),
          host_(o.host),
          port_(freier_port()) {
        std::vector<std::string> args{"/usr/bin/python3",
                                      "-m",
                                      "radicale",
                                      "--config",
                                      "",
                                      "--server-hosts",
                                      host_ + ":" + std::to_string(port_),
                                      "--storage-filesystem-folder",
                                      ablage_.string()};
        if (o.mit_kennwort) {
            const auto datei = ordner / "htpasswd";
            std::ofstream(datei) << "anna:geheim\n";
            for (const char* a : {"--auth-type", "htpasswd", "--auth-htpasswd-encryption", "plain"})
                args.emplace_back(a);
            args.emplace_back("--auth-htpasswd-filename");
            args.push_back(datei.string());
        } else {
            args.emplace_back("--auth-type");
            args.emplace_back("none");
        }
        if (!o.zertifikat.empty()) {
            for (const char* a : {"--server-ssl", "True"}) args.emplace_back(a);
            args.emplace_back("--server-certificate");
            args.push_back(o.zertifikat.string());
            args.emplace_back("--server-key");
            args.push_back(o.schluessel.string());
            schema_ = "https";
        }
        if (o.mitschreiben) {
            args.emplace_back("--logging-level");
            args.emplace_back("debug");
        }
        prozess_ = std::make_unique<platform::test::Testprozess>(
            std::move(args), std::vector<std::pair<std::string, std::string>>{}, log_, port_,
            host_);
        if (!prozess_->bereit()) throw std::runtime_error("Radicale startet nicht");
    }
    Radicale(const Radicale&) = delete;
    Radicale& operator=(const Radicale&) = delete;

    [[nodiscard]] std::string basis() const {
        return schema_ + "://" + host_ + ":" + std::to_string(port_);
    }
    [[nodiscard]] const std::filesystem::path& ablage() const { return ablage_; }
    // What Radicale logged so far (with `mitschreiben`: the requests, headers and bodies).
    [[nodiscard]] std::string protokoll() const { return prozess_->protokoll(); }

    // A raw request as user "anna" (setting up collections, looking behind the client's back).
    platform::HttpAntwort senden(const std::string& methode, const std::string& pfad,
                                 std::string body = {}, platform::Kopfzeilen extra = {}) const {
        platform::HttpAnfrage a{methode, basis() + pfad, std::move(extra), std::move(body)};
        a.kopfzeilen.emplace_back("Authorization", "Basic YW5uYTpnZWhlaW0=");  // anna:geheim
        auto r = platform::HttpKlient().senden(a);
        if (!r) throw std::runtime_error("Radicale: " + r.error().text());
        return *r;
    }

    // An empty address book at `pfad`; the answer's status (201 when made).
    [[nodiscard]] int adressbuch_anlegen(const std::string& pfad) const {
        return senden(
                   "MKCOL", pfad,
                   R"(<?xml version="1.0"?><mkcol xmlns="DAV:" xmlns:A="urn:ietf:params:xml:ns:carddav">)"
                   R"(<set><prop><resourcetype><collection/><A:addressbook/></resourcetype></prop></set></mkcol>)")
            .status;
    }

  private:
    std::filesystem::path ablage_;
    std::filesystem::path log_;
    std::string host_;
    std::uint16_t port_;
    std::string schema_ = "http";
    std::unique_ptr<platform::test::Testprozess> prozess_;
};

}  // namespace kelvo::dav::test
