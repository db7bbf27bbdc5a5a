#pragma once

// The co-worker tells the open chats that a conversation's state moved (a step of a job ran: a
// card, an answer, a status), so that a page loads it at once instead of at its next poll. Each
// page listens through its stream channel; a listener that answers false (its page is gone)
// is dropped.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace kelvo::app {

class Chatmelder {
  public:
    using Empfaenger = std::function<bool(std::int64_t gespraech)>;

    [[nodiscard]] std::uint64_t abonnieren(Empfaenger e);
    void abbestellen(std::uint64_t abo);
    // Calls every listener outside the lock, in the order they came.
    void melden(std::int64_t gespraech);
    [[nodiscard]] std::size_t zahl();

  private:
    std::mutex m_;
    std::uint64_t naechstes_ = 1;
    std::map<std::uint64_t, Empfaenger> empfaenger_;
};

}  // namespace kelvo::app
