#pragma once

// The persona window and the hand-over between it and the main window. The
// two pages exchange a conversation (`ChatTransfer`) and named events
// (`WindowRequest`) only through `WindowState`, which each page polls; the
// windows themselves are opened, raised and closed through the window host.

#include <cstdint>
#include <deque>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/laufzeit/sperren.hpp"
#include "core/json.hpp"
#include "platform/fenster/fenster.hpp"
#include "shell/dispatch.hpp"

namespace kelvo::shell {

inline constexpr std::string_view kHauptfenster = "main";
inline constexpr std::string_view kPersonafenster = "kel-chat";
// The bar of a running PC-control session.
inline constexpr std::string_view kComputerSitzungsfenster = "computer-session";

inline constexpr std::string_view kUebergabeNichtVerfuegbar = "Fensterübergabe nicht verfügbar.";
inline constexpr std::string_view kFensteraktionHierNicht =
    "Diese Fensteraktion ist hier nicht verfügbar.";

namespace json = core::json;

// A named request of the persona window to the main window; `detail` is
// passed on unchanged (null is a valid detail, a missing one is not).
struct WindowRequest {
    std::string name;
    nlohmann::json detail;

    friend bool operator==(const WindowRequest&, const WindowRequest&) = default;
    static constexpr auto json_fields() {
        using T = WindowRequest;
        return json::record("WindowRequest", json::field("name", &T::name),
                            json::field("detail", &T::detail));
    }
};

// The chat hand-over between the main and the persona window.
struct ChatTransfer {
    std::int64_t conversationId = 0;
    std::string draft;
    nlohmann::json drafts = nlohmann::json::object();     // conversation -> unsent input
    nlohmann::json textFiles = nlohmann::json::object();  // conversation -> text files
    nlohmann::json context;  // any value; missing and null both mean none

    friend bool operator==(const ChatTransfer&, const ChatTransfer&) = default;
    static constexpr auto json_fields() {
        using T = ChatTransfer;
        return json::record("ChatTransfer", json::field("conversationId", &T::conversationId),
                            json::field("draft", &T::draft), json::field("drafts", &T::drafts),
                            json::field("textFiles", &T::textFiles),
                            json::field("context", &T::context, json::defaulted));
    }
};

// The pending hand-over of a window as `kel_window_transfer` answers it.
struct TransferEintrag {
    std::uint64_t id = 0;
    ChatTransfer payload;

    friend bool operator==(const TransferEintrag&, const TransferEintrag&) = default;
    static constexpr auto json_fields() {
        using T = TransferEintrag;
        return json::record("TransferEintrag", json::field("id", &T::id),
                            json::field("payload", &T::payload));
    }
};

struct WindowStateDaten {
    std::vector<WindowRequest> main_events;
    std::vector<WindowRequest> chat_events;
    std::optional<TransferEintrag> main_transfer;
    std::optional<TransferEintrag> chat_transfer;
    std::uint64_t last_transfer_id = 0;
};

// The managed state of the persona window: one lock over the five fields.
class WindowState {
  public:
    // Replaces the target's waiting hand-over (`main` for "main", the
    // persona window for any other label) with a new number.
    std::expected<std::uint64_t, std::string> uebergabe_ablegen(std::string_view ziel,
                                                                ChatTransfer payload);
    std::expected<std::optional<TransferEintrag>, std::string> uebergabe_ansehen(
        std::string_view label);
    // Empties the slot only when it holds exactly this number.
    std::expected<void, std::string> uebergabe_bestaetigen(std::string_view label,
                                                           std::uint64_t nummer);
    std::expected<void, std::string> ereignis_anhaengen(std::string_view ziel,
                                                        WindowRequest ereignis);
    std::expected<std::vector<WindowRequest>, std::string> ereignisse_nehmen(
        std::string_view label);

    // Tests only.
    core::Gesperrt<WindowStateDaten>& daten() { return daten_; }

  private:
    core::Gesperrt<WindowStateDaten> daten_;
};

// The hand-over check of both hand-over commands: a positive conversation,
// text files as an object, drafts keyed by decimal conversation ids.
[[nodiscard]] std::expected<void, std::string> uebergabe_pruefen(const ChatTransfer& payload);

// The settings of the persona window.
[[nodiscard]] platform::FensterAngaben personafenster();

// Command bodies.
[[nodiscard]] std::expected<void, std::string> kel_window_open(App app, platform::Fenster fenster,
                                                               Zustand<WindowState> zustand,
                                                               ChatTransfer payload);
[[nodiscard]] std::expected<void, std::string> kel_window_dock(App app, platform::Fenster fenster,
                                                               Zustand<WindowState> zustand,
                                                               ChatTransfer payload);
[[nodiscard]] std::expected<void, std::string> fenster_schliessen(App app,
                                                                  platform::Fenster fenster);

// Opens a further window of the interface (mail, notes, compose, editor).
[[nodiscard]] std::expected<void, std::string> fenster_oeffnen(App app, std::string pfad,
                                                               std::string titel, std::string art);

// Restores, shows and focuses a window; the first failure ends it.
[[nodiscard]] std::expected<void, std::string> fenster_heben(platform::Fensterhost& host,
                                                             std::string_view label);

}  // namespace kelvo::shell
