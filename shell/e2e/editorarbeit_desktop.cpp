// A full deletion in WebKitGTK windows: of two editor windows, the one showing
// a working copy of the deleted archive is destroyed before the deletion, the
// one of another topic stays open. Run under `xvfb-run -a`.

#include <chrono>
#include <cstdio>
#include <string>

#include "mitarbeiter/speicher/gedaechtnis/loeschvorschau.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/verteiler/aufbau_einsetzen.hpp"
#include "platform/fenster/fenster.hpp"
#include "platform/testdata/testordner.hpp"
#include "shell/bruecke.hpp"
#include "shell/e2e/desktop_lauf.hpp"
#include "shell/mitarbeiter/editorarbeit.hpp"
#include "shell/ui_assets.hpp"

namespace {

using namespace kelvo;

// Seeds conversation 1 with working copy "sitz-a" and conversation 2 (its own topic) with
// "sitz-f", previews the full deletion of conversation 1 and answers its mark.
std::string vorbereiten(const std::filesystem::path& ordner) {
    // Each failure in this function ends in an empty string, which main takes as "not set up"; the
    // text of the error is not passed on.
    auto db = mitarbeiter::mitarbeiter_db_oeffnen(ordner);
    if (!db) return "";
    // Nothing here creates conversation 1; the rows and the preview below count on it. The second
    // conversation's id is taken from the result, not assumed to be 2, so "sitz-f" belongs to the
    // topic just made.
    auto fremd = mitarbeiter::gespraech_anlegen(*db, "Fremd", 1);
    if (!fremd) return "";
    if (!db->verbindung.ausfuehren(
            "INSERT INTO agent_editor_sessions(session,conversation,document_id,created_at) "
            "VALUES('sitz-a',1,1,1),('sitz-f'," +
            std::to_string(*fremd) + ",2,1)"))
        return "";
    auto vorschau = mitarbeiter::bereinigung_vorschau(ordner, 1, true);
    if (!vorschau || !(*vorschau)["marke"].is_string()) return "";
    return (*vorschau)["marke"].get<std::string>();
}

// The label is the name main later asks the host for with `gibt_es`. The key goes into the query
// as it is, so it must need no escaping: "sitz-a" gives
// "index.html?fenster=bearbeiten&schluessel=sitz-a".
platform::FensterAngaben editorfenster(std::string label, std::string_view schluessel) {
    platform::FensterAngaben a;
    a.label = std::move(label);
    a.seite = "index.html?fenster=bearbeiten&schluessel=" + std::string(schluessel);
    a.titel = "Bearbeiten";
    a.breite = 400;
    a.hoehe = 300;
    return a;
}

}  // namespace

int main() {
    kelvo::mitarbeiter::kel_aufbau_einsetzen();
    platform::test::Testordner ordner;
    const auto marke = vorbereiten(ordner.pfad());
    if (marke.empty()) {
        std::printf("Vorschau liess sich nicht anlegen\n0 passed, 1 failed\n");
        return 1;
    }
    platform::HostKonfig konfig;
    // Does nothing and returns false for each call, so no page call reaches the data under test.
    konfig.aufrufe = [](platform::Aufruf&) { return false; };
    konfig.assets = shell::ui_assets();
    konfig.csp = std::string(shell::kInhaltsrichtlinie);
    konfig.hauptfenster = shell::hauptfenster();
    konfig.fluechtig = true;
    auto host = platform::fensterhost_starten(std::move(konfig), platform::Modus::desktop);
    if (!host) {
        std::printf("Fenster liess sich nicht öffnen: %s\n0 passed, 1 failed\n",
                    host.error().c_str());
        return 1;
    }
    // The returned string is the verdict, empty for success. The lambda captures by reference, so
    // folder, mark and host have to outlive it.
    const auto fehler = shell::test::neben_der_schleife(std::chrono::seconds(60), [&] {
        std::string fehler;
        auto& h = **host;
        // A failed window does not stop the loop; the last error stays in `fehler` and the
        // deletion below is then skipped.
        for (const auto& [label, schluessel] :
             {std::pair{"bearbeiten-a", "sitz-a"}, std::pair{"bearbeiten-f", "sitz-f"}})
            if (auto r = h.oeffnen(editorfenster(label, schluessel)); !r) fehler = r.error();
        // These start empty and are captured by the callback, so they must live until
        // `bereinigung_ausfuehren` has returned.
        app::Bearbeitungsablage bearbeitungen;
        app::Bueroablage buero;
        mitarbeiter::Oberflaechenauftraege auftraege;
        mitarbeiter::Archivsperren sperren;
        sperren.editorarbeit_schliessen =
            [&](const std::vector<std::string>& k,
                const std::vector<std::int64_t>& l) -> mitarbeiter::Ergebnis<void> {
            auto r = shell::editorarbeit_schliessen(&h, bearbeitungen, buero, auftraege, k, l);
            if (!r) return kontext::ohne_art(r.error());
            return {};
        };
        if (fehler.empty()) {
            // Folder, conversation 1 and mark must match the preview. The deletion's own error is
            // reported first; the windows are checked only after it succeeded. With "bearbeiten-a"
            // gone and "bearbeiten-f" present, `fehler` stays empty.
            auto r = mitarbeiter::bereinigung_ausfuehren(ordner.pfad(), 1, marke, sperren);
            if (!r)
                fehler = r.error().text;
            else if (h.gibt_es("bearbeiten-a"))
                fehler = "Das Editorfenster des Archivs ist noch offen.";
            else if (!h.gibt_es("bearbeiten-f"))
                fehler = "Das Editorfenster des anderen Themas wurde geschlossen.";
        }
        return fehler;
    });
    // Ends the host before the verdict and, since `ordner` is destroyed only when main returns,
    // while the test folder still exists.
    host->reset();
    return shell::test::urteil(fehler);
}
