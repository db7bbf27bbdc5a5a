#pragma once

// The turns the fetches ahead of a folder's sync take on the provider; not
// part of the folder's interface.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>

#include "sync/ordner_abgleich.hpp"

namespace kelvo::sync::intern {

// The fetches ahead take turns on the provider, in the order they were
// started; a stapel whose application asks the provider itself holds the
// fetch after it until the pass has asked. A turn also waits while the mail
// fetched ahead and not yet taken by the pass reaches VORAUS_BYTES: the
// fetch the pass waits for comes after every stapel it took, so it never
// waits for bytes.
class Abrufreihe {
  public:
    explicit Abrufreihe(std::atomic<bool>& abbrechen) : abbrechen_(abbrechen) {}

    // Waits for turn `nummer`; false when the run is stopped meanwhile.
    [[nodiscard]] bool warten(std::size_t nummer) {
        std::unique_lock l(m_);
        bereit_.wait(l, [&] {
            return abbrechen_.load() || (dran_ == nummer && !haelt_ && voraus_ < VORAUS_BYTES);
        });
        return !abbrechen_.load();
    }
    // The turn ends with `bytes` of mail fetched; `halten`: the fetched
    // stapel's application asks the provider first.
    void fertig(bool halten, std::size_t bytes) {
        {
            std::lock_guard l(m_);
            if (halten) haelt_ = dran_;
            voraus_ += bytes;
            ++dran_;
        }
        bereit_.notify_all();
    }
    // The pass took a stapel fetched ahead with `bytes` of mail.
    void genommen(std::size_t bytes) {
        {
            std::lock_guard l(m_);
            voraus_ -= std::min(bytes, voraus_);
        }
        bereit_.notify_all();
    }
    // The pass is done asking the provider for the stapel of turn `nummer`.
    void freigeben(std::size_t nummer) {
        {
            std::lock_guard l(m_);
            if (haelt_ != nummer) return;
            haelt_.reset();
        }
        bereit_.notify_all();
    }
    void abbrechen() {
        {
            std::lock_guard l(m_);
            abbrechen_ = true;
        }
        bereit_.notify_all();
    }

  private:
    std::atomic<bool>& abbrechen_;
    std::mutex m_;
    std::condition_variable bereit_;
    std::size_t dran_ = 0;
    std::optional<std::size_t> haelt_;  // the turn whose stapel holds the next fetch
    std::size_t voraus_ = 0;            // bytes of mail fetched and not yet taken
};

}  // namespace kelvo::sync::intern
