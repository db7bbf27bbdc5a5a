#pragma once

// What the file commands and tools do with a mail attachment: open it with
// the default program, provide it in the tray, save it into a folder the
// user chose, and check a file to be dragged out. The bytes come through the
// shared download (`anhang_herunterladen`), without the core lock.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/dateien/sichten_dateien.hpp"
#include "app/laufzeit/betrieb.hpp"

namespace kelvo::app {

// The attachment in the built-in viewer; nothing is written to disk. A name
// the viewer cannot show is refused before anything is downloaded.
[[nodiscard]] std::expected<DateiansichtDto, std::string> anhang_ansehen(
    Betrieb& b, std::string_view id, const std::optional<std::string>& konto,
    std::string_view anhang, std::string_view name);

// Into the attachment's compartment of the tray, refused as below when it
// would run code; answers the file's path (browser mode hands it to the page).
[[nodiscard]] std::expected<std::string, std::string> anhang_zum_oeffnen_ablegen(
    Betrieb& b, std::string_view id, const std::optional<std::string>& konto,
    std::string_view anhang, std::string_view name);

// Into the attachment's compartment of the tray, then the default program.
// A blocked ending is refused before anything is downloaded, and once more
// when the file in the tray turns out to be executable.
[[nodiscard]] std::expected<void, std::string> anhang_oeffnen(
    Betrieb& b, std::string_view id, const std::optional<std::string>& konto,
    std::string_view anhang, std::string_view name);

// Into the attachment's compartment of the tray; answers the file's path.
[[nodiscard]] std::expected<std::string, std::string> anhang_bereitstellen(
    Betrieb& b, std::string_view id, const std::optional<std::string>& konto,
    std::string_view anhang, std::string_view name);

// Into the folder `ordner` under the wished name (or the safe form of
// `name`); an existing file answers "SCHON_DA:" and its path unless
// `ueberschreiben`. The name is checked before anything is downloaded.
[[nodiscard]] std::expected<std::string, std::string> anhang_ablegen(
    Betrieb& b, std::string_view id, const std::optional<std::string>& konto,
    std::string_view anhang, std::string_view name, std::string_view ordner,
    const std::optional<std::string>& wunschname, bool ueberschreiben);

// The canonical path of a file that may be dragged out of the window: a regular file inside
// the tray, compared component by component after links are resolved.
[[nodiscard]] std::expected<std::filesystem::path, std::string> ziehbarer_anhang(
    std::string_view pfad);

}  // namespace kelvo::app
