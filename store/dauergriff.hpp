#pragma once

// A descriptor of a store's file that this process keeps open. Closing any descriptor of a
// file drops every POSIX lock the process holds on it, those of SQLite's connections too: in
// WAL mode each holds a shared lock on the database file and on its -shm, and without it
// another process's closing connection takes the file as unused, copies the log in and deletes
// it under ours, whose later commits go into the deleted log. So whoever reads a store's file
// beside SQLite takes its descriptor here and never closes it.

#include <filesystem>

namespace kelvo::store {

// The descriptor of the file at `pfad` as it stands now (opened with `flags` the first time
// for that file); -1 when it cannot be opened. A file replaced since gets a descriptor of its
// own; the one of the file before stays open.
[[nodiscard]] int dauergriff(const std::filesystem::path& pfad, int flags);

}  // namespace kelvo::store
