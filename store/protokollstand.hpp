#pragma once

// Whether a write-ahead log belongs on the main file beside it. SQLite applies
// any log whose checksums hold to whatever file stands there; the log's frames
// were written against the file as it was when the log began anew, so over an
// older file (a backup restored beside a newer log) they mix two states. The
// connections of a database that keeps the mark (`Verbindung::
// protokollstand_fuehren`) store in each generation of the log its header's
// salts and the generation marked before it; the main file alone shows the
// mark it held when the generation began, or this one once copied in.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/sqlite.hpp"

namespace kelvo::store {

// The generation of the log at `log`: its header's checkpoint sequence number
// and salts, in hex; none without a header of SQLite's log.
[[nodiscard]] std::optional<std::string> log_generation(const std::filesystem::path& log);

// A stored mark: this generation and what the file held of the mark when it began: the one
// marked before (none for the first), or one of two when the log began anew while the mark
// was being written.
struct Protokollstand {
    std::string generation;
    std::vector<std::string> vorher;
};
[[nodiscard]] Protokollstand protokollstand_lesen(std::string_view wert);
[[nodiscard]] std::string protokollstand_text(const Protokollstand& stand);

enum class Logbefund {
    keiner,       // no log, or an empty one
    gehoert,      // the log continues this file
    in_gebrauch,  // a connection (of any process) has the database open: nothing is decided
    ungeprueft,   // the log carries no mark of its own (a crash just after it began anew, a
                  // version before the mark): it is left to SQLite as ever
    datei_aelter  // the file is older than the state the log continues
};

// Looks at the database `datei` and its log without changing either.
[[nodiscard]] Logbefund log_befund(const std::filesystem::path& datei,
                                   const Protokollstandort& ort);

// Moves the log and its index beside `datei` to `ziel` + "-wal" / "-shm", making `ziel`'s
// folder first; false when the log stays where it is.
[[nodiscard]] bool log_beiseitelegen(const std::filesystem::path& datei,
                                     const std::filesystem::path& ziel);

}  // namespace kelvo::store
