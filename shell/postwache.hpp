#pragma once

// The new-mail watcher of one mailbox: it waits on its provider's change
// stream for the inbox, synchronises the folders the stream names, raises
// the change stamp and announces new unread mail. Each watcher runs on a
// thread its handle owns; aborting only asks it to stop, so a caller that
// holds the core never waits for a watcher that waits for the core.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/backend.hpp"
#include "shell/app_state.hpp"
#include "shell/neue_post.hpp"

namespace kelvo::shell {

struct Postwachepausen {
    std::chrono::milliseconds fehler{30'000};     // after a failed wait or pass
    std::chrono::milliseconds ohne_ablage{15'000};  // no store or no inbox yet
    std::chrono::milliseconds leerlauf{15'000};   // a stream that ended at once, naming nothing
    std::chrono::milliseconds leerlauf_grenze{1'000};
    std::chrono::milliseconds kern_versuch{100};  // between tries of the core
};

struct Postwache {
    std::string konto;
    core::BackendHandle anbieter;
    std::filesystem::path datenordner;
    std::shared_ptr<Gesperrt<Kern>> kern;
    std::shared_ptr<std::atomic<std::uint64_t>> stand;
    std::shared_ptr<Hinweisfach> hinweis;
    NeuePostWege wege;
    Postwachepausen pausen;
};

// The notification paths of the program: the store's switches, the newest
// rows, the desktop notification.
[[nodiscard]] NeuePostWege neue_post_wege_des_programms();

// Starts the watcher; dropping the handle stops it and waits for its thread.
[[nodiscard]] Aufgabengriff postwache_starten(Postwache wache);

// Watchers for the main account and the further accounts of the core whose
// kind asks for one (by `protokoll` in `mit_waechter`); the caller puts them
// into `konten_aufgaben`.
[[nodiscard]] std::vector<Aufgabengriff> postwachen_starten(
    AppState& s, const std::function<bool(std::string_view konto)>& mit_waechter,
    const NeuePostWege& wege, const Postwachepausen& pausen = {});

}  // namespace kelvo::shell
