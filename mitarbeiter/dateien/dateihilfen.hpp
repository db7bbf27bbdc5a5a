#pragma once

// What the file tools share: the argument rules, a call's working folder, opening and
// fingerprinting a file below it and walking its folders.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/dateien/sichten_dateien.hpp"
#include "mitarbeiter/dateien/arbeitsordner.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "platform/deskriptor.hpp"
#include "platform/nutzerdatei.hpp"

namespace kelvo::mitarbeiter {

// A required text argument that is missing, of another kind or blank ("{}": its name); the
// text itself is taken untrimmed.
inline constexpr std::string_view kAngabeFehlt = "Erforderliche Angabe fehlt: {}";

// Full Unicode lower case.
[[nodiscard]] std::string kleinschreibung(std::string_view text);

// The working folder of the call's `scopeId`.
[[nodiscard]] Ergebnis<Arbeitsordner> ordner_des_aufrufs_laden(
    MitarbeiterDb& db, const std::filesystem::path& datenordner, const nlohmann::json& a);

// A regular file below the folder, never through a link or mount, never one of our databases.
[[nodiscard]] Ergebnis<platform::Nutzerdatei> datei_im_ordner_oeffnen(const Arbeitsordner& a,
                                                                      const std::string& rel);
// The same checks without opening the file for reading: for a step that only names it.
[[nodiscard]] Ergebnis<platform::Nutzerort> ort_im_ordner_pruefen(const Arbeitsordner& a,
                                                                  const std::string& rel);

// The fingerprint over 64 KiB blocks of an open file, refused above 128 MiB and for a file that
// changes while it is read.
[[nodiscard]] Ergebnis<app::Fingerprint> deskriptor_abdruck(int fd);

// The last write time in Unix milliseconds; none before 1970.
[[nodiscard]] std::optional<std::int64_t> aenderungszeit_ms(const struct stat& s);

// A regular file found by the walk, its metadata read on the folder's descriptor there.
struct Gefunden {
    std::string pfad;  // relative to the root
    std::uint64_t bytes = 0;
    std::optional<std::int64_t> zeit;
};

struct Durchlauf {
    std::vector<Gefunden> dateien;  // sorted by their lower-case paths
    std::vector<std::string> warnungen;
    bool gekuerzt = false;
};

// The regular files of `folder` (the root when empty) within the walk's limits.
[[nodiscard]] Ergebnis<Durchlauf> ordner_durchsuchen(const Arbeitsordner& a,
                                                     std::string_view folder, bool rekursiv);

}  // namespace kelvo::mitarbeiter
