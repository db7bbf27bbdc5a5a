/*
 * Lists the windows of other programs that are visible on the X display. Window ids come from the
 * window manager's list or, failing that, from the root window's children, and pruefen turns each
 * into an entry or drops it. Properties are read through eigenschaft, with zahlen on top for lists
 * of numbers. Each call opens its own connection and keeps nothing between calls.
 */
#include "platform/desktop/modul.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace kelvo::platform {

namespace {

// Closes the connection on every way out of the collecting function, early error returns included.
struct Anzeige {
    Display* d = nullptr;
    ~Anzeige() {
        if (d) XCloseDisplay(d);
    }
};

// One window property as bytes; none when it is missing or of another type.
std::optional<std::string> eigenschaft(Display* d, Window w, Atom name, Atom typ, int& format,
                                       unsigned long& anzahl) {
    Atom gelesen = None;
    unsigned long rest = 0;
    unsigned char* daten = nullptr;
    // The limit counts units of 32 bits, so at most 4 MiB are read.
    if (XGetWindowProperty(d, w, name, 0, 1L << 20, False, typ, &gelesen, &format, &anzahl, &rest,
                           &daten) != Success ||
        daten == nullptr)
        return std::nullopt;
    std::unique_ptr<unsigned char, decltype(&XFree)> halter(daten, &XFree);
    if (gelesen == None || (typ != AnyPropertyType && gelesen != typ)) return std::nullopt;
    // Xlib hands out 32-bit items as long, whatever its size: three of them take 24 bytes where
    // long has 8, not 12.
    const std::size_t groesse = format == 32 ? anzahl * sizeof(long) : anzahl * (format / 8);
    return std::string(reinterpret_cast<const char*>(daten), groesse);
}

std::vector<long> zahlen(Display* d, Window w, Atom name, Atom typ) {
    int format = 0;
    unsigned long anzahl = 0;
    auto roh = eigenschaft(d, w, name, typ, format, anzahl);
    // Any other format gives an empty list, just like a missing property, so callers test only for
    // empty.
    if (!roh || format != 32) return {};
    std::vector<long> z(anzahl);
    std::copy_n(reinterpret_cast<const long*>(roh->data()), anzahl, z.begin());
    return z;
}

bool minimiert(Display* d, Window w) {
    const Atom zustand = XInternAtom(d, "_NET_WM_STATE", False);
    const Atom versteckt = XInternAtom(d, "_NET_WM_STATE_HIDDEN", False);
    for (long a : zahlen(d, w, zustand, XA_ATOM))
        if (static_cast<Atom>(a) == versteckt) return true;
    // Window managers without the newer state list still set WM_STATE, whose type is an atom of
    // the same name.
    const Atom wm_state = XInternAtom(d, "WM_STATE", False);
    const auto icccm = zahlen(d, w, wm_state, wm_state);
    return !icccm.empty() && icccm[0] == IconicState;
}

std::string titel(Display* d, Window w) {
    int format = 0;
    unsigned long anzahl = 0;
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    if (auto t = eigenschaft(d, w, XInternAtom(d, "_NET_WM_NAME", False), utf8, format, anzahl);
        t && format == 8 && !t->empty())
        return *t;
    XTextProperty p{};
    if (!XGetWMName(d, w, &p) || p.value == nullptr) return {};
    std::unique_ptr<unsigned char, decltype(&XFree)> halter(p.value, &XFree);
    char** liste = nullptr;
    int stuecke = 0;
    std::string t;
    // A positive result counts characters that could not be converted; the text is still usable,
    // so only negative values are errors.
    if (Xutf8TextPropertyToTextList(d, &p, &liste, &stuecke) >= Success && liste) {
        if (stuecke > 0 && liste[0]) t = liste[0];
        XFreeStringList(liste);
    }
    return t;
}

// Field 22 of /proc/<pid>/stat, after the command's closing parenthesis.
std::optional<std::uint64_t> prozessstart(std::uint32_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string zeile;
    if (!std::getline(f, zeile)) return std::nullopt;
    // The command may itself contain spaces and parentheses, as in "7 (a) b) S 1", so the last one
    // is searched for.
    const auto klammer = zeile.rfind(')');
    if (klammer == std::string::npos) return std::nullopt;
    std::istringstream rest(zeile.substr(klammer + 1));
    std::string feld;
    // The first word after the parenthesis is field 3, so the loop leaves field 22 in feld.
    for (int i = 3; i <= 22; ++i)
        if (!(rest >> feld)) return std::nullopt;
    try {
        return std::stoull(feld);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<Desktopfenster> pruefen(Display* d, Window w, std::uint32_t eigener) {
    XWindowAttributes at{};
    if (!XGetWindowAttributes(d, w, &at) || at.map_state != IsViewable || minimiert(d, w))
        return std::nullopt;
    const auto pid = zahlen(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL);
    // A window that names no process is dropped, as its program could not be determined, and so
    // are this process's own windows.
    if (pid.empty() || pid[0] <= 0 || static_cast<std::uint32_t>(pid[0]) == eigener)
        return std::nullopt;
    Desktopfenster f;
    f.fenster = w;
    f.titel = titel(d, w);
    f.prozess = static_cast<std::uint32_t>(pid[0]);
    if (f.titel.empty()) return std::nullopt;
    std::error_code fehler;
    const auto exe =
        std::filesystem::read_symlink("/proc/" + std::to_string(f.prozess) + "/exe", fehler);
    // The link cannot be read when the process has ended or belongs to someone else; the window is
    // then left out.
    if (fehler) return std::nullopt;
    f.programm = exe.string();
    // The block list is asked with the bare file name, while the entry keeps the full path.
    if (programm_gesperrt(exe.filename().string()) || titel_gesperrt(f.titel)) return std::nullopt;
    const auto start = prozessstart(f.prozess);
    if (!start) return std::nullopt;
    // Process ids are reused; together with the start time the id names one particular process.
    f.prozessstart = *start;
    return f;
}

}  // namespace

std::expected<std::vector<Desktopfenster>, std::string> x11_fenster_sammeln() {
    Anzeige a;
    a.d = XOpenDisplay(nullptr);
    if (a.d == nullptr) return std::unexpected(std::string(kFensterNichtLesbar));
    const Window wurzel = DefaultRootWindow(a.d);
    std::vector<Window> kandidaten;
    for (long w : zahlen(a.d, wurzel, XInternAtom(a.d, "_NET_CLIENT_LIST", False), XA_WINDOW))
        kandidaten.push_back(static_cast<Window>(w));
    // Without a list from a window manager the root's direct children are taken. A failed query is
    // an error, while having no children gives an empty list.
    if (kandidaten.empty()) {
        Window r = 0, eltern = 0;
        Window* kinder = nullptr;
        unsigned int zahl = 0;
        if (!XQueryTree(a.d, wurzel, &r, &eltern, &kinder, &zahl))
            return std::unexpected(std::string(kFensterNichtLesbar));
        kandidaten.assign(kinder, kinder + zahl);
        if (kinder) XFree(kinder);
    }
    const auto eigener = static_cast<std::uint32_t>(getpid());
    std::vector<Desktopfenster> liste;
    for (Window w : kandidaten) {
        // Counts accepted windows, not candidates, so dropped ones do not use up the limit.
        if (liste.size() >= kDesktopfensterHoechstens) break;
        if (auto f = pruefen(a.d, w, eigener)) liste.push_back(std::move(*f));
    }
    return liste;
}

}  // namespace kelvo::platform
