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
        if (wartend_.size() >= kWartendHoechstens) return;
        wartend_.push_back(std::move(arbeit));
        // Started with the first job: a program that lists nothing has no such thread.
        if (!faden_.joinable()) faden_ = std::thread([this] { laufen(); });
        cv_.notify_one();
    }

  private:
    void laufen() {
        std::unique_lock sperre(m_);
        for (;;) {
            cv_.wait(sperre, [&] { return !wartend_.empty(); });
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
    std::thread faden_;
};

}  // namespace

void nebenher(std::move_only_function<void()> arbeit) {
    // Never destroyed: the process's end ends the thread, and a child of a fork, which has no
    // such thread, never waits at its exit to join it.
    static auto* const lauf = new Nebenlauf;
    lauf->einreihen(std::move(arbeit));
}

}  // namespace kelvo::store
