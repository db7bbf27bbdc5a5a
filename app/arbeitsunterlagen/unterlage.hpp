#pragma once

// Work papers the co-worker writes: the record of title, sections and tables as the model hands
// it over, its limits, and the writers of the four formats (DOCX, XLSX, Markdown and a PNG
// heatmap). Everything happens in memory; equal input gives equal bytes.

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json.hpp"

namespace kelvo::app {

template <class T>
using Unterlagenergebnis = std::expected<T, std::string>;

struct Abschnitt {
    std::string ueberschrift;
    std::string text;
    friend bool operator==(const Abschnitt&, const Abschnitt&) = default;
    static constexpr auto json_fields() {
        using T = Abschnitt;
        return core::json::record("Abschnitt", core::json::field("ueberschrift", &T::ueberschrift),
                                  core::json::field("text", &T::text))
            .deny_unknown_keys();
    }
};

struct Tabelle {
    std::string titel;
    std::vector<std::string> spalten;
    std::vector<std::vector<std::string>> zeilen;
    friend bool operator==(const Tabelle&, const Tabelle&) = default;
    static constexpr auto json_fields() {
        using T = Tabelle;
        return core::json::record("Tabelle", core::json::field("titel", &T::titel),
                                  core::json::field("spalten", &T::spalten),
                                  core::json::field("zeilen", &T::zeilen))
            .deny_unknown_keys();
    }
};

struct Unterlage {
    std::string titel;
    std::vector<Abschnitt> abschnitte;
    std::vector<Tabelle> tabellen;
    friend bool operator==(const Unterlage&, const Unterlage&) = default;
    static constexpr auto json_fields() {
        using T = Unterlage;
        return core::json::record("Unterlage", core::json::field("titel", &T::titel),
                                  core::json::field("abschnitte", &T::abschnitte),
                                  core::json::field("tabellen", &T::tabellen))
            .deny_unknown_keys();
    }
};

inline constexpr std::string_view kUnterlageGrenzen =
    "Unterlage braucht einen Titel; höchstens 100 Abschnitte, 12 Tabellen und 2 MiB Inhalt.";
inline constexpr std::string_view kTabellenGrenzen =
    "Tabellen brauchen 1–50 Spalten, höchstens 5.000 Zeilen und gleich viele Zellen pro Zeile.";
inline constexpr std::string_view kFormatUnbekannt =
    "Unterstützte Ausgabeformate: DOCX, XLSX, Markdown und PNG-Heatmap.";
inline constexpr std::string_view kZelleZuLang =
    "Eine Tabellenzelle überschreitet 32.767 Zeichen. Bitte DOCX oder Markdown verwenden.";
inline constexpr std::size_t kInhaltHoechstBytes = 2'097'152;

// Whether the compact JSON form of a record stays within `grenze` bytes. `roh` is the sum of the
// record's text bytes and `teile` the number of its texts and lists: when even the worst
// escaping (six bytes per byte) and generous punctuation fit, the form is not written at all.
template <class T>
[[nodiscard]] bool kompakt_hoechstens(const T& record, std::size_t roh, std::size_t teile,
                                      std::size_t grenze) {
    if (6 * roh + 32 * teile + 64 <= grenze) return true;
    return core::json::to_json(record).size() <= grenze;
}

// The record from the model's value (object or positional array, no unknown key); the error is
// the JSON reader's text.
[[nodiscard]] Unterlagenergebnis<Unterlage> unterlage_lesen(const nlohmann::json& wert);

// Characters XML 1.0 forbids dropped, then & < > " escaped; the apostrophe stays.
[[nodiscard]] std::string unterlage_xml_maskieren(std::string_view text);
// The same, appended to `aus`.
void unterlage_xml_anhaengen(std::string& aus, std::string_view text);

// The lines of a text: cut after each line feed, one carriage return before it dropped, no empty
// line after a final line feed, none at all for an empty text.
[[nodiscard]] std::vector<std::string_view> zeilen_trennen(std::string_view text);

// Nothing or the message of the first limit the record breaks.
[[nodiscard]] Unterlagenergebnis<void> unterlage_pruefen(const Unterlage& u);

// The file's bytes in `format` ("docx", "xlsx", "md" or "png", lower case only).
[[nodiscard]] Unterlagenergebnis<std::string> arbeitsunterlage_erstellen(const Unterlage& u,
                                                                         std::string_view format);

// A ZIP archive of the entries in list order: Deflate, 1980-01-01 00:00:00, mode 0644, no
// extra fields. `fehler` are the messages for a failure to start an entry, to write its
// content and to finish the archive.
struct Packfehler {
    std::string_view anfangen;
    std::string_view schreiben;
    std::string_view abschliessen;
};
using Eintragsliste = std::vector<std::pair<std::string, std::string>>;
[[nodiscard]] Unterlagenergebnis<std::string> zip_packen(const Eintragsliste& eintraege,
                                                         const Packfehler& fehler);
[[nodiscard]] Unterlagenergebnis<std::string> unterlage_packen(const Eintragsliste& eintraege);

// The package entries of the two office formats, before packing.
[[nodiscard]] Eintragsliste docx_eintraege(const Unterlage& u);
[[nodiscard]] Unterlagenergebnis<Eintragsliste> xlsx_eintraege(const Unterlage& u);
[[nodiscard]] std::string markdown_schreiben(const Unterlage& u);

}  // namespace kelvo::app
