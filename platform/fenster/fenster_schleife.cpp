#include "platform/fenster/fenster_schleife.hpp"

#include <glib.h>

#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace kelvo::platform {
namespace {

enum class Lage { vor_dem_start, laeuft, beendet };

struct Schleife {
    std::mutex m;
    std::deque<std::move_only_function<void()>> warteschlange;
    bool geplant = false;  // an idle source on the default context will drain the queue
    Lage lage = Lage::vor_dem_start;
    bool ende_erbeten = false;  // asked to end before the loop ran
    GMainLoop* loop = nullptr;
    std::thread::id ui_thread;
};

// Never destroyed: threads may still post while the process ends.
Schleife& schleife() {
    static Schleife* s = new Schleife;
    return *s;
}

gboolean abarbeiten(gpointer) {
    auto& s = schleife();
    std::deque<std::move_only_function<void()>> stapel;
    {
        std::lock_guard sperre(s.m);
        stapel.swap(s.warteschlange);
    }
    for (auto& arbeit : stapel) {
        try {
            arbeit();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "UI-Thread: Arbeit brach ab: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "UI-Thread: Arbeit brach ab.\n");
        }
    }
    // One batch per turn, so window events are not starved by a busy poster.
    std::lock_guard sperre(s.m);
    if (s.warteschlange.empty() || s.lage != Lage::laeuft) {
        s.geplant = false;
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

// With the lock held.
void planen(Schleife& s) {
    if (s.geplant) return;
    s.geplant = true;
    GSource* quelle = g_idle_source_new();
    g_source_set_priority(quelle, G_PRIORITY_DEFAULT);
    g_source_set_callback(quelle, abarbeiten, nullptr, nullptr);
    g_source_attach(quelle, g_main_context_default());
    g_source_unref(quelle);
}

// With the lock held. Through the queue, so that a quit that comes before the
// loop has really started is not lost, and work posted earlier still runs.
void beenden_einreihen(Schleife& s) {
    GMainLoop* loop = s.loop;
    s.warteschlange.push_back([loop] { g_main_loop_quit(loop); });
    planen(s);
}

}  // namespace

bool ui_posten(std::move_only_function<void()> arbeit) {
    auto& s = schleife();
    std::lock_guard sperre(s.m);
    if (s.lage == Lage::beendet) return false;
    s.warteschlange.push_back(std::move(arbeit));
    planen(s);
    return true;
}

bool ist_ui_thread() {
    auto& s = schleife();
    std::lock_guard sperre(s.m);
    return s.lage == Lage::laeuft && s.ui_thread == std::this_thread::get_id();
}

bool ui_schleife_laeuft() {
    auto& s = schleife();
    std::lock_guard sperre(s.m);
    return s.lage == Lage::laeuft;
}

void ui_schleife_laufen() {
    auto& s = schleife();
    GMainLoop* loop = g_main_loop_new(g_main_context_default(), FALSE);
    {
        std::lock_guard sperre(s.m);
        s.lage = Lage::laeuft;
        s.loop = loop;
        s.ui_thread = std::this_thread::get_id();
        s.geplant = false;
        if (!s.warteschlange.empty()) planen(s);
        // A signal during start-up: the program ends as soon as its loop runs.
        if (std::exchange(s.ende_erbeten, false)) beenden_einreihen(s);
    }
    g_main_loop_run(loop);
    std::deque<std::move_only_function<void()>> verworfen;
    {
        std::lock_guard sperre(s.m);
        s.lage = Lage::beendet;
        s.loop = nullptr;
        s.ui_thread = {};
        verworfen.swap(s.warteschlange);
    }
    // Destroyed outside the lock: dropped work may answer its callers.
    verworfen.clear();
    g_main_loop_unref(loop);
}

void ui_schleife_beenden() {
    auto& s = schleife();
    std::lock_guard sperre(s.m);
    if (s.lage == Lage::vor_dem_start) s.ende_erbeten = true;
    if (s.lage != Lage::laeuft || s.loop == nullptr) return;
    beenden_einreihen(s);
}

}  // namespace kelvo::platform
