#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/verschluesselung.hpp"

namespace kelvo::platform {

// The data directory: "TARVEX" inside $APPDATA when that is set, else inside
// $XDG_DATA_HOME (when absolute), else inside ~/.local/share; "TARVEX" in the
// current directory when there is no home either. Computed, not created.
[[nodiscard]] std::filesystem::path data_dir();

// Why a folder may not be granted (to a plugin page, an MCP client or the co-worker) nor be a
// file plan's target: the root, the home folder itself, the data directory, a folder that holds
// it and a folder inside it (links resolved as far as the path exists). None when it may.
[[nodiscard]] std::optional<std::string> freigabe_verwehrt(
    const std::filesystem::path& ordner, const std::filesystem::path& datenordner = data_dir());

// Creates the directory and every missing parent with mode 0700 (only its
// owner may enter). The directory itself (a symbolic link followed) must
// belong to this user and is made 0700 when it exists with wider rights;
// existing parents are left as they are.
[[nodiscard]] std::expected<void, IoFehler> datenverzeichnis_anlegen(
    const std::filesystem::path& ordner);

// The refusal of a data directory that belongs to another user.
[[nodiscard]] std::string fremder_datenordner_text(const std::filesystem::path& ordner);

// An existing data directory (a symbolic link followed) must belong to this
// user; a missing one passes. Reads only: nothing is created or changed.
[[nodiscard]] std::expected<void, IoFehler> datenordner_eigentum_pruefen(
    const std::filesystem::path& ordner);

// The start decision on the owner, before anything touches the directory: a
// foreign directory's text goes to standard error and a message box, and
// the answer is false (the program must not start). Call on the main thread.
[[nodiscard]] bool datenordner_start_pruefen(const std::filesystem::path& ordner);

// Makes a database file private before SQLite opens it: created with mode
// 0600 when missing (SQLite gives its -wal and -shm the file's mode); an
// existing file of this user, and its -wal and -shm, lose every right of
// group and others. Never truncates, never blocks on a FIFO, and never opens
// an existing file (that would drop the locks SQLite holds on it).
[[nodiscard]] std::expected<void, IoFehler> datenbankdatei_vorbereiten(
    const std::filesystem::path& datei);

// What the marker files of the data directory say; returned to the interface
// under the keys aktiv, angefordert, fehler.
struct EfsStand {
    bool aktiv = false;                 // efs.aktiv exists
    bool angefordert = false;           // efs.anfordern exists
    std::optional<std::string> fehler;  // content of efs.fehler, when readable UTF-8
    friend bool operator==(const EfsStand&, const EfsStand&) = default;
};

// Reads the marker files; never fails (a failed test counts as absent).
[[nodiscard]] EfsStand efs_stand_lesen(const std::filesystem::path& ordner);

// The start check: with neither efs.aktiv nor efs.anfordern it touches
// nothing. Otherwise it creates the directory and checks that it and every
// entry below it lie encrypted; success records efs.aktiv. A failed first
// request is recorded in efs.fehler and start-up goes on; a protection that
// was active and cannot be kept is returned as the error.
[[nodiscard]] std::expected<void, IoFehler> efs_beim_start_sichern(
    const std::filesystem::path& ordner, const Laufwerksquellen& quellen = {});

// The start decision: runs the start check and, when it fails, writes the
// explanation to standard error, shows it in a message box and answers false
// (the program must not start). Call on the main thread.
[[nodiscard]] bool efs_start_pruefen(const std::filesystem::path& ordner,
                                     const Laufwerksquellen& quellen = {});

// The text of that explanation for an error text.
[[nodiscard]] std::string efs_startmeldung(const std::string& fehlertext);

// The request from the settings: proves with a probe file that files in the
// directory lie encrypted, then writes efs.anfordern for the next start.
[[nodiscard]] std::expected<void, IoFehler> efs_anfordern(const std::filesystem::path& ordner,
                                                          const Laufwerksquellen& quellen = {});

// Checks a tree depth first, the directory before its entries; a symbolic
// link anywhere fails with "Verknüpfung im Datenverzeichnis: {path}", the
// first unprotected entry with "{path}: {reason}".
[[nodiscard]] std::expected<void, IoFehler> datenverzeichnis_schuetzen(
    const std::filesystem::path& pfad, const Laufwerksquellen& quellen = {});

// Succeeds when the path lies encrypted. Linux cannot encrypt a file in
// place, so an unencrypted path fails with an explanation instead of being
// changed.
[[nodiscard]] std::expected<void, IoFehler> efs_verschluesselung_sicherstellen(
    const std::filesystem::path& pfad, const Laufwerksquellen& quellen = {});

// The reason given for a path that does not lie encrypted.
inline constexpr const char* unverschluesselt_text =
    "Das Datenverzeichnis liegt nicht auf einem verschlüsselten Laufwerk. Linux kann Dateien nicht "
    "nachträglich einzeln verschlüsseln; geschützt sind sie nur durch eine "
    "Laufwerksverschlüsselung "
    "(LUKS/dm-crypt) oder einen mit fscrypt verschlüsselten Ordner.";

}  // namespace kelvo::platform
