// The editor scheme's answer to any path, method and Accept-Encoding: every
// request is answered, and no file outside the package root is read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/bearbeitung/editorhost.hpp"

using namespace kelvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    static app::Bearbeitungsablage ablage;
    static app::Bueroablage buero;
    static const app::Editorpaket paket =
        app::InstalliertesPlugin{std::filesystem::path("/nonexistent/editorpaket"), {}};
    const std::string text(reinterpret_cast<const char*>(daten), groesse);
    // Method, path and Accept-Encoding, separated by line feeds; the rest is the body.
    platform::SchemaAnfrage a;
    a.schema = "editor";
    std::size_t von = 0;
    auto teil = [&]() {
        const auto bis = text.find('\n', von);
        std::string t = text.substr(von, bis == std::string::npos ? std::string::npos : bis - von);
        von = bis == std::string::npos ? text.size() : bis + 1;
        return t;
    };
    a.methode = teil();
    a.pfad = teil();
    a.kopfzeilen.emplace_back("accept-encoding", teil());
    a.koerper = text.substr(von);
    const auto antwort =
        app::editor_anfrage_bedienen(a, {ablage, buero, nullptr, paket, "bruecke"});
    if (antwort.status < 200 || antwort.status > 599) __builtin_trap();
    return 0;
}
