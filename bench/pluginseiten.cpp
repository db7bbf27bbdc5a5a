// The costs of plugin pages, each beside the road it adds to, with the ratio:
// - `werkzeug_rufen` of `mail.liste` from a plugin page (the watch on the plugin's manifest files
//   asked, its right looked up, the one dispatch), beside
//   `poolwerkzeug_ausfuehren` of the same call, on the pool as the task command runs and from
//   another thread, with the share of that check;
// - `dateien.ordner` of 5,000 entries in a granted folder (opened beneath the grant), beside
//   `ordnerinhalt_lesen` of the same folder;
// - a plugin page from its scheme (the SDK tag put in), beside an interface asset of the bridge
//   (decompressed from Brotli) of the same size.
//
// Each pair is measured in turns (best of each; the calls' ratio the median of each turn's pair).
// KELVO_BENCH_RUNDEN the rounds (20); the calls' pairs five times as many.

#include <brotli/encode.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "app/dateien/ablage.hpp"
#include "app/plugins/pluginseiten.hpp"
#include "app/plugins/werkzeugaufrufe.hpp"
#include "app/werkzeugruf/pool.hpp"
#include "bench/bestzeit.hpp"
#include "bench/leserbetrieb.hpp"
#include "core/sha256.hpp"
#include "platform/fenster/fenster_assets.hpp"
#include "store/mail/nachrichten.hpp"

namespace fs = std::filesystem;
using namespace kelvo;

namespace {

void zeile(const char* was, double ms, double bezug_ms) {
    std::printf("%-60s %9.3f ms  %9.3f ms  x%.2f\n", was, ms, bezug_ms, ms / bezug_ms);
}

// The ratio the median of each turn's pair, beside the one of the best times.
void zeile(const char* was, const bench::Paarzeiten& p) {
    std::printf("%-60s %9.3f ms  %9.3f ms  x%.2f (Median der Paare; der besten Zeiten x%.2f)\n",
                was, p.erste_ms, p.zweite_ms, p.faktor, p.erste_ms / p.zweite_ms);
}

void schreiben(const fs::path& p, const std::string& inhalt) {
    fs::create_directories(p.parent_path());
    std::FILE* f = std::fopen(p.c_str(), "wb");
    bench::pruefen(f != nullptr, p.c_str());
    std::fwrite(inhalt.data(), 1, inhalt.size(), f);
    std::fclose(f);
}

}  // namespace

int main() {
    const int runden = bench::runden_lesen(20);
    std::string muster = (fs::temp_directory_path() / "kelvo-bench-seiten.XXXXXX").string();
    bench::pruefen(::mkdtemp(muster.data()) != nullptr, "Ordner");
    const fs::path basis = muster;
    const auto daten = basis / "TARVEX";
    fs::create_directories(daten);
    ::setenv("APPDATA", basis.c_str(), 1);
    ::setenv("TARVEX_PLUGINS", (daten / "plugins").c_str(), 1);

    // An installed plugin with a page, as the installation leaves it.
    std::string seite = "<html><head><title>Seite</title></head><body>";
    while (seite.size() < 64 * 1024) seite += "<p class=tarvex-row>Eine Zeile der Seite.</p>";
    seite += "</body></html>";
    const auto version = daten / "plugins" / "bank" / "1.0.0";
    schreiben(version / "index.html", seite);
    const std::string liste = core::sha256_hex(seite) + "  index.html\n";
    schreiben(version / "dateien.sha256", liste);
    schreiben(
        version / "plugin.json",
        R"({"kennung":"bank","name":"Bank","fassung":"1.0.0","schema":"plugbank","einstieg":"index.html","vertrag":2,"rechte":["mail-lesen","dateien-lesen"],"pruefsumme":"sha256:)" +
            core::sha256_hex(liste) +
            R"(","ui":{"vertrag":1,"beitraege":[{"id":"a","ort":"sidebar","titel":"Bank","icon":"stern","seite":"index.html"}]}})");
    schreiben(daten / "plugins" / "bank" / "aktuell.txt", "1.0.0\n");
    // As at a real start, the files are older than the registry: a file written in the tick of
    // the recording is read again on every call.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto beim_start = app::plugins_beim_start_erfassen(app::plugins_auflisten());
    bench::pruefen(beim_start.nach_schema.size() == 1, "Registry");

    // A mailbox of 2,000 mails under the reader.
    auto b = bench::leserbetrieb(daten);
    {
        auto leser = b.leser->sperren();
        bench::pruefen(leser && (**leser).db().stapel(
                                    "INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph')"),
                       "Konto");
        for (int i = 0; i < 2'000; ++i) {
            core::Message m;
            m.id = "m" + std::to_string(i);
            m.account = "a";
            m.folder = "inbox";
            m.thread = "t" + m.id;
            m.from = core::Address{"Absender", "absender@x.de"};
            m.subject = "Betreff " + m.id;
            m.received_at = 1'700'000'000'000 + i;
            m.body_text = "Text";
            bench::pruefen(store::store_upsert_message(**leser, m).has_value(), "Nachricht");
        }
    }
    core::Laufzeit laufzeit{2};
    core::Gesperrt<app::Werkzeugfreigaben> freigaben;
    const app::Pluginwerkzeugumgebung u{b, laufzeit, beim_start, freigaben};
    const nlohmann::json argumente = {{"grenze", 50}};
    const auto keine_huelle = []() -> app::werkzeugruf::Poolergebnis { return nullptr; };
    bench::pruefen(app::werkzeug_rufen(u, "bank", "mail.liste", argumente).has_value(),
                   "werkzeug_rufen");
    const auto rufen = [&] {
        for (int i = 0; i < 20; ++i) (void)app::werkzeug_rufen(u, "bank", "mail.liste", argumente);
    };
    const auto pool = [&] {
        for (int i = 0; i < 20; ++i)
            (void)app::werkzeugruf::poolwerkzeug_ausfuehren(b, laufzeit, "mail.liste", argumente,
                                                            nullptr, keine_huelle);
    };
    // On the pool, as the task command runs: there the call runs in place, and the turns are
    // timed on that pool thread. A hop of the bench's own to start each turn and a wake-up to end
    // it would fall on both sides, but unlike from turn to turn, and water the ratio down. From
    // another thread each call also hops to a pool thread, which on a loaded machine costs more
    // than the call. In pairs: a load that comes and goes within the run falls on both of a pair
    // alike; a turn is a fraction of a millisecond, so there are five times as many pairs.
    const int paare = 5 * runden;
    const auto im_pool_paar =
        laufzeit.ausfuehren_und_warten([&] { return bench::paarzeiten_ms(paare, rufen, pool); });
    const double im_pool = im_pool_paar.erste_ms;
    const double bezug_im_pool = im_pool_paar.zweite_ms;
    zeile("werkzeug_rufen mail.liste (20 Aufrufe, im Pool)", im_pool_paar);
    zeile("werkzeug_rufen mail.liste (20 Aufrufe, von aussen)",
          bench::paarzeiten_ms(paare, rufen, pool));
    const double laden = bench::bestzeit_ms(runden, [&] {
        for (int i = 0; i < 20; ++i) (void)app::plugin_laden("bank");
    });
    // A load that must parse and check the manifest; a call whose manifest still has the bytes
    // recorded at start reads the same files but parses nothing. Each open of a watched manifest
    // file is an event of the watch, queued by the kernel inside the open.
    std::printf("%-60s %9.3f ms\n", "  plugin_laden mit Parsen (20 Aufrufe)", laden);
    // The call's own check of the plugin as it runs (the watch on its manifest files, else their
    // identity, else the manifest read again and held against the one of the start); its share of
    // what the call adds to the bare dispatch. The loads above were events: the first call here
    // confirms the identity and sets the watch again.
    const double pruefen = bench::bestzeit_ms(runden, [&] {
        for (int i = 0; i < 20; ++i) (void)app::plugin_laden_und_pruefen(beim_start, "bank");
    });
    const double zusatz = im_pool - bezug_im_pool;
    std::printf("%-60s %9.3f ms  %5.1f %% des Zuschlags (%.3f ms)\n",
                "  davon die Pruefung des Plugins (20 Aufrufe)", pruefen,
                zusatz > 0 ? 100.0 * pruefen / zusatz : 0.0, zusatz);

    // A granted folder of 5,000 files.
    const auto ordner = fs::canonical(basis) / "ordner";
    for (int i = 0; i < 5'000; ++i) schreiben(ordner / ("datei-" + std::to_string(i) + ".txt"), "");
    (*freigaben.sperren())->ordner["bank"] = {ordner};
    const nlohmann::json ordner_argumente = {{"pfad", ordner.string()}};
    bench::pruefen(app::werkzeug_rufen(u, "bank", "dateien.ordner", ordner_argumente)
                       .value_or(app::WerkzeugantwortDto{})
                       .ergebnis.text.starts_with(R"({"aufwaerts":)"),
                   "dateien.ordner");
    const auto [liste_wir, liste_bezug] = bench::bestzeiten_ms(
        runden, [&] { (void)app::werkzeug_rufen(u, "bank", "dateien.ordner", ordner_argumente); },
        [&] { (void)app::ordnerinhalt_lesen(ordner.string()); });
    zeile("dateien.ordner, 5.000 Eintraege in einer Freigabe", liste_wir, liste_bezug);

    // The page beside an interface asset of the same bytes.
    std::string gepresst(BrotliEncoderMaxCompressedSize(seite.size()), '\0');
    std::size_t laenge = gepresst.size();
    bench::pruefen(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, seite.size(),
                                         reinterpret_cast<const std::uint8_t*>(seite.data()),
                                         &laenge, reinterpret_cast<std::uint8_t*>(gepresst.data())),
                   "Brotli");
    const platform::Asset asset{"/index.html",
                                reinterpret_cast<const unsigned char*>(gepresst.data()), laenge,
                                seite.size()};
    const platform::Assetsatz assets(std::span<const platform::Asset>(&asset, 1),
                                     "default-src 'self'");
    const platform::SchemaAnfrage anfrage{"plugbank", "GET", "/index.html", "", "", {}};
    bench::pruefen(app::plugin_seite_liefern(beim_start, "plugbank", anfrage).status == 200,
                   "Seite");
    const auto [seite_wir, seite_bezug] = bench::bestzeiten_ms(
        runden,
        [&] {
            for (int i = 0; i < 200; ++i)
                (void)app::plugin_seite_liefern(beim_start, "plugbank", anfrage);
        },
        [&] {
            for (int i = 0; i < 200; ++i) (void)assets.ausliefern("/index.html");
        });
    zeile("Plugin-Seite 64 KB (200 Anfragen) neben Oberflaechendatei", seite_wir, seite_bezug);
    fs::remove_all(basis);
    return 0;
}
