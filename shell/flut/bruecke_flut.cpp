// Floods against the real program in browser mode: slow heads, refused
// keep-alive loops, half-open connections and event streams must neither
// keep a correct command from its answer nor run the process out of file
// descriptors. The program runs with the usual desktop limit of 1,024
// descriptors, as a user's session would start it.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "shell/testdata/echtes_programm.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Uhr = std::chrono::steady_clock;

constexpr rlim_t kDeskriptorgrenze = 1024;

const char* programm_pfad = nullptr;

// Sole owner of a descriptor, closed on destruction; -1 means none. Move assignment swaps, so the
// old descriptor is closed when the moved-from object goes.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        std::swap(fd, o.fd);
        return *this;
    }
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Connects to the program on loopback. On failure the socket is closed and an empty Fd comes back,
// so callers check `fd`.
Fd verbinden(int port) {
    Fd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in ziel{};
    ziel.sin_family = AF_INET;
    ziel.sin_port = htons(static_cast<std::uint16_t>(port));
    ziel.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s.fd, reinterpret_cast<sockaddr*>(&ziel), sizeof ziel) != 0) return Fd{};
    // Five seconds for each send and receive, so a program that stops answering fails a test
    // instead of hanging it.
    timeval frist{5, 0};
    ::setsockopt(s.fd, SOL_SOCKET, SO_RCVTIMEO, &frist, sizeof frist);
    ::setsockopt(s.fd, SOL_SOCKET, SO_SNDTIMEO, &frist, sizeof frist);
    return s;
}

bool alles_senden(int fd, std::string_view text) {
    while (!text.empty()) {
        // send may take only part of the text, so the loop goes on with the rest. Without
        // MSG_NOSIGNAL, writing to a connection the program has closed would end the whole test
        // run with SIGPIPE.
        auto n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// One response: status and body (Content-Length framed).
std::optional<std::pair<int, std::string>> antwort_lesen(int fd) {
    std::string puffer;
    char block[4096];
    std::size_t kopf_ende = std::string::npos;
    // The head may arrive in pieces, so the search is repeated after each block. The last block
    // may already hold part of the body, which is kept below.
    while ((kopf_ende = puffer.find("\r\n\r\n")) == std::string::npos) {
        auto n = ::recv(fd, block, sizeof block, 0);
        if (n <= 0) return std::nullopt;
        puffer.append(block, static_cast<std::size_t>(n));
    }
    // "HTTP/1.1 " is 9 characters long, so atoi starts at the status code: "HTTP/1.1 200 OK" gives
    // 200.
    const int status = std::atoi(puffer.c_str() + 9);
    std::size_t laenge = 0;
    std::smatch treffer;
    const std::string kopf = puffer.substr(0, kopf_ende);
    if (std::regex_search(kopf, treffer, std::regex("Content-Length: (\\d+)", std::regex::icase)))
        laenge = std::stoul(treffer[1]);
    std::string koerper = puffer.substr(kopf_ende + 4);
    while (koerper.size() < laenge) {
        auto n = ::recv(fd, block, sizeof block, 0);
        if (n <= 0) return std::nullopt;
        koerper.append(block, static_cast<std::size_t>(n));
    }
    // Without a Content-Length the length stays 0 and the body comes back empty.
    return std::pair{status, koerper.substr(0, laenge)};
}

// Runs the program as a child with its own temporary folder for as long as the object lives. The
// constructor returns once the address has been read from the child's output; if there is none,
// port_ stays 0, which SetUp checks.
class Programm {
  public:
    Programm() {
        std::string muster = (fs::temp_directory_path() / "kelvo-flut.XXXXXX").string();
        // mkdtemp replaces the X's in `muster` itself, so the string must be writable.
        ordner_ = ::mkdtemp(muster.data());
        // Carries the child's standard output. Both ends close on exec, but the copy that dup2
        // makes stays open, so the program writes its address into the pipe.
        int rohr[2];
        if (::pipe2(rohr, O_CLOEXEC) != 0) return;
        const auto umgebung = kelvo::shell::test::browsermodus_umgebung(ordner_);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(rohr[1], STDOUT_FILENO);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDERR_FILENO);
            rlimit grenze{};
            ::getrlimit(RLIMIT_NOFILE, &grenze);
            // A soft limit may not exceed the hard one, hence the minimum. It is set in the child
            // before the program starts, so the test process keeps its own limit.
            grenze.rlim_cur = std::min(kDeskriptorgrenze, grenze.rlim_max);
            ::setrlimit(RLIMIT_NOFILE, &grenze);
            kelvo::shell::test::im_browsermodus_ausfuehren(programm_pfad, umgebung);
        }
        ::close(rohr[1]);
        Fd aus(rohr[0]);
        if (auto adresse = kelvo::shell::test::programmadresse_lesen(aus.fd)) {
            port_ = adresse->port;
            schluessel_ = adresse->schluessel;
        }
    }
    ~Programm() {
        // The process ends before its folder is removed; the other way round, it could still be
        // writing there.
        kelvo::shell::test::programm_beenden(pid_, 10s);
        std::error_code ec;
        fs::remove_all(ordner_, ec);
    }

    [[nodiscard]] int port() const { return port_; }

    // Builds the full request text. `weitere` takes whole header lines, each with its own \r\n,
    // because it is inserted before the blank line that ends the head. A POST carries the two-byte
    // body {}.
    std::string anfrage(std::string_view methode, std::string_view pfad, bool mit_schluessel,
                        std::string_view weitere = "") const {
        std::string text = std::string(methode) + " " + std::string(pfad) +
                           " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n";
        if (mit_schluessel) text += "Authorization: Bearer " + schluessel_ + "\r\n";
        text += "X-Kelvo-Fenster: main\r\n";
        text += weitere;
        if (methode == "POST")
            text += "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
        else
            text += "\r\n";
        return text;
    }

    // `POST /ipc/fassung` with the key on a fresh connection: the time to
    // its answer, or none when it failed.
    std::optional<std::chrono::milliseconds> fassung() const {
        const auto anfang = Uhr::now();
        auto s = verbinden(port_);
        if (s.fd < 0 || !alles_senden(s.fd, anfrage("POST", "/ipc/fassung", true)))
            return std::nullopt;
        auto a = antwort_lesen(s.fd);
        // Only status 200 with a body that starts as a JSON string counts as an answer, so a quick
        // refusal is not timed as a success.
        if (!a || a->first != 200 || a->second.empty() || a->second.front() != '"')
            return std::nullopt;
        return std::chrono::duration_cast<std::chrono::milliseconds>(Uhr::now() - anfang);
    }

    // Counts the entries of the child's fd folder in /proc. Errors go to `ec` and end the loop, so
    // a folder that cannot be opened counts as 0.
    [[nodiscard]] std::size_t deskriptoren() const {
        std::size_t n = 0;
        std::error_code ec;
        for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", ec);
             !ec && it != fs::directory_iterator(); it.increment(ec))
            ++n;
        return n;
    }

  private:
    std::string ordner_;
    pid_t pid_ = -1;
    int port_ = 0;
    std::string schluessel_;
};

class Flut : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test's own side of a thousand connections.
        rlimit grenze{};
        ::getrlimit(RLIMIT_NOFILE, &grenze);
        // The child was started when the member `programm` was constructed, before SetUp, so
        // raising this limit does not reach it.
        grenze.rlim_cur = grenze.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &grenze);
        ASSERT_GT(programm.port(), 0) << "kelvo nannte keine Adresse";
        // Makes sure the program answers without load, so that a later failure can be put down to
        // the flood.
        ASSERT_TRUE(programm.fassung()) << "ohne Flut keine Antwort";
    }

    // While the flood runs: three commands, each answered within 2 s, and
    // the program below its descriptor limit.
    void pruefen_waehrend_der_flut() {
        for (int i = 0; i < 3; ++i) {
            auto dauer = programm.fassung();
            ASSERT_TRUE(dauer) << "Runde " << i;
            EXPECT_LT(dauer->count(), 2000) << "Runde " << i;
            EXPECT_LT(programm.deskriptoren(), kDeskriptorgrenze) << "Runde " << i;
            std::this_thread::sleep_for(300ms);
        }
    }

    Programm programm;
    // Tells the flood threads to stop. They poll it, because their lambdas take no stop token.
    std::atomic<bool> ende{false};
};

TEST_F(Flut, LangsameKoepfe) {
    std::vector<Fd> langsam;
    for (int i = 0; i < 64; ++i) langsam.push_back(verbinden(programm.port()));
    const std::string kopf = programm.anfrage("POST", "/ipc/fassung", true);
    // Declared after `langsam`, so it is destroyed and joined first and never sends on descriptors
    // that are already closed.
    std::jthread treiber([&] {
        // One byte every 2 s on each connection.
        for (std::size_t pos = 0; !ende && pos < kopf.size(); ++pos) {
            for (auto& s : langsam) (void)::send(s.fd, kopf.data() + pos, 1, MSG_NOSIGNAL);
            // Waits the 2 s in steps of 100 ms, so the thread notices `ende` quickly. The head is
            // over 140 bytes long and would take more than four minutes to send, so it stays
            // unfinished during the checks.
            for (int i = 0; i < 20 && !ende; ++i) std::this_thread::sleep_for(100ms);
        }
    });
    std::this_thread::sleep_for(500ms);
    pruefen_waehrend_der_flut();
    ende = true;
}

// Complete requests without the key on connections kept alive: each is
// refused, then the connection idles and is used again.
TEST_F(Flut, AbgewieseneDauerverbindungen) {
    const std::string ohne_schluessel =
        programm.anfrage("POST", "/ipc/fassung", false, "Connection: keep-alive\r\n");
    std::vector<std::jthread> schleifen;
    for (int i = 0; i < 64; ++i) {
        schleifen.emplace_back([&] {
            while (!ende) {
                auto s = verbinden(programm.port());
                // Uses the same connection again until sending or reading fails; then the outer
                // loop opens a new one.
                while (!ende && s.fd >= 0 && alles_senden(s.fd, ohne_schluessel) &&
                       antwort_lesen(s.fd)) {
                    for (int j = 0; j < 10 && !ende; ++j) std::this_thread::sleep_for(100ms);
                }
            }
        });
    }
    std::this_thread::sleep_for(500ms);
    pruefen_waehrend_der_flut();
    // A failed ASSERT in the helper leaves only the helper, so this line is still reached. Without
    // it the threads would loop on and their destructors would wait forever.
    ende = true;
}

TEST_F(Flut, HalbOffeneVerbindungen) {
    std::vector<Fd> offen;
    // These connections never send a byte. A thousand of them, if all were held, would nearly use
    // up the 1,024 descriptors by themselves.
    for (int i = 0; i < 1000; ++i) {
        auto s = verbinden(programm.port());
        ASSERT_GE(s.fd, 0) << i;
        offen.push_back(std::move(s));
    }
    std::this_thread::sleep_for(500ms);
    pruefen_waehrend_der_flut();
}

TEST_F(Flut, Ereignisstroeme) {
    std::vector<Fd> stroeme;
    for (int i = 0; i < 64; ++i) {
        auto s = verbinden(programm.port());
        ASSERT_TRUE(alles_senden(s.fd, programm.anfrage("GET", "/kanal", true)));
        // Keeps the stream open without reading it until the test ends; dropping `s` here would
        // close it at once.
        stroeme.push_back(std::move(s));
    }
    std::this_thread::sleep_for(500ms);
    pruefen_waehrend_der_flut();
}

// Calls whose pages went away while they waited (a reload during a slow
// command) are dropped before they run, so the next call is not held
// behind them.
TEST_F(Flut, VerlasseneAufrufe) {
    const std::string signaturen = programm.anfrage("POST", "/ipc/signaturen", true);
    {
        // The inner block closes all 120 connections, their answers unread, before the timed call
        // begins.
        std::vector<Fd> verlassen;
        for (int i = 0; i < 120; ++i) {
            auto s = verbinden(programm.port());
            ASSERT_TRUE(alles_senden(s.fd, signaturen)) << i;
            verlassen.push_back(std::move(s));
        }
    }
    auto dauer = programm.fassung();
    ASSERT_TRUE(dauer);
    EXPECT_LT(dauer->count(), 1000);
}

}  // namespace

int main(int argc, char** argv) {
    return kelvo::shell::test::programm_tests_ausfuehren(argc, argv, programm_pfad);
}
