#pragma once

// The interface's reader: the connection that pages through all mail and searches it.

#include <expected>
#include <filesystem>

#include "store/store.hpp"

namespace kelvo::store {

// Where the reader reads: the data directory this process writes, one it may only read (as
// store_nur_lesend_oeffnen, `unveraenderlich` or not), or a new store in memory.
enum class Leserort { datenordner, nur_lesend, unveraenderlich, arbeitsspeicher };

// The reader's connection (in memory the directory is not used). Its page cache is kept to
// 256 KiB: SQLite's 2 MiB per connection would only hold again what the file system's cache
// holds, a quarter of one keeps the indexes' upper levels.
[[nodiscard]] std::expected<Store, OeffnenFehler> store_leser_oeffnen(
    const std::filesystem::path& verzeichnis, Leserort ort);

}  // namespace kelvo::store
