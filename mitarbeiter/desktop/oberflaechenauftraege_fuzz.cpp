#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/json.hpp"
#include "core/json_felder.hpp"
#include "mitarbeiter/desktop/oberflaechenauftraege.hpp"
#include "store/store.hpp"

// A desktop call as the model writes it and an outcome as the main window reports it:
// {"tool","arguments","result"}. A queued call answers its number with "queued"; the list never
// holds more than 128 requests; a reported outcome ends in one of the three final states.
namespace {

using namespace kelvo;

struct Lage {
    std::filesystem::path ordner;
    app::Betrieb betrieb;
    std::optional<mitarbeiter::MitarbeiterDb> db;
    mitarbeiter::Oberflaechenauftraege liste;
    std::int64_t zeit = 1'000'000;
    Lage() {
        char muster[] = "/tmp/oberflaechenauftraege-fuzz-XXXXXX";
        ordner = mkdtemp(muster);
        betrieb.datenordner = ordner;
        // The harness's own store, as a test seeds one; the calls reach it through the reader.
        if (auto s = store::store_oeffnen(ordner / "tarvex.db"))
            betrieb.leser =
                std::make_shared<core::Gesperrt<store::Store>>(std::in_place, std::move(*s));
        if (auto d = mitarbeiter::mitarbeiter_db_oeffnen(ordner)) db.emplace(std::move(*d));
    }
    ~Lage() {
        std::error_code e;
        std::filesystem::remove_all(ordner, e);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Lage l;
    if (!l.db || !l.betrieb.leser) return 0;
    auto eingabe = core::json::parse(std::string(reinterpret_cast<const char*>(data), size));
    if (!eingabe || !eingabe->is_object()) return 0;
    const auto* werkzeug = kelvo::core::json::feld(*eingabe, "tool");
    if (werkzeug == nullptr || !werkzeug->is_string()) return 0;
    l.zeit += 30'000;
    mitarbeiter::Desktopumgebung u{.betrieb = l.betrieb,
                                   .auftraege = l.liste,
                                   .uhr = [] { return l.zeit; },
                                   .editor = std::string("fehlt"),
                                   .bearbeitungen = nullptr};
    const std::string name = werkzeug->get<std::string>();
    const auto* argumente = kelvo::core::json::feld(*eingabe, "arguments");
    auto r = mitarbeiter::desktop_aktion_ausfuehren(*l.db, u, name,
                                                    argumente ? *argumente : nlohmann::json());
    if (r && name != "desktop.action_status" && (*r)["status"] != "queued") __builtin_trap();
    if ((*l.liste.liste.sperren())->size() > mitarbeiter::kOberflaechenauftraegeHoechstens)
        __builtin_trap();
    auto geholt = mitarbeiter::oberflaechenauftraege_abholen(l.liste, {}, u.uhr);
    if (!geholt) return 0;
    const auto* ergebnis = kelvo::core::json::feld(*eingabe, "result");
    for (const auto& auftrag : *geholt) {
        const auto id = auftrag["id"].get<std::uint64_t>();
        (void)mitarbeiter::oberflaechenauftrag_abschliessen(
            l.liste, l.ordner, id, ergebnis ? *ergebnis : nlohmann::json(), u.uhr);
        for (const auto& a : **l.liste.liste.sperren())
            if (a["id"] == id && a["status"] != "completed" && a["status"] != "cancelled" &&
                a["status"] != "failed")
                __builtin_trap();
    }
    return 0;
}
