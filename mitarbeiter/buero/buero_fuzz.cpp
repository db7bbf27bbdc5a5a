#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "core/json.hpp"
#include "mitarbeiter/arbeitsbereich/besprechung.hpp"
#include "mitarbeiter/buero/buero.hpp"

// What editor windows, calendars and the model send: a window's address, an editor's report of a
// request (with a chart copy), a calendar's live answer and an office tool's arguments. None may
// fail other than with a text, and a refused report leaves the request open.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using nlohmann::json;
    namespace m = kelvo::mitarbeiter;
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)m::editorfenster_pruefen({"bearbeiten-k", text}, "k");

    constexpr std::int64_t jetzt = 1'741'600'000'000;
    kelvo::app::Bueroablage buero;
    const m::Aufruferfenster fenster{"bearbeiten-k", "http://editor.localhost/?schluessel=k"};
    if (!m::office_anmelden(buero, fenster, "k", "Quartal.xlsx", json{"office.copy_chart"}, true,
                            jetzt))
        __builtin_trap();
    (void)m::office_werkzeug_ausfuehren(buero, 1, "office.copy_chart", {{"session", "k"}}, jetzt);
    (void)m::office_auftraege_holen(buero, fenster, "k", jetzt);
    // Parsed as the command dispatch parses arguments: at most 128 levels deep.
    auto gelesen = kelvo::core::json::parse(text);
    json bericht = gelesen ? std::move(*gelesen) : json{{"_chartTransfer", text}};
    const auto r = m::office_auftrag_abschliessen(buero, fenster, "k", 1, bericht,
                                                  std::filesystem::path("/nonexistent"), jetzt);
    const auto stand = m::office_auftrag_lesen(&buero, 1, 1, jetzt);
    if (!stand) __builtin_trap();
    if (!r && (*stand)["status"] != "running") __builtin_trap();

    const auto zone = *kelvo::core::Zeitzone::nach_name("Europe/Berlin");
    m::Terminsuche suche{.kalender = {"a"},
                         .start_ms = jetzt,
                         .ende_ms = jetzt + 86'400'000,
                         .dauer_ms = 1'800'000,
                         .schritt_ms = 900'000,
                         .wochentage = {1, 2, 3, 4, 5, 6, 7},
                         .zone = zone};
    (void)m::besprechungszeiten_auswerten(suche, {{"a", bericht}});

    // The same value as a model's arguments: answered with a text or a request, never more.
    for (const auto* werkzeug :
         {"office.action_status", "office.write_range", "office.paste_chart"}) {
        const auto antwort = m::office_werkzeug_ausfuehren(buero, 1, werkzeug, bericht, jetzt);
        if (!antwort.contains("fehler") && !antwort.contains("requestId")) __builtin_trap();
    }
    return 0;
}
