#pragma once

// A stock of memos lent out for one use at a time: there are as many as were
// ever in use at once. A memo per thread was filled again on each thread of
// the command pool that took a turn at the same work, and kept for the
// thread's life.

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace kelvo::search {

template <class T>
class Merkvorrat {
  public:
    // A kept memo, or a new one when every kept one is lent; back to the stock at the end.
    class Leihe {
      public:
        explicit Leihe(Merkvorrat& vorrat) : vorrat_(vorrat), memo_(vorrat.nehmen()) {}
        ~Leihe() { vorrat_.zurueck(std::move(memo_)); }
        Leihe(const Leihe&) = delete;
        Leihe& operator=(const Leihe&) = delete;

        T& operator*() const { return *memo_; }
        T* operator->() const { return memo_.get(); }

      private:
        Merkvorrat& vorrat_;
        std::unique_ptr<T> memo_;
    };

    [[nodiscard]] std::size_t gehalten() const {
        std::lock_guard l(m_);
        return frei_.size();
    }

  private:
    std::unique_ptr<T> nehmen() {
        {
            std::lock_guard l(m_);
            if (!frei_.empty()) {
                auto memo = std::move(frei_.back());
                frei_.pop_back();
                return memo;
            }
        }
        return std::make_unique<T>();
    }

    void zurueck(std::unique_ptr<T> memo) noexcept {
        std::lock_guard l(m_);
        try {
            frei_.push_back(std::move(memo));
        } catch (...) {
            // Without room for its place the memo goes; the next use makes one.
        }
    }

    mutable std::mutex m_;
    std::vector<std::unique_ptr<T>> frei_;
};

}  // namespace kelvo::search
