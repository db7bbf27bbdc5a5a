#pragma once

// Test helper: a stand-in of the office editor package, signed and installed
// through the plugin installation like the real one, with its editor page,
// an index page, a script with its Brotli twin, templates for docx, xlsx and
// pptx, its own AllFonts.js and a font.

#include <brotli/encode.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include "app/plugins/einspielen.hpp"
#include "app/plugins/pluginliste.hpp"
#include "app/plugins/testdata/pakete.hpp"

namespace kelvo::app::test {

inline std::string brotli(const std::string& text) {
    std::string aus(BrotliEncoderMaxCompressedSize(text.size()), '\0');
    std::size_t laenge = aus.size();
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                               text.size(), reinterpret_cast<const std::uint8_t*>(text.data()),
                               &laenge, reinterpret_cast<std::uint8_t*>(aus.data())))
        throw std::runtime_error("brotli");
    aus.resize(laenge);
    return aus;
}

// The template of each kind: a ZIP's first bytes and the kind's name.
inline std::string vorlage(const std::string& endung) { return "PK\x03\x04 vorlage " + endung; }

struct Editorpaketwerkstatt : Paketwerkstatt {
    std::map<std::string, std::string> dateien;

    explicit Editorpaketwerkstatt(std::map<std::string, std::string> zusatz = {}) {
        const std::string app_js = "/* Editor */\n" + std::string(2000, 'e');
        dateien = {
            {"bearbeiten.html", "<!doctype html><div id=\"editor\"></div>"},
            {"bearbeiten.html.br", brotli("gepackt")},
            {"index.html", "<p>Euro-Office</p>"},
            {"app.js", app_js},
            {"app.js.br", brotli(app_js)},
            {"x/index.html", "<p>x</p>"},
            {"a/b.js", "b();"},
            {"vorlagen/neu.docx", vorlage("docx")},
            {"vorlagen/neu.xlsx", vorlage("xlsx")},
            {"vorlagen/neu.pptx", vorlage("pptx")},
            {"sdkjs/common/AllFonts.js", "window.__fonts__ = [];"},
            {"fonts/000", "verkleidet"},
        };
        for (auto& [pfad, inhalt] : zusatz) dateien[pfad] = std::move(inhalt);
        const auto q = quelle_schreiben(
            ordner / "quelle-euro-office", dateien,
            R"({"kennung":"euro-office","name":"Euro-Office","fassung":"9.3.4","art":"editor",)"
            R"("schema":"editor","einstieg":"bearbeiten.html","endungen":["docx","xlsx","pptx"],)"
            R"("vorlagen":{"docx":"vorlagen/neu.docx","xlsx":"vorlagen/neu.xlsx","pptx":"vorlagen/neu.pptx"},)"
            R"("kann":["bearbeiten"],"vertrag":2,"rechte":[],"lizenz":"AGPL-3.0-only",)");
        auto eingespielt = plugin_install_archive(archiv("euro-office", q));
        if (!eingespielt) throw std::runtime_error(eingespielt.error().text());
    }

    // What start-up finds.
    [[nodiscard]] Editorpaket paket() const { return editor_plugin_pruefen(); }
};

}  // namespace kelvo::app::test
