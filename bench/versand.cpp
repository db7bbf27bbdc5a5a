// Sending a mail with a 15 MiB attachment, as the compose window waits for it after "Senden":
// the time until the send command answers (the queued order on the device; the flush to the
// server runs after it), and the longest wait of a reader (the reader's lock and one account
// query, as `konto_aktuell` takes them) in a loop beside it. Through the connection of sends,
// and for comparison through the reader's, where the order is written under the reader.
//
// KELVO_BENCH_RUNDEN the rounds (best of, 5).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

#include "app/mail/versand/versandauftrag.hpp"
#include "bench/bestzeit.hpp"
#include "store/konten.hpp"

namespace fs = std::filesystem;
using namespace kelvo;

namespace {

using Uhr = std::chrono::steady_clock;

std::shared_ptr<core::Gesperrt<store::Store>> verbindung(const fs::path& daten) {
    auto s = store::store_open_in_data_dir(daten);
    bench::pruefen(s.has_value(), "tarvex.db");
    return std::make_shared<core::Gesperrt<store::Store>>(std::in_place, std::move(*s));
}

struct Messung {
    double antwort_ms = 1e300;
    double leser_ms = 0;  // the longest wait of a reader, in the round of the best answer
};

Messung messen(app::Betrieb& b, int runden) {
    Messung m;
    for (int r = 0; r < runden; ++r) {
        std::atomic<bool> fertig{false};
        double laengste = 0;
        std::thread leser([&] {
            while (!fertig) {
                const auto anfang = Uhr::now();
                {
                    auto z = b.leser->sperren();
                    bench::pruefen(z && store::store_list_account_ids(**z).has_value(), "Leser");
                }
                laengste = std::max(
                    laengste,
                    std::chrono::duration<double, std::milli>(Uhr::now() - anfang).count());
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        app::Versandauftrag a;
        a.nachricht.an = {"bea@example.org"};
        a.nachricht.betreff = "Pläne";
        a.nachricht.html = "<p>Anbei die Pläne.</p>";
        a.anhaenge.push_back(
            app::AnhangEingang{"plaene.pdf", "application/pdf", "", std::string(15 << 20, 'p')});
        const double zeit = bench::zeit_ms([&] {
            bench::pruefen(app::mail_senden(b, std::move(a), app::Aufrufer{}).has_value(),
                           "Senden");
        });
        fertig = true;
        leser.join();
        if (zeit < m.antwort_ms) m = {zeit, laengste};
    }
    return m;
}

}  // namespace

int main() {
    const int runden = bench::runden_lesen(5);
    const fs::path ordner =
        fs::temp_directory_path() / ("kelvo_bench_versand_" + std::to_string(::getpid()));
    fs::remove_all(ordner);
    app::Betrieb b;
    b.leser = verbindung(ordner);
    {
        auto z = b.leser->sperren();
        bench::pruefen(z && store::store_add_account(**z, "a", "Anna", "a@kelvo.test", "imap"),
                       "Konto");
        bench::pruefen(
            (**z).db().stapel("INSERT INTO meta(key, value) VALUES ('ms_konto', 'a')").has_value(),
            "Hauptkonto");
    }
    b.stand = std::make_shared<std::atomic<std::uint64_t>>(0);
    b.versand = verbindung(ordner);
    const auto eigene = messen(b, runden);
    b.versand.reset();
    const auto ueber_leser = messen(b, runden);
    std::printf("%-62s %10.1f ms\n", "Senden mit 15 MiB Anhang bis zur Antwort", eigene.antwort_ms);
    std::printf("%-62s %10.1f ms\n", "  längste Wartezeit eines Lesers dabei", eigene.leser_ms);
    std::printf("%-62s %10.1f ms\n", "  dasselbe über die Verbindung des Lesers: Antwort",
                ueber_leser.antwort_ms);
    std::printf("%-62s %10.1f ms\n", "  längste Wartezeit eines Lesers dabei",
                ueber_leser.leser_ms);
    fs::remove_all(ordner);
    return 0;
}
