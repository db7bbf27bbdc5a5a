/*
 * Accepts a document uploaded by an editor window and keeps it under the id of the request that
 * asked for it. The bytes are checked first, without the lock; then, under the lock, the request,
 * the format it wants and the room left are checked, and only after that the export is stored.
 */
#include "app/bearbeitung/buero.hpp"

#include <array>
#include <utility>

#include "core/json_felder.hpp"

namespace kelvo::app {

namespace {

using core::json::textfeld;

// The refusal of content that does not look like the format, or none.
std::optional<std::string> inhalt_pruefen(std::string_view format, std::string_view bytes) {
    constexpr std::array kOffice = {std::string_view("docx"), std::string_view("xlsx"),
                                    std::string_view("pptx")};
    for (const auto f : kOffice) {
        if (format != f) continue;
        // Only the first bytes are compared: Office files are ZIP archives, which begin with "PK".
        if (!bytes.starts_with("PK")) return "Der Export enthält kein Office-Dokument.";
        return std::nullopt;
    }
    if (format == "pdf") {
        if (!bytes.starts_with("%PDF-")) return "Der Export enthält kein gültiges PDF.";
        return std::nullopt;
    }
    // Plain text has no signature to look for.
    if (format == "csv") return std::nullopt;
    return "Unbekanntes Exportformat.";
}

}  // namespace

std::optional<std::string> office_export_uebernehmen(Bueroablage& buero, Bueroanfrageart art,
                                                     std::string_view schluessel,
                                                     std::uint64_t auftrag, std::string_view format,
                                                     std::string bytes) {
    if (bytes.empty() || bytes.size() > kBueroExportHoechstBytes)
        return "Office-Export ist leer oder größer als 25 MiB.";
    if (auto falsch = inhalt_pruefen(format, bytes)) return falsch;

    // Held until the return, so that two uploads for one request cannot both pass the duplicate
    // check.
    auto zustand = buero.sperren();
    if (!zustand) return "Office-Verwaltung nicht erreichbar.";
    auto& z = **zustand;
    auto it = z.anfragen.find(auftrag);
    if (it == z.anfragen.end()) return "Kein passender laufender Exportauftrag.";
    const auto& anfrage = it->second;
    const auto* sitzung = textfeld(anfrage, "session");
    const auto* status = textfeld(anfrage, "status");
    // An unknown id, another window's request and a finished one all get the same answer.
    if (!sitzung || *sitzung != schluessel || !status || *status != "running")
        return "Kein passender laufender Exportauftrag.";
    const auto* werkzeug = textfeld(anfrage, "tool");
    // Without a tool name or a callback the purpose is Keiner, which no format fits.
    const auto zweck = werkzeug && art ? art(*werkzeug) : Bueroupload::Keiner;
    const bool speichern = zweck == Bueroupload::Speichern;
    bool passt = speichern;
    if (zweck == Bueroupload::Export && anfrage.contains("arguments")) {
        const auto* gewollt = textfeld(anfrage.at("arguments"), "format");
        passt = gewollt && *gewollt == format;
    }
    if (!passt) return "Exportformat passt nicht zum Auftrag.";
    if (speichern) {
        const auto* name = textfeld(anfrage, "name");
        // Dereferences name, so it may only be called after the null check below. Without a dot
        // the whole name counts as the ending.
        const auto endung = [&]() -> std::string_view {
            std::string_view n = *name;
            const auto punkt = n.rfind('.');
            return punkt == std::string_view::npos ? n : n.substr(punkt + 1);
        };
        // The comparison is case-sensitive: "Bericht.DOCX" does not take an upload as "docx".
        if (!name || endung() != format) return "Speicherformat passt nicht zum Dokument.";
    }
    if (z.exporte.contains(auftrag)) return "Dieser Export wurde bereits übergeben.";
    std::uint64_t gespeichert = 0;
    for (const auto& [_, e] : z.exporte) gespeichert += e.bytes.size();
    // Reaching the limit exactly is still allowed.
    if (gespeichert + bytes.size() > kBueroExporteHoechstBytes)
        return "Zu viele noch nicht bestätigte Office-Exportdaten.";
    z.exporte.emplace(auftrag, Bueroexport{std::string(format), std::move(bytes)});
    return std::nullopt;
}

}  // namespace kelvo::app
