/*
 * Decides whether a window may call a plugin command by looking the command up in a sorted table
 * and matching the window's label against that entry's patterns. Two key tables are paired with
 * two pattern tables and merged once, on first use, into a single array that the lookup and the
 * exported list share. The lookup is a binary search, so it depends on the sort done while
 * building. A key that isn't in the table is refused for every window, and the refusal text is
 * built separately by the caller's choice.
 */
#include "shell/berechtigungen.hpp"

#include <algorithm>
#include <array>

namespace kelvo::shell {
namespace {

using namespace std::string_view_literals;

// Patterns without a star match one label exactly; "mail-*" covers "mail-42" and also the bare
// "mail-", but not "mail". A new kind of window has to be added here and in kAlle, as neither
// array is derived from the other.
constexpr std::array kFenster = {"main"sv,   "kel-chat"sv,  "bearbeiten-*"sv,
                                 "mail-*"sv, "notizen-*"sv, "verfassen-*"sv};
// The PC session's capability first, as the framework resolves it.
constexpr std::array kAlle = {"computer-session"sv, "main"sv,      "kel-chat"sv,   "bearbeiten-*"sv,
                              "mail-*"sv,           "notizen-*"sv, "verfassen-*"sv};

// The order in this table is free, because liste() sorts the merged result. A key belongs in one
// of the two tables and only once: the search stops at a single entry, so with a duplicate only
// one of the two window sets would count. Whatever is absent is refused even for "main", for
// example "plugin:window|close".
constexpr std::array kKern = {
    "plugin:app|bundle_type"sv,
    "plugin:app|identifier"sv,
    "plugin:app|name"sv,
    "plugin:app|register_listener"sv,
    "plugin:app|remove_listener"sv,
    "plugin:app|supports_multiple_windows"sv,
    "plugin:app|version"sv,
    "plugin:app|framework_version"sv,
    "plugin:event|emit"sv,
    "plugin:event|emit_to"sv,
    "plugin:event|listen"sv,
    "plugin:event|unlisten"sv,
    "plugin:image|from_bytes"sv,
    "plugin:image|from_path"sv,
    "plugin:image|new"sv,
    "plugin:image|rgba"sv,
    "plugin:image|size"sv,
    "plugin:menu|append"sv,
    "plugin:menu|create_default"sv,
    "plugin:menu|get"sv,
    "plugin:menu|insert"sv,
    "plugin:menu|is_checked"sv,
    "plugin:menu|is_enabled"sv,
    "plugin:menu|items"sv,
    "plugin:menu|new"sv,
    "plugin:menu|popup"sv,
    "plugin:menu|prepend"sv,
    "plugin:menu|remove"sv,
    "plugin:menu|remove_at"sv,
    "plugin:menu|set_accelerator"sv,
    "plugin:menu|set_as_app_menu"sv,
    "plugin:menu|set_as_help_menu_for_nsapp"sv,
    "plugin:menu|set_as_window_menu"sv,
    "plugin:menu|set_as_windows_menu_for_nsapp"sv,
    "plugin:menu|set_checked"sv,
    "plugin:menu|set_enabled"sv,
    "plugin:menu|set_icon"sv,
    "plugin:menu|set_text"sv,
    "plugin:menu|text"sv,
    "plugin:path|basename"sv,
    "plugin:path|dirname"sv,
    "plugin:path|extname"sv,
    "plugin:path|is_absolute"sv,
    "plugin:path|join"sv,
    "plugin:path|normalize"sv,
    "plugin:path|resolve"sv,
    "plugin:path|resolve_directory"sv,
    "plugin:resources|close"sv,
    "plugin:tray|get_by_id"sv,
    "plugin:tray|new"sv,
    "plugin:tray|remove_by_id"sv,
    "plugin:tray|set_icon"sv,
    "plugin:tray|set_icon_as_template"sv,
    "plugin:tray|set_icon_with_as_template"sv,
    "plugin:tray|set_menu"sv,
    "plugin:tray|set_show_menu_on_left_click"sv,
    "plugin:tray|set_temp_dir_path"sv,
    "plugin:tray|set_title"sv,
    "plugin:tray|set_tooltip"sv,
    "plugin:tray|set_visible"sv,
    "plugin:webview|get_all_webviews"sv,
    "plugin:webview|internal_toggle_devtools"sv,
    "plugin:webview|webview_position"sv,
    "plugin:webview|webview_size"sv,
    "plugin:window|activity_name"sv,
    "plugin:window|available_monitors"sv,
    "plugin:window|current_monitor"sv,
    "plugin:window|cursor_position"sv,
    "plugin:window|get_all_windows"sv,
    "plugin:window|inner_position"sv,
    "plugin:window|inner_size"sv,
    "plugin:window|internal_toggle_maximize"sv,
    "plugin:window|is_always_on_top"sv,
    "plugin:window|is_closable"sv,
    "plugin:window|is_decorated"sv,
    "plugin:window|is_enabled"sv,
    "plugin:window|is_focused"sv,
    "plugin:window|is_fullscreen"sv,
    "plugin:window|is_maximizable"sv,
    "plugin:window|is_maximized"sv,
    "plugin:window|is_minimizable"sv,
    "plugin:window|is_minimized"sv,
    "plugin:window|is_resizable"sv,
    "plugin:window|is_visible"sv,
    "plugin:window|monitor_from_point"sv,
    "plugin:window|outer_position"sv,
    "plugin:window|outer_size"sv,
    "plugin:window|primary_monitor"sv,
    "plugin:window|scale_factor"sv,
    "plugin:window|scene_identifier"sv,
    "plugin:window|theme"sv,
    "plugin:window|title"sv,
};
constexpr std::array kUpdater = {"plugin:updater|check"sv, "plugin:updater|download"sv,
                                 "plugin:updater|download_and_install"sv,
                                 "plugin:updater|install"sv};

// The array size is computed from both tables, so adding a key needs no change here. The local
// static is initialised once, also when several threads call at the same time, and is constant
// afterwards.
const std::array<Erlaubnis, kKern.size() + kUpdater.size()>& liste() {
    static const auto l = [] {
        std::array<Erlaubnis, kKern.size() + kUpdater.size()> a{};
        std::size_t i = 0;
        // Each entry stores only views: the key points to a string literal and the window span to
        // a constexpr array of static storage duration. Both outlive the table, so entries can be
        // copied and handed out freely.
        for (auto k : kKern) a[i++] = {k, kAlle};
        for (auto k : kUpdater) a[i++] = {k, kFenster};
        // Must use the same byte-wise key order as the lower_bound in plugin_befehl_erlaubt,
        // otherwise existing keys would not be found.
        std::sort(a.begin(), a.end(), [](const Erlaubnis& x, const Erlaubnis& y) {
            return x.schluessel < y.schluessel;
        });
        return a;
    }();
    return l;
}

}  // namespace

std::span<const Erlaubnis> erlaubnisliste() { return liste(); }

bool muster_passt(std::string_view muster, std::string_view text) {
    // Iterative glob with one back-tracking point: the last `*` seen.
    std::size_t m = 0, t = 0, stern = std::string_view::npos, merk = 0;
    while (t < text.size()) {
        // The star is tested before the literal comparison, so a star in the pattern is a wildcard
        // even if the text has a star at this place. It first matches nothing; merk remembers
        // where its run began.
        if (m < muster.size() && muster[m] == '*') {
            stern = m++;
            merk = t;
        } else if (m < muster.size() && muster[m] == text[t]) {
            ++m;
            ++t;
        } else if (stern != std::string_view::npos) {
            // On a mismatch the last star swallows one more character and matching resumes right
            // behind it. With "a*b*c" on "axxbyyc", the first star grows over "xx" until "b" fits,
            // then the second grows over "yy" until "c" fits. Earlier stars never need to be
            // reopened, since the later one can absorb whatever follows.
            m = stern + 1;
            t = ++merk;
        } else {
            // Without a star to extend there is no other way to match: "main" against "main2" ends
            // here at the "2".
            return false;
        }
    }
    while (m < muster.size() && muster[m] == '*') ++m;
    // The text is used up and trailing stars have been skipped as empty runs, so any pattern left
    // over is an unmatched literal. "a*b*c" on "axxbyy" still has its "c" and fails.
    return m == muster.size();
}

bool plugin_befehl_erlaubt(std::string_view schluessel, std::string_view fenster) {
    const auto& l = liste();
    const auto treffer =
        std::lower_bound(l.begin(), l.end(), schluessel,
                         [](const Erlaubnis& e, std::string_view s) { return e.schluessel < s; });
    // lower_bound gives the first key not less than the one sought, which may be a different key:
    // "plugin:window|close" lands on "plugin:window|current_monitor". Hence the comparison after
    // the end check.
    if (treffer == l.end() || treffer->schluessel != schluessel) return false;
    return std::any_of(treffer->fenster.begin(), treffer->fenster.end(),
                       [&](std::string_view muster) { return muster_passt(muster, fenster); });
}

std::string nicht_erlaubt_text(std::string_view schluessel) {
    std::string text = "Command ";
    text += schluessel;
    text += " not allowed by ACL";
    return text;
}

}  // namespace kelvo::shell
