#include "core/laufzeit.hpp"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/system.hpp"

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
    // The pool whose scheduler calls it; alive whenever it does.
    Laufzeit::Innen* innen = nullptr;
};

// The threads are started as the work needs them, up to `anzahl`: always one more than the
// tasks that run or wait, so a task waits no longer than in a pool of `anzahl` made at once.
// The kernel counts a new thread as busy for some tens of milliseconds, and the fair share a
// process gets beside busy programs is split over its busy threads: the 16 made at once left
// a start beside 16 busy loops a fifth of a processor (124 ms to the first answer, 64 ms now).
struct Laufzeit::Innen {
    explicit Innen(std::size_t n) : anzahl(n), arbeit(asio::make_work_guard(kontext)) {
        std::lock_guard sperre(faeden_mutex);
        nachlegen();
    }
    void beginnt() {
        std::lock_guard sperre(faeden_mutex);
        ++beschaeftigt;
        nachlegen();
    }
    void endet() {
        std::lock_guard sperre(faeden_mutex);
        --beschaeftigt;
    }
    // Under `faeden_mutex`. A thread that cannot be made leaves the work queued for the others.
    void nachlegen() {
        while (faeden.size() < anzahl && faeden.size() <= beschaeftigt) {
            try {
                faeden.emplace_back([this] {
                    platform::arena_vorstrecken(vorstrecken);
                    kontext.run();
                });
            } catch (const std::system_error&) {
                if (faeden.empty()) throw;
                return;
            }
        }
    }
    void beenden() {
        arbeit.reset();
        for (;;) {
            std::thread faden;
            {
                std::lock_guard sperre(faeden_mutex);
                if (faeden.empty()) return;
                faden = std::move(faeden.back());
                faeden.pop_back();
            }
            faden.join();
        }
    }

    // What a worker's arena grows by at once before its first task: a pass's page cache, an
    // index batch or a page of mail then takes no mprotect a page (below the 32 MiB from which
    // blocks are mapped apart).
    static constexpr std::size_t vorstrecken = std::size_t{28} << 20;

    std::size_t anzahl;
    asio::io_context kontext;
    asio::executor_work_guard<asio::io_context::executor_type> arbeit;
    std::stop_source stopp;
    std::mutex mutex;
    bool angehalten = false;
    std::vector<std::weak_ptr<Zeitgeber::Zustand>> zeitgeber;
    std::mutex faeden_mutex;
    std::vector<std::thread> faeden;
    std::size_t beschaeftigt = 0;
};

namespace {

using Zustand = Zeitgeber::Zustand;

// Ends a task's busy count when the task ends, also when it throws.
class Freigabe {
  public:
    explicit Freigabe(Laufzeit::Innen& innen) : innen_(innen) {}
    ~Freigabe() { innen_.endet(); }
    Freigabe(const Freigabe&) = delete;
    Freigabe& operator=(const Freigabe&) = delete;

  private:
    Laufzeit::Innen& innen_;
};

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
        z->innen->beginnt();
        const Freigabe frei{*z->innen};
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

Laufzeit::Laufzeit(std::size_t faeden) : innen_(std::make_unique<Innen>(faeden_waehlen(faeden))) {}

Laufzeit::~Laufzeit() { anhalten(); }

std::size_t Laufzeit::faeden() const { return innen_->anzahl; }

bool Laufzeit::im_pool() const { return innen_->kontext.get_executor().running_in_this_thread(); }

bool Laufzeit::einreihen(std::function<void()> arbeit) {
    std::lock_guard sperre(innen_->mutex);
    if (innen_->angehalten) return false;
    // Busy from here: a task waiting in the queue needs its thread too.
    innen_->beginnt();
    asio::post(innen_->kontext, [innen = innen_.get(), arbeit = std::move(arbeit)] {
        const Freigabe frei{*innen};
        arbeit();
    });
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
    z->innen = innen_.get();
    z->timer.emplace(innen_->kontext.get_executor());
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
    innen_->beenden();
    // The timers belong to the pool's scheduler and must go before it does;
    // their handles may live on and then simply answer "not active".
    for (const auto& z : lebende) {
        std::lock_guard sperre(z->mutex);
        z->timer.reset();
    }
}

}  // namespace kelvo::core
