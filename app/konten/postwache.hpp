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

#include "app/konten/kontoarten.hpp"
#include "app/konten/neue_post.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "core/backend.hpp"

namespace kelvo::app {

struct Postwache {
    std::string konto;
    core::BackendHandle anbieter;
    std::filesystem::path datenordner;
    std::shared_ptr<core::Gesperrt<Kernzustand>> kern;
    std::shared_ptr<std::atomic<std::uint64_t>> stand;
    std::shared_ptr<Hinweisfach> hinweis;
    NeuePostWege wege;
    Postwachepausen pausen;
    // Where a running pass takes the watcher's look (none: it waits for the core).
    std::shared_ptr<Zwischenblicke> zwischenblicke{};
};

// A background task of an account on a thread of its own; aborting asks it
// to stop, dropping the handle waits for its thread.
[[nodiscard]] Aufgabengriff hintergrund_starten(std::function<void(std::stop_token)> lauf);

// Starts the watcher; dropping the handle stops it and waits for its thread.
[[nodiscard]] Aufgabengriff postwache_starten(Postwache wache);

// The kinds, paths and pauses of the running program (those of this build
// when the state names none).
[[nodiscard]] const Kontenbetrieb& kontenbetrieb(const Betrieb& s);

// One stored account: a watcher with a provider of its own when its kind has
// one; an account that cannot be read or built puts its text into the notice
// slot and gets none. `frisch`: the secrets a connect has just stored (see `anbieter_bauen`).
[[nodiscard]] std::optional<Aufgabengriff> weiteres_konto_starten(
    Betrieb& s, const KontoLesung& eintrag, const Frischeanmeldung* frisch = nullptr);

// Watchers of every stored account, the main account included, in id order.
[[nodiscard]] std::vector<Aufgabengriff> weitere_konten_starten(
    Betrieb& s, const Frischeanmeldung* frisch = nullptr);

// Restarts the list of account watchers: the shared mailboxes of the main
// account whose kind has a watcher, then `weitere_konten_starten`. Answers
// the stopped handles for the caller to drop as above.
[[nodiscard]] std::vector<Aufgabengriff> geteilte_postfaecher_starten(Betrieb& s);

// Aborts every watcher of the list and takes the handles out; the caller
// drops them once it holds no lock a watcher may wait for.
[[nodiscard]] std::vector<Aufgabengriff> geteilte_postfaecher_anhalten(Betrieb& s);

}  // namespace kelvo::app
