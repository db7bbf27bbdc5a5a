// Costs of the research code, each beside the bare work it rests on, with the ratio:
// - `webseite_quelle_bauen` on a 1 MiB HTML page, beside gumbo's parse of the same page alone;
// - `oeffentliche_url_pruefen` on 100,000 mixed addresses, beside `core::Url::lesen` of the
//   same texts.
//
// KELVO_BENCH_RUNDEN the rounds (best of, 5).

#include <gumbo.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/internet/oeffentlich.hpp"
#include "app/internet/webseite.hpp"
#include "bench/bestzeit.hpp"

using namespace kelvo;

namespace {

// The ratio is ms over bezug_ms, so above 1 the measured function costs more than its reference;
// 30 ms beside 20 ms prints x1.50.
void zeile(const char* was, double ms, double bezug_ms) {
    std::printf("%-58s %10.3f ms  %10.3f ms  x%.2f\n", was, ms, bezug_ms, ms / bezug_ms);
}

// A page as news sites build them: head, navigation, a long article, a footer, scripts.
std::string seite_bauen() {
    std::string s =
        "<!doctype html><html><head><title>Eine lange Seite</title>"
        "<style>p{margin:0}</style><script>var x = 1;</script></head><body>"
        "<header><nav><a href=/>Start</a> <a href=/a>A</a></nav></header><main>";
    // The loop stops only once the text has reached 1,048,000 bytes, so the resize below can only
    // shorten it. That cut may fall in the middle of the last article, even inside a tag, before
    // the closing tags are appended.
    for (int i = 0; s.size() < 1'048'000; ++i) {
        s += "<article><h2>Abschnitt " + std::to_string(i) +
             "</h2><p>Ein Absatz mit <b>fettem</b> "
             "und <a href=\"/x\">verlinktem</a> Text, Umlauten wie äöü und etwas Länge.</p>"
             "<ul><li>eins</li><li>zwei</li></ul><form><input name=q></form></article>";
    }
    s.resize(1'048'000);
    return s + "</main><footer>Fuß</footer></body></html>";
}

std::vector<std::string> adressen_bauen() {
    // Each pattern must hold exactly one %d, because it is used as the format string with a single
    // int.
    const char* muster[] = {"https://example.org/a?b=%d", "http://10.0.0.%d/",
                            "http://intranet%d/x",        "https://[2001:db8::%d]/",
                            "ftp://example.org/%d",       "https://seite%d.beispiel.de:443/#f",
                            "http://2130706433/%d",       "https://bücher%d.example.de/"};
    std::vector<std::string> a;
    char puffer[128];
    for (int i = 0; i < 100'000; ++i) {
        std::snprintf(puffer, sizeof puffer, muster[i % 8], i % 250);
        a.emplace_back(puffer);
    }
    return a;
}

}  // namespace

int main() {
    const int n = bench::runden_lesen(5);
    const std::string seite = seite_bauen();
    const auto url = core::Url::lesen("https://seite.beispiel.de/artikel").value();
    const double bauen = bench::bestzeit_ms(n, [&] {
        // A failed build aborts, so the time of an early error return never enters the result.
        if (!app::webseite_quelle_bauen(url, "text/html", seite)) std::abort();
    });
    const double gumbo = bench::bestzeit_ms(n, [&] {
        GumboOutput* o =
            gumbo_parse_with_options(&kGumboDefaultOptions, seite.data(), seite.size());
        // Freeing the tree belongs to the timed work and keeps the rounds from piling up memory.
        gumbo_destroy_output(&kGumboDefaultOptions, o);
    });

    const auto adressen = adressen_bauen();
    std::size_t angenommen = 0;
    const double tor = bench::bestzeit_ms(n, [&] {
        // Reset per round, so the printed count is that of one pass over the list and not the sum
        // of the rounds.
        angenommen = 0;
        for (const auto& a : adressen) angenommen += app::oeffentliche_url_pruefen(a).has_value();
    });
    std::size_t gelesen = 0;
    const double lesen = bench::bestzeit_ms(n, [&] {
        gelesen = 0;
        for (const auto& a : adressen) gelesen += core::Url::lesen(a).has_value();
    });

    // The 13 columns match a number of width 10 followed by " ms" in the rows below.
    std::printf("%-58s %13s  %13s  %s\n", "", "Kelvo", "Bezug", "Verhältnis");
    zeile("webseite_quelle_bauen (1 MiB HTML) / gumbo parse", bauen, gumbo);
    zeile("oeffentliche_url_pruefen (100,000) / core::Url::lesen", tor, lesen);
    std::printf("(%zu of %zu addresses pass the gate, %zu parse)\n", angenommen, adressen.size(),
                gelesen);
    return 0;
}
