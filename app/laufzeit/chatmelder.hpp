#pragma once

// The co-worker tells the open chats that a conversation's state moved (a step of a job ran: a
// card, an answer, a status), so that a page loads it at once instead of at its next poll. Each
// page listens through its stream channel; a listener that answers false (its page is gone)
// is dropped.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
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

// The next notice of one conversation, heard from the moment this is made until it is gone: a
// command that queued a step for the co-worker waits a short while for that step's notice.
class Meldungswarten {
  public:
    Meldungswarten(Chatmelder& melder, std::int64_t gespraech);
    ~Meldungswarten();
    Meldungswarten(const Meldungswarten&) = delete;
    Meldungswarten& operator=(const Meldungswarten&) = delete;
    // True once the conversation was told, at the latest after `hoechstens`.
    bool warten(std::chrono::milliseconds hoechstens);

  private:
    struct Stand {
        std::mutex m;
        std::condition_variable cv;
        bool gemeldet = false;
    };
    Chatmelder& melder_;
    std::shared_ptr<Stand> stand_ = std::make_shared<Stand>();
    std::uint64_t abo_ = 0;
};

}  // namespace kelvo::app
