#pragma once

// Test helper: a throw-away Cyrus IMAP 3.6 whose httpd serves JMAP over TLS on
// 127.0.0.1 (one server per test program). The folder is handed to the user
// cyrus, which master drops to; every child gets `-C` with our imapd.conf, or
// it would read /etc/imapd.conf. Users live in a sasldb, mail arrives by LMTP
// on <conf>/socket/lmtp. A plain SMTP sink listens before the first session
// request, since Cyrus asks it for the submission extensions. Stopped by
// SIGTERM to master (which ends its children), never by a kill.

#include <grp.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/base64url.hpp"
#include "platform/testdata/smtp_senke.hpp"
#include "platform/testdata/testprozess.hpp"
#include "platform/testdata/tls_zertifikat.hpp"

namespace kelvo::jmap::test {

struct CyrusOptionen {
    unsigned max_objekte_get = 30;
    unsigned max_objekte_set = 100;
    bool smtp_senke = true;           // without it the account lacks submission
    std::string smtp_modus = "klar";  // the sink's mode: "klar_groesse_<n>" takes at most n bytes
    bool blob_get = false;            // Cyrus's own extensions, Blob/get among them
};

class Cyrus {
  public:
    Cyrus(const std::filesystem::path& ordner, const platform::test::TlsZertifikat& z,
          CyrusOptionen o = {})
        : b_(ordner / "cyrus") {
        namespace fs = std::filesystem;
        for (const char* u : {"conf/db", "conf/socket", "conf/proc", "conf/log", "conf/msg",
                              "conf/user", "conf/quota", "conf/sieve", "conf/lock", "conf/ptclient",
                              "spool", "tls", "jwt", "post"}) {
            fs::create_directories(b_ / u);
        }
        fs::copy_file(z.zertifikat, b_ / "tls/server.pem", fs::copy_options::overwrite_existing);
        fs::copy_file(z.schluessel, b_ / "tls/server.key", fs::copy_options::overwrite_existing);
        std::ofstream(b_ / "jwt/schluessel.pem")
            << "-----BEGIN HMAC KEY-----\n"
            << core::base64_kodieren(jwt_schluessel()) << "\n-----END HMAC KEY-----\n";
        // Cyrus submits in plain SMTP without sign-in.
        if (o.smtp_senke)
            senke_ = std::make_unique<platform::test::SmtpSenke>(ordner, z, o.smtp_modus);
        // Without a sink port 1, where nothing listens: a port found free now could be taken by
        // another test's server later.
        const std::uint16_t smtp_port = senke_ ? senke_->starttls_port() : 1;

        for (int versuch = 0;; ++versuch) {
            port_ = platform::test::freier_port();
            std::ofstream k(konfiguration());
            k << "configdirectory: " << (b_ / "conf").string() << "\n"
              << "partition-default: " << (b_ / "spool").string() << "\n"
              << "servername: 127.0.0.1\nadmins: admin@example.org\n"
              << "virtdomains: userid\nunixhierarchysep: yes\naltnamespace: yes\n"
              << "sasl_pwcheck_method: auxprop\nsasl_auxprop_plugin: sasldb\n"
              << "sasl_sasldb_path: " << (b_ / "sasldb2").string() << "\n"
              << "sasl_mech_list: PLAIN LOGIN\nallowplaintext: yes\n"
              << "conversations: yes\nconversations_db: twoskip\n"
              << "httpmodules: jmap caldav carddav\nhttpallowcompress: no\n"
              << "tls_server_cert: " << (b_ / "tls/server.pem").string() << "\n"
              << "tls_server_key: " << (b_ / "tls/server.key").string() << "\n"
              << "http_jwt_key_dir: " << (b_ / "jwt").string() << "\n"
              << "smtp_backend: host\nsmtp_host: 127.0.0.1:" << smtp_port << "/noauth\n"
              << "autocreate_post: yes\nautocreate_quota: 0\n"
              << "jmap_max_objects_in_get: " << o.max_objekte_get << "\n"
              << "jmap_max_objects_in_set: " << o.max_objekte_set << "\n"
              << (o.blob_get ? "jmap_nonstandard_extensions: yes\n" : "");
            k.close();
            const std::string c = " -C " + konfiguration().string();
            std::ofstream(b_ / "cyrus.conf")
                << "START {\n  recover cmd=\"ctl_cyrusdb" << c << " -r\"\n}\n"
                << "SERVICES {\n  https cmd=\"httpd -s" << c << "\" listen=\"127.0.0.1:" << port_
                << "\" prefork=0\n  lmtpunix cmd=\"lmtpd" << c << "\" listen=\""
                << (b_ / "conf/socket/lmtp").string() << "\" prefork=0\n}\n"
                << "EVENTS {\n  checkpoint cmd=\"ctl_cyrusdb" << c << " -c\" period=30\n}\n";
            if (versuch == 0) {
                benutzer_anlegen("max@example.org", "geheim1");
                rechte_setzen(ordner);
            }
            prozess_ = std::make_unique<platform::test::Testprozess>(
                // In a session of its own: master's shutdown signals its whole process
                // group, which would otherwise take the other tests' servers with it.
                std::vector<std::string>{
                    "setsid", "/usr/lib/cyrus/bin/master", "-C", konfiguration().string(), "-M",
                    (b_ / "cyrus.conf").string(), "-p", (b_ / "master.pid").string(), "-D"},
                std::vector<std::pair<std::string, std::string>>{}, b_ / "master.log", port_);
            for (int i = 0; i < 3000 && prozess_->bereit() && !fs::exists(b_ / "conf/socket/lmtp");
                 ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (prozess_->bereit() && fs::exists(b_ / "conf/socket/lmtp")) break;
            beenden();
            if (versuch >= 3)
                throw std::runtime_error("Cyrus startet nicht: " + prozess_->protokoll());
        }
    }
    ~Cyrus() { beenden(); }
    Cyrus(const Cyrus&) = delete;
    Cyrus& operator=(const Cyrus&) = delete;

    [[nodiscard]] std::uint16_t port() const { return port_; }
    // The sink Cyrus submits to; none when started without.
    [[nodiscard]] platform::test::SmtpSenke* senke() const { return senke_.get(); }
    [[nodiscard]] std::string basis() const {
        return "https://127.0.0.1:" + std::to_string(port_) + "/";
    }
    [[nodiscard]] std::filesystem::path konfiguration() const { return b_ / "imapd.conf"; }

    // A user whose mailbox appears with the first delivery.
    void benutzer_anlegen(const std::string& name, const std::string& kennwort) const {
        const std::string befehl = "echo -n '" + kennwort + "' | /usr/sbin/saslpasswd2 -p -f '" +
                                   (b_ / "sasldb2").string() + "' -c '" + name + "'";
        if (std::system(befehl.c_str()) != 0) throw std::runtime_error("saslpasswd2");
        if (const passwd* c = ::getpwnam("cyrus")) {
            ::chown((b_ / "sasldb2").c_str(), c->pw_uid, c->pw_gid);
        }
    }

    // Delivers the messages in this order over LMTP in one session.
    void einliefern(const std::vector<std::string>& nachrichten,
                    const std::string& empfaenger = "max@example.org") const {
        namespace fs = std::filesystem;
        const fs::path post = b_ / "post" / std::to_string(++lieferungen_);
        fs::create_directories(post);
        for (std::size_t i = 0; i < nachrichten.size(); ++i) {
            char name[24];
            std::snprintf(name, sizeof name, "%09zu", i);
            std::ofstream(post / name, std::ios::binary) << nachrichten[i];
        }
        const char* quelle = std::getenv("KELVO_SOURCE_DIR");
        const std::string befehl = "/usr/bin/python3 '" + std::string(quelle ? quelle : ".") +
                                   "/standards/jmap/testdata/lmtp_einliefern.py' '" +
                                   (b_ / "conf/socket/lmtp").string() + "' '" + empfaenger + "' '" +
                                   post.string() + "'";
        if (std::system(befehl.c_str()) != 0)
            throw std::runtime_error("LMTP-Einlieferung gescheitert");
        fs::remove_all(post);
    }

    // The HS256 token Cyrus takes as Bearer sign-in of the user.
    [[nodiscard]] static std::string token(const std::string& benutzer = "max@example.org") {
        const std::string eingabe = core::base64url_kodieren(R"({"alg":"HS256","typ":"JWT"})") +
                                    "." +
                                    core::base64url_kodieren(R"({"sub":")" + benutzer + R"("})");
        const std::string s = jwt_schluessel();
        unsigned char mac[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        HMAC(EVP_sha256(), s.data(), static_cast<int>(s.size()),
             reinterpret_cast<const unsigned char*>(eingabe.data()), eingabe.size(), mac, &n);
        return eingabe + "." +
               core::base64url_kodieren(std::string(reinterpret_cast<char*>(mac), n));
    }

    // A small test mail with a distinct subject.
    [[nodiscard]] static std::string mail(const std::string& betreff,
                                          const std::string& anhang = {}) {
        std::string m =
            "From: Absender <absender@example.org>\r\nTo: max@example.org\r\nSubject: " + betreff +
            "\r\nDate: Wed, 01 May 2024 08:00:00 +0000\r\nMessage-ID: <" + betreff +
            "@example.org>\r\nMIME-Version: 1.0\r\n";
        if (anhang.empty()) return m + "Content-Type: text/plain\r\n\r\nHallo " + betreff + "\r\n";
        return m +
               "Content-Type: multipart/mixed; boundary=g\r\n\r\n--g\r\nContent-Type: "
               "text/plain\r\n\r\nText\r\n"
               "--g\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; "
               "filename=a.txt\r\n\r\n"
               "erster\r\n--g\r\nContent-Type: application/x-probe\r\nContent-Disposition: "
               "attachment; "
               "filename=b.bin\r\n\r\n" +
               anhang + "\r\n--g--\r\n";
    }

  private:
    static std::string jwt_schluessel() { return "kelvo-test-schluessel-32-bytes!!"; }

    void rechte_setzen(const std::filesystem::path& ordner) const {
        namespace fs = std::filesystem;
        // master runs as cyrus: every parent up to the test folder must let it through.
        for (fs::path p = b_; !p.empty() && p != p.root_path(); p = p.parent_path()) {
            fs::permissions(p,
                            fs::perms::others_exec | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::group_read,
                            fs::perm_options::add);
            if (p == ordner) break;
        }
        const passwd* c = ::getpwnam("cyrus");
        const group* g = ::getgrnam("mail");
        if (c == nullptr || g == nullptr)
            throw std::runtime_error("Benutzer cyrus oder Gruppe mail fehlt");
        for (const auto& e : fs::recursive_directory_iterator(b_))
            ::chown(e.path().c_str(), c->pw_uid, g->gr_gid);
        ::chown(b_.c_str(), c->pw_uid, g->gr_gid);
    }

    void beenden() {
        if (!prozess_) return;
        std::ifstream pid_datei(b_ / "master.pid");
        pid_t pid = 0;
        if (pid_datei >> pid && pid > 0) {
            ::kill(pid, SIGTERM);
            // master is our child: once it has ended its children it stays a zombie until reaped.
            for (int i = 0; i < 1000; ++i) {
                std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
                std::string feld, name, zustand;
                if (!(stat >> feld >> name >> zustand) || zustand == "Z") break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        prozess_.reset();
        std::filesystem::remove(b_ / "master.pid");
    }

    std::filesystem::path b_;
    std::unique_ptr<platform::test::SmtpSenke> senke_;
    std::unique_ptr<platform::test::Testprozess> prozess_;
    std::uint16_t port_ = 0;
    mutable unsigned lieferungen_ = 0;
};

}  // namespace kelvo::jmap::test
