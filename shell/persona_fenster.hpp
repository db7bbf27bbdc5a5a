#pragma once

// How the main window and the persona window cooperate: the persona window
// may stay above the others and pass events on to the main window, both
// fetch the requests and chat hand-overs waiting for them, and closing one is
// turned into hiding while the other still needs the application. All of it
// runs on the UI thread; WindowState is locked only for the list or slot
// operation, never across a window operation.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fenster/fenster.hpp"
#include "shell/dispatch.hpp"
#include "shell/kel_window.hpp"

namespace kelvo::shell {

// Persona window only: keep it above all other windows, or release it.
[[nodiscard]] std::expected<void, std::string> kel_window_pin(App app, platform::Fenster fenster,
                                                              bool pinned);

// Persona window only: brings the main window to the front and queues the
// request ("kelvo-oeffnen" or "kelvo-entwurf-oeffnen") for it.
[[nodiscard]] std::expected<void, std::string> kel_window_relay(App app, platform::Fenster fenster,
                                                                Zustand<WindowState> zustand,
                                                                WindowRequest request);

// Main window only: false when there is no persona window; otherwise asks it
// to open `conversation` (when above 0) and brings it to the front.
[[nodiscard]] std::expected<bool, std::string> kel_window_focus(
    App app, platform::Fenster fenster, Zustand<WindowState> zustand,
    std::optional<std::int64_t> conversation);

// Main or persona window: takes the caller's waiting requests, oldest first.
[[nodiscard]] std::expected<std::vector<WindowRequest>, std::string> kel_window_events(
    platform::Fenster fenster, Zustand<WindowState> zustand);

// Main or persona window: without `acknowledge` a copy of the waiting
// hand-over (it stays); with it, removes the hand-over of exactly that number.
[[nodiscard]] std::expected<std::optional<TransferEintrag>, std::string> kel_window_transfer(
    platform::Fenster fenster, Zustand<WindowState> zustand,
    std::optional<std::uint64_t> acknowledge);

// The close request of a window: true lets it close. Closing the main window
// only hides it while the persona window is visible (or its visibility is
// unknown); closing the persona window brings the main window back and hides
// the persona window instead. Failures of single steps are ignored.
[[nodiscard]] bool fenster_ereignis_behandeln(platform::Fensterhost& host, std::string_view label);

}  // namespace kelvo::shell
