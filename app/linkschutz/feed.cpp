/*
 * Keeps the local copy of the PhishTank list current. linkschutz_schleife wakes every 300 s and
 * calls aktualisieren, which lets one run through at a time, claims it in feed_state and hands
 * over to laufen. There the answer of laden decides the way: a 304 only moves the times, a 200 is
 * unpacked, parsed and stored, and other statuses become failures. Row 1 of feed_state carries
 * what one run leaves for the next: the due time, the failure count and the validators of the
 * conditional request. Failures travel up as German texts, and fehler_vermerken is the one place
 * that writes them to that row.
 */
#include "app/linkschutz/feed.hpp"

#include <csv.h>
#include <pthread.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

#include "app/linkschutz/normalform.hpp"
#include "app/linkschutz/zeitrechnung.hpp"
#include "core/zeit/zeit.hpp"
#include "platform/netz/http_client.hpp"
#include "platform/utf8.hpp"

namespace kelvo::app {

namespace {

using namespace std::chrono_literals;

// The rhythm of looking, not of downloading: a run that finds next_update_at still ahead ends
// before it sends a request.
constexpr auto kPause = 300s;
// One hour. A Last-Modified further ahead of the local clock than this refuses the file; smaller
// differences between the two clocks are tolerated.
constexpr std::int64_t kZukunftHoechstensMs = 3'600'000;
// Half an hour, the wait after a first failure; naechster_versuch doubles it from there.
constexpr std::int64_t kBackoffAnfangMs = 1'800'000;
constexpr std::size_t kLesepuffer = 32'768;
constexpr std::string_view kPfad = "/data/online-valid.csv.gz";
constexpr std::string_view kUserAgent = "Fenra-Kelvo/0.4.15 (PhishTank local-feed updater)";

constexpr std::string_view kNichtVorbereitet =
    "Der PhishTank-Download konnte nicht vorbereitet werden.";
// Stands for a failed request and for a redirect that the policy refuses alike.
constexpr std::string_view kNichtErreichbar =
    "PhishTank ist derzeit nicht erreichbar. Kelvo versucht die Aktualisierung später erneut.";
constexpr std::string_view kUnveraendertOhneListe =
    "PhishTank meldet eine unveränderte Liste, aber lokal fehlt noch eine vollständige Datenbank.";
// For a size announced in Content-Length. A body that outgrows the same limit while it arrives
// gets kZuGross instead.
constexpr std::string_view kZuGrossDownload =
    "Die PhishTank-Datei überschreitet die zulässige Downloadgröße.";
constexpr std::string_view kListenstand = "PhishTank hat einen ungültigen Listenstand geliefert.";
constexpr std::string_view kBeschaedigt = "Die PhishTank-Datei ist unvollständig oder beschädigt.";
constexpr std::string_view kZuGross = "Die PhishTank-Datei überschreitet die zulässige Größe.";
constexpr std::string_view kKeinCsv = "PhishTank hat keine gültige CSV-Liste geliefert.";
constexpr std::string_view kUnbekanntesFormat = "Die PhishTank-Datei hat ein unbekanntes Format.";
constexpr std::string_view kUngueltigerEintrag =
    "Die PhishTank-Liste enthält einen ungültigen Eintrag.";
// Shared by several cases in CsvLeser::daten: an id below 1, a row not marked yes as verified and
// online, and one row too many.
constexpr std::string_view kUngueltigOderZuGross = "Die PhishTank-Liste ist ungültig oder zu groß.";
constexpr std::string_view kUngueltigeWebadresse =
    "Die PhishTank-Liste enthält eine ungültige Webadresse.";
constexpr std::string_view kLeer =
    "PhishTank hat eine leere Liste geliefert. Die bisherige Liste bleibt erhalten.";
constexpr std::string_view kUnplausibel =
    "Die neue PhishTank-Liste ist leer oder ungewöhnlich unvollständig. Die bisherige Liste "
    "bleibt erhalten.";

// A signed decimal integer: an optional sign and digits, nothing else.
std::optional<std::int64_t> ganzzahl(std::string_view t) {
    // std::from_chars takes a minus but no plus, so the plus is removed by hand. Without the
    // second check "+-5" would then read as -5.
    if (t.starts_with('+')) {
        t.remove_prefix(1);
        if (t.starts_with('-')) return std::nullopt;
    }
    // Reached by an empty text and by a lone "+".
    if (t.empty()) return std::nullopt;
    std::int64_t wert = 0;
    const auto [ende, fehler] = std::from_chars(t.data(), t.data() + t.size(), wert);
    // A number outside 64 bits sets the error, and a rest such as the "s" in "30s" leaves the end
    // pointer short. Both give no value rather than a partial one.
    if (fehler != std::errc() || ende != t.data() + t.size()) return std::nullopt;
    return wert;
}

// Trims spaces and tabs at both ends; the result is a view into the caller's text and lives no
// longer than that.
std::string_view ohne_rand(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
}

// Converts to the std::expected of whichever function returns it. Inside CsvLeser the member of
// the same name hides this function, which is why the methods there assign a string instead.
std::unexpected<std::string> fehler(std::string_view text) {
    return std::unexpected(std::string(text));
}

std::string db_fehler() { return std::string(kLinkschutzDbFehler); }

// ---- reading the file ----------------------------------------------------------------------

std::expected<std::string, std::string> entpacken(std::string_view gz) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib accept the gzip wrapper only; a raw deflate or zlib
    // stream fails at its header.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return fehler(kBeschaedigt);
    // zlib's input pointer is not const by default, but inflate only reads through it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    z.avail_in =
        static_cast<uInt>(std::min<std::size_t>(gz.size(), std::numeric_limits<uInt>::max()));
    std::string aus;
    std::array<char, kLesepuffer> puffer{};
    int rc = Z_OK;
    // Each round yields at most one buffer of 32,768 bytes, so the size limit below is tested
    // before much more than the limit has been held in memory. Only Z_STREAM_END leaves the loop
    // with a result, and zlib reports it after the checksum and length in the gzip trailer have
    // matched.
    while (rc != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(puffer.data());
        z.avail_out = static_cast<uInt>(puffer.size());
        rc = inflate(&z, Z_NO_FLUSH);
        const std::size_t neu = puffer.size() - z.avail_out;
        // When the input runs out in the middle of the stream, inflate can make no progress and
        // returns Z_BUF_ERROR, which lands here together with real data errors.
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&z);
            return fehler(kBeschaedigt);  // also a file that ends too early
        }
        aus.append(puffer.data(), neu);
        // The limit itself is refused: 104,857,600 bytes pass and 104,857,601 do not.
        if (aus.size() >= kFeedHoechstEntpackt) {
            inflateEnd(&z);
            return fehler(kZuGross);
        }
        // No output, no input left and still no end of stream: for example a file cut off right
        // after its gzip header. No later round could finish it.
        if (rc == Z_OK && neu == 0 && z.avail_in == 0) {
            inflateEnd(&z);
            return fehler(kBeschaedigt);
        }
    }
    inflateEnd(&z);
    return aus;
}

// libcsv grows a field's buffer by a fixed block per call, which copies a long field over and
// over (a hostile file of one 100 MB field would keep the thread busy for hours). Its
// allocation hooks keep a capacity in front of the block and double it.
constexpr std::size_t kKopf = alignof(std::max_align_t);

// Stands in for realloc with the capacity stored in front of the block that libcsv sees. A first
// request for 128 bytes allocates 256; a later one for 256 returns the same block untouched; one
// for 384 allocates 512. Doubling keeps the total copying in proportion to the field's length.
void* csv_realloc(void* alt, std::size_t groesse) {
    // libcsv holds the address after the header, so the real start of the allocation lies kKopf
    // bytes before it. kKopf is the strictest alignment, which keeps the visible part aligned as
    // well as malloc's own.
    auto* basis = alt ? static_cast<char*>(alt) - kKopf : nullptr;
    std::size_t frei = 0;
    if (basis) std::memcpy(&frei, basis, sizeof frei);
    if (basis && frei >= groesse) return alt;
    const std::size_t neu = std::max(groesse, std::max<std::size_t>(frei * 2, 256));
    auto* p = static_cast<char*>(std::realloc(basis, neu + kKopf));
    // As with realloc, the old block stays valid on failure and still belongs to the parser, whose
    // csv_free releases it.
    if (p == nullptr) return nullptr;
    std::memcpy(p, &neu, sizeof neu);
    return p + kKopf;
}

// The counterpart to csv_realloc: it must be given only pointers from there, because it steps back
// over the header before freeing. The two hooks have to be set together.
void csv_free_eigen(void* p) {
    if (p) std::free(static_cast<char*>(p) - kKopf);
}

// Collects the rows that libcsv reports. feld_ende gathers fields in zeile, and zeilen_ende passes
// the full row to kopf once and to daten from then on. The first failure is kept in fehler;
// afterwards the callbacks do no more than clear the row, so one bad row refuses the entire list.
struct CsvLeser {
    std::vector<std::string> zeile;
    bool kopf_gelesen = false;
    std::size_t spalten = 0;
    std::size_t id = 0, url = 0, verified = 0, online = 0;
    std::vector<FeedEntry> eintraege;
    std::optional<std::string> fehler;

    // Finds the columns by name, so their order is free and further columns are allowed. If a name
    // is missing its index points past the end, but fehler is then set and daten never gets to use
    // it.
    void kopf() {
        spalten = zeile.size();
        const auto suchen = [&](std::string_view name, std::size_t& index) {
            const auto it = std::find(zeile.begin(), zeile.end(), name);
            index = static_cast<std::size_t>(it - zeile.begin());
            return it != zeile.end();
        };
        // The single & has all four searches run, so each index is assigned even when an earlier
        // name is missing.
        const bool ok = suchen("phish_id", id) & suchen("url", url) & suchen("verified", verified) &
                        suchen("online", online);
        if (!ok) fehler = std::string(kUnbekanntesFormat);
        kopf_gelesen = true;
    }

    void daten() {
        // This comes first because the indexes found in the header are used below without another
        // bounds check.
        if (zeile.size() != spalten) return void(fehler = std::string(kUngueltigerEintrag));
        for (const auto& feld : zeile)
            if (!platform::utf8_gueltig(feld))
                return void(fehler = std::string(kUngueltigerEintrag));
        const auto nummer = ganzzahl(zeile[id]);
        if (!nummer) return void(fehler = std::string(kUngueltigerEintrag));
        // The size is tested before the entry is added, so row 500,000 is taken and row 500,001
        // fails the list.
        if (*nummer < 1 || zeile[verified] != "yes" || zeile[online] != "yes" ||
            eintraege.size() >= kFeedHoechstEintraege)
            return void(fehler = std::string(kUngueltigOderZuGross));
        // Only a text that is no URL at all gets the message about a web address. Other errors of
        // pruefen fall through to link_normalform, which then works on the raw text.
        auto geprueft = core::Url::pruefen(zeile[url]);
        if (!geprueft && geprueft.error() == core::UrlFehler::KeineUrl)
            return void(fehler = std::string(kUngueltigeWebadresse));
        // Another scheme is a URL too; the canonical form refuses it with its own text.
        auto form = geprueft ? link_normalform(std::move(*geprueft)) : link_normalform(zeile[url]);
        // The normal form is what gets hashed, so a clicked link matches an entry only if both
        // went through the same link_normalform and link_hash.
        if (!form) return void(fehler = std::move(form.error()));
        eintraege.push_back(FeedEntry{link_hash(*form), *nummer});
    }

    // A static function with the reader passed as a void pointer, because libcsv takes plain C
    // callbacks. The bytes belong to the parser's buffer, which the next field overwrites, hence
    // the copy.
    static void feld_ende(void* daten, std::size_t laenge, void* selbst) {
        auto& l = *static_cast<CsvLeser*>(selbst);
        if (l.fehler) return;
        l.zeile.emplace_back(static_cast<const char*>(daten), laenge);
    }
    static void zeilen_ende(int, void* selbst) {
        auto& l = *static_cast<CsvLeser*>(selbst);
        if (!l.fehler) {
            if (l.kopf_gelesen)
                l.daten();
            else
                l.kopf();
        }
        // Runs after a failure too, and has to: otherwise the fields of this row would run into
        // the next one.
        l.zeile.clear();
    }
};

// ---- the database --------------------------------------------------------------------------

// The claimed run's state, or skipped, or a failure that is not recorded.
std::expected<std::optional<FeedState>, std::string> beanspruchen(const Linkschutz& l,
                                                                  std::int64_t jetzt) {
    // Opened before the transaction and therefore destroyed after it.
    auto db = linkschutz_db_oeffnen(l);
    if (!db) return std::unexpected(std::move(db.error()));
    // Immediate takes SQLite's write lock before the state is read. Two connections can thus not
    // both see the run as due and both claim it.
    auto t = store::Transaktion::beginnen(*db, store::Transaktion::Art::Immediate);
    if (!t) return std::unexpected(db_fehler());
    auto stand = feed_stand_lesen(*db);
    if (!stand) return std::unexpected(db_fehler());
    // The empty optional means skipped, which the caller keeps apart from an error.
    if (stand->next_update_at > jetzt) return std::optional<FeedState>{};
    // The due time moves six hours ahead before anything is downloaded. A run that is cut off
    // later leaves this claim standing, so a restart does not ask the server again at once.
    if (!db->ausfuehren("UPDATE feed_state SET next_update_at=?1 WHERE id=1",
                        zeit_plus(jetzt, kFeedIntervallMs)) ||
        !t->commit())
        return std::unexpected(db_fehler());
    // This is the state as it was before the claim, with the failure count and validators that the
    // run needs.
    return std::optional<FeedState>{std::move(*stand)};
}

// Handles a 304. The check was successful, so the times advance and the failures are cleared,
// while feed_updated_at, etag and last_modified stay as they describe the same list.
std::expected<Laufergebnis, Lauffehler> unveraendert(const Linkschutz& l, std::int64_t jetzt) {
    auto db = linkschutz_db_oeffnen(l);
    if (!db) return std::unexpected(Lauffehler{std::move(db.error()), std::nullopt});
    auto stand = feed_stand_lesen(*db);
    if (!stand) return std::unexpected(Lauffehler{db_fehler(), std::nullopt});
    // Validators without stored entries would bring a 304 each time and never a list, so this
    // counts as a failure.
    if (stand->entry_count == 0)
        return std::unexpected(Lauffehler{std::string(kUnveraendertOhneListe), std::nullopt});
    if (!db->ausfuehren("UPDATE feed_state SET last_updated_at=?1, next_update_at=?2, failures=0, "
                        "error=NULL WHERE id=1",
                        jetzt, zeit_plus(jetzt, kFeedIntervallMs)))
        return std::unexpected(Lauffehler{db_fehler(), std::nullopt});
    return Laufergebnis::aktuell;
}

// Replaces the six hours of the claim by the wait that fits the failure, and returns the text for
// the caller to report. The failures argument is the count before this run and only sets the wait;
// the SQL raises the stored count itself.
std::string fehler_vermerken(const Linkschutz& l, std::uint32_t failures, std::int64_t jetzt,
                             Lauffehler f) {
    auto db = linkschutz_db_oeffnen(l);
    // If the row can't be written, the database's text takes the place of the run's own, and the
    // claimed due time remains.
    if (!db) return std::move(db.error());
    if (!db->ausfuehren("UPDATE feed_state SET next_update_at=?1, failures=failures+1, error=?2 "
                        "WHERE id=1",
                        naechster_versuch(failures, jetzt, f.fruehestens), f.text))
        return db_fehler();
    return std::move(f.text);
}

// ---- the download --------------------------------------------------------------------------

struct Download {
    long status = 0;
    platform::Kopfzeilen kopf;
    std::string body;
};

// Sends the GET and follows redirects by the policy; the body is read only for a 200.
std::expected<Download, Lauffehler> laden(const FeedQuelle& quelle, const FeedState& stand,
                                          std::stop_token stop, bool& abgebrochen) {
    const auto nicht_erreichbar = [] {
        return std::unexpected(Lauffehler{std::string(kNichtErreichbar), std::nullopt});
    };
    platform::HttpOptionen opt;
    opt.verbindungs_zeitlimit = 15s;
    opt.gesamt_zeitlimit = 90s;
    opt.user_agent = std::string(kUserAgent);
    // Redirects are followed by the loop below, so that each target passes feed_umleitung_pruefen
    // before a request goes to it.
    opt.weiterleitungen_folgen = false;
    opt.komprimierung_anbieten = false;
    // The limits are counted here, so that an announced size and a growing body stay apart.
    opt.max_antwort_bytes = std::numeric_limits<std::int64_t>::max();
    auto klient = platform::HttpKlient::neu(opt);
    auto start = core::Url::lesen("https://" + quelle.host + std::string(kPfad));
    // Comparing the hosts catches a configured value that is more than a host name: "a.example/x"
    // parses as a URL, but its host is "a.example".
    if (!klient || !start || start->host() != quelle.host)
        return std::unexpected(Lauffehler{std::string(kNichtVorbereitet), std::nullopt});

    platform::Kopfzeilen bedingt;
    if (stand.etag) bedingt.emplace_back("If-None-Match", *stand.etag);
    if (stand.last_modified) bedingt.emplace_back("If-Modified-Since", *stand.last_modified);

    // Holds the start and each accepted target. Its length is how feed_umleitung_pruefen counts
    // the redirects, and its last element is the address to ask next.
    std::vector<core::Url> besucht{*start};
    for (;;) {
        // Status, headers, body and both flags start afresh for each hop, so nothing of a
        // redirect's answer leaks into the next.
        Download d;
        bool angekuendigt_zu_gross = false;
        bool zu_gross = false;
        platform::HttpStrom strom;
        strom.stopp = stop;
        strom.kopf = [&](const platform::HttpKopf& k) {
            d.status = k.status;
            d.kopf = k.kopfzeilen;
            // A missing or unreadable length leaves the flag false; the count in strom.teil still
            // bounds the body.
            if (const auto laenge = platform::kopfzeile_als_text(k.kopfzeilen, "content-length"))
                if (const auto n = ganzzahl(ohne_rand(*laenge)))
                    angekuendigt_zu_gross = *n > static_cast<std::int64_t>(kFeedHoechstDownload);
        };
        strom.teil = [&](std::string_view teil) {
            // Bodies of redirects and refusals are read past without being kept. Returning false
            // would stop the transfer instead.
            if (d.status != 200) return true;
            if (angekuendigt_zu_gross) return false;
            d.body.append(teil);
            if (d.body.size() > kFeedHoechstDownload) {
                zu_gross = true;
                return false;
            }
            return true;
        };
        platform::HttpAnfrage anfrage;
        anfrage.url = besucht.back().text();
        // The conditions go along on each hop, since it may be the CDN that answers with 304.
        anfrage.kopfzeilen = bedingt;
        auto antwort = klient->senden_strom(anfrage, strom);
        if (!antwort) {
            // Tells aktualisieren that the program is stopping, so that this doesn't count as a
            // failure of the feed.
            if (antwort.error().kind == platform::HttpFehler::Kind::Abgebrochen) abgebrochen = true;
            // With a 200 already seen, a receive error means the file broke off on the way, not
            // that the server was out of reach.
            if (antwort.error().kind == platform::HttpFehler::Kind::Empfang && d.status == 200)
                return std::unexpected(Lauffehler{std::string(kBeschaedigt), std::nullopt});
            return nicht_erreichbar();
        }
        d.status = antwort->status;
        // Checked before zu_gross, so an announced excess gets its own text.
        if (d.status == 200 && angekuendigt_zu_gross)
            return std::unexpected(Lauffehler{std::string(kZuGrossDownload), std::nullopt});
        if (zu_gross) return std::unexpected(Lauffehler{std::string(kZuGross), std::nullopt});
        const bool umleitung = d.status == 301 || d.status == 302 || d.status == 303 ||
                               d.status == 307 || d.status == 308;
        const auto ort =
            umleitung ? platform::kopfzeile_als_text(d.kopf, "location") : std::nullopt;
        // A redirect status without a Location also returns here; laufen then reports it as a
        // refusal with that status.
        if (!ort) return d;
        // Relative targets such as "/a" are resolved against the address just asked.
        const auto ziel = core::Url::lesen(*ort, besucht.back());
        if (!ziel || !feed_umleitung_pruefen(*ziel, besucht, quelle)) return nicht_erreichbar();
        besucht.push_back(*ziel);
    }
}

std::expected<Laufergebnis, Lauffehler> laufen(const Linkschutz& l, const FeedQuelle& quelle,
                                               const FeedState& stand, std::int64_t jetzt,
                                               std::stop_token stop, bool& abgebrochen) {
    auto d = laden(quelle, stand, stop, abgebrochen);
    if (!d) return std::unexpected(std::move(d.error()));
    if (d->status == 304) return unveraendert(l, jetzt);
    if (d->status != 200) {
        Lauffehler f{"PhishTank hat den Download nicht freigegeben (HTTP " +
                         std::to_string(d->status) + "). Die vorhandene Liste bleibt erhalten.",
                     std::nullopt};
        // Only these statuses look at the rate-limit headers. For others, such as 500, fruehestens
        // stays empty and the ordinary backoff applies.
        if (d->status == 403 || d->status == 429 || d->status == 509)
            f.fruehestens =
                ratenlimit_zeit(platform::kopfzeile_als_text(d->kopf, "x-request-limit-interval"),
                                platform::kopfzeile_als_text(d->kopf, "retry-after"), jetzt);
        return std::unexpected(std::move(f));
    }
    const auto etag = platform::kopfzeile_als_text(d->kopf, "etag");
    const auto last_modified = platform::kopfzeile_als_text(d->kopf, "last-modified");
    // A missing or unreadable date counts as now, so it passes the check below. The header's text
    // is still stored as it came.
    const auto listenzeit =
        (last_modified ? core::http_datum_ms(*last_modified) : std::nullopt).value_or(jetzt);
    if (listenzeit > zeit_plus(jetzt, kZukunftHoechstensMs))
        return std::unexpected(Lauffehler{std::string(kListenstand), std::nullopt});
    // Parsed completely before the database is opened, so the write lock is not held while a large
    // file is unpacked.
    auto eintraege = phishtank_liste_lesen(d->body);
    if (!eintraege) return std::unexpected(Lauffehler{std::move(eintraege.error()), std::nullopt});
    if (auto r = phishtank_liste_einspielen(l, *eintraege, jetzt, listenzeit, etag, last_modified);
        !r)
        return std::unexpected(Lauffehler{std::move(r.error()), std::nullopt});
    return Laufergebnis::aktuell;
}

std::expected<Laufergebnis, std::string> aktualisieren(Linkschutz& linkschutz,
                                                       const FeedQuelle& quelle, std::int64_t jetzt,
                                                       std::stop_token stop) {
    // exchange sets the flag and returns the old value in one step, so of two simultaneous callers
    // only one goes on.
    if (linkschutz.updating.exchange(true)) return Laufergebnis::uebersprungen;
    // Clears the flag on each way out below. It is created only after the exchange has succeeded;
    // earlier, a skipped call would clear the flag of the run still in progress.
    struct Freigabe {
        Linkschutz& l;
        ~Freigabe() { l.updating.store(false); }
    } freigabe{linkschutz};

    auto stand = beanspruchen(linkschutz, jetzt);
    if (!stand) return std::unexpected(std::move(stand.error()));
    // The outer expected holds a value but the inner optional is empty: the run is not due yet.
    if (!*stand) return Laufergebnis::uebersprungen;
    bool abgebrochen = false;
    auto r = laufen(linkschutz, quelle, **stand, jetzt, stop, abgebrochen);
    if (r) return *r;
    // A run cut off by the end of the program keeps its claim and counts no failure.
    if (abgebrochen) return std::unexpected(std::move(r.error().text));
    return std::unexpected(
        fehler_vermerken(linkschutz, (*stand)->failures, jetzt, std::move(r.error())));
}

}  // namespace

FeedQuelle feed_quelle_aus_umgebung() {
    FeedQuelle q;
    // A variable that is set but empty counts as unset and leaves the default.
    if (const char* h = std::getenv("TARVEX_PHISHTANK_HOST"); h != nullptr && *h != '\0')
        q.host = h;
    if (const char* h = std::getenv("TARVEX_PHISHTANK_CDN_HOST"); h != nullptr && *h != '\0')
        q.cdn_host = h;
    return q;
}

std::expected<void, std::string> feed_umleitung_pruefen(const core::Url& naechste,
                                                        std::span<const core::Url> besucht,
                                                        const FeedQuelle& quelle) {
    // besucht holds the start plus the redirects followed so far, so sizes 1, 2 and 3 admit the
    // first three redirects and size 4 refuses the fourth. laden replaces the error text with its
    // own.
    const bool erlaubt = besucht.size() <= 3 && naechste.schema() == "https" &&
                         naechste.port_oder_standard() == 443 && naechste.benutzer().empty() &&
                         naechste.passwort().empty() &&
                         (naechste.host() == quelle.host || naechste.host() == quelle.cdn_host);
    if (!erlaubt) return std::unexpected(std::string("Unexpected feed redirect"));
    return {};
}

std::expected<std::vector<FeedEntry>, std::string> phishtank_liste_lesen(std::string_view body) {
    auto text = entpacken(body);
    if (!text) return std::unexpected(std::move(text.error()));
    csv_parser p{};
    // Strict mode makes stray quotes an error, and CSV_STRICT_FINI does the same for a quoted
    // field still open at the end of the file.
    if (csv_init(&p, CSV_STRICT | CSV_STRICT_FINI) != 0) return fehler(kKeinCsv);
    // Both hooks must be in place before the first csv_parse, which allocates the field buffer. A
    // block from plain realloc would have no header for csv_free_eigen to step back over.
    csv_set_realloc_func(&p, &csv_realloc);
    csv_set_free_func(&p, &csv_free_eigen);
    CsvLeser l;
    const std::size_t gelesen =
        csv_parse(&p, text->data(), text->size(), &CsvLeser::feld_ende, &CsvLeser::zeilen_ende, &l);
    // csv_parse stops early at a syntax error or when memory runs out. csv_fini runs only after a
    // full parse; it delivers a last row that lacks a newline.
    const bool kaputt = gelesen != text->size() ||
                        csv_fini(&p, &CsvLeser::feld_ende, &CsvLeser::zeilen_ende, &l) != 0;
    csv_free(&p);
    // The reader's own failure goes first because it is more exact than the parser's.
    if (l.fehler) return std::unexpected(std::move(*l.fehler));
    if (kaputt) return fehler(l.kopf_gelesen ? kUngueltigerEintrag : kKeinCsv);
    if (!l.kopf_gelesen) return fehler(kKeinCsv);
    // A header without rows is well-formed but refused here.
    if (l.eintraege.empty()) return fehler(kLeer);
    return std::move(l.eintraege);
}

std::expected<void, std::string> phishtank_liste_einspielen(
    const Linkschutz& l, const std::vector<FeedEntry>& eintraege, std::int64_t jetzt,
    std::int64_t listenzeit, const std::optional<std::string>& etag,
    const std::optional<std::string>& last_modified) {
    auto db = linkschutz_db_oeffnen(l);
    if (!db) return std::unexpected(std::move(db.error()));
    // The state is read under the write lock, so the count compared below can't change before the
    // new list is committed.
    auto t = store::Transaktion::beginnen(*db, store::Transaktion::Art::Immediate);
    if (!t) return std::unexpected(db_fehler());
    auto stand = feed_stand_lesen(*db);
    if (!stand) return std::unexpected(db_fehler());
    const std::size_t n = eintraege.size();
    const std::uint32_t c = stand->entry_count;
    // The division is whole: with 10,000 stored entries the bound is 2,000, so 1,999 are refused
    // and 2,000 taken. Below 1,000 stored entries only an empty list is refused.
    if (n == 0 || (c >= 1000 && n < c / 5)) return fehler(kUnplausibel);
    if (!db->ausfuehren("DELETE FROM urls")) return std::unexpected(db_fehler());
    {
        // Prepared once for all rows; the block ends the statement's life before the final update
        // and the commit.
        auto einfuegen =
            db->vorbereiten("INSERT OR IGNORE INTO urls(hash, phish_id) VALUES(?1, ?2)");
        if (!einfuegen) return std::unexpected(db_fehler());
        for (const auto& e : eintraege) {
            einfuegen->binden(store::Bytes{e.hash.data(), e.hash.size()}, e.phish_id);
            if (!einfuegen->ausfuehren()) return std::unexpected(db_fehler());
        }
    }
    // entry_count is counted from the table, because OR IGNORE may skip rows and the file's row
    // count would then be too high. The validators are replaced together with the list they
    // describe.
    if (!db->ausfuehren("UPDATE feed_state SET last_updated_at=?1, feed_updated_at=?2, "
                        "next_update_at=?3, entry_count=(SELECT COUNT(*) FROM urls), failures=0, "
                        "etag=?4, last_modified=?5, error=NULL WHERE id=1",
                        jetzt, listenzeit, zeit_plus(jetzt, kFeedIntervallMs), etag, last_modified))
        return std::unexpected(db_fehler());
    if (!t->commit()) return std::unexpected(db_fehler());
    return {};
}

std::int64_t ratenlimit_zeit(std::optional<std::string_view> intervall,
                             std::optional<std::string_view> retry_after, std::int64_t jetzt) {
    // A missing or unreadable interval counts as 0 and leaves the decision to Retry-After and the
    // six-hour minimum.
    const std::int64_t sekunden = intervall ? ganzzahl(ohne_rand(*intervall)).value_or(0) : 0;
    std::int64_t wiederholen = 0;
    if (retry_after) {
        // Retry-After has two forms in HTTP, seconds or a date. An unreadable one becomes 0, which
        // lies far in the past and loses to the other bounds.
        if (const auto s = ganzzahl(*retry_after))
            wiederholen = zeit_plus(jetzt, zeit_mal(*s, 1000));
        else
            wiederholen = core::http_datum_ms(*retry_after).value_or(0);
    }
    // The later of the two headers wins and is then held between six hours and one day. An
    // interval of 600 s gives six hours, 43,200 s gives twelve, and 864,000 s gives one day.
    std::int64_t fruehestens = std::max(wiederholen, zeit_plus(jetzt, zeit_mal(sekunden, 1000)));
    fruehestens = std::max(fruehestens, zeit_plus(jetzt, kFeedIntervallMs));
    // A huge value must not stop the updates for good: a day is the longest wait a refusal asks.
    return std::min(fruehestens, zeit_plus(jetzt, kRatenlimitHoechstensMs));
}

std::int64_t naechster_versuch(std::uint32_t failures, std::int64_t jetzt,
                               std::optional<std::int64_t> fruehestens) {
    // Failures 0, 1, 2 and 3 give 30 minutes, 1, 2 and 4 hours; from 4 on the shift would give 8
    // hours and is cut to 6. Capping the shift at 4 also keeps a large count from shifting beyond
    // the type.
    const std::int64_t verzoegerung =
        std::min(kBackoffAnfangMs << std::min<std::uint32_t>(failures, 4), kFeedIntervallMs);
    const std::int64_t naechste = zeit_plus(jetzt, verzoegerung);
    // A rate limit can only lengthen the wait, never shorten the backoff.
    if (fruehestens && *fruehestens >= naechste) return *fruehestens;
    return naechste;
}

std::expected<Laufergebnis, std::string> phishtank_aktualisieren(Linkschutz& linkschutz,
                                                                 const FeedQuelle& quelle,
                                                                 std::int64_t jetzt) {
    // An empty stop token never asks for a stop, so such a run can't be ended early through it.
    return aktualisieren(linkschutz, quelle, jetzt, {});
}

void linkschutz_schleife(Linkschutz& linkschutz, const FeedQuelle& quelle, std::stop_token stop) {
    // Linux keeps 15 bytes of the name "phishtank-updater".
    pthread_setname_np(pthread_self(), "phishtank-updat");
    std::mutex m;
    std::condition_variable_any cv;
    while (!stop.stop_requested()) {
        // A failed run does not end the loop. During a stop the text is not printed, as the error
        // may just be the cut-off request.
        if (auto r = aktualisieren(linkschutz, quelle, core::jetzt_ms(), stop);
            !r && !stop.stop_requested())
            std::fprintf(stderr, "Linkschutz: %s\n", r.error().c_str());
        std::unique_lock sperre(m);
        // The predicate is always false, so a spurious wake-up does not start a run early. Only
        // the 300 s or the stop token end the wait, and a stop ends it at once.
        cv.wait_for(sperre, stop, kPause, [] { return false; });
    }
}

}  // namespace kelvo::app
