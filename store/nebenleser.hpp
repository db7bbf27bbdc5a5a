#pragma once

// Read connections beside the interface's reader, each on a thread of its own, for the parts of
// one long read that can go side by side (the pieces of a long page). A connection is opened
// when its thread takes its first job and kept, its page cache given back after each job; one
// that cannot be opened gives its jobs none.
// Jobs wait in the order given; what waits when the set ends is dropped, what runs is joined.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "store/store.hpp"

namespace kelvo::store {

class Nebenleser {
  public:
    using Oeffner = std::function<std::expected<Store, OeffnenFehler>()>;
    // A job gets its thread's connection, or none where it could not be opened, and the set's
    // end (a job that waits for more work ends with it).
    using Arbeit = std::move_only_function<void(Store*, std::stop_token)>;

    Nebenleser(Oeffner oeffner, std::size_t anzahl);
    ~Nebenleser();
    Nebenleser(const Nebenleser&) = delete;
    Nebenleser& operator=(const Nebenleser&) = delete;

    [[nodiscard]] std::size_t anzahl() const { return anzahl_; }
    void einreihen(Arbeit arbeit);

  private:
    void laufen(std::stop_token halt);

    Oeffner oeffner_;
    std::size_t anzahl_;
    std::mutex m_;
    std::condition_variable_any cv_;
    std::deque<Arbeit> wartend_;
    std::vector<std::jthread> faeden_;  // started with the first job
};

// A read-only connection to the data directory's tarvex.db for such a thread: no full-text
// file, the reader's small page cache.
[[nodiscard]] std::expected<Store, OeffnenFehler> store_nebenleser_oeffnen(
    const std::filesystem::path& verzeichnis);

}  // namespace kelvo::store
