// Watches the X display of DISPLAY for the top-level window named argv[1] and prints, in
// CLOCK_MONOTONIC nanoseconds, when it became viewable, when it first showed content (at least
// argv[2], default 64, distinct colours, which an empty window or a bare page background never
// has) and when that content first stood on a background other than the empty window's and
// the white of a page without styles: the painted interface, not its elements before the
// page's styles reach them. Prints "bereit" once
// it watches, so that the caller starts the program after it. With argv[3] it writes the first
// painted frame as a PPM file.
//   kelvo_fensterbild <titel> [farben] [bild.ppm]

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>

namespace {

std::int64_t jetzt_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// A page without its styles stands on white.
constexpr unsigned long kOhneStil = 0xffffff;

bool fehler_still = false;
int fehler_schlucken(Display*, XErrorEvent*) {
    // A window may go between the look-up and the grab.
    fehler_still = true;
    return 0;
}

Window suchen(Display* d, Window wurzel, const char* titel) {
    Window w0 = 0, w1 = 0;
    Window* kinder = nullptr;
    unsigned int anzahl = 0;
    if (XQueryTree(d, wurzel, &w0, &w1, &kinder, &anzahl) == 0) return 0;
    Window treffer = 0;
    for (unsigned int i = 0; i < anzahl && treffer == 0; ++i) {
        char* name = nullptr;
        if (XFetchName(d, kinder[i], &name) != 0 && name != nullptr) {
            if (std::strcmp(name, titel) == 0) treffer = kinder[i];
            XFree(name);
        }
    }
    if (kinder) XFree(kinder);
    return treffer;
}

bool sichtbar(Display* d, Window w) {
    XWindowAttributes a{};
    fehler_still = false;
    if (XGetWindowAttributes(d, w, &a) == 0 || fehler_still) return false;
    return a.map_state == IsViewable;
}

struct Bildbefund {
    std::size_t farben = 0;        // distinct colours, counted up to the limit
    unsigned long haeufigste = 0;  // the most frequent colour (the background)
};

// The window's content on every second pixel of every second row.
Bildbefund ansehen(Display* d, Window w, std::size_t grenze, const char* bild) {
    Bildbefund b;
    XWindowAttributes a{};
    fehler_still = false;
    if (XGetWindowAttributes(d, w, &a) == 0 || fehler_still || a.map_state != IsViewable) return b;
    // Only the part on the screen can be read: a window wider than the screen is cut.
    int x0 = 0, y0 = 0;
    Window kind = 0;
    XTranslateCoordinates(d, w, a.root, 0, 0, &x0, &y0, &kind);
    Screen* s = a.screen;
    const int links = std::max(0, -x0), oben = std::max(0, -y0);
    const int breite = std::min(a.width, WidthOfScreen(s) - x0) - links;
    const int hoehe = std::min(a.height, HeightOfScreen(s) - y0) - oben;
    if (breite <= 0 || hoehe <= 0) return b;
    XImage* img = XGetImage(d, w, links, oben, static_cast<unsigned>(breite),
                            static_cast<unsigned>(hoehe), AllPlanes, ZPixmap);
    if (img == nullptr || fehler_still) return b;
    // 32-bit pixels (Xvfb's depth 24) read directly: XGetPixel would dominate the grab.
    const bool direkt = img->bits_per_pixel == 32;
    auto pixel = [&](int x, int y) -> unsigned long {
        if (!direkt) return XGetPixel(img, x, y);
        std::uint32_t p = 0;
        std::memcpy(&p, img->data + static_cast<std::ptrdiff_t>(y) * img->bytes_per_line + x * 4,
                    4);
        return p & 0xffffff;
    };
    std::unordered_map<unsigned long, std::size_t> zahl;
    std::size_t meiste = 0;
    for (int y = 0; y < img->height; y += 2)
        for (int x = 0; x < img->width; x += 2) {
            const unsigned long p = pixel(x, y);
            if (const std::size_t n = ++zahl[p]; n > meiste) {
                meiste = n;
                b.haeufigste = p;
            }
        }
    b.farben = std::min(zahl.size(), grenze);
    if (bild != nullptr) {
        if (FILE* f = std::fopen(bild, "wb")) {
            std::fprintf(f, "P6\n%d %d\n255\n", img->width, img->height);
            for (int y = 0; y < img->height; ++y)
                for (int x = 0; x < img->width; ++x) {
                    const unsigned long p = pixel(x, y);
                    const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16),
                                                  static_cast<unsigned char>(p >> 8),
                                                  static_cast<unsigned char>(p)};
                    std::fwrite(rgb, 1, 3, f);
                }
            std::fclose(f);
        }
    }
    XDestroyImage(img);
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "Aufruf: kelvo_fensterbild <titel> [farben] [bild.ppm]\n");
        return 2;
    }
    const char* titel = argv[1];
    const std::size_t grenze = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 64;
    const char* bild = argc > 3 ? argv[3] : nullptr;
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::fprintf(stderr, "Keine Anzeige\n");
        return 1;
    }
    XSetErrorHandler(&fehler_schlucken);
    int damage_ereignis = 0, damage_fehler = 0;
    if (!XDamageQueryExtension(d, &damage_ereignis, &damage_fehler)) {
        std::fprintf(stderr, "Die Anzeige kennt DAMAGE nicht\n");
        return 1;
    }
    const Window wurzel = DefaultRootWindow(d);
    // New top-level windows and their maps arrive as events on the root.
    XSelectInput(d, wurzel, SubstructureNotifyMask);
    XSync(d, False);
    std::printf("bereit\n");
    std::fflush(stdout);

    Window fenster = 0;
    std::int64_t sichtbar_ns = 0, inhalt_ns = 0;
    std::optional<unsigned long> leer;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    for (;;) {
        if (fenster == 0) {
            fenster = suchen(d, wurzel, titel);
            // The title may come after the window: its property changes are watched too.
            if (fenster != 0) {
                XSelectInput(d, fenster, StructureNotifyMask | PropertyChangeMask);
                XDamageCreate(d, fenster, XDamageReportNonEmpty);
            }
        }
        if (fenster != 0 && sichtbar_ns == 0 && sichtbar(d, fenster)) sichtbar_ns = jetzt_ns();
        if (sichtbar_ns != 0) {
            const Bildbefund b = ansehen(d, fenster, grenze, nullptr);
            // The empty window's background; a window with content at its first look counts
            // as painted.
            if (!leer && b.farben > 0 && b.farben < grenze) leer = b.haeufigste;
            if (b.farben >= grenze && inhalt_ns == 0) inhalt_ns = jetzt_ns();
            // The interface's own background, not the empty window's, under the content.
            if (b.farben >= grenze && (!leer || b.haeufigste != *leer) &&
                b.haeufigste != kOhneStil) {
                const std::int64_t bemalt_ns = jetzt_ns();
                if (bild != nullptr) (void)ansehen(d, fenster, grenze, bild);
                std::printf("sichtbar %lld inhalt %lld bemalt %lld\n",
                            static_cast<long long>(sichtbar_ns), static_cast<long long>(inhalt_ns),
                            static_cast<long long>(bemalt_ns));
                return 0;
            }
        }
        XFlush(d);
        // Woken by the next event; the title and a content change without damage get 20 ms.
        if (XPending(d) == 0) poll(&p, 1, 20);
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == damage_ereignis + XDamageNotify) {
                auto* dn = reinterpret_cast<XDamageNotifyEvent*>(&e);
                XDamageSubtract(d, dn->damage, None, None);
            }
        }
    }
}
