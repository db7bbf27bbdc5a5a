#pragma once

// For the mail benchmark (mail.cpp): the clock, the pairs against mbsync and their rows, the
// provider's sync until `more` is false, the store's size, a command's wait for the core, and the
// first chat card after the connect against the model mock.

#include <dirent.h>
#include <fcntl.h>
#include <gmime/gmime.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <stop_token>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/json.hpp"

#include "agent/mock_llm.hpp"
#include "app/abgleich/suchpflege.hpp"
#include "app/konten/konten.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "bench/bestzeit.hpp"
#include "bench/mailerzeugung.hpp"
#include "bench/paare.hpp"
#include "bench/programmlauf.hpp"
#include "platform/system.hpp"
#include "platform/testdata/schluesselbund_sitzung.hpp"
#include "platform/testdata/smtp_senke.hpp"
#include "platform/testdata/testordner.hpp"
#include "platform/testdata/tls_zertifikat.hpp"
#include "standards/mail/adapter.hpp"
#include "standards/mail/mailkennung.hpp"
#include "standards/mail/mime.hpp"
#include "standards/mail/testdata/dovecot.hpp"
#include "store/abgleich.hpp"
#include "store/konten.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/sqlite.hpp"
#include "store/store.hpp"
#include "sync/ordner_abgleich.hpp"

namespace kelvo::bench::mailmessung {

using namespace kelvo;
using bench::dauer;
using bench::kinder_cpu;
using bench::nachricht;
using bench::Paarung;
using bench::prozess_cpu;
using Uhr = std::chrono::steady_clock;
namespace fs = std::filesystem;

inline double sekunden(Uhr::duration d) { return std::chrono::duration<double>(d).count(); }

inline std::size_t zaehlen(const char* ordner) {
    std::size_t n = 0;
    if (DIR* d = ::opendir(ordner)) {
        while (::readdir(d) != nullptr) ++n;
        ::closedir(d);
    }
    return n - 2;
}

// What the rows before wrote and deleted (a program's data directory, a
// maildir: gigabytes at 100,000 mails) is written back before a timed run
// begins, rather than during it; each side of a pair waits for it alike.
inline void platte_ruhen_lassen(const fs::path& ordner) {
    const int fd = ::open(ordner.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0) std::cerr << "syncfs " << ordner << " gescheitert\n";
    if (fd >= 0) ::close(fd);
}

inline double befehl_zeit(const std::string& befehl) {
    const auto t = Uhr::now();
    if (std::system(befehl.c_str()) != 0) std::cerr << "gescheitert: " << befehl << "\n";
    return sekunden(Uhr::now() - t);
}

inline int paare() { return bench::paare_lesen("KELVO_BENCH_MAIL_PAARE", 5); }
inline bool schalter(const char* name) {
    const char* k = std::getenv(name);
    return k != nullptr && std::string_view(k) == "1";
}
inline bool nur_karte() { return schalter("KELVO_BENCH_MAIL_NUR_KARTE"); }
inline bool nur_wache() { return schalter("KELVO_BENCH_MAIL_NUR_WACHE"); }
inline bool nur_erster() { return schalter("KELVO_BENCH_MAIL_NUR_ERSTER"); }
// The unchanged run alone, after one untimed first sync of each side.
inline bool nur_leer() { return schalter("KELVO_BENCH_MAIL_NUR_LEER"); }
inline bool nur_flags() { return schalter("KELVO_BENCH_MAIL_NUR_FLAGS"); }

inline Paarung abwechselnd(const std::function<double()>& wir, const std::function<double()>& sie) {
    return bench::abwechselnd(paare(), wir, sie);
}

inline void ausgeben(const char* was, const char* gegen, const Paarung& p, int n) {
    const double w = p.wir_median(), s = p.sie_median();
    const auto [lo, hi] = p.tempo_spanne();
    std::printf(
        "%-34s %10s (%6.0f Nachr./s) | %-30s %10s (%6.0f Nachr./s) | wir/sie Tempo %.2f "
        "(%.2f–%.2f)\n",
        was, dauer(w).c_str(), n / w, gegen, dauer(s).c_str(), n / s, p.tempo(), lo, hi);
}

struct Lauf {
    std::string stand;
    std::size_t geholt = 0;
    std::size_t aenderungen = 0;
};

// Sees each page's token, its number of changes and whether it is the last.
using Seitenblick = std::function<void(const std::string&, std::size_t, bool)>;

// The provider's pass as the engine drives it: pages until they hold
// sync::AENDERUNGEN_JE_STAPEL changes, then their messages in one request.
// Only an untimed run gets `je_seite`: keeping every token is no option
// (11 GB at 100,000 mails) and copying them is the bench's work, not ours.
inline Lauf abgleichen(mail::ImapAdapter& a, std::optional<std::string> stand,
                       const Seitenblick& je_seite = {}) {
    Lauf l;
    std::vector<std::string> ids;
    std::size_t gesammelt = 0;
    const auto holen = [&] {
        if (!ids.empty()) {
            auto r = a.fetch_message(ids);
            if (!r) std::cerr << "fetch: " << r.error().text() << "\n";
            if (r) l.geholt += r->size();
        }
        ids.clear();
        gesammelt = 0;
    };
    for (;;) {
        auto b = a.sync_folder("INBOX", core::SyncAnfrage{std::nullopt, stand});
        if (!b) {
            std::cerr << "sync: " << b.error().text() << "\n";
            break;
        }
        for (const auto& c : b->changes) {
            if (const auto* u = std::get_if<core::change::Upsert>(&c)) ids.push_back(u->id);
        }
        l.aenderungen += b->changes.size();
        gesammelt += b->changes.size();
        stand = std::move(b->new_state);
        if (je_seite) je_seite(*stand, b->changes.size(), !b->has_more);
        if (!b->has_more) break;
        if (gesammelt >= sync::AENDERUNGEN_JE_STAPEL) holen();
    }
    holen();
    l.stand = stand.value_or("");
    return l;
}

// The store's file after the first sync, and what the mails' text and their
// HTML form take in it (every mail here is text/plain, so all of that HTML is
// the copy generated from the text).
inline void ablage_ausmessen(const fs::path& datei) {
    sqlite3* h = nullptr;
    sqlite3_stmt* st = nullptr;
    std::int64_t text = 0, html = 0;
    if (sqlite3_open_v2(datei.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(h,
                           "SELECT coalesce(sum(length(CAST(body_text AS BLOB))), 0), "
                           "coalesce(sum(length(CAST(body_html AS BLOB))), 0) FROM message_bodies",
                           -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        text = sqlite3_column_int64(st, 0);
        html = sqlite3_column_int64(st, 1);
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    std::error_code ec;
    const auto groesse = fs::file_size(datei, ec);
    std::printf(
        "  Ablage nach dem ersten Abgleich: tarvex.db %.1f MB, darin body_text %.1f MB, "
        "body_html (aus text/plain erzeugt) %.1f MB\n",
        ec ? 0.0 : static_cast<double>(groesse) / 1e6, static_cast<double>(text) / 1e6,
        static_cast<double>(html) / 1e6);
}

inline store::Store frischer_speicher(const fs::path& datei) {
    for (const char* endung : {"", "-wal", "-shm"}) fs::remove(datei.string() + endung);
    auto s = store::store_oeffnen(datei);
    if (!s) throw std::runtime_error("store: " + s.error().text());
    if (auto r = store::store_add_account(*s, "a", "A", "a@x.de", "imap"); !r)
        throw std::runtime_error("konto");
    return std::move(*s);
}

// A command every 20 ms taking the core as every command does, from the
// start until `ende`: its waits for the core.
class Befehlsmesser {
  public:
    explicit Befehlsmesser(app::Betrieb& b)
        : faden_([this, kern = b.kern](std::stop_token stop) {
              while (!stop.stop_requested()) {
                  const auto t = Uhr::now();
                  { auto z = kern->sperren(); }
                  warten_.push_back(sekunden(Uhr::now() - t));
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          }) {}
    std::vector<double> ende() {
        faden_.request_stop();
        faden_.join();
        return std::move(warten_);
    }

  private:
    std::vector<double> warten_;
    std::jthread faden_;
};

// `leer`: what to print when no command was measured (nothing printed without it).
inline void warten_ausgeben(const char* was, std::vector<double> w, const char* leer = nullptr) {
    if (w.empty()) {
        if (leer) std::printf("  %s: %s\n", was, leer);
        return;
    }
    std::ranges::sort(w);
    const auto ueber = std::ranges::count_if(w, [](double x) { return x > 0.1; });
    std::printf("  %s (%zu Befehle): Warten Median %s, 95 %% %s, max %s; über 100 ms: %td\n", was,
                w.size(), dauer(w[w.size() / 2]).c_str(), dauer(w[w.size() * 95 / 100]).c_str(),
                dauer(w.back()).c_str(), ueber);
}

// The message of the first card and the mail Kel proposes for it.
constexpr std::string_view kKartenauftrag = "Schreib Bea, dass das Angebot passt.";

// Kel's instructions answered with a plain answer, the card's message with a
// send that needs approval, an assessment with one point, the routing of a
// chat message with "stays where it was sent".
inline std::string mock_regeln(const std::string& antwort, const std::string& konto) {
    const auto im_text = [](const nlohmann::json& j) {
        const auto s = nlohmann::json(j.dump()).dump();
        return s.substr(1, s.size() - 2);
    };
    return agent::test::mock_llm_antwortregel(
               "starts_with(body.messages[0].content, 'Ordne ausschließlich')",
               im_text({{"mode", "current"},
                        {"cardId", ""},
                        {"title", ""},
                        {"question", ""},
                        {"confidence", 1}})) +
           agent::test::mock_llm_antwortregel(
               "starts_with(body.messages[0].content, 'Du bist Kel, der persönliche Mitarbeiter')",
               im_text({{"antwort", antwort}, {"werkzeug", ""}, {"argumente", "{}"}})) +
           // Last match wins: the card's message after the general answer.
           agent::test::mock_llm_antwortregel(
               "starts_with(body.messages[0].content, 'Du bist Kel, der persönliche Mitarbeiter') "
               "&& contains(body.messages[-1].content, '\\\"nutzerauftrag\\\":\\\"" +
                   std::string(kKartenauftrag) + "\\\"')",
               im_text({{"antwort", ""},
                        {"werkzeug", "mail.senden"},
                        {"argumente", nlohmann::json{{"konto", konto},
                                                     {"an", {"bea@kelvo.test"}},
                                                     {"betreff", "Angebot"},
                                                     {"text", "Hallo Bea, das Angebot passt."}}
                                          .dump()}})) +
           agent::test::mock_llm_antwortregel(
               "starts_with(body.messages[0].content, 'Du bist der Assistent eines "
               "deutschsprachigen Geschäftspostfachs')",
               im_text({{"priority", "mittel"},
                        {"bullets", {"Ein Angebot."}},
                        {"needs_reply", false}}));
}

// Hands every call to the connection it wraps and keeps the requests: the
// anchor sends the same ones to the mock alone.
class Mitschnitt final : public agent::KiVerbindung {
  public:
    explicit Mitschnitt(std::shared_ptr<const agent::KiVerbindung> echt) : echt_(std::move(echt)) {}
    [[nodiscard]] std::string_view modell() const override { return echt_->modell(); }
    [[nodiscard]] std::expected<agent::Modellantwort, agent::ModellFehler> antwort_holen(
        const agent::Anfrage& a, std::stop_token s) const override {
        merken(a);
        return echt_->antwort_holen(a, std::move(s));
    }
    [[nodiscard]] std::expected<agent::Modellantwort, agent::ModellFehler>
    antwort_holen_mit_fortschritt(const agent::Anfrage& a, agent::Fortschritt f,
                                  std::stop_token s) const override {
        merken(a);
        return echt_->antwort_holen_mit_fortschritt(a, std::move(f), std::move(s));
    }
    [[nodiscard]] const agent::Verbindungsstempel& stempel() const override {
        return echt_->stempel();
    }
    [[nodiscard]] std::expected<agent::Websuchergebnis, agent::ModellFehler> websuche(
        std::string_view frage, std::stop_token s) const override {
        return echt_->websuche(frage, std::move(s));
    }
    [[nodiscard]] std::vector<agent::Anfrage> anfragen() const {
        std::lock_guard l(m_);
        return anfragen_;
    }

  private:
    void merken(const agent::Anfrage& a) const {
        std::lock_guard l(m_);
        anfragen_.push_back(a);
    }
    std::shared_ptr<const agent::KiVerbindung> echt_;
    mutable std::mutex m_;
    mutable std::vector<agent::Anfrage> anfragen_;
};

// The conversation's messages as the chat polls them; none when unreadable.
inline std::optional<nlohmann::json> gespraechsnachrichten(bench::Programmlauf& lauf,
                                                           const std::string& gespraech) {
    auto stand = lauf.befehl("agent_stand", R"({"gespraech":)" + gespraech + R"(,"lean":true})");
    if (!stand) return std::nullopt;
    auto j = core::json::parse(*stand);
    if (!j || !j->is_object() || !j->contains("nachrichten") || !(*j)["nachrichten"].is_array())
        return std::nullopt;
    return std::move((*j)["nachrichten"]);
}

// Whether Kel's answer `antwort` (none: an approval card) follows the user's
// message `text` in the conversation's state as the chat polls it.
inline bool beantwortet(bench::Programmlauf& lauf, const std::string& gespraech,
                        const std::string& text, const std::optional<std::string>& antwort) {
    const auto nachrichten = gespraechsnachrichten(lauf, gespraech);
    if (!nachrichten) return false;
    bool gefragt = false;
    for (const auto& m : *nachrichten) {
        if (m.value("rolle", "") == "nutzer" && m.value("text", "") == text) gefragt = true;
        if (!gefragt) continue;
        if (antwort ? m.value("rolle", "") == "assistent" && m.value("text", "") == *antwort
                    : m.value("rolle", "") == "freigabe")
            return true;
    }
    return false;
}

// The mails in tarvex.db, read on a connection of the bench's own.
inline std::int64_t gespeicherte(const fs::path& daten) {
    sqlite3* h = nullptr;
    sqlite3_stmt* st = nullptr;
    std::int64_t n = 0;
    if (sqlite3_open_v2((daten / "tarvex.db").c_str(), &h, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK &&
        sqlite3_prepare_v2(h, "SELECT count(*) FROM messages", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(h);
    return n;
}

// The newest mail's id, as the list's first row shows it.
inline std::optional<std::string> neueste(const fs::path& daten) {
    sqlite3* h = nullptr;
    sqlite3_stmt* st = nullptr;
    std::optional<std::string> id;
    if (sqlite3_open_v2((daten / "tarvex.db").c_str(), &h, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK &&
        sqlite3_prepare_v2(h, "SELECT id FROM messages ORDER BY received_at DESC LIMIT 1", -1, &st,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        id = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(h);
    return id;
}

// The pass, the drain and the embedding backlog all done (the core taken
// only once the drain's own figure says every mail is searchable).
inline bool abgleich_fertig(bench::Programmlauf& lauf, std::uint64_t n) {
    if (lauf.dokumente() < n) return false;
    auto z = lauf.betrieb().kern->sperren();
    if (!z) return true;
    auto& k = (*z)->api;
    const auto offen = search::embed_queue_offen(k.haupt.speicher, k.haupt.einbettrest);
    return offen && *offen == 0 && search::suchindex_ausstehend(k.index) == 0;
}

// One chat message from the send until its answer stands in the state, the
// state polled as often as it answers; none when no answer came in time.
inline std::optional<double> karte_abwarten(bench::Programmlauf& lauf, const std::string& text,
                                            const std::optional<std::string>& antwort) {
    // Each message in a conversation of its own, as the chat's "new conversation" makes it.
    auto neu = lauf.befehl("agent_gespraech_neu", R"({"titel":"Neues Gespräch"})");
    if (!neu) return std::nullopt;
    const std::string gespraech = *neu;
    const auto t = Uhr::now();
    if (!lauf.befehl("agent_senden",
                     nlohmann::json{{"text", text}, {"gespraech", std::stoll(gespraech)}}.dump()))
        return std::nullopt;
    for (const auto ende = t + std::chrono::minutes(2); Uhr::now() < ende;)
        if (beantwortet(lauf, gespraech, text, antwort)) return sekunden(Uhr::now() - t);
    std::cerr << "keine Antwort auf: " << text << "\n";
    // What the chat shows instead, for the one who reads the row.
    if (const auto nachrichten = gespraechsnachrichten(lauf, gespraech))
        for (const auto& m : *nachrichten)
            std::cerr << "  " << m.value("rolle", "") << ": " << m.value("text", "").substr(0, 200)
                      << "\n";
    return std::nullopt;
}

// The first chat card right after the connect, and the next ones while the
// sync's background work goes on, each round on a fresh runtime; beside the
// mock's own round trips for the requests of one card.
inline void erste_karte_messen(int n, const fs::path& ordner, const std::string& benutzer,
                               const mail::Einstellungen& konto, const mail::Geheimnisse& geheim) {
    const std::string antwort = "Hallo zurück, der Stand ist aktuell.";
    agent::test::MockLlm mock(ordner, mock_regeln(antwort, benutzer));
    if (!mock.bereit()) {
        std::cerr << "mock-llm: " << mock.protokoll() << "\n";
        return;
    }
    std::vector<double> erste, weitere;
    std::shared_ptr<Mitschnitt> mitschnitt;
    std::shared_ptr<const agent::KiVerbindung> echt;
    for (int runde = 0; runde < paare(); ++runde) {
        bench::Programmlauf lauf(ordner / "karte");
        lauf.mitarbeiter_starten(mock.basis(), "mock-modell");
        // The automatic assessment at a pace that has it working through the wait.
        lauf.einschaetzung_starten({std::chrono::milliseconds(200), 0, 3});
        // The program has been open a moment: the co-worker's first cycle ran.
        for (const auto ende = Uhr::now() + std::chrono::minutes(1);
             !fs::exists(ordner / "karte" / "mitarbeiter.db") && Uhr::now() < ende;)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        (void)beantwortet(lauf, "1", "", antwort);
        if (!lauf.verbinden(benutzer, konto, geheim)) return;
        std::jthread abgleich([&lauf, n] { (void)lauf.bis_alle(static_cast<std::uint64_t>(n)); });
        // The page reloaded once the pass has stored its first mails: its
        // reading pane asks for the newest mail's assessment while the user
        // writes.
        for (const auto ende = Uhr::now() + std::chrono::minutes(1);
             gespeicherte(ordner / "karte") == 0 && Uhr::now() < ende;)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::jthread seite([&lauf, &ordner] {
            if (auto id = neueste(ordner / "karte")) (void)lauf.einschaetzen(*id);
        });
        auto w = karte_abwarten(lauf, std::string(kKartenauftrag), std::nullopt);
        if (!w) return;
        erste.push_back(*w);
        // The next messages, one every half second, until the drain has made
        // every mail searchable and the embedding backlog is empty; at most
        // 40 a run, as the day's model calls are limited.
        bool fertig = false;
        for (int i = 0; i < 40 && !fertig; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            auto v = karte_abwarten(lauf, "Und danach? Frage " + std::to_string(i + 1), antwort);
            if (!v) return;
            weitere.push_back(*v);
            fertig = abgleich_fertig(lauf, static_cast<std::uint64_t>(n));
        }
        if (runde + 1 == paare() && lauf.betrieb().modell) {
            // One more card with its requests kept, untimed.
            {
                auto slot = lauf.betrieb().modell->sperren();
                echt = **slot;
                if (echt) {
                    mitschnitt = std::make_shared<Mitschnitt>(echt);
                    **slot = mitschnitt;
                }
            }
            if (echt) {
                (void)karte_abwarten(lauf, "Noch eine Frage", antwort);
                **lauf.betrieb().modell->sperren() = echt;
            }
        }
    }
    // Its program's files are no part of the rows after it.
    fs::remove_all(ordner / "karte");
    // The anchor: the same requests sent to the mock alone, one card's worth.
    std::vector<double> anker;
    const auto anfragen = mitschnitt ? mitschnitt->anfragen() : std::vector<agent::Anfrage>{};
    for (int i = 0; i < 20 && !anfragen.empty(); ++i) {
        const auto t = Uhr::now();
        for (const auto& a : anfragen) (void)echt->antwort_holen(a);
        anker.push_back(sekunden(Uhr::now() - t));
    }
    if (erste.empty() || anker.empty()) return;
    const double a = bench::median(anker), e = bench::median(erste), f = bench::median(weitere);
    const double laengste = weitere.empty() ? 0.0 : *std::ranges::max_element(weitere);
    std::printf(
        "Erste Freigabekarte nach dem Verbinden %6s (%zu, längste %s) | mock-llm, %zu Anfragen "
        "der Karte %10s | wir/Modell %.2f\n"
        "  folgende Karten bis Nachtrag und Einbettung fertig: Median %s (%zu, längste %s), "
        "wir/Modell %.2f\n",
        dauer(e).c_str(), erste.size(), dauer(*std::ranges::max_element(erste)).c_str(),
        anfragen.size(), dauer(a).c_str(), e / a, dauer(f).c_str(), weitere.size(),
        dauer(laengste).c_str(), f / a);
}

}  // namespace kelvo::bench::mailmessung
