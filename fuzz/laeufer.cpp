// Runs one fuzz driver (`LLVMFuzzerTestOneInput`) without a fuzzing engine:
// every corpus file once, then inputs built from the corpus for a set time
// (and at most a set number of them, so that a faster machine meets no input
// a slower one has not met with the same seed).
// Byte mutations of small files never build structure, so the loop also
// nests brackets and tokens up to a million deep, repeats literals, lines and
// parts, grows lines and names to megabytes, inserts every byte value and
// splices corpus files into each other.
//
//   fuzz_<name> [--sekunden S] [--hoechstens N] [--saat N] [--max-groesse BYTES]
//               [--zeitlimit S] [--speicher-mb MB] <corpus folder or file>...
//   kelvo_fuzz --treiber <name> [the same options]   (the test build's one executable)
//
// Without paths it reads one input from standard input. A crash, a hang or
// too much memory leaves the input in `absturz-<name>-<hash>` in the working
// folder (or $KELVO_FUZZ_FUNDE) and ends the process with a failure.

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Drives a linked fuzz target and keeps the input at hand when it fails. main parses the options,
// installs the handlers and runs laufen on a stack of bounded size; laufen loads the corpus, sends
// each entry through ausfuehren and then, if a time was given, lets Erzeuger build further inputs
// from that corpus. The current input is published through globals, because signal handlers and
// the sanitizer callback get no pointer to it. Report name and output folder must therefore be set
// before the handlers go in, and g_quelle before each run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Weak, so its address is null when no sanitizer runtime is linked; main tests that before calling
// it.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));
// Present only in the executable that holds every driver.
extern "C" bool kelvo_fuzz_treiber_waehlen(const char* name) __attribute__((weak));

namespace {

namespace fs = std::filesystem;

// Filled once by lesen and only read afterwards. With sekunden at 0 the run ends after the corpus
// and builds nothing.
struct Optionen {
    std::string name = "fuzz";
    double sekunden = 0;
    std::optional<std::uint64_t> hoechstens;  // built inputs; unbounded without
    // Unset means laufen draws a seed itself and prints it, so that the run can be repeated.
    std::optional<std::uint64_t> saat;
    // 2,621,440 bytes: a million bracket pairs take 2,000,000 and still fit. The limit holds for
    // built inputs only; corpus files run at full length.
    std::size_t max_groesse = std::size_t{5} << 19;
    // Seconds for each single input, not for the whole run; 0 turns the alarm off.
    unsigned zeitlimit = 60;
    // Compared with the peak of the whole process, the loaded corpus included; 0 or less turns the
    // check off.
    long speicher_mb = 3072;
    std::vector<std::string> pfade;
};

// One corpus input with the path shown in reports, or "<stdin>". The bytes of a .gz file are held
// unpacked.
struct Eintrag {
    std::string quelle;
    std::string daten;
};

// What runs now, for the crash report; written before each call.
const char* g_name = "fuzz";
// Borrowed, not owned: points at the caller's string while the driver runs and is null otherwise,
// which tells eingabe_sichern that there is nothing to save.
const std::string* g_eingabe = nullptr;
// A fixed buffer, so that reporting needs no string object; snprintf cuts longer sources to 511
// characters.
char g_quelle[512] = "";
std::string g_ordner;

// Names the saved file by content: the same input gives the same name again and overwrites its
// earlier copy instead of piling up.
std::uint64_t fnv1a(std::string_view s) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

// Async-signal-safe enough: no allocation, only write(2).
void schreibe(int fd, const char* text) {
    const std::size_t n = std::strlen(text);
    std::size_t aus = 0;
    while (aus < n) {
        const ssize_t r = ::write(fd, text + aus, n - aus);
        if (r <= 0) return;
        aus += static_cast<std::size_t>(r);
    }
}

// Reached from the sanitizer callback, the signal handler and the memory check, and one failure
// can pass through two of them. The first caller wins: a sanitizer report followed by SIGABRT
// keeps its first reason and writes one file. Without a current input nothing is marked as done,
// so a later call can still save.
void eingabe_sichern(const char* grund) {
    static bool schon = false;
    if (schon || g_eingabe == nullptr) return;
    schon = true;
    char pfad[4096];
    std::snprintf(pfad, sizeof pfad, "%s/absturz-%s-%016llx", g_ordner.c_str(), g_name,
                  static_cast<unsigned long long>(fnv1a(*g_eingabe)));
    char zeile[5120];
    std::snprintf(zeile, sizeof zeile, "\n%s: %s bei %s (%zu Bytes); Eingabe gesichert: %s\n",
                  g_name, grund, g_quelle, g_eingabe->size(), pfad);
    if (FILE* f = std::fopen(pfad, "wb")) {
        std::fwrite(g_eingabe->data(), 1, g_eingabe->size(), f);
        std::fclose(f);
    }
    schreibe(2, zeile);
}

void beim_tod() { eingabe_sichern("Absturz"); }

// After saving, the default action is restored before the signal is raised again, so that the
// process really dies from it instead of coming back here. A timeout is raised as SIGABRT, which
// makes a hang end like an abort for whoever started the process.
void bei_signal(int sig) {
    eingabe_sichern(sig == SIGALRM  ? "Zeitlimit ueberschritten"
                    : sig == SIGILL ? "Falle"
                                    : "Absturz");
    ::signal(sig == SIGALRM ? SIGABRT : sig, SIG_DFL);
    ::raise(sig == SIGALRM ? SIGABRT : sig);
}

// ru_maxrss is the highest resident size so far, in KiB on Linux, and it never falls. The first
// input that pushes it over the limit is therefore the one caught, even if its memory is already
// freed again.
long speicher_mb() {
    rusage r{};
    ::getrusage(RUSAGE_SELF, &r);
    return r.ru_maxrss / 1024;
}

// Runs one input under both limits. The string must outlive the call, because g_eingabe only
// points at it. The alarm is cleared right after the driver returns, so that time spent building
// the next input does not count.
void ausfuehren(const Optionen& o, const std::string& eingabe) {
    g_eingabe = &eingabe;
    if (o.zeitlimit > 0) ::alarm(o.zeitlimit);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(eingabe.data()), eingabe.size());
    if (o.zeitlimit > 0) ::alarm(0);
    if (o.speicher_mb > 0 && speicher_mb() > o.speicher_mb) {
        // Must come while g_eingabe is still set. _Exit then skips destructors and exit handlers,
        // so no leak check or second report follows.
        eingabe_sichern("Speichergrenze ueberschritten");
        std::_Exit(1);
    }
    // The input dies with its caller; a report after this run (a leak found at exit) names none.
    g_eingabe = nullptr;
}

// Empty input gives an empty string, which is a valid test case; only a read error gives nullopt,
// and what was read until then is dropped.
std::optional<std::string> alles_lesen(FILE* f) {
    std::string aus;
    std::array<char, 65536> puffer{};
    std::size_t n = 0;
    while ((n = std::fread(puffer.data(), 1, puffer.size(), f)) > 0) aus.append(puffer.data(), n);
    if (std::ferror(f)) return std::nullopt;
    return aus;
}

// Picks the reader by the last extension alone, so "a.json.gz" is unpacked and "a.json" is read as
// it is.
std::optional<std::string> datei_lesen(const fs::path& p) {
    if (p.extension() == ".gz") {
        gzFile f = ::gzopen(p.c_str(), "rb");
        if (f == nullptr) return std::nullopt;
        std::string aus;
        std::array<char, 65536> puffer{};
        int n = 0;
        while ((n = ::gzread(f, puffer.data(), puffer.size())) > 0) aus.append(puffer.data(), n);
        // gzread ends the loop with 0 at the end of the data and with a negative value on an
        // error; in the second case the part already unpacked is thrown away.
        const bool gut = n == 0;
        ::gzclose(f);
        if (!gut) return std::nullopt;
        return aus;
    }
    FILE* f = std::fopen(p.c_str(), "rb");
    if (f == nullptr) return std::nullopt;
    auto aus = alles_lesen(f);
    std::fclose(f);
    return aus;
}

// Loads everything before the first run. One unreadable file makes it return false and laufen stop
// with 2, so that a shrunken corpus does not pass unnoticed.
bool korpus_laden(const Optionen& o, std::vector<Eintrag>& korpus) {
    for (const auto& pfad : o.pfade) {
        std::vector<fs::path> dateien;
        std::error_code ec;
        if (fs::is_directory(pfad, ec)) {
            // Looks at the folder's own files only, not at subfolders, and skips names with a
            // leading dot.
            for (const auto& e : fs::directory_iterator(pfad, ec)) {
                if (e.is_regular_file() && !e.path().filename().string().starts_with(".")) {
                    dateien.push_back(e.path());
                }
            }
            // directory_iterator gives no fixed order, and Erzeuger picks entries by index:
            // unsorted, the same seed would build other inputs on another machine. Sorting is per
            // folder; the order of the paths on the command line stays.
            std::sort(dateien.begin(), dateien.end());
        } else {
            // A path that does not exist lands here too and is then reported as unreadable by
            // datei_lesen.
            dateien.emplace_back(pfad);
        }
        for (const auto& d : dateien) {
            auto inhalt = datei_lesen(d);
            if (!inhalt) {
                std::cerr << o.name << ": " << d.string() << " ist nicht lesbar\n";
                return false;
            }
            korpus.push_back({d.string(), std::move(*inhalt)});
        }
    }
    return true;
}

// Builds inputs from one random sequence, so each input depends on all draws before it. An added,
// removed or reordered call of bis changes everything a known seed produces afterwards. The corpus
// is held by reference and must outlive this object.
class Erzeuger {
  public:
    Erzeuger(const std::vector<Eintrag>& korpus, std::uint64_t saat, std::size_t max_groesse)
        : korpus_(korpus), zufall_(saat), max_(max_groesse) {}

    // Picks a start, may add one large structure, then applies small changes. Of ten starts, eight
    // are corpus entries, one is the previous input, so that changes pile up over several rounds,
    // and one is empty.
    std::string naechste() {
        std::string s;
        const auto wahl = bis(10);
        if (wahl < 8)
            s = basis();
        else if (wahl == 8)
            s = letzte_;
        // Large inputs cost far more per run: one in eight gets structure.
        const bool gross = bis(8) == 0;
        if (gross) {
            // Two of four large inputs nest, one repeats a piece and one grows a single run of
            // bytes.
            switch (bis(4)) {
                case 0:
                case 1:
                    verschachteln(s);
                    break;
                case 2:
                    wiederholen(s);
                    break;
                default:
                    lang(s);
                    break;
            }
        }
        // A large input gets at most one further step, so its structure mostly survives; the
        // others get one to three. Three of five steps go to bytes_aendern.
        const auto schritte = gross ? bis(2) : 1 + bis(3);
        for (std::size_t i = 0; i < schritte; ++i) {
            switch (bis(5)) {
                case 0:
                    alle_bytes(s);
                    break;
                case 1:
                    spleissen(s);
                    break;
                default:
                    bytes_aendern(s);
                    break;
            }
        }
        // The steps above may overshoot the limit, as splicing does not check it, so the cut comes
        // last.
        if (s.size() > max_) s.resize(max_);
        // Larger results are not kept as a start; letzte_ then still holds the earlier small one.
        if (s.size() <= 65536) letzte_ = s;
        return s;
    }

  private:
    // Mostly the small corpus files; the large ones (a million brackets) now and then.
    const std::string& basis() {
        static const std::string leer;
        if (korpus_.empty()) return leer;
        const std::string* wahl = &korpus_[bis(korpus_.size())].daten;
        // Up to three new draws while the pick is over 64 KiB; the fourth is taken whatever its
        // size. If half of the corpus is large, a large one comes through in about 1 of 16 cases.
        for (int i = 0; i < 3 && wahl->size() > 65536; ++i)
            wahl = &korpus_[bis(korpus_.size())].daten;
        return *wahl;
    }

    // Even draw from 0 to n - 1. For n = 0 it returns 0, since n - 1 would wrap to the largest
    // size; callers must check for empty data before using the result as an index.
    std::size_t bis(std::size_t n) {
        return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(zufall_);
    }

    // Small counts often, up to `hoechstens` now and then.
    std::size_t anzahl(std::size_t hoechstens) {
        // Also 1 for a limit of 0: a full input still grows by one piece, and naechste cuts it
        // back.
        if (hoechstens <= 1) return 1;
        if (bis(4) == 0) return hoechstens;
        // Draws the exponent evenly, not the count, so each doubling is equally likely. For a
        // limit of 1,000,000 the exponent runs from 0 to about 19.9, and half of these draws stay
        // below 1000. One call in four skips this and takes the limit itself.
        const double stufen = std::log2(static_cast<double>(hoechstens));
        return std::max<std::size_t>(
            1, static_cast<std::size_t>(
                   std::exp2(std::uniform_real_distribution<double>(0, stufen)(zufall_))));
    }

    // Includes the end, so an insertion can also append; not to be used as an index.
    std::size_t stelle(const std::string& s) { return bis(s.size() + 1); }

    // Where a token of the input starts: after a line end or a blank, or anywhere.
    std::size_t grenze(const std::string& s) {
        if (s.empty()) return 0;
        std::size_t p = bis(s.size());
        while (p > 0 && bis(8) != 0 && s[p - 1] != '\n' && s[p - 1] != ' ') --p;
        return p;
    }

    // The line around p with its line end, at most 256 bytes. In "ab\ncd\n" with p = 4 the search
    // back finds the break at 2, so the result is "cd\n". It is a view into s: callers must copy
    // it before they change s.
    std::string_view zeile_bei(const std::string& s, std::size_t p) {
        const auto anfang = s.rfind('\n', p == 0 ? 0 : p - 1);
        const std::size_t a = (anfang == std::string::npos || p == 0) ? 0 : anfang + 1;
        auto ende = s.find('\n', a);
        ende = ende == std::string::npos ? s.size() : ende + 1;
        return std::string_view(s).substr(a, std::min<std::size_t>(ende - a, 256));
    }

    // How many pieces of je bytes still fit. The size check comes first because a corpus file may
    // already exceed max_, and the subtraction would then wrap to a huge count.
    std::size_t platz(std::size_t je, const std::string& s) const {
        if (je == 0 || s.size() >= max_) return 0;
        return (max_ - s.size()) / je;
    }

    void verschachteln(std::string& s) {
        static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> paare{{
            {"(", ")"},
            {"[", "]"},
            {"{", "}"},
            {"<a>", "</a>"},
            {"{\"a\":", "}"},
            {"[1,", "]"},
            {"((", "))"},
            {"\"", "\""},
            {"<", ">"},
            {"<![CDATA[", "]]>"},
        }};
        std::string auf;
        std::string zu;
        const auto art = bis(3);
        // The other two kinds take their token from the input, so an empty one falls back to the
        // fixed pairs.
        if (art == 0 || s.empty()) {
            const auto& paar = paare[bis(paare.size())];
            auf = paar.first;
            zu = paar.second;
        } else if (art == 1) {
            // A bracket the input already has, at its place.
            static constexpr std::string_view klammern = "([{<";
            static constexpr std::string_view schliessend = ")]}>";
            std::vector<std::size_t> stellen;
            for (std::size_t i = 0; i < s.size() && stellen.size() < 4096; ++i) {
                if (klammern.find(s[i]) != std::string_view::npos) stellen.push_back(i);
            }
            if (stellen.empty()) return;
            // With "[1]", place 0 and depth 3 the insert gives "[[[[1]"; the search for "]" starts
            // at 3, finds it at 5, and three more there make "[[[[1]]]]". It takes the first
            // closer, not the matching one, and the end of the input if there is none.
            const auto p = stellen[bis(stellen.size())];
            const auto k = klammern.find(s[p]);
            const auto tiefe = anzahl(std::min<std::size_t>(1'000'000, platz(2, s)));
            s.insert(p, tiefe, klammern[k]);
            auto schluss = s.find(schliessend[k], p + tiefe);
            if (schluss == std::string::npos) schluss = s.size();
            s.insert(schluss, tiefe, schliessend[k]);
            return;
        } else {
            // A whole line as the opening token: "BEGIN:VEVENT" pairs with
            // "END:VEVENT", "<x ...>" with "</x>"; others close with nothing.
            const auto zeile = zeile_bei(s, bis(s.size()));
            auf = zeile;
            if (zeile.starts_with("BEGIN:")) {
                zu = "END:" + std::string(zeile.substr(6));
            } else if (zeile.starts_with("<") && zeile.size() > 1 && zeile[1] != '/') {
                // The tag name ends at a blank, slash, bracket or line end: "<x a=1>" gives e = 2
                // and "</x>". The line end stays in the opening token but not in this closer.
                auto e = zeile.find_first_of(" >/\r\n", 1);
                zu = "</" +
                     std::string(
                         zeile.substr(1, e == std::string_view::npos ? zeile.size() - 1 : e - 1)) +
                     ">";
            }
        }
        if (auf.empty()) return;
        // Opener and closer share the room left: on an empty input "<a>" with "</a>" takes 7 bytes
        // a level, so the default size limit allows 374,491 levels, while "(" with ")" reaches the
        // cap of a million.
        const auto tiefe =
            anzahl(std::min<std::size_t>(1'000'000, platz(auf.size() + zu.size(), s)));
        if (tiefe == 0) return;
        std::string mitte;
        mitte.reserve(tiefe * (auf.size() + zu.size()));
        for (std::size_t i = 0; i < tiefe; ++i) mitte += auf;
        // The seam between openers and closers. Half of the nests get an "x" there, so "[1," at
        // depth 2 becomes "[1,[1,x]]"; the others stay empty inside.
        const auto innen = mitte.size();
        for (std::size_t i = 0; i < tiefe; ++i) mitte += zu;
        if (bis(2) == 0) mitte.insert(innen, "x");
        s.insert(grenze(s), mitte);
    }

    // A line, a part or any stretch many times over ("{5}\r\nhello" a
    // thousand times, a MIME part, a vCard property).
    void wiederholen(std::string& s) {
        if (s.empty()) return;
        std::string stueck;
        if (bis(2) == 0) {
            stueck = zeile_bei(s, bis(s.size()));
        } else {
            // Any stretch of 1 to 4096 bytes, across line ends too, and never past the end, as
            // s.size() - a is at least 1 here.
            const auto a = bis(s.size());
            stueck = s.substr(a, 1 + bis(std::min<std::size_t>(s.size() - a, 4096)));
        }
        if (stueck.empty()) return;
        const auto mal = anzahl(std::min<std::size_t>(1'000'000, platz(stueck.size(), s)));
        std::string block;
        block.reserve(mal * stueck.size());
        for (std::size_t i = 0; i < mal; ++i) block += stueck;
        s.insert(grenze(s), block);
    }

    // Very long lines, names and values: one byte (often one of the input's
    // own) repeated up to the size limit.
    void lang(std::string& s) {
        char c = 'A';
        if (!s.empty() && bis(2) == 0)
            c = s[bis(s.size())];
        else if (bis(2) == 0)
            c = static_cast<char>(bis(256));
        // No cap of a million here: one call in four fills all the room left in a single run.
        const auto n = anzahl(platz(1, s));
        s.insert(bis(2) == 0 ? grenze(s) : stelle(s), n, c);
    }

    void alle_bytes(std::string& s) {
        switch (bis(3)) {
            case 0: {
                // All 256 values in order, zero bytes and line breaks included, as one block.
                std::string alle(256, '\0');
                for (int i = 0; i < 256; ++i) alle[i] = static_cast<char>(i);
                s.insert(stelle(s), alle);
                break;
            }
            case 1:
                // Each value in turn at one place, over the whole run.
                if (!s.empty())
                    s[bis(s.size())] = static_cast<char>(reihum_++);
                else
                    s.push_back(static_cast<char>(reihum_++));
                break;
            default: {
                if (s.empty()) return;
                const auto a = bis(s.size());
                const auto n = 1 + bis(std::min<std::size_t>(s.size() - a, 64));
                for (std::size_t i = a; i < a + n; ++i) s[i] = static_cast<char>(bis(256));
            }
        }
    }

    // Either the head of s joined to a tail of another entry, or a stretch of that entry put into
    // s. Both cut points may lie at the very end, so the part taken can be empty and the result
    // can shrink.
    void spleissen(std::string& s) {
        if (korpus_.empty()) return;
        const auto& b = basis();
        if (bis(2) == 0) {
            s = s.substr(0, stelle(s)) + b.substr(bis(b.size() + 1));
        } else {
            const auto a = bis(b.size() + 1);
            s.insert(stelle(s), b.substr(a, bis(b.size() - a + 1)));
        }
    }

    void bytes_aendern(std::string& s) {
        // Values on both sides of the 8, 16, 32 and 64 bit limits, and one that is too long for 64
        // bits.
        static constexpr std::array<std::string_view, 14> zahlen{"0",
                                                                 "1",
                                                                 "-1",
                                                                 "255",
                                                                 "256",
                                                                 "65535",
                                                                 "65536",
                                                                 "2147483647",
                                                                 "2147483648",
                                                                 "4294967295",
                                                                 "4294967296",
                                                                 "9223372036854775807",
                                                                 "18446744073709551615",
                                                                 "99999999999999999999999"};
        static constexpr std::string_view zeichen =
            "\0\r\n \t\"\\{}()[]<>:;=,/&%+-.#@*\x7f\x80\xc0\xff";
        // One to eight edits on top of each other, each seeing the result of the last. An edit can
        // empty the string, hence the check for empty in front of each index.
        const auto n = 1 + bis(8);
        for (std::size_t i = 0; i < n; ++i) {
            switch (bis(9)) {
                case 0:
                    if (!s.empty()) s[bis(s.size())] ^= static_cast<char>(1u << bis(8));
                    break;
                case 1:
                    if (!s.empty()) s[bis(s.size())] = static_cast<char>(bis(256));
                    break;
                case 2:
                    if (!s.empty()) s[bis(s.size())] = zeichen[bis(zeichen.size())];
                    break;
                case 3:
                    s.insert(stelle(s), 1, zeichen[bis(zeichen.size())]);
                    break;
                case 4:
                    s.insert(stelle(s), zahlen[bis(zahlen.size())]);
                    break;
                case 5: {
                    // A number of the input replaced by another.
                    if (s.empty()) break;
                    // Searches forward from a random byte and changes nothing if no digit follows.
                    // A start inside a number keeps its front: "1234" from place 2 with "256"
                    // becomes "12256".
                    auto a = s.find_first_of("0123456789", bis(s.size()));
                    if (a == std::string::npos) break;
                    auto e = s.find_first_not_of("0123456789", a);
                    if (e == std::string::npos) e = s.size();
                    s.replace(a, e - a, zahlen[bis(zahlen.size())]);
                    break;
                }
                case 6:
                    if (!s.empty()) {
                        const auto a = bis(s.size());
                        s.erase(a, 1 + bis(std::min<std::size_t>(s.size() - a, 64)));
                    }
                    break;
                case 7:
                    if (!s.empty()) {
                        const auto a = bis(s.size());
                        const auto stueck =
                            s.substr(a, 1 + bis(std::min<std::size_t>(s.size() - a, 64)));
                        s.insert(stelle(s), stueck);
                    }
                    break;
                default:
                    // Cuts to a length below the present one, so at least the last byte goes, as
                    // in a broken transfer.
                    if (!s.empty()) s.resize(bis(s.size()));
                    break;
            }
        }
    }

    // The seed repeats a run only with the same entries in the same order, the same size limit and
    // the same standard library, whose distributions are not fixed by the standard.
    const std::vector<Eintrag>& korpus_;
    std::mt19937_64 zufall_;
    std::size_t max_;
    std::string letzte_;
    // Lives as long as the generator, so the values go round across inputs; the cast to char keeps
    // the low eight bits, and 256 starts again at 0.
    unsigned reihum_ = 0;
};

// Fills o from left to right; whatever does not start with "--" is a path. On false the message is
// already printed and main ends with 2.
bool lesen(int argc, char** argv, Optionen& o) {
    o.name = fs::path(argv[0]).filename().string();
    bool gewaehlt = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        // Takes the next argument and moves i past it. At the end of the line it returns null, all
        // comparisons fail, and the option is reported as unknown.
        auto wert = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* w = nullptr;
        if (a == "--sekunden" && (w = wert()))
            o.sekunden = std::strtod(w, nullptr);
        else if (a == "--saat" && (w = wert()))
            o.saat = std::strtoull(w, nullptr, 10);
        else if (a == "--hoechstens" && (w = wert()))
            o.hoechstens = std::strtoull(w, nullptr, 10);
        else if (a == "--max-groesse" && (w = wert()))
            o.max_groesse = std::strtoull(w, nullptr, 10);
        else if (a == "--zeitlimit" && (w = wert()))
            o.zeitlimit = static_cast<unsigned>(std::strtoul(w, nullptr, 10));
        else if (a == "--speicher-mb" && (w = wert()))
            o.speicher_mb = std::strtol(w, nullptr, 10);
        else if (a == "--treiber" && (w = wert())) {
            // The weak function is null in an executable with a single driver, so --treiber is
            // refused there; where it exists, the check after the loop demands the option.
            if (kelvo_fuzz_treiber_waehlen == nullptr || !kelvo_fuzz_treiber_waehlen(w)) {
                std::cerr << o.name << ": unbekannter Treiber " << w << "\n";
                return false;
            }
            o.name = std::string("fuzz_") + w;
            gewaehlt = true;
        } else if (a.starts_with("--")) {
            std::cerr << o.name << ": unbekannte Option " << a << "\n";
            return false;
        } else {
            o.pfade.emplace_back(a);
        }
    }
    if (kelvo_fuzz_treiber_waehlen != nullptr && !gewaehlt) {
        std::cerr << o.name << ": --treiber <name> fehlt\n";
        return false;
    }
    return true;
}

// Returns 0 when all inputs went through and 2 when the input could not be read. A finding does
// not return here, because the process ends inside ausfuehren.
int laufen(const Optionen& o) {
    std::vector<Eintrag> korpus;
    if (o.pfade.empty()) {
        auto eingabe = alles_lesen(stdin);
        if (!eingabe) return 2;
        korpus.push_back({"<stdin>", std::move(*eingabe)});
    } else if (!korpus_laden(o, korpus)) {
        return 2;
    }
    for (const auto& e : korpus) {
        std::snprintf(g_quelle, sizeof g_quelle, "%s", e.quelle.c_str());
        ausfuehren(o, e.daten);
    }
    if (o.sekunden <= 0) return 0;

    // Mixes two sources for a fresh seed; given as --saat it repeats the same sequence.
    const std::uint64_t saat = o.saat.value_or(
        std::random_device{}() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    Erzeuger erzeuger(korpus, saat, o.max_groesse);
    const auto anfang = std::chrono::steady_clock::now();
    const auto ende = anfang + std::chrono::duration<double>(o.sekunden);
    std::uint64_t laeufe = 0;
    // Time is checked between inputs only, so the last one may run past the end by up to its own
    // time limit. Corpus files do not count towards hoechstens.
    while (std::chrono::steady_clock::now() < ende && (!o.hoechstens || laeufe < *o.hoechstens)) {
        const std::string eingabe = erzeuger.naechste();
        // Number and seed go into the report, so a finding can also be reached again by repeating
        // the run.
        std::snprintf(g_quelle, sizeof g_quelle, "erzeugter Eingabe %llu (--saat %llu)",
                      static_cast<unsigned long long>(laeufe + 1),
                      static_cast<unsigned long long>(saat));
        ausfuehren(o, eingabe);
        ++laeufe;
    }
    g_eingabe = nullptr;
    const std::chrono::duration<double> dauer = std::chrono::steady_clock::now() - anfang;
    std::cerr << o.name << ": " << korpus.size() << " Korpus-Dateien, " << laeufe
              << " erzeugte Eingaben in " << dauer.count() << " s (--saat " << saat << ")\n";
    return 0;
}

// Carries the options in and the exit code out, since a thread function gets a single pointer. It
// lies on main's stack, which holds because main waits for the thread.
struct Auftrag {
    const Optionen* optionen;
    int ergebnis = 0;
};

void* faden(void* arg) {
    auto* a = static_cast<Auftrag*>(arg);
    a->ergebnis = laufen(*a->optionen);
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    static Optionen o;
    if (!lesen(argc, argv, o)) return 2;
    // g_name keeps a bare pointer into this string, so it must not change or go away while a
    // handler can still report.
    static std::string name = o.name;
    g_name = name.c_str();
    // Fixed before the handlers are set, so that they need not look it up, and a driver that
    // changes the working folder does not move the findings.
    if (const char* ordner = std::getenv("KELVO_FUZZ_FUNDE"))
        g_ordner = ordner;
    else
        g_ordner = fs::current_path().string();

    // The sanitizers report faults and call back before the process ends;
    // traps, aborts and the time limit are ours to catch.
    if (__sanitizer_set_death_callback != nullptr)
        __sanitizer_set_death_callback(beim_tod);
    else
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE}) ::signal(sig, bei_signal);
    for (int sig : {SIGILL, SIGABRT, SIGALRM}) ::signal(sig, bei_signal);

    // The parsers run on threads with the usual 8 MiB stack; a main thread
    // with an unlimited one would hide runaway recursion.
    Auftrag auftrag{&o};
    rlimit stapel{};
    constexpr std::size_t stapel_groesse = std::size_t{8} << 20;
    // A main thread with 8 MiB or less is used directly. A larger or unlimited stack, or a failed
    // query, leads to a thread of exactly 8 MiB.
    if (::getrlimit(RLIMIT_STACK, &stapel) == 0 && stapel.rlim_cur != RLIM_INFINITY &&
        stapel.rlim_cur <= stapel_groesse) {
        faden(&auftrag);
    } else {
        pthread_attr_t attr;
        ::pthread_attr_init(&attr);
        ::pthread_attr_setstacksize(&attr, stapel_groesse);
        pthread_t t;
        if (::pthread_create(&t, &attr, faden, &auftrag) != 0) return 2;
        ::pthread_join(t, nullptr);
        ::pthread_attr_destroy(&attr);
    }
    return auftrag.ergebnis;
}
