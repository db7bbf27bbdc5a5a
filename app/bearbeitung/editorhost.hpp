#pragma once

// The answers of the `editor` scheme: the editor package's files (the bridge
// script appended to its editor page, precompressed `.br` twins), the bridge
// script itself, a session's working copy and its saved result, and the
// co-worker's office exports. A function of the request and the shared
// state; it keeps nothing between requests.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "app/bearbeitung/buero.hpp"
#include "app/bearbeitung/sitzungen.hpp"
#include "app/plugins/pluginliste.hpp"
#include "app/schriftkatalog/zustand.hpp"
#include "core/gesperrt.hpp"
#include "platform/fenster/fenster.hpp"

namespace kelvo::app {

inline constexpr std::string_view kEditorSchema = "editor";
// What one request of the scheme may carry: a whole document.
inline constexpr std::size_t kEditorKoerperGrenze = kBearbeitungHoechstBytes;

inline constexpr std::string_view kEditorInhaltsrichtlinie =
    "default-src 'self'; script-src 'self' 'unsafe-inline' 'unsafe-eval' blob:; style-src 'self' "
    "'unsafe-inline'; img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self' blob: "
    "data:; worker-src 'self' blob:; frame-src 'self'; object-src 'none'; base-uri 'self'; "
    "form-action 'none'";

// What the scheme reaches; the bridge script is the shell's embedded copy.
struct Editorumgebung {
    Bearbeitungsablage& ablage;
    Bueroablage& buero;
    Bueroanfrageart bueroanfrage;
    const Editorpaket& paket;
    std::string_view bruecke;
    // The font catalogue in force and the earlier ones; none: the package's own.
    core::Gesperrt<Schriftkatalogzustand>* schriften = nullptr;
};

// 200 with the type and the fixed headers; refused when a header value would
// carry a control character (a file name may hold a line feed).
[[nodiscard]] std::expected<platform::SchemaAntwort, std::monostate> editor_antwort(
    std::string_view inhaltstyp, std::string koerper,
    std::vector<std::pair<std::string, std::string>> weitere = {});
[[nodiscard]] platform::SchemaAntwort editor_fehlerantwort(int status, std::string_view text);

// `TARVEX_PLUGINS` as given, else the plugin folder, for messages.
[[nodiscard]] std::string plugin_verzeichnis_text();

// Never fails: every failure is an answer.
[[nodiscard]] platform::SchemaAntwort editor_anfrage_bedienen(const platform::SchemaAnfrage& a,
                                                              const Editorumgebung& u);

}  // namespace kelvo::app
