#include "platform/fensterliste.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testdata/testordner.hpp"
#include "platform/testdata/xvfb.hpp"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kelvo::platform {
namespace {

TEST(Fensterliste, SperrlisteUndTitelwoerter) {
    const struct {
        std::string_view name;
        bool gesperrt;
    } programme[] = {
        {"POWERSHELL.EXE", true},
        {"codex.exe", true},
        {"codex-cli", true},
        {"Codex-X", true},
        {"codex", false},
        {"bash", true},
        {"gnome-terminal-server", true},
        {"pkexec", true},
        {"sudo", true},
        {"keepassxc", true},
        {"nautilus", true},
        {"remmina", true},
        {"kelvo", true},
        {"xclock", false},
        {"libreoffice", false},
        {"", false},
    };
    for (const auto& p : programme) EXPECT_EQ(programm_gesperrt(p.name), p.gesperrt) << p.name;
    const struct {
        std::string_view titel;
        bool gesperrt;
    } titel[] = {
        {"ANMELDUNG", true},          {"Bitte Passwort eingeben", true},
        {"https://x.de/LOGIN", true}, {"x?code=1&state=2", true},
        {"x?code=1", false},          {"Rechnung 12", false},
        {"ÄNDERUNG", false},          {"Windows-Sicherheit", true},
    };
    for (const auto& t : titel) EXPECT_EQ(titel_gesperrt(t.titel), t.gesperrt) << t.titel;
}

TEST(Fensterliste, OhneAnzeige) {
    test::Umgebung umgebung;
    umgebung.setzen("DISPLAY", std::nullopt);
    auto r = desktopfenster_sammeln();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), kFensterNichtLesbar);
}

// A private X server for the test, and a second process that opens windows with chosen titles
// on it; both stopped by their process ids.
class Fensterbestand : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string nummer = test::xvfb_starten(server_, "800x600x24");
        ASSERT_FALSE(nummer.empty()) << "Xvfb startet nicht";
        umgebung_.setzen("DISPLAY", ":" + nummer);
    }
    void TearDown() override {
        if (fenster_ > 0) {
            close(halten_);
            waitpid(fenster_, nullptr, 0);
        }
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
    }

    // The windows of another process: its pid, titles, and one of them minimised.
    void fenster_oeffnen() {
        int bereit[2], halten[2];
        ASSERT_EQ(pipe(bereit), 0);
        ASSERT_EQ(pipe(halten), 0);
        fenster_ = fork();
        if (fenster_ == 0) {
            close(bereit[0]);
            close(halten[1]);
            Display* d = XOpenDisplay(nullptr);
            if (!d) _exit(1);
            const long pid = getpid();
            const Atom net_pid = XInternAtom(d, "_NET_WM_PID", False);
            const Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
            const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
            const Atom wm_state = XInternAtom(d, "WM_STATE", False);
            auto neu = [&](const char* titel, bool utf8_titel, bool minimiert) {
                Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 50, 50, 0, 0, 0);
                XChangeProperty(d, w, net_pid, XA_CARDINAL, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&pid), 1);
                if (utf8_titel)
                    XChangeProperty(d, w, net_name, utf8, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(titel),
                                    static_cast<int>(std::strlen(titel)));
                else
                    XStoreName(d, w, titel);
                if (minimiert) {
                    const long zustand[2] = {IconicState, None};
                    XChangeProperty(d, w, wm_state, wm_state, 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(zustand), 2);
                }
                XMapWindow(d, w);
            };
            neu("Rechnung 12", true, false);
            neu("Lagerliste", false, false);
            neu("Anmeldung", true, false);
            neu("x?code=1&state=2", false, false);
            neu("/login", true, false);
            neu("Versteckt", true, true);
            XSync(d, False);
            (void)!write(bereit[1], "1", 1);
            char c;
            (void)!read(halten[0], &c, 1);
            XCloseDisplay(d);
            _exit(0);
        }
        close(bereit[1]);
        close(halten[0]);
        halten_ = halten[1];
        char c;
        ASSERT_EQ(read(bereit[0], &c, 1), 1);
        close(bereit[0]);
    }

    test::Umgebung umgebung_;
    pid_t server_ = -1;
    pid_t fenster_ = -1;
    int halten_ = -1;
};

// Without a window manager the root's mapped children count; sign-in titles, the minimised
// window and this process's own are missing.
TEST_F(Fensterbestand, ListetNurWaehlbareFenster) {
    Display* eigen = XOpenDisplay(nullptr);
    ASSERT_NE(eigen, nullptr);
    const long pid = getpid();
    Window w = XCreateSimpleWindow(eigen, DefaultRootWindow(eigen), 0, 0, 50, 50, 0, 0, 0);
    XChangeProperty(eigen, w, XInternAtom(eigen, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XStoreName(eigen, w, "Eigenes Fenster");
    XMapWindow(eigen, w);
    XSync(eigen, False);
    fenster_oeffnen();

    auto liste = desktopfenster_sammeln();
    ASSERT_TRUE(liste) << liste.error();
    std::vector<std::string> titel;
    for (const auto& f : *liste) {
        titel.push_back(f.titel);
        EXPECT_EQ(f.prozess, static_cast<std::uint32_t>(fenster_));
        EXPECT_EQ(f.programm, std::filesystem::read_symlink("/proc/self/exe").string());
        EXPECT_GT(f.prozessstart, 0u);
    }
    EXPECT_EQ(titel, (std::vector<std::string>{"Rechnung 12", "Lagerliste"}));
    XCloseDisplay(eigen);
}

// A program started on the test's display with a home of its own; stopped by its process id.
// Arguments and environment are built before the fork, so the child does nothing but exec.
class Programm {
  public:
    Programm(std::vector<std::string> argv, const std::filesystem::path& heim)
        : name_(argv.front()), argv_(std::move(argv)) {
        umgebung_.push_back("HOME=" + heim.string());
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "HOME=", 5) != 0) umgebung_.emplace_back(*e);
        std::vector<char*> a, u;
        for (auto& x : argv_) a.push_back(x.data());
        a.push_back(nullptr);
        for (auto& x : umgebung_) u.push_back(x.data());
        u.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            execvpe(a[0], a.data(), u.data());
            _exit(127);
        }
    }
    ~Programm() {
        if (pid_ > 0 && ende_.empty()) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }

    // Empty while the program runs; once it has ended, how, for the failure message.
    const std::string& ende() {
        int status = 0;
        if (ende_.empty() && waitpid(pid_, &status, WNOHANG) == pid_)
            ende_ = name_ + (WIFEXITED(status)
                                 ? " endete mit " + std::to_string(WEXITSTATUS(status))
                                 : " endete durch Signal " + std::to_string(WTERMSIG(status)));
        return ende_;
    }

  private:
    std::string name_;
    std::vector<std::string> argv_, umgebung_;
    pid_t pid_ = -1;
    std::string ende_;
};

// Waits until the condition holds, and fails as soon as a program it waits on has ended. No
// clock of its own: on a loaded machine a window manager may take long, and CTest's timeout
// bounds a real hang. Every 200 rounds it prints what it still sees (so a hang that CTest ends
// says where it stood) and repeats the request it waits on, if it has one.
std::string warten(const std::function<bool()>& bedingung, std::vector<Programm*> programme,
                   const std::function<std::string()>& stand = {},
                   const std::function<void()>& nochmal = {}) {
    for (int runde = 1; !bedingung(); ++runde) {
        for (auto* p : programme)
            if (!p->ende().empty()) return p->ende();
        if (runde % 200 == 0) {
            if (stand) std::cerr << "wartet noch; Stand: " << stand() << std::endl;
            if (nochmal) nochmal();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

// wmctrl's list: window, process and title of every managed window.
struct Eintrag {
    Window fenster;
    std::uint32_t prozess;
    std::string titel;
};
std::vector<Eintrag> wmctrl_liste() {
    std::vector<Eintrag> liste;
    FILE* aus = popen("wmctrl -l -p 2>/dev/null", "r");
    if (!aus) return liste;
    char zeile[1024];
    while (std::fgets(zeile, sizeof zeile, aus)) {
        std::istringstream z(zeile);
        std::string id, desktop, rechner;
        std::uint32_t pid = 0;
        z >> id >> desktop >> pid >> rechner;
        std::string titel;
        std::getline(z >> std::ws, titel);
        if (!titel.empty() && titel.back() == '\n') titel.pop_back();
        liste.push_back({static_cast<Window>(std::stoul(id, nullptr, 16)), pid, titel});
    }
    pclose(aus);
    return liste;
}

bool hat_atom(Display* d, Window w, const char* eigenschaft, const char* wert) {
    Atom typ;
    int format;
    unsigned long n, rest;
    unsigned char* daten = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, eigenschaft, False), 0, 64, False, XA_ATOM, &typ,
                           &format, &n, &rest, &daten) != 0 ||
        !daten)
        return false;
    const Atom gesucht = XInternAtom(d, wert, False);
    const auto* atome = reinterpret_cast<const Atom*>(daten);
    const bool da = std::find(atome, atome + n, gesucht) != atome + n;
    XFree(daten);
    return da;
}

// Under openbox the managed list counts, and real programs stand in it: xclock is listed with
// its program; what wmctrl sees beyond it is a sign-in title or minimised.
TEST_F(Fensterbestand, UnterOpenboxNurWaehlbareProgramme) {
    test::Testordner heim;
    Programm wm({"openbox", "--sm-disable"}, heim.pfad());
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const Window wurzel = DefaultRootWindow(d);
    ASSERT_EQ(warten(
                  [&] {
                      Atom typ;
                      int format;
                      unsigned long n = 0, rest;
                      unsigned char* daten = nullptr;
                      XGetWindowProperty(d, wurzel,
                                         XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), 0, 1,
                                         False, XA_WINDOW, &typ, &format, &n, &rest, &daten);
                      if (daten) XFree(daten);
                      return n == 1;
                  },
                  {&wm}),
              "")
        << "openbox meldet sich nicht";
    Programm uhr({"xclock"}, heim.pfad());
    Programm anmeldung({"xmessage", "-title", "Anmeldung", "Bitte anmelden"}, heim.pfad());
    Programm umleitung({"xmessage", "-title", "x?code=1&state=2", "weiter"}, heim.pfad());
    Programm versteckt({"xmessage", "-title", "Versteckt", "klein"}, heim.pfad());
    // Each program must have started and openbox must have taken its window.
    const auto liste_als_text = [] {
        std::string t;
        for (const auto& e : wmctrl_liste())
            t += "[" + std::to_string(e.fenster) + " pid " + std::to_string(e.prozess) + " \"" +
                 e.titel + "\"] ";
        return t.empty() ? std::string("keine Fenster") : t;
    };
    // Under load openbox may miss a program's first map request, which leaves that window
    // unmapped and unmanaged for good; the wait asks again for each of the test's windows.
    const auto abbilden = [&] {
        Window w0, w1, *kinder = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(d, wurzel, &w0, &w1, &kinder, &n)) return;
        for (unsigned int i = 0; i < n; ++i) {
            XWindowAttributes a;
            XClassHint klasse{};
            if (!XGetWindowAttributes(d, kinder[i], &a) || a.override_redirect ||
                a.map_state != IsUnmapped || !XGetClassHint(d, kinder[i], &klasse))
                continue;
            const std::string name = klasse.res_name ? klasse.res_name : "";
            XFree(klasse.res_name);
            XFree(klasse.res_class);
            if (name == "xclock" || name == "xmessage") XMapWindow(d, kinder[i]);
        }
        if (kinder) XFree(kinder);
        XSync(d, False);
    };
    ASSERT_EQ(warten([] { return wmctrl_liste().size() == 4; },
                     {&wm, &uhr, &anmeldung, &umleitung, &versteckt}, liste_als_text, abbilden),
              "")
        << "vier Fenster erwartet; " << liste_als_text();
    for (const auto& e : wmctrl_liste()) {
        if (e.titel != "Versteckt") continue;
        const auto verkleinern = [&] {
            XIconifyWindow(d, e.fenster, DefaultScreen(d));
            XSync(d, False);
        };
        verkleinern();
        // The request counts only for a window in normal state; should openbox not have put it
        // there yet, it is sent again.
        ASSERT_EQ(
            warten([&] { return hat_atom(d, e.fenster, "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"); },
                   {&wm, &versteckt}, liste_als_text, verkleinern),
            "");
    }

    auto liste = desktopfenster_sammeln();
    ASSERT_TRUE(liste) << liste.error();
    ASSERT_EQ(liste->size(), 1u);
    const auto& f = liste->front();
    EXPECT_EQ(f.titel, "xclock");
    EXPECT_EQ(std::filesystem::path(f.programm).filename(), "xclock");
    EXPECT_EQ(f.prozess, static_cast<std::uint32_t>(uhr.pid()));
    EXPECT_GT(f.prozessstart, 0u);
    // The oracle names the same window, and everything else it names was left out on purpose.
    std::set<std::string> uebrig;
    for (const auto& e : wmctrl_liste()) {
        if (e.fenster == f.fenster)
            EXPECT_EQ(e.prozess, f.prozess);
        else
            uebrig.insert(e.titel);
    }
    EXPECT_EQ(uebrig, (std::set<std::string>{"Anmeldung", "Versteckt", "x?code=1&state=2"}));
    XCloseDisplay(d);
}

}  // namespace
}  // namespace kelvo::platform
