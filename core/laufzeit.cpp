#include "core/laufzeit.hpp"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kelvo::core {

struct Zeitgeber::Zustand {
    std::mutex mutex;
    std::condition_variable fertig;
    std::optional<asio::steady_timer> timer;
    std::function<void(std::stop_token)> aufgabe;
    std::chrono::milliseconds intervall{0};
    bool wiederholen = false;
    std::stop_source stopp;
    bool gestoppt = false;
    bool laeuft = false;
    std::thread::id laeufer;
};

namespace {

using Zustand = Zeitgeber::Zustand;

void fehler_melden(const char* wo) {
    try {
        throw;
    } catch (const std::exception& e) {
        std::cerr << wo << " fehlgeschlagen: " << e.what() << '\n';
    } catch (...) {
        std::cerr << wo << " fehlgeschlagen: unbekannter Fehler\n";
    }
}

void feuern(const std::weak_ptr<Zustand>& schwach, const asio::error_code& fehler);

// Called with the state's mutex held.
void aufziehen(const std::shared_ptr<Zustand>& z, std::chrono::milliseconds verzoegerung) {
    z->timer->expires_after(verzoegerung);
    z->timer->async_wait([schwach = std::weak_ptr<Zustand>(z)](const asio::error_code& fehler) {
        feuern(schwach, fehler);
    });
}

void feuern(const std::weak_ptr<Zustand>& schwach, const asio::error_code& fehler) {
    const std::shared_ptr<Zustand> z = schwach.lock();
    if (!z) return;
    {
        std::lock_guard sperre(z->mutex);
        if (fehler || z->gestoppt) return;
        z->laeuft = true;
        z->laeufer = std::this_thread::get_id();
    }
    try {
        z->aufgabe(z->stopp.get_token());
    } catch (...) {
        fehler_melden("Zeitgesteuerte Aufgabe");
    }
    {
        std::lock_guard sperre(z->mutex);
        z->laeuft = false;
        z->laeufer = {};
        if (!z->wiederholen) {
            z->gestoppt = true;
        } else if (!z->gestoppt && z->timer) {
            aufziehen(z, z->intervall);
        }
    }
    z->fertig.notify_all();
}

std::size_t faeden_waehlen(std::size_t gewuenscht) {
    if (gewuenscht != 0) return gewuenscht;
    // Most tasks wait on a lock or the network rather than compute: several
    // commands queued behind a running pass must still leave threads for the
    // list and the reading pane, also on a machine with few cores.
    return std::max<std::size_t>(Laufzeit::mindestfaeden, std::thread::hardware_concurrency());
}

}  // namespace

Zeitgeber& Zeitgeber::operator=(Zeitgeber&& anderer) noexcept {
    if (this != &anderer) {
        stoppen();
        zustand_ = std::move(anderer.zustand_);
    }
    return *this;
}

Zeitgeber::~Zeitgeber() { stoppen(); }

void Zeitgeber::stoppen() {
    if (!zustand_) return;
    const std::shared_ptr<Zustand> z = zustand_;
    std::unique_lock sperre(z->mutex);
    z->gestoppt = true;
    z->stopp.request_stop();
    if (z->timer) z->timer->cancel();
    // A callback that stops its own timer must not wait for itself.
    if (z->laeufer != std::this_thread::get_id()) {
        z->fertig.wait(sperre, [&] { return !z->laeuft; });
    }
}

bool Zeitgeber::aktiv() const {
    if (!zustand_) return false;
    std::lock_guard sperre(zustand_->mutex);
    return !zustand_->gestoppt;
}

struct Laufzeit::Innen {
    explicit Innen(std::size_t n) : anzahl(n), pool(n) {}
    std::size_t anzahl;
    asio::thread_pool pool;
    std::stop_source stopp;
    std::mutex mutex;
    bool angehalten = false;
    std::vector<std::weak_ptr<Zustand>> zeitgeber;
};

Laufzeit::Laufzeit(std::size_t faeden) : innen_(std::make_unique<Innen>(faeden_waehlen(faeden))) {}

Laufzeit::~Laufzeit() { anhalten(); }

std::size_t Laufzeit::faeden() const { return innen_->anzahl; }

bool Laufzeit::im_pool() const { return innen_->pool.get_executor().running_in_this_thread(); }

bool Laufzeit::einreihen(std::function<void()> arbeit) {
    std::lock_guard sperre(innen_->mutex);
    if (innen_->angehalten) return false;
    asio::post(innen_->pool, std::move(arbeit));
    return true;
}

void Laufzeit::starten(std::function<void()> aufgabe) {
    starten([aufgabe = std::move(aufgabe)](std::stop_token) { aufgabe(); });
}

void Laufzeit::starten(std::function<void(std::stop_token)> aufgabe) {
    const std::stop_token token = innen_->stopp.get_token();
    (void)einreihen([aufgabe = std::move(aufgabe), token] {
        try {
            aufgabe(token);
        } catch (...) {
            fehler_melden("Hintergrundaufgabe");
        }
    });
}

Zeitgeber Laufzeit::nach(std::chrono::milliseconds verzoegerung, std::function<void()> aufgabe) {
    return zeitgeber_anlegen(verzoegerung, std::chrono::milliseconds{0}, false,
                             [aufgabe = std::move(aufgabe)](std::stop_token) { aufgabe(); });
}

Zeitgeber Laufzeit::alle(std::chrono::milliseconds erste, std::chrono::milliseconds intervall,
                         std::function<void(std::stop_token)> aufgabe) {
    return zeitgeber_anlegen(erste, intervall, true, std::move(aufgabe));
}

Zeitgeber Laufzeit::zeitgeber_anlegen(std::chrono::milliseconds erste,
                                      std::chrono::milliseconds intervall, bool wiederholen,
                                      std::function<void(std::stop_token)> aufgabe) {
    auto z = std::make_shared<Zustand>();
    z->aufgabe = std::move(aufgabe);
    z->intervall = intervall;
    z->wiederholen = wiederholen;

    std::lock_guard sperre(innen_->mutex);
    if (innen_->angehalten) {
        z->gestoppt = true;
        return Zeitgeber(std::move(z));
    }
    // Forget the timers whose handles are gone, so the list does not grow.
    std::erase_if(innen_->zeitgeber, [](const auto& w) { return w.expired(); });
    innen_->zeitgeber.push_back(z);
    std::lock_guard z_sperre(z->mutex);
    z->timer.emplace(innen_->pool.get_executor());
    aufziehen(z, erste);
    return Zeitgeber(std::move(z));
}

void Laufzeit::anhalten() {
    std::vector<std::shared_ptr<Zustand>> lebende;
    {
        std::lock_guard sperre(innen_->mutex);
        if (innen_->angehalten) return;
        innen_->angehalten = true;
        for (const auto& w : innen_->zeitgeber) {
            if (auto z = w.lock()) lebende.push_back(std::move(z));
        }
        innen_->zeitgeber.clear();
    }
    for (const auto& z : lebende) {
        std::lock_guard sperre(z->mutex);
        z->gestoppt = true;
        z->stopp.request_stop();
        if (z->timer) z->timer->cancel();
    }
    innen_->stopp.request_stop();
    innen_->pool.join();
    // The timers belong to the pool's scheduler and must go before it does;
    // their handles may live on and then simply answer "not active".
    for (const auto& z : lebende) {
        std::lock_guard sperre(z->mutex);
        z->timer.reset();
    }
}

}  // namespace kelvo::core
