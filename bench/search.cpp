// The search index at the size of a large mailbox: indexing 100,000 generated
// German and English mails into the full-text part on disk (mails per second,
// commit included), and the vector part with 100,000 vectors of width 384
// (adds per second, searches per second and recall@10), each search beside an
// exact brute-force search over the same vectors with the ratio of the two.
//
// The vectors lie around 1,000 centres, as embeddings of real mail do; on
// structureless noise every approximate index does worse.
//
// KELVO_BENCH_MAILS and KELVO_BENCH_VEKTOREN choose the sizes (100000 each);
// KELVO_BENCH_ORDNER the directory for the index (default: the system's temp
// directory).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "search/suchindex.hpp"

namespace fs = std::filesystem;
using namespace kelvo;

namespace {

using Uhr = std::chrono::steady_clock;

// Being [[noreturn]], it lets both pruefen overloads carry on as if the result held a value.
// std::exit skips the clean-up at the end of main, so an index folder may stay behind;
// xapian_messen removes it at the next run.
[[noreturn]] void abbruch(const std::string& text) {
    std::fprintf(stderr, "kelvo_bench_search: %s\n", text.c_str());
    std::exit(1);
}

// Unwraps a result by moving the value out, which also serves types that can't be copied, such as
// an index handle might be. An error ends the program with `was` in front of its text.
template <class T>
T pruefen(std::expected<T, search::SearchError> r, const char* was) {
    if (!r) abbruch(std::string(was) + ": " + r.error().text());
    return std::move(*r);
}
void pruefen(std::expected<void, search::SearchError> r, const char* was) {
    if (!r) abbruch(std::string(was) + ": " + r.error().text());
}

// An unset or empty variable gives the default. Text that doesn't start with a number gives 0,
// which main takes as leaving that part out.
std::size_t zahl_aus_umgebung(const char* name, std::size_t vorgabe) {
    const char* wert = std::getenv(name);
    if (wert == nullptr || *wert == '\0') return vorgabe;
    return static_cast<std::size_t>(std::strtoull(wert, nullptr, 10));
}

double sekunden(Uhr::duration d) { return std::chrono::duration<double>(d).count(); }

// --- mails ---------------------------------------------------------------------------------

const std::vector<std::string> deutsche_woerter = {
    "der",         "die",       "und",          "nicht",      "mit",         "für",
    "auf",         "Rechnung",  "Angebot",      "Termin",     "Besprechung", "Lieferung",
    "Vertrag",     "Kunde",     "Projekt",      "Änderung",   "Prüfung",     "Zahlung",
    "Bestellung",  "Anfrage",   "Rückfrage",    "Unterlagen", "Freigabe",    "Abrechnung",
    "Mitarbeiter", "Grüße",     "freundlichen", "bitte",      "danke",       "schon",
    "morgen",      "heute",     "nächste",      "Woche",      "Büro",        "Straße",
    "Größe",       "Übersicht", "Entwurf",      "Anhang",     "Kosten",      "Preis",
};
const std::vector<std::string> englische_woerter = {
    "the",      "and",      "with",     "for",      "please",   "thanks",   "regards",
    "invoice",  "meeting",  "schedule", "delivery", "contract", "customer", "project",
    "change",   "review",   "payment",  "order",    "request",  "question", "documents",
    "approval", "billing",  "employee", "tomorrow", "today",    "next",     "week",
    "office",   "attached", "summary",  "draft",    "costs",    "price",    "update",
};

// All random draws come from one engine with a fixed seed, so a mail's words depend on how many
// mails were made before it. Calling mail() in another order changes the texts, though not the
// keys, accounts or dates.
class Mailerzeuger {
  public:
    explicit Mailerzeuger(unsigned saat) : gen_(saat) {}

    search::Suchdokument mail(std::size_t i) {
        // Language goes by i % 3 and account by i % 2, so both accounts get both languages: mail 0
        // is English in konto-a, mail 1 German in konto-b, mail 3 English in konto-b.
        const bool englisch = i % 3 == 0;
        const auto& woerter = englisch ? englische_woerter : deutsche_woerter;
        search::Suchdokument d;
        d.account = i % 2 == 0 ? "konto-a" : "konto-b";
        d.key = d.account + "/" + std::to_string(i);
        // Subjects get 4 to 9 words, bodies 40 to 239.
        d.subject = saetze(woerter, 4 + gen_() % 6);
        d.body = saetze(woerter, 40 + gen_() % 200);
        d.sender = "Person " + std::to_string(gen_() % 5000) + " <p" +
                   std::to_string(gen_() % 5000) + "@firma" + std::to_string(gen_() % 300) + ".de>";
        d.received_at = 1'600'000'000'000 + static_cast<std::int64_t>(i) * 60'000;
        return d;
    }

  private:
    // Zipf-like: frequent words come often, as in real text; rare made-up
    // words (numbers, names) give the dictionary its long tail.
    std::string saetze(const std::vector<std::string>& woerter, std::size_t n) {
        std::string text;
        for (std::size_t k = 0; k < n; ++k) {
            const double u = std::uniform_real_distribution<double>(0.0, 1.0)(gen_);
            // Raising u to 2.5 pushes the rank towards the front of the list: u = 0.5 gives 0.177,
            // times 42 German words is 7.4, so rank 7, "Rechnung". Half of the draws thus fall on
            // the first eight words, and the order of the word lists sets their frequency.
            const auto rang = static_cast<std::size_t>(std::pow(u, 2.5) * woerter.size());
            if (gen_() % 8 == 0) {
                text += "Nr" + std::to_string(gen_() % 100000);
            } else {
                // The clamp keeps the index inside the list should u come out as 1.0 through
                // rounding.
                text += woerter[std::min(rang, woerter.size() - 1)];
            }
            text += (k % 12 == 11) ? ". " : " ";
        }
        return text;
    }

    std::mt19937 gen_;
};

void xapian_messen(const fs::path& ordner, std::size_t anzahl) {
    std::error_code ec;
    // Documents left from an earlier, larger run would upset the count compared after the commit.
    fs::remove_all(ordner, ec);
    auto index = pruefen(search::suchindex_am_ordner_oeffnen(ordner, {}), "Index öffnen");
    Mailerzeuger erzeuger(42);
    std::vector<search::Suchdokument> mails;
    mails.reserve(anzahl);
    // The mails are made before the clock starts, so the figure holds indexing alone; the price is
    // that all of them sit in memory at once.
    for (std::size_t i = 0; i < anzahl; ++i) mails.push_back(erzeuger.mail(i));

    const auto start = Uhr::now();
    for (const auto& m : mails) pruefen(search::suchindex_dokument_setzen(index, m), "Dokument");
    pruefen(search::suchindex_commit(index), "Commit");
    const double dauer = sekunden(Uhr::now() - start);
    // Holds only because each key contains its own i: two mails with one key could end up as a
    // single document.
    if (search::suchindex_dokumentanzahl(index) != anzahl) abbruch("Dokumentanzahl stimmt nicht");

    std::printf("Volltext (auf Platte), %zu Mails, ein Drittel englisch:\n", anzahl);
    std::printf("  indexiert und committet in %.2f s = %.0f Mails/s\n\n", dauer, anzahl / dauer);
}

// --- vectors -------------------------------------------------------------------------------

using Vektor = std::vector<float>;

// Scales to length 1: (3, 4) has the sum 25, the factor 0.2 and becomes (0.6, 0.8). A zero vector
// keeps the factor 1 and stays zero instead of being divided by 0.
void normieren(Vektor& v) {
    double summe = 0;
    for (float x : v) summe += double(x) * x;
    const float f = summe > 0 ? static_cast<float>(1.0 / std::sqrt(summe)) : 1.0f;
    for (float& x : v) x *= f;
}

std::vector<Vektor> gehaeufte_vektoren(std::size_t anzahl, std::size_t breite,
                                       const std::vector<Vektor>& zentren, std::mt19937& gen) {
    // Noise of length about 0.7 around unit centres: mails of one topic then
    // have a cosine similarity near 0.65, unrelated ones near 0.
    std::normal_distribution<float> rauschen(0.0f, 0.7f / std::sqrt(float(breite)));
    std::vector<Vektor> vektoren(anzahl, Vektor(breite));
    for (auto& v : vektoren) {
        const auto& z = zentren[gen() % zentren.size()];
        for (std::size_t k = 0; k < breite; ++k) v[k] = z[k] + rauschen(gen);
        // The noise changes the length, and exakt takes the dot product for the cosine, which is
        // true only at length 1.
        normieren(v);
    }
    return vektoren;
}

// The exact k nearest by cosine similarity (vectors are normalised: the dot product).
std::vector<std::size_t> exakt(const std::vector<Vektor>& daten, const Vektor& q, std::size_t k) {
    // Sorted best first and never longer than k after a step; the extra place reserved is for the
    // moment between insert and pop_back.
    std::vector<std::pair<float, std::size_t>> beste;
    beste.reserve(k + 1);
    for (std::size_t i = 0; i < daten.size(); ++i) {
        const float s = std::inner_product(q.begin(), q.end(), daten[i].begin(), 0.0f);
        // The size test comes first so that back() isn't asked of an empty list, which needs k to
        // be at least 1. With k = 2 and scores 0.9, 0.5, 0.7, the third beats 0.5, goes in between
        // and 0.5 drops out. On a tie with the last place the earlier vector stays.
        if (beste.size() < k || s > beste.back().first) {
            beste.insert(
                std::upper_bound(beste.begin(), beste.end(), std::pair{s, i},
                                 [](const auto& a, const auto& b) { return a.first > b.first; }),
                {s, i});
            if (beste.size() > k) beste.pop_back();
        }
    }
    std::vector<std::size_t> ids;
    for (const auto& [s, i] : beste) ids.push_back(i);
    return ids;
}

void vektoren_messen(std::size_t anzahl) {
    constexpr std::size_t breite = 384;
    constexpr std::size_t k = 10;
    // One query per hundred vectors, held between 10 and 1000: 100,000 vectors get 1000 queries,
    // 5,000 get 50 and 500 get 10. This bounds the brute-force part, whose work grows with vectors
    // times queries.
    const std::size_t anfragen_anzahl =
        std::min<std::size_t>(1000, std::max<std::size_t>(anzahl / 100, 10));

    std::mt19937 gen(7);
    std::normal_distribution<float> normal;
    std::vector<Vektor> zentren(1000, Vektor(breite));
    for (auto& z : zentren) {
        for (float& x : z) x = normal(gen);
        normieren(z);
    }
    const auto daten = gehaeufte_vektoren(anzahl, breite, zentren, gen);
    // Drawn around the same centres as the data, but from the engine's later state: the queries
    // have near neighbours without being copies of stored vectors.
    const auto anfragen = gehaeufte_vektoren(anfragen_anzahl, breite, zentren, gen);

    search::Vektoreinstellungen e;
    e.breite = breite;
    auto index = pruefen(search::suchindex_anlegen(e), "Index anlegen");
    // Position i in daten and keys[i] name the same vector. The recall count relies on this to
    // turn the positions from exakt into keys.
    std::vector<std::string> keys(anzahl);
    for (std::size_t i = 0; i < anzahl; ++i) keys[i] = "konto/" + std::to_string(i);

    const auto start_add = Uhr::now();
    for (std::size_t i = 0; i < anzahl; ++i) {
        pruefen(search::suchindex_vektor_setzen(index, keys[i], daten[i]), "Vektor");
    }
    const double dauer_add = sekunden(Uhr::now() - start_add);

    // Hits are kept and scored only after both searches are timed, so the comparison costs neither
    // side time.
    std::vector<std::vector<std::pair<std::string, float>>> gefunden;
    gefunden.reserve(anfragen.size());
    const auto start_suche = Uhr::now();
    for (const auto& q : anfragen)
        gefunden.push_back(pruefen(search::suchindex_vektorsuche(index, q, k), "Suche"));
    const double dauer_suche = sekunden(Uhr::now() - start_suche);

    std::vector<std::vector<std::size_t>> richtig;
    richtig.reserve(anfragen.size());
    const auto start_exakt = Uhr::now();
    for (const auto& q : anfragen) richtig.push_back(exakt(daten, q, k));
    const double dauer_exakt = sekunden(Uhr::now() - start_exakt);

    // Counts how many of the index's hits are among the exact ones, whatever their order or score.
    // With 1000 queries and k = 10 there are 10,000 places; 9,700 matches give a recall of 0.970.
    std::size_t treffer = 0;
    for (std::size_t a = 0; a < anfragen.size(); ++a) {
        std::unordered_set<std::string> wahr;
        for (std::size_t i : richtig[a]) wahr.insert(keys[i]);
        for (const auto& [key, score] : gefunden[a]) treffer += wahr.count(key);
    }
    const double recall = double(treffer) / double(anfragen.size() * k);

    const double adds = anzahl / dauer_add;
    const double suchen = anfragen.size() / dauer_suche;
    const double suchen_exakt = anfragen.size() / dauer_exakt;
    std::printf("Vektoren: %zu der Breite %zu, Kosinus, %zu Anfragen mit k = %zu:\n", anzahl,
                breite, anfragen.size(), k);
    // Labels padded by hand: printf counts the bytes of "ü".
    std::printf("                 %14s %14s %12s\n", "USearch", "exakt", "Verhältnis");
    std::printf("  Einfügen/s     %14.0f %14s %11s\n", adds, "-", "-");
    std::printf("  Suchen/s       %14.0f %14.1f %10.1fx\n", suchen, suchen_exakt,
                suchen / suchen_exakt);
    std::printf("  recall@10      %14.3f %14.3f %11.3f\n", recall, 1.0, recall);
}

}  // namespace

int main() {
    const std::size_t mails = zahl_aus_umgebung("KELVO_BENCH_MAILS", 100'000);
    const std::size_t vektoren = zahl_aus_umgebung("KELVO_BENCH_VEKTOREN", 100'000);
    const char* ordner_wert = std::getenv("KELVO_BENCH_ORDNER");
    const fs::path basis = ordner_wert != nullptr && *ordner_wert != '\0'
                               ? fs::path(ordner_wert)
                               : fs::temp_directory_path();
    // The index gets a subfolder of its own because this path is deleted with all its contents
    // before and after the run; the directory chosen by the user is never removed itself.
    const fs::path ordner = basis / "kelvo-bench-suchindex";

    if (mails > 0) xapian_messen(ordner, mails);
    if (vektoren > 0) vektoren_messen(vektoren);
    // Runs even when the full-text part was left out, and a failure to delete is ignored: the
    // figures are already printed.
    std::error_code ec;
    fs::remove_all(ordner, ec);
    return 0;
}
