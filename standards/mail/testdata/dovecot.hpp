#pragma once

// Test helper: a throw-away Dovecot 2.3 on 127.0.0.1 (one instance per test
// program or test), started as root with its own base, state and log folder,
// a STARTTLS and an implicit-TLS listener on free ports, passwd-file users
// whose mail the `dovecot` user owns, and the test certificate (IP 127.0.0.1
// only). Stopped by its process id in the destructor. `doveadm` puts mail in
// and looks at it; `rawlog()` gives the commands a user's sessions sent.

#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/testdata/abwarten.hpp"
#include "platform/testdata/testprozess.hpp"
#include "platform/testdata/tls_zertifikat.hpp"

namespace kelvo::mail::test {

struct DovecotOptionen {
    // `imap_capability`; empty keeps Dovecot's own list.
    std::string faehigkeiten;
    unsigned max_verbindungen_je_adresse = 10;
    std::string trenner = ".";
    bool sonderordner = true;  // Drafts, Sent, Trash, Junk with special-use
    bool rawlog = true;
};

using platform::test::freier_port;

class Dovecot {
  public:
    Dovecot(const std::filesystem::path& ordner, const platform::test::TlsZertifikat& z,
            DovecotOptionen o = {})
        : ordner_(ordner / "dovecot"), optionen_(std::move(o)) {
        namespace fs = std::filesystem;
        fs::create_directories(ordner_ / "mail");
        fs::create_directories(ordner_ / "rawlog");
        // Dovecot's processes run as dovecot/dovenull and must reach these folders.
        for (fs::path p = ordner_; p != p.root_path(); p = p.parent_path()) {
            fs::permissions(p, fs::perms::others_exec | fs::perms::group_exec,
                            fs::perm_options::add);
            if (p == ordner) break;
        }
        const passwd* dc = ::getpwnam("dovecot");
        if (dc == nullptr) throw std::runtime_error("Benutzer dovecot fehlt");
        uid_ = dc->pw_uid;
        gid_ = dc->pw_gid;
        if (::chown((ordner_ / "mail").c_str(), uid_, gid_) != 0 ||
            ::chown((ordner_ / "rawlog").c_str(), uid_, gid_) != 0) {
            throw std::runtime_error("chown");
        }
        std::ofstream(ordner_ / "passwd").close();
        // Another process may take a chosen port before Dovecot binds it: then
        // start again on fresh ports.
        for (int versuch = 0;; ++versuch) {
            starttls_port_ = freier_port();
            tls_port_ = freier_port();
            std::ofstream k(konfiguration());
            k << "base_dir = " << (ordner_ / "run").string() << "\n"
              << "state_dir = " << (ordner_ / "state").string() << "\n"
              << "log_path = " << (ordner_ / "dovecot.log").string() << "\n"
              << "protocols = imap\nlisten = 127.0.0.1\nssl = yes\nssl_min_protocol = TLSv1.2\n"
              << "ssl_cert = <" << z.zertifikat.string() << "\n"
              << "ssl_key = <" << z.schluessel.string() << "\n"
              << "disable_plaintext_auth = yes\nauth_mechanisms = plain login\n"
              << "default_login_user = dovenull\ndefault_internal_user = dovecot\n"
              << "first_valid_uid = " << uid_ << "\nfirst_valid_gid = " << gid_ << "\n"
              << "mail_plugins = $mail_plugins quota\n"
              << "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u "
              << (ordner_ / "passwd").string() << "\n}\n"
              << "userdb {\n  driver = passwd-file\n  args = username_format=%u "
              << (ordner_ / "passwd").string()
              << "\n  default_fields = uid=dovecot gid=dovecot home=" << (ordner_ / "mail").string()
              << "/%u\n}\n"
              << "mail_location = maildir:~/Maildir\n"
              << "plugin {\n  quota = count:User quota\n  quota_vsizes = yes\n}\n"
              << "namespace inbox {\n  inbox = yes\n  separator = " << optionen_.trenner << "\n";
            if (optionen_.sonderordner) {
                for (auto [name, attr] :
                     std::array<std::pair<const char*, const char*>, 4>{{{"Drafts", "\\Drafts"},
                                                                         {"Sent", "\\Sent"},
                                                                         {"Trash", "\\Trash"},
                                                                         {"Junk", "\\Junk"}}}) {
                    k << "  mailbox " << name << " {\n    auto = create\n    special_use = " << attr
                      << "\n  }\n";
                }
            }
            k << "}\n"
              << "service imap-login {\n  inet_listener imap {\n    address = 127.0.0.1\n    port "
                 "= "
              << starttls_port_
              << "\n  }\n  inet_listener imaps {\n    address = 127.0.0.1\n    port = " << tls_port_
              << "\n    ssl = yes\n  }\n}\n"
              << "protocol imap {\n  mail_max_userip_connections = "
              << optionen_.max_verbindungen_je_adresse << "\n";
            if (!optionen_.faehigkeiten.empty())
                k << "  imap_capability = " << optionen_.faehigkeiten << "\n";
            if (optionen_.rawlog)
                k << "  rawlog_dir = " << (ordner_ / "rawlog").string() << "/%u\n";
            k << "}\n";
            k.close();

            if (prozess_starten()) return;
            const std::string protokoll = log();
            if (pid_ > 0) {
                ::kill(pid_, SIGTERM);
                ::waitpid(pid_, nullptr, 0);
                pid_ = -1;
            }
            if (versuch < 4 && protokoll.find("Address already in use") != std::string::npos) {
                std::filesystem::remove(ordner_ / "dovecot.log");
                continue;
            }
            throw std::runtime_error("Dovecot startet nicht: " + protokoll);
        }
    }
    ~Dovecot() { anhalten(); }

    // The server gone, found by its process id: its ports refuse connections
    // until `fortsetzen` starts it again on the same ports and mailboxes.
    void anhalten() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        for (int i = 0; i < 500 && (nimmt_an(starttls_port_) || nimmt_an(tls_port_)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    void fortsetzen() {
        if (pid_ > 0) return;
        if (!prozess_starten()) throw std::runtime_error("Dovecot startet nicht wieder: " + log());
    }
    Dovecot(const Dovecot&) = delete;
    Dovecot& operator=(const Dovecot&) = delete;

    [[nodiscard]] std::uint16_t starttls_port() const { return starttls_port_; }
    [[nodiscard]] std::uint16_t tls_port() const { return tls_port_; }
    [[nodiscard]] std::filesystem::path konfiguration() const { return ordner_ / "dovecot.conf"; }
    // The user's home (Maildir inside); files put there must belong to `dovecot`.
    [[nodiscard]] std::filesystem::path heim(const std::string& benutzer) const {
        return ordner_ / "mail" / benutzer;
    }
    [[nodiscard]] uid_t mail_uid() const { return uid_; }
    [[nodiscard]] gid_t mail_gid() const { return gid_; }

    // A fresh user; `extra` are userdb fields such as "userdb_quota_rule=*:storage=1K".
    void benutzer_anlegen(const std::string& name, const std::string& kennwort,
                          const std::string& extra = {}) {
        std::filesystem::create_directories(ordner_ / "rawlog" / name);
        ::chown((ordner_ / "rawlog" / name).c_str(), uid_, gid_);
        std::ofstream(ordner_ / "passwd", std::ios::app)
            << name << ":{PLAIN}" << kennwort << "::::::" << extra << "\n";
    }
    // Replaces a user's extra fields (lifting a quota, for instance).
    void benutzer_aendern(const std::string& name, const std::string& kennwort,
                          const std::string& extra) {
        std::ifstream ein(ordner_ / "passwd");
        std::stringstream neu;
        std::string zeile;
        while (std::getline(ein, zeile)) {
            if (zeile.starts_with(name + ":")) {
                neu << name << ":{PLAIN}" << kennwort << "::::::" << extra << "\n";
            } else {
                neu << zeile << "\n";
            }
        }
        std::ofstream(ordner_ / "passwd") << neu.str();
        // Dovecot rereads the file when its time stamp (in seconds) changes,
        // and looks at most once a second.
        std::filesystem::last_write_time(ordner_ / "passwd",
                                         std::filesystem::file_time_type::clock::now() +
                                             std::chrono::seconds(2 * ++aenderungen_));
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    }

    // Runs doveadm with this configuration; answers its standard output.
    std::string doveadm(const std::string& argumente, const std::string& eingabe = {}) const {
        const auto ein = ordner_ / "doveadm.ein";
        std::ofstream(ein, std::ios::binary) << eingabe;
        const std::string befehl = "doveadm -c '" + konfiguration().string() + "' " + argumente +
                                   " < '" + ein.string() + "' 2>&1";
        std::string aus;
        if (FILE* p = ::popen(befehl.c_str(), "r")) {
            std::array<char, 4096> puffer{};
            std::size_t n = 0;
            while ((n = std::fread(puffer.data(), 1, puffer.size(), p)) > 0)
                aus.append(puffer.data(), n);
            ::pclose(p);
        }
        return aus;
    }
    // Ends every session of the user. `doveadm kick` returns before the server's processes have
    // closed their connections (a loaded machine takes a while): waits until none is left.
    void rauswerfen(const std::string& benutzer) const {
        doveadm("kick " + benutzer);
        core::test::abwarten_bis(
            [&] { return doveadm("who " + benutzer).find(benutzer) == std::string::npos; },
            "das Ende der Sitzungen nach doveadm kick");
    }
    // Puts messages straight into a maildir of the user (INBOX, or the
    // folder `ordner`), `flags` as maildir letters ("S" for \Seen); far
    // faster than doveadm for many. With `unter` "tmp" they wait unseen by
    // the server until a test renames them into "cur" of the same folder.
    void einlegen(const std::string& benutzer, const std::vector<std::string>& nachrichten,
                  const std::string& flags = {}, const std::string& ordner = {},
                  const std::string& unter = "cur") const {
        namespace fs = std::filesystem;
        const fs::path md = maildir(benutzer, ordner);
        for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(md / sub);
        static int zaehler = 0;
        for (const auto& n : nachrichten) {
            // Named as Dovecot names what it delivers (S= the size, W= with CR LF line ends):
            // without them it reads each mail for its size and writes the sizes into its UID
            // list, rewriting that whole file at its next sync.
            std::size_t mit_crlf = n.size();
            for (std::size_t i = 0; i < n.size(); ++i)
                if (n[i] == '\n' && (i == 0 || n[i - 1] != '\r')) ++mit_crlf;
            const fs::path p =
                md / unter /
                ("1700000000.M" + std::to_string(++zaehler) + "P" + std::to_string(::getpid()) +
                 ".kelvo,S=" + std::to_string(n.size()) + ",W=" + std::to_string(mit_crlf) + ":2," +
                 flags);
            std::ofstream(p, std::ios::binary) << n;
        }
        for (const auto& e : fs::recursive_directory_iterator(heim(benutzer))) {
            if (::chown(e.path().c_str(), uid_, gid_) != 0) throw std::runtime_error("chown");
        }
        if (::chown(heim(benutzer).c_str(), uid_, gid_) != 0) throw std::runtime_error("chown");
    }
    // The maildir of a user's folder (INBOX when `ordner` is empty).
    [[nodiscard]] std::filesystem::path maildir(const std::string& benutzer,
                                                const std::string& ordner = {}) const {
        return heim(benutzer) / "Maildir" / (ordner.empty() ? std::string() : "." + ordner);
    }
    // Stores a message in a mailbox of a user.
    void ablegen(const std::string& benutzer, const std::string& ordner,
                 const std::string& nachricht) const {
        doveadm("save -u " + benutzer + " -m '" + ordner + "'", nachricht);
    }

    // Every line the user's sessions sent to the server ("*.in" of rawlog).
    [[nodiscard]] std::vector<std::string> befehle(const std::string& benutzer) const {
        std::vector<std::string> aus;
        std::vector<std::filesystem::path> dateien;
        if (!std::filesystem::exists(ordner_ / "rawlog" / benutzer)) return aus;
        for (const auto& e : std::filesystem::directory_iterator(ordner_ / "rawlog" / benutzer)) {
            if (e.path().extension() == ".in") dateien.push_back(e.path());
        }
        std::sort(dateien.begin(), dateien.end());
        for (const auto& d : dateien) {
            std::ifstream ein(d);
            std::string zeile;
            while (std::getline(ein, zeile)) {
                if (!zeile.empty() && zeile.back() == '\r') zeile.pop_back();
                aus.push_back(zeile);
            }
        }
        return aus;
    }

    [[nodiscard]] std::string log() const {
        std::ifstream ein(ordner_ / "dovecot.log");
        return {std::istreambuf_iterator<char>(ein), {}};
    }

    // The sessions' processes in the order they signed in (each login's "mpid=" in the log).
    [[nodiscard]] std::vector<pid_t> sitzungen() const {
        static const std::regex mpid("mpid=([0-9]+)");
        const std::string text = log();
        std::vector<pid_t> pids;
        for (std::sregex_iterator i(text.begin(), text.end(), mpid), ende; i != ende; ++i)
            pids.push_back(static_cast<pid_t>(std::stol((*i)[1].str())));
        return pids;
    }
    // Whether `pid` is a live session of this server: its process works in a user's home below
    // this server's folder.
    [[nodiscard]] bool eigene_sitzung(pid_t pid) const {
        std::error_code f;
        const auto cwd = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd", f);
        return !f && cwd.string().starts_with(ordner_.string());
    }
    // Ends those of `pids` that are sessions of this server, asked before each signal so that no
    // other process is hit (their own processes outlive the server's master), and waits until
    // they are gone. SIGTERM has the server say BYE, SIGKILL drops the connection.
    void sitzungen_beenden(const std::vector<pid_t>& pids, int signal) const {
        for (const auto pid : pids)
            if (eigene_sitzung(pid)) ::kill(pid, signal);
        for (;;) {
            bool alle_weg = true;
            for (const auto pid : pids) alle_weg = alle_weg && !eigene_sitzung(pid);
            if (alle_weg) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

  private:
    // Up to 30 s for both ports (Dovecot under load is slow to start); false at once when it ended.
    bool prozess_starten() {
        // Built before the fork: the child of a threaded test may not allocate before its exec.
        const std::string datei = konfiguration().string();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execl("/usr/sbin/dovecot", "dovecot", "-F", "-c", datei.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (platform::test::start_abwarten(
                pid_, [&] { return nimmt_an(starttls_port_) && nimmt_an(tls_port_); }, "Dovecot"))
            return true;
        pid_ = -1;
        return false;
    }

    static bool nimmt_an(std::uint16_t port) {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        return ok;
    }

    std::filesystem::path ordner_;
    DovecotOptionen optionen_;
    pid_t pid_ = -1;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    std::uint16_t starttls_port_ = 0;
    std::uint16_t tls_port_ = 0;
    int aenderungen_ = 0;
};

}  // namespace kelvo::mail::test
