#include "store/nebenlauf.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace kelvo::store {
namespace {

constexpr std::size_t kWartendHoechstens = 4;

class Nebenlauf {
  public:
    void einreihen(std::move_only_function<void()> arbeit) {
        std::lock_guard sperre(m_);
        if (ende_ || wartend_.size() >= kWartendHoechstens) return;
        wartend_.push_back(std::move(arbeit));
        // Started with the first job: a program that lists nothing has no such thread.
        if (!faden_.joinable()) faden_ = std::thread([this] { laufen(); });
        cv_.notify_one();
    }
    ~Nebenlauf() {
        {
            std::lock_guard sperre(m_);
            ende_ = true;
            wartend_.clear();
        }
        cv_.notify_one();
        if (faden_.joinable()) faden_.join();
    }

  private:
    void laufen() {
        std::unique_lock sperre(m_);
        for (;;) {
            cv_.wait(sperre, [&] { return ende_ || !wartend_.empty(); });
            if (ende_) return;
            auto arbeit = std::move(wartend_.front());
            wartend_.pop_front();
            sperre.unlock();
            arbeit();
            sperre.lock();
        }
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::move_only_function<void()>> wartend_;
    bool ende_ = false;
    std::thread faden_;
};

}  // namespace

void nebenher(std::move_only_function<void()> arbeit) {
    static Nebenlauf lauf;
    lauf.einreihen(std::move(arbeit));
}

}  // namespace kelvo::store
