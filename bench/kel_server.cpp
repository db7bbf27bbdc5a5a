// The Kel-Server client against its fake (HTTPS on loopback): GET "/me" through the
// authorised request and the record reader beside a bare HttpKlient::get of the same URL on a
// kept-alive connection; a Page of Approval records near 2 MiB read by our reader beside
// nlohmann's parse of the same bytes; the event-stream parser over a 4 MiB stream in chunks of
// 1, 16 and 16,384 bytes beside a memchr scan for line feeds; 1,000 and 10,000 "text" events of
// 20 bytes through the parser, the run, the live state's mirroring and two subscribers beside
// the parser alone, with the cost per event at 10,000 against that at 1,000 (mirroring must not
// copy the whole answer per event); the knowledge batches of 10,000 memories of 8,000 UTF-16 units
// beside the credential pattern alone over the same titles and texts. Best of the rounds, and the
// ratio ours / reference.
//
// KELVO_BENCH_RUNDEN chooses the rounds (default 20).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "auth/kel_server.hpp"
#include "auth/testdata/kel_server_fake.hpp"
#include "bench/bestzeit.hpp"
#include "mitarbeiter/kel_server/laeufe.hpp"
#include "mitarbeiter/kel_server/live.hpp"
#include "mitarbeiter/kel_server/wissen.hpp"
#include "mitarbeiter/verteiler/aufbau_einsetzen.hpp"
#include "platform/fenster/fenster_kanal.hpp"

using namespace kelvo;

namespace {

[[noreturn]] void abbruch(const std::string& text) {
    std::fprintf(stderr, "kelvo_bench_kel_server: %s\n", text.c_str());
    std::exit(1);
}

void zeile(const char* name, double ours, double ref) {
    std::printf("%-40s %12.3f %12.3f %8.2f\n", name, ours, ref, ours / ref);
}

std::string freigabenseite() {
    std::string s = R"({"items":[)";
    for (int i = 0; s.size() < 2'000'000; ++i) {
        if (i > 0) s += ',';
        s +=
            R"({"id":"a-)" + std::to_string(i) +
            R"(","job_id":"j-1","tool":"mail.senden","args":{"an":["anna@example.org"],"betreff":"Angebot )" +
            std::to_string(i) +
            R"("},"decision":"offen","can_decide":true,"required_approver":null,"created_at":"2026-12-19T08:00:00Z","job_status":"waiting_approval"})";
    }
    return s + "]}";
}

std::string ereignisstrom() {
    std::string s;
    for (int i = 1; s.size() < 4u * 1024 * 1024; ++i)
        s += "event: text\nid: " + std::to_string(i) + "\ndata: {\"delta\":\"" +
             std::string(200, 'w') + "\"}\n\n";
    return s;
}

std::string textereignisse(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i)
        s += "event: text\nid: " + std::to_string(i) + "\ndata: {\"text\":\"" +
             std::string(20, 'w') + "\"}\n\n";
    return s;
}

// The run's events as the run task takes them, with two pages subscribed to the conversation.
double lauf_durch_live(const std::string& strom, int runden) {
    std::size_t gesendet = 0;
    auto seite = std::make_shared<platform::Kanal>([&](std::string r) {
        gesendet += r.size();
        return true;
    });
    const auto a = mitarbeiter::kel_live_abonnieren("main", 1, seite);
    const auto b = mitarbeiter::kel_live_abonnieren("kel-chat", 1, seite);
    const double ms = bench::bestzeit_ms(runden, [&] {
        mitarbeiter::KelServerLauf lauf;
        lauf.id = 1;
        lauf.gespraech = 1;
        mitarbeiter::kel_live_lauf_spiegeln(lauf);
        auth::KelEreignisPuffer p;
        for (std::size_t i = 0; i < strom.size(); i += 16'384) {
            auto r = auth::kel_ereignisse_lesen(p, std::string_view(strom).substr(i, 16'384));
            if (!r) abbruch(r.error().text());
            for (const auto& e : *r) {
                (void)mitarbeiter::kel_lauf_ereignis_einarbeiten(lauf, e);
                mitarbeiter::kel_live_lauf_spiegeln(lauf);
            }
        }
        mitarbeiter::kel_live_eintrag_aktualisieren(1);
    });
    mitarbeiter::kel_live_abbestellen(a);
    mitarbeiter::kel_live_abbestellen(b);
    if (gesendet == 0) abbruch("nichts an die Seiten gesendet");
    return ms;
}

double nur_parser(const std::string& strom, int runden) {
    return bench::bestzeit_ms(runden, [&] {
        auth::KelEreignisPuffer p;
        std::size_t n = 0;
        for (std::size_t i = 0; i < strom.size(); i += 16'384) {
            auto r = auth::kel_ereignisse_lesen(p, std::string_view(strom).substr(i, 16'384));
            if (!r) abbruch(r.error().text());
            n += r->size();
        }
        if (n == 0) abbruch("keine Ereignisse");
    });
}

// Admissible memories whose texts are words and numbers, as notes are.
nlohmann::json erinnerungen(int n) {
    std::string text;
    while (text.size() < 7'990) text += "Termin mit Frau Berger am 12. Mai wegen Angebot 4711; ";
    text.resize(8'000, '.');
    auto liste = nlohmann::json::array();
    for (int i = 1; i <= n; ++i)
        liste.push_back(
            {{"erinnerung", i},
             {"version", i},
             {"aktuell", i},
             {"beleg", i},
             {"thema", "Kunde Berger"},
             {"schluessel", "Angebot " + std::to_string(i)},
             {"text", text},
             {"widerspruch", false},
             {"pflege",
              {{"gueltigBis", nullptr}, {"erneutPruefen", false}, {"zustand", "aus_chat"}}},
             {"einordnung", {{"art", "fakt"}, {"zustand", "aktiv"}}}});
    return liste;
}

}  // namespace

int main() {
    kelvo::mitarbeiter::kel_aufbau_einsetzen();
    if (!std::getenv("KELVO_SOURCE_DIR")) ::setenv("KELVO_SOURCE_DIR", KELVO_QUELLORDNER, 1);
    const int runden = bench::runden_lesen(20);
    std::printf("%-40s %12s %12s %8s\n", "", "Kelvo ms", "Bezug ms", "Faktor");

    {
        auth::test::KelServerFake fake;
        if (!fake.bereit()) abbruch("der Kel-Server-Fake startet nicht");
        auto s =
            auth::kel_server_schluesselzugang_bauen(fake.basis(), auth::test::kKelTestSchluessel);
        if (!s) abbruch(s.error().text());
        const auto zugang = auth::KelServerZugang::aus_schluessel(std::move(*s));
        const auto roh = zugang.client;
        const platform::Kopfzeilen kopf{
            {"Authorization", std::string("Bearer ") + auth::test::kKelTestSchluessel}};
        // Both sides once before timing, so that each has its connection open.
        (void)auth::kel_server_identitaet_abrufen(zugang);
        (void)roh.get(fake.basis() + "/me", kopf);
        const double ours = bench::bestzeit_ms(runden, [&] {
            if (!auth::kel_server_identitaet_abrufen(zugang)) abbruch("GET /me");
        });
        const double ref = bench::bestzeit_ms(runden, [&] {
            if (!roh.get(fake.basis() + "/me", kopf)) abbruch("GET /me roh");
        });
        zeile("GET /me", ours, ref);
    }

    const std::string seite = freigabenseite();
    const double lesen = bench::bestzeit_ms(runden, [&] {
        if (!auth::kel_record_lesen<auth::Page<auth::Approval>>(seite)) abbruch("Seite");
    });
    const double parse = bench::bestzeit_ms(runden, [&] {
        if (nlohmann::json::parse(seite, nullptr, false).is_discarded()) abbruch("Seite");
    });
    zeile(("Page<Approval> " + std::to_string(seite.size()) + " B").c_str(), lesen, parse);

    const std::string strom = ereignisstrom();
    const double scan = bench::bestzeit_ms(runden, [&] {
        std::size_t n = 0;
        for (const char* p = strom.data();
             (p = static_cast<const char*>(std::memchr(p, '\n', strom.data() + strom.size() - p)));
             ++p)
            ++n;
        if (n == 0) abbruch("scan");
    });
    for (const std::size_t stueck : {std::size_t{1}, std::size_t{16}, std::size_t{16'384}}) {
        const double ours = bench::bestzeit_ms(std::max(1, runden / 4), [&] {
            auth::KelEreignisPuffer p;
            std::size_t n = 0;
            for (std::size_t i = 0; i < strom.size(); i += stueck) {
                auto r = auth::kel_ereignisse_lesen(p, std::string_view(strom).substr(i, stueck));
                if (!r) abbruch(r.error().text());
                n += r->size();
            }
            if (n == 0) abbruch("keine Ereignisse");
        });
        zeile(("Ereignisse in Stücken von " + std::to_string(stueck)).c_str(), ours, scan);
    }

    double je_ereignis[2] = {0, 0};
    int i = 0;
    for (const int n : {1'000, 10'000}) {
        const auto strom = textereignisse(n);
        const double ours = lauf_durch_live(strom, std::max(1, runden / 4));
        const double ref = nur_parser(strom, std::max(1, runden / 4));
        zeile(("Lauf, Spiegel, 2 Seiten: " + std::to_string(n) + " Texte").c_str(), ours, ref);
        je_ereignis[i++] = ours / n;
    }
    std::printf("%-40s %12.5f %12.5f %8.2f\n", "ms je Ereignis 10.000 / 1.000", je_ereignis[1],
                je_ereignis[0], je_ereignis[1] / je_ereignis[0]);

    const auto eintraege = erinnerungen(10'000);
    const int wenige = std::max(1, runden / 10);
    const double pakete = bench::bestzeit_ms(wenige, [&] {
        auto a = mitarbeiter::kel_wissenspakete_bilden(eintraege, "kelvo:u1:kreis:1", 1);
        if (!a || a->accepted != 10'000) abbruch("Wissenspakete");
    });
    const double muster = bench::bestzeit_ms(wenige, [&] {
        std::size_t treffer = 0;
        for (const auto& e : eintraege) {
            treffer += mitarbeiter::zugangsdaten_muster_trifft(
                "Kunde Berger: " + e["schluessel"].get_ref<const std::string&>());
            treffer +=
                mitarbeiter::zugangsdaten_muster_trifft(e["text"].get_ref<const std::string&>());
        }
        if (treffer != 0) abbruch("Muster");
    });
    zeile("Wissenspakete 10.000 x 8.000 Zeichen", pakete, muster);
    return 0;
}
