// Mail composition at the sizes users meet: the MIME builder with one 25 MB
// attachment and with 20 inline images (data: addresses in the HTML), each
// beside OpenSSL's EVP_EncodeBlock over the same bytes in the same run (the
// Base64 floor every builder must pay), and the signature sanitiser on a
// 1,000,000-byte signature beside gumbo's parse of the same text alone. Each
// figure is the best of several runs; the ratio is ours over the floor.
//
// KELVO_BENCH_RUNDEN picks the number of runs (5).

#include <gumbo.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "app/komposition/base64.hpp"
#include "app/komposition/kel_hinweis.hpp"
#include "app/komposition/mime.hpp"
#include "app/komposition/signaturen.hpp"

using namespace kelvo;

namespace {

using Uhr = std::chrono::steady_clock;

int runden() {
    const char* r = std::getenv("KELVO_BENCH_RUNDEN");
    return r ? std::max(1, std::atoi(r)) : 5;
}

// The best time of `n` runs in milliseconds.
template <class F>
double bestzeit(F f) {
    double beste = 1e300;
    for (int i = 0; i < runden(); ++i) {
        const auto anfang = Uhr::now();
        f();
        beste =
            std::min(beste, std::chrono::duration<double, std::milli>(Uhr::now() - anfang).count());
    }
    return beste;
}

std::string zufall(std::size_t n, unsigned saat) {
    std::mt19937 g(saat);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(g());
    return s;
}

// The floor: OpenSSL's encoder over every part, one call per part.
double base64_boden(const std::vector<std::string>& teile) {
    std::vector<unsigned char> aus;
    return bestzeit([&] {
        for (const auto& t : teile) {
            aus.resize((t.size() + 2) / 3 * 4 + 1);
            EVP_EncodeBlock(aus.data(), reinterpret_cast<const unsigned char*>(t.data()),
                            static_cast<int>(t.size()));
        }
    });
}

void zeile(const char* name, double wir, double boden, const char* bodenname, std::size_t bytes) {
    std::printf("%-34s %9.2f ms  %8.1f MB/s | %-22s %9.2f ms | Verhältnis %5.2f\n", name, wir,
                static_cast<double>(bytes) / 1e6 / (wir / 1000.0), bodenname, boden, wir / boden);
}

app::MimeNachricht grundnachricht() {
    app::MimeNachricht n;
    n.von = "ich@example.org";
    n.an = {"a@example.org", "b@example.org"};
    n.betreff = "Angebot für das Frühjahr";
    n.text = "Hallo,\n\nanbei das Angebot.\n\nGrüße";
    n.html = "<p>Hallo,</p><p>anbei das Angebot.</p><p>Grüße</p>";
    return n;
}

void grosser_anhang() {
    auto n = grundnachricht();
    n.anhaenge.push_back({"Angebot.pdf", "application/pdf", zufall(25u << 20, 1)});
    std::size_t laenge = 0;
    const double wir = bestzeit([&] { laenge = app::mime_build_mixed(n, 0, "kp-1-2-3").size(); });
    const double boden = base64_boden({n.anhaenge[0].daten});
    zeile("mime_build_mixed, 25 MB Anhang", wir, boden, "EVP_EncodeBlock",
          n.anhaenge[0].daten.size());
    if (laenge == 0) std::abort();
}

void inline_bilder() {
    auto n = grundnachricht();
    std::vector<std::string> bilder;
    n.html = "<p>Bilder:</p>";
    for (unsigned i = 0; i < 20; ++i) {
        bilder.push_back(zufall(200'000, 10 + i));
        n.html += "<p><img src=\"data:image/png;base64," + app::base64_kodieren(bilder.back()) +
                  "\" alt=\"Bild\"></p>";
    }
    std::size_t summe = 0;
    for (const auto& b : bilder) summe += b.size();
    std::size_t laenge = 0;
    const double wir = bestzeit([&] { laenge = app::mime_build_mixed(n, 0, "kp-1-2-3").size(); });
    const double boden = base64_boden(bilder);
    zeile("mime_build_mixed, 20 Inline-Bilder", wir, boden, "EVP_EncodeBlock", summe);
    if (laenge == 0) std::abort();
}

std::string signatur_megabyte() {
    const std::string stueck =
        "<table cellpadding=\"0\" cellspacing=\"0\" style=\"border-collapse: collapse\"><tr>"
        "<td style=\"padding-right: 12px; vertical-align: top\"><img src=\"https://firma.example/"
        "logo.png\" width=\"80\" height=\"40\" alt=\"Firma\"></td><td style=\"font-family: Arial; "
        "font-size: 13px; color: #333333\"><b>Anna Beispiel</b><br><span style=\"color: #777777; "
        "position: absolute\">Einkauf</span><br><a href=\"mailto:anna@firma.example\" "
        "onclick=\"x()\">anna@firma.example</a> · <a href=\"tel:+4930123456\">+49 30 123456</a>"
        "<br><a href=\"https://firma.example\" target=\"_blank\">firma.example</a><!-- x -->"
        "<script>track()</script><font face=\"Arial\" size=\"1\">Sitz: Berlin · HRB 12345</font>"
        "</td></tr></table>\n";
    std::string s;
    while (s.size() + stueck.size() <= app::kSignaturGrenze) s += stueck;
    s.append(app::kSignaturGrenze - s.size(), ' ');
    return s;
}

void signatur() {
    const std::string html = signatur_megabyte();
    std::size_t laenge = 0;
    const double wir = bestzeit([&] { laenge = app::signatur_html_bereinigen(html).size(); });
    GumboOptions o = kGumboDefaultOptions;
    o.max_errors = 0;
    o.fragment_context = GUMBO_TAG_BODY;
    const double boden = bestzeit([&] {
        GumboOutput* a = gumbo_parse_with_options(&o, html.data(), html.size());
        gumbo_destroy_output(&o, a);
    });
    zeile("signatur_html_bereinigen, 1 MB", wir, boden, "gumbo_parse allein", html.size());
    if (laenge == 0) std::abort();
}

// A 1 MB body that holds an earlier block and a quote: parsed twice (clean-up,
// then the insertion before the quote), written back twice.
void hinweis() {
    std::string html = "<div data-kel-mail-disclosure=\"1\">alt</div><p>Neu</p><blockquote>";
    const std::string absatz =
        "<p style=\"margin:0\">Sehr geehrte Frau Beispiel, anbei die <b>Unterlagen</b> zum "
        "Angebot.</p>\n";
    while (html.size() + absatz.size() < 1'000'000) html += absatz;
    html += "</blockquote>";
    app::SignaturDto s;
    s.name = "Büro";
    s.html = "<p>Anna Beispiel</p>";
    const app::Disclosure d{"Anna Beispiel"};
    if (!app::kel_avatar_png()) std::abort();
    std::size_t laenge = 0;
    const double wir = bestzeit(
        [&] { laenge = app::hinweis_und_signatur_einsetzen("", html, &s, &d)->html.size(); });
    GumboOptions o = kGumboDefaultOptions;
    o.max_errors = 0;
    const double boden = bestzeit([&] {
        GumboOutput* a = gumbo_parse_with_options(&o, html.data(), html.size());
        gumbo_destroy_output(&o, a);
    });
    zeile("hinweis_und_signatur_einsetzen, 1 MB", wir, boden, "gumbo_parse allein", html.size());
    if (laenge == 0) std::abort();
}

}  // namespace

int main() {
    grosser_anhang();
    inline_bilder();
    signatur();
    hinweis();
    return 0;
}
