// Memory of the IMAP sync against a scripted server on loopback: the peak
// resident size (VmHWM) of one process per case, so that the cases do not
// see each other's peaks:
//   - a folder of 100,000 UIDs synced to its end (every page of 100),
//   - folders of 500,000 (the cap) and 2,000,000 UIDs (refused by the cap),
//   - folders of 100,000 and 499,000 UIDs with 50 keywords on every message,
//   - a move answered with a COPYUID of 360 KB per set naming four billion
//     UIDs.
// Each folder beside the first one of 100,000 UIDs with the same keywords and
// the first one without any: its peak as a multiple of theirs.
// Then the whole program's pass over the folders with keywords: `sync_now`
// on a data folder on disk with its follow-up passes and the drain after
// them (index documents and local vectors, no model set), until every UID is
// stored and the queues are empty; its peak beside that of 100,000 UIDs.
// KELVO_BENCH_UIDS=100000,2000000,499000x50 chooses the folder sizes (and
// keywords per message).

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "app/konten/konten.hpp"
#include "core/laufzeit.hpp"
#include "platform/system.hpp"
#include "platform/testdata/testordner.hpp"
#include "platform/testdata/tls_zertifikat.hpp"
#include "search/embed_queue.hpp"
#include "search/suchindex.hpp"
#include "standards/mail/adapter.hpp"
#include "standards/mail/mailkennung.hpp"
#include "standards/mail/testdata/imap_stoerer.hpp"
#include "store/konten.hpp"
#include "store/mail/einbettung.hpp"
#include "store/mail/nachrichten.hpp"

using namespace kelvo;

namespace {

// A "Vm…:" figure of this process in KiB ("VmHWM:" the peak, "VmRSS:" now).
long status_kib(std::string_view feld) {
    std::ifstream ein("/proc/self/status");
    std::string zeile;
    while (std::getline(ein, zeile)) {
        if (zeile.starts_with(feld)) return std::strtol(zeile.c_str() + feld.size(), nullptr, 10);
    }
    return -1;
}

long vmhwm_kib() { return status_kib("VmHWM:"); }

std::shared_ptr<mail::ImapAdapter> adapter(std::uint16_t port,
                                           const std::filesystem::path& ordner) {
    mail::Einstellungen e;
    e.imap = mail::Mailserver{"127.0.0.1", port, mail::Sicherheit::tls, "ich"};
    e.smtp = mail::Mailserver{"127.0.0.1", 1, mail::Sicherheit::tls, "ich"};
    mail::Grenzen g;
    g.imap = std::chrono::minutes(10);
    return *mail::imap_adapter_neu("ich@kelvo.test", e, mail::Geheimnisse{"pw", "pw", {}, {}},
                                   ordner / "j", g);
}

// Every page of the folder, as the sync engine asks for them; the peak at the end in KiB.
long ordner_abgleichen(std::size_t uids, std::size_t schlagworte) {
    platform::test::Testordner ordner;
    platform::test::TlsZertifikat zertifikat{ordner.pfad()};
    ::setenv("SSL_CERT_FILE", zertifikat.zertifikat.c_str(), 1);
    mail::test::ImapStoerer st(ordner.pfad(), zertifikat,
                               "riesenordner_" + std::to_string(uids) +
                                   (schlagworte > 0 ? "_" + std::to_string(schlagworte) : ""));
    auto a = adapter(st.port(), ordner.pfad());
    const long vorher = vmhwm_kib();
    core::SyncAnfrage anfrage;
    std::size_t aenderungen = 0;
    std::size_t seiten = 0;
    std::string ergebnis = "ok";
    long nach_erster = 0;
    for (;;) {
        auto r = a->sync_folder("INBOX", anfrage);
        if (!r) {
            ergebnis = r.error().text();
            break;
        }
        if (seiten++ == 0) nach_erster = vmhwm_kib();
        aenderungen += r->changes.size();
        if (!r->has_more) break;
        anfrage.stand = std::move(r->new_state);
    }
    if (nach_erster == 0) nach_erster = vmhwm_kib();
    std::printf(
        "%9zu UIDs, %2zu Schlagwörter: VmHWM vor dem Abgleich %7.1f MB, nach der ersten Seite "
        "%7.1f MB, am Ende %7.1f MB; "
        "%zu Seiten, %zu Änderungen; %s\n",
        uids, schlagworte, vorher / 1024.0, nach_erster / 1024.0, vmhwm_kib() / 1024.0, seiten,
        aenderungen, ergebnis.c_str());
    return vmhwm_kib();
}

// The program's pass through `sync_now` with its follow-ups and the drain;
// the peak at the end in KiB (0 when not every UID arrived).
long programm_abgleichen(std::size_t uids, std::size_t schlagworte) {
    platform::freigegebenen_speicher_behalten();  // as the app at its start
    platform::test::Testordner ordner;
    platform::test::TlsZertifikat zertifikat{ordner.pfad()};
    ::setenv("SSL_CERT_FILE", zertifikat.zertifikat.c_str(), 1);
    mail::test::ImapStoerer st(
        ordner.pfad(), zertifikat,
        "riesenordner_" + std::to_string(uids) + "_" + std::to_string(schlagworte));
    auto speicher = store::store_oeffnen(ordner / "tarvex.db");
    if (!speicher ||
        !store::store_add_account(*speicher, "ich@kelvo.test", "Ich", "ich@kelvo.test", "imap"))
        return 0;
    auto index = search::suchindex_am_ordner_oeffnen(ordner / "index", {});
    if (!index) return 0;
    app::Betrieb b;
    b.kern = std::make_shared<core::Gesperrt<app::Kernzustand>>(
        std::in_place,
        app::Kernzustand{
            app::Kern{"ich@kelvo.test",
                      app::Kontozugang{std::move(*speicher), adapter(st.port(), ordner.pfad())},
                      {},
                      std::move(*index),
                      nullptr,
                      true},
            {},
            {},
            {}});
    b.stand = std::make_shared<std::atomic<std::uint64_t>>(0);
    b.fortschritt = std::make_shared<core::Gesperrt<app::SyncFortschrittDto>>();
    const long vorher = vmhwm_kib();
    const auto anfang = std::chrono::steady_clock::now();
    core::Laufzeit laufzeit(2);
    auto r = app::sync_now(b, &laufzeit);
    if (!r) {
        std::printf("  Abgleich gescheitert: %s\n", r.error().c_str());
        return 0;
    }
    // Done once every UID is stored and nothing waits in the embedding queue.
    const auto stand = [&] {
        auto k = b.kern->sperren();
        if (!k) return std::pair<std::int64_t, std::int64_t>{-1, -1};
        auto& s = (**k).api.haupt.speicher;
        const auto n = store::store_count_messages(s, "ich@kelvo.test");
        const auto offen = search::embed_queue_offen(s, (**k).api.haupt.einbettrest);
        return std::pair<std::int64_t, std::int64_t>{
            n ? *n : -1, offen ? static_cast<std::int64_t>(*offen) : -1};
    };
    auto [n, offen] = stand();
    std::uint64_t spitze_waehrend = 0;
    while ((n < static_cast<std::int64_t>(uids) || offen != 0) &&
           std::chrono::steady_clock::now() - anfang < std::chrono::minutes(30)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::tie(n, offen) = stand();
        spitze_waehrend =
            std::max<std::uint64_t>(spitze_waehrend, static_cast<std::uint64_t>(offen));
    }
    laufzeit.anhalten();
    {
        auto k = b.kern->sperren();
        if (k)
            std::printf("  (Vektoren %zu der Breite %zu, VmRSS %.1f MB)\n",
                        search::suchindex_vektoranzahl((**k).api.index),
                        search::suchindex_vektorbreite((**k).api.index),
                        status_kib("VmRSS:") / 1024.0);
    }
    const double dauer =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - anfang).count();
    std::printf(
        "  ganzes Programm, %9zu UIDs, %2zu Schlagwörter: VmHWM vorher %7.1f MB, am Ende %7.1f MB; "
        "%lld gespeichert, Einbettrückstand höchstens %llu, %.0f s\n",
        uids, schlagworte, vorher / 1024.0, vmhwm_kib() / 1024.0, static_cast<long long>(n),
        static_cast<unsigned long long>(spitze_waehrend), dauer);
    return n == static_cast<std::int64_t>(uids) ? vmhwm_kib() : 0;
}

void riesiges_copyuid() {
    platform::test::Testordner ordner;
    platform::test::TlsZertifikat zertifikat{ordner.pfad()};
    ::setenv("SSL_CERT_FILE", zertifikat.zertifikat.c_str(), 1);
    mail::test::ImapStoerer st(ordner.pfad(), zertifikat, "copyuid_riesig");
    auto a = adapter(st.port(), ordner.pfad());
    const long vorher = vmhwm_kib();
    const std::string id =
        mail::mailkennung_als_text(mail::MailId{"INBOX", 7, 1, a->fingerabdruck()});
    auto r = a->apply_mutation({core::mutation::Move{id, "Archiv"}});
    const char* ergebnis = !r                                                      ? "Fehler"
                           : std::holds_alternative<core::outcome::Done>(r->at(0)) ? "erledigt"
                                                                                   : "gescheitert";
    std::printf(
        "COPYUID 360 KB je Menge: VmHWM vorher %7.1f MB, nachher %7.1f MB; Verschieben %s\n",
        vorher / 1024.0, vmhwm_kib() / 1024.0, ergebnis);
}

// Runs `f` in a process of its own; what it returns comes back through a pipe
// (0 when the case failed).
template <class F>
long im_kind(F&& f) {
    std::fflush(stdout);
    int rohr[2];
    if (::pipe(rohr) != 0) return 0;
    const pid_t kind = ::fork();
    if (kind == 0) {
        ::close(rohr[0]);
        const long wert = f();
        std::fflush(stdout);
        if (::write(rohr[1], &wert, sizeof wert) != sizeof wert) ::_exit(1);
        ::_exit(0);
    }
    ::close(rohr[1]);
    long wert = 0;
    if (::read(rohr[0], &wert, sizeof wert) != sizeof wert) wert = 0;
    ::close(rohr[0]);
    int status = 0;
    ::waitpid(kind, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::printf("  (Fall endete mit Status %d)\n", status);
    return wert;
}

}  // namespace

int main() {
    if (!std::getenv("KELVO_SOURCE_DIR")) ::setenv("KELVO_SOURCE_DIR", KELVO_QUELLORDNER, 1);
    // UIDs and keywords per message.
    std::vector<std::pair<std::size_t, std::size_t>> groessen{
        {100000, 0}, {500000, 0}, {2000000, 0}, {100000, 50}, {499000, 50}};
    if (const char* t = std::getenv("KELVO_BENCH_UIDS")) {
        groessen.clear();
        std::stringstream ein(t);
        std::string teil;
        while (std::getline(ein, teil, ',')) {
            const auto x = teil.find('x');
            groessen.emplace_back(std::stoul(teil.substr(0, x)),
                                  x == std::string::npos ? 0 : std::stoul(teil.substr(x + 1)));
        }
    }
    std::printf("IMAP-Abgleich gegen einen geskripteten Server, Spitzenbelegung je Prozess:\n");
    // The first 100,000-UID peak per number of keywords.
    std::vector<std::pair<std::size_t, long>> anker;
    const auto anker_von = [&](std::size_t k) -> long {
        for (const auto& [schlagworte, kib] : anker)
            if (schlagworte == k) return kib;
        return 0;
    };
    for (const auto& [n, k] : groessen) {
        const long kib = im_kind([n, k] { return ordner_abgleichen(n, k); });
        if (n == 100000 && anker_von(k) == 0 && kib > 0) anker.emplace_back(k, kib);
        if (n == 100000 || kib == 0) continue;
        std::vector<std::size_t> vergleiche{k};
        if (k != 0) vergleiche.push_back(0);
        for (const std::size_t vergleich : vergleiche) {
            if (const long a = anker_von(vergleich); a > 0)
                std::printf(
                    "    %zu UIDs mit %zu Schlagwörtern: %.1f MB neben 100000 UIDs mit %zu: %.1f "
                    "MB, %.2f×\n",
                    n, k, kib / 1024.0, vergleich, a / 1024.0,
                    static_cast<double>(kib) / static_cast<double>(a));
        }
    }
    im_kind([] {
        riesiges_copyuid();
        return 0L;
    });
    // The whole program over the folders with keywords, beside its own 100,000.
    long programm_anker = 0;
    for (const auto& [n, k] : groessen) {
        if (k == 0) continue;
        const long kib = im_kind([n, k] { return programm_abgleichen(n, k); });
        if (n == 100000 && programm_anker == 0) programm_anker = kib;
        if (n != 100000 && kib > 0 && programm_anker > 0)
            std::printf(
                "    ganzes Programm, %zu UIDs mit %zu Schlagwörtern: %.1f MB neben 100000: %.1f "
                "MB, %.2f×\n",
                n, k, kib / 1024.0, programm_anker / 1024.0,
                static_cast<double>(kib) / static_cast<double>(programm_anker));
    }
    return 0;
}
