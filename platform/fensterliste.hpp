#pragma once

// The visible top-level windows of other programs on the X display, for the user to choose a
// PC session's target from; and the one list of programs and title words that are never a
// target (shells, terminals, sudo and polkit prompts, keyrings and password managers, file
// managers, remote desktops, kelvo itself; sign-in and security titles). Nothing here ever
// sends input to a window.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::platform {

inline constexpr std::size_t kDesktopfensterHoechstens = 80;
inline constexpr std::string_view kProgrammNichtErreichbar =
    "Das ausgewählte Programm ist nicht erreichbar. Bitte den sichtbaren Fensterstand prüfen.";
// The window list itself cannot be read: no X session, or it refuses the listing.
inline constexpr std::string_view kFensterNichtLesbar = "Fenster konnten nicht gelesen werden.";

struct Desktopfenster {
    std::uint64_t fenster = 0;       // the X window
    std::string titel;               // _NET_WM_NAME, else WM_NAME
    std::string programm;            // /proc/<pid>/exe
    std::uint32_t prozess = 0;       // _NET_WM_PID
    std::uint64_t prozessstart = 0;  // the process's start in clock ticks after boot
};

// The program's file name (lower-cased) names a denied program.
[[nodiscard]] bool programm_gesperrt(std::string_view dateiname);
// The title (lower-cased) holds a sign-in or security word, or an OAuth redirect.
[[nodiscard]] bool titel_gesperrt(std::string_view titel);

// The top-level windows of `_NET_CLIENT_LIST` (else the root's mapped children) in that order,
// without minimised ones, untitled ones, this process's own and denied ones; at most 80. No
// display, or one that cannot be opened or listed, gives `kFensterNichtLesbar`.
[[nodiscard]] std::expected<std::vector<Desktopfenster>, std::string> desktopfenster_sammeln();

}  // namespace kelvo::platform
