// Stored sign-ins against a real gnome-keyring (a private D-Bus session of
// its own): store, load and remove a sign-in of 1 and of 3 pieces, beside the
// same bytes stored, looked up and cleared directly as single secrets through
// libsecret (one call per entry, the least any format could cost). Prints the
// mean time of each and the ratio ours / direct.
//
// KELVO_BENCH_RUNDEN chooses the rounds (default 20).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "auth/speicher.hpp"
#include "bench/bestzeit.hpp"
#include "platform/testdata/schluesselbund_sitzung.hpp"

using namespace kelvo;
using Uhr = std::chrono::steady_clock;

namespace {

[[noreturn]] void abbruch(const std::string& text) {
    std::fprintf(stderr, "kelvo_bench_auth: %s\n", text.c_str());
    std::exit(1);
}

// Mean time of `f` over the rounds; `vorher` runs untimed before each.
template <class V, class F>
double messen_ms(int runden, V&& vorher, F&& f) {
    Uhr::duration summe{};
    for (int i = 0; i < runden; ++i) {
        vorher();
        const auto anfang = Uhr::now();
        f();
        summe += Uhr::now() - anfang;
    }
    return std::chrono::duration<double, std::milli>(summe).count() / runden;
}

// The pieces the format writes for a token of this length: the head and the
// rest of the JSON in entries of 1,248 characters.
std::vector<std::string> stuecke(const std::string& token) {
    const std::string json = R"({"refresh_token":")" + token + "\"}";
    std::vector<std::string> aus;
    for (std::size_t i = 0; i < json.size(); i += 1248) aus.push_back(json.substr(i, 1248));
    return aus;
}

}  // namespace

int main() {
    if (!std::getenv("KELVO_SOURCE_DIR")) ::setenv("KELVO_SOURCE_DIR", KELVO_QUELLORDNER, 1);
    auto& sitzung = platform::test::gemeinsame_sitzung();
    if (!sitzung.bereit()) abbruch("kein gnome-keyring in privater Sitzung");
    const int runden = bench::runden_lesen(20);

    auto speicher = platform::schluesselbund_secret_service();
    const auth::Anmeldeablage ablage{"Fenra Kelvo Bench", speicher};
    const std::string roh_dienst = "Fenra Kelvo Bench roh";

    std::printf("%-28s %12s %12s %8s\n", "", "Kelvo ms", "direkt ms", "Faktor");
    for (const std::size_t laenge : {1000u, 3000u}) {
        const std::string token(laenge, 't');
        const auto teile = stuecke(token);
        const auth::Anmeldung anmeldung{"bench@example.com", "", token, 0};

        const auto nichts = [] {};
        const auto ablegen_ = [&] {
            if (!auth::anmeldung_ablegen(ablage, anmeldung)) abbruch("ablegen");
        };
        const double ablegen = messen_ms(runden, nichts, ablegen_);
        const double laden = messen_ms(runden, nichts, [&] {
            if (!auth::abgelegte_anmeldung_laden(ablage, anmeldung.name)) abbruch("laden");
        });
        const double entfernen = messen_ms(runden, ablegen_, [&] {
            if (!auth::abgelegte_anmeldung_entfernen(ablage, anmeldung.name)) abbruch("entfernen");
        });

        const auto name = [&](std::size_t i) { return "roh#" + std::to_string(i); };
        const auto roh_schreiben = [&] {
            for (std::size_t i = 0; i < teile.size(); ++i)
                if (!speicher->schreiben(roh_dienst, name(i), teile[i])) abbruch("roh schreiben");
        };
        const double roh_ablegen = messen_ms(runden, nichts, roh_schreiben);
        const double roh_laden = messen_ms(runden, nichts, [&] {
            for (std::size_t i = 0; i < teile.size(); ++i)
                if (!speicher->lesen(roh_dienst, name(i))) abbruch("roh lesen");
        });
        const double roh_entfernen = messen_ms(runden, roh_schreiben, [&] {
            for (std::size_t i = 0; i < teile.size(); ++i)
                if (!speicher->entfernen(roh_dienst, name(i))) abbruch("roh entfernen");
        });

        const auto zeile = [](const std::string& was, double a, double b) {
            std::printf("%-28s %12.2f %12.2f %8.2f\n", was.c_str(), a, b, b > 0 ? a / b : 0.0);
        };
        const auto n = std::to_string(teile.size()) + (teile.size() == 1 ? " Stück" : " Stücke");
        zeile("ablegen, " + n, ablegen, roh_ablegen);
        zeile("laden, " + n, laden, roh_laden);
        zeile("entfernen, " + n, entfernen, roh_entfernen);
        (void)auth::abgelegte_anmeldung_entfernen(ablage, anmeldung.name);
        for (std::size_t i = 0; i < teile.size(); ++i)
            (void)speicher->entfernen(roh_dienst, name(i));
    }
    return 0;
}
