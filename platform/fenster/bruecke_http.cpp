#include "platform/fenster/bruecke_http.hpp"

#include <pthread.h>

#include <array>
#include <asio.hpp>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <list>
#include <map>
#include <mutex>
#include <thread>

#include "platform/fenster/bruecke_http_text.hpp"
#include "platform/fenster/fenster_assets.hpp"
#include "platform/fenster/fenster_bruecke.hpp"
#include "platform/fenster/fenster_kanal.hpp"
#include "platform/fenster/fenster_schleife.hpp"
#include "platform/netz/http_kopf.hpp"
#include "platform/netz/lauscher.hpp"
#include "platform/text.hpp"
#include "platform/zufall.hpp"

namespace kelvo::platform {
namespace {

constexpr std::string_view kJsonTyp = "application/json; charset=utf-8";
// An open event stream gets a comment line at this interval, so a dead connection shows up as a
// failed write even when no events occur.
constexpr auto kLebenszeichen = std::chrono::seconds(15);

// Event streams of one window label; a reloaded page leaves its old one.
constexpr std::size_t kStroemeJeFenster = 4;
// The workers that read large arguments and serve scheme pages off this thread.
constexpr std::size_t kArbeiter = 4;

constexpr std::string_view kAusgelastet =
    "Kelvo ist gerade ausgelastet. Bitte gleich noch einmal versuchen.";
constexpr std::string_view kZuGross = "Die Anfrage ist zu groß.";

// The text goes out as a JSON string, the same form in which command errors arrive, and no-store
// keeps a passing refusal out of the browser's cache.
Antwortdaten text_antwort(int status, std::string_view text) {
    Antwortdaten a;
    a.status = status;
    a.inhaltstyp = kJsonTyp;
    a.koerper = json_zeichenkette(text);
    a.kopfzeilen.emplace_back("Cache-Control", "no-store");
    return a;
}

// HTTP requires a 405 answer to name the allowed methods in Allow.
Antwortdaten methode_falsch(std::string_view erlaubt) {
    auto a = text_antwort(405, "Diese Methode wird hier nicht angeboten.");
    a.kopfzeilen.emplace_back("Allow", std::string(erlaubt));
    return a;
}

}  // namespace

// The event queue of one loaded page, filled from any thread and emptied by the stream's
// connection on the network thread. It is shared, so a channel that still holds it for a moment
// can outlast the stream.
struct Seite {
    std::uint64_t id = 0;
    std::string label;
    std::mutex m;
    std::deque<std::string> ereignisse;
    bool zu = false;               // no new events; the stream ends once the queue is sent
    std::function<void()> wecker;  // set by the stream, called without the lock

    // Returns false once the page is closed, which tells a channel that its receiver is gone. The
    // waker is copied under the lock, since the stream's end may clear it at the same moment.
    bool einreihen(std::string ereignis) {
        std::function<void()> w;
        {
            std::lock_guard sperre(m);
            if (zu) return false;
            ereignisse.push_back(std::move(ereignis));
            w = wecker;
        }
        if (w) w();
        return true;
    }
    // Events already queued stay and are still sent; the waker is called so that the stream
    // notices the end even with an empty queue.
    void schliessen() {
        std::function<void()> w;
        {
            std::lock_guard sperre(m);
            zu = true;
            w = wecker;
        }
        if (w) w();
    }
};

namespace {
class Verbindung;
}

struct BrowserHost::Innen {
    HostKonfig konfig;
    Assetsatz assets;
    asio::io_context io;
    asio::ip::tcp::acceptor annehmer{io};
    asio::thread_pool arbeiter{kArbeiter};
    // Shared with every return path handed to workers and the UI thread. These can outlast the
    // host, and then find the mailbox without an io_context instead of a dangling pointer.
    std::shared_ptr<Briefkasten> kasten = std::make_shared<Briefkasten>();
    std::thread faden;
    std::uint16_t port = 0;
    std::string schluessel;
    std::string host_kopf;  // "127.0.0.1:<port>"
    std::string ursprung;   // "http://127.0.0.1:<port>"

    // Network thread only: open connections and the calls under way.
    Verbindungsliste<Verbindung> verbindungen;
    // Goes up in koerper_bearbeiten and down once per call, either with the answer or when the
    // connection closes first.
    std::size_t auftraege = 0;

    struct Fensterinfo {
        FensterAngaben angaben;
        bool sichtbar = true;
    };
    // Guards the three members below. Where a page's own mutex is needed as well, this one is
    // taken first, or is not held at all.
    std::mutex m;
    std::map<std::string, Fensterinfo, std::less<>> fenster;
    std::map<std::uint64_t, std::shared_ptr<Seite>> seiten;
    // Starts at 1, because 0 stands for a call without a known page.
    std::uint64_t naechste_seite = 1;

    Innen(HostKonfig k, Assetsatz a) : konfig(std::move(k)), assets(std::move(a)) {}

    bool label_offen(std::string_view label) {
        std::lock_guard sperre(m);
        return fenster.contains(label);
    }

    // The first event tells the page its number, for example {"seite":7}; the page can name it in
    // x-kelvo-seite so that channels reach this stream. The event is queued before a waker exists
    // and goes out after the stream's head.
    std::shared_ptr<Seite> seite_anlegen(const std::string& label) {
        auto seite = std::make_shared<Seite>();
        seite->label = label;
        {
            std::lock_guard sperre(m);
            seite->id = naechste_seite++;
            seiten.emplace(seite->id, seite);
        }
        seite->einreihen(sse_ereignis("hallo", "{\"seite\":" + std::to_string(seite->id) + "}"));
        return seite;
    }

    // The page is closed before it leaves the table, so a thread that already fetched it can no
    // longer add events. The two locks are taken one after the other, not nested.
    void seite_entfernen(const std::shared_ptr<Seite>& seite) {
        {
            std::lock_guard sperre(seite->m);
            seite->zu = true;
            seite->wecker = nullptr;
        }
        std::lock_guard sperre(m);
        seiten.erase(seite->id);
    }

    // The number alone is not enough: it must belong to the given label, so a window cannot direct
    // events to a page of another window.
    std::shared_ptr<Seite> seite_von(std::uint64_t id, std::string_view label) {
        std::lock_guard sperre(m);
        auto treffer = seiten.find(id);
        if (treffer == seiten.end() || treffer->second->label != label) return nullptr;
        return treffer->second;
    }

    // Sends a window request to every page of the label.
    void an_fenster(std::string_view label, const std::string& ereignis) {
        // Collected first and served after the lock is released, so that no waker runs while the
        // table is locked.
        std::vector<std::shared_ptr<Seite>> ziele;
        {
            std::lock_guard sperre(m);
            for (auto& [id, seite] : seiten) {
                if (seite->label == label) ziele.push_back(seite);
            }
        }
        for (auto& seite : ziele) seite->einreihen(ereignis);
    }

    // Pages of the main window open the others; without one, any page does.
    void zum_oeffnen(const std::string& ereignis) {
        std::shared_ptr<Seite> ziel;
        {
            std::lock_guard sperre(m);
            // The map runs by rising number, so the newest page of "main" wins: with 1 "hilfe", 2
            // "main" and 5 "main" it is 5. Without "main" the lowest number stays chosen.
            for (auto& [id, seite] : seiten) {
                if (seite->label == "main" || !ziel) ziel = seite;
            }
        }
        if (ziel) ziel->einreihen(ereignis);
    }

    void annehmen();
};

namespace {

// One connection on the network thread. Every check happens here; only a
// complete, admitted call leaves the thread (to the UI thread, the task pool
// or a scheme worker), and its answer comes back through the box.
class Verbindung : public Lauscherverbindung<Verbindung> {
  public:
    Verbindung(asio::ip::tcp::socket s, BrowserHost::Innen& host)
        : Lauscherverbindung(std::move(s)), lebenszeichen_(socket_.get_executor()), host_(host) {}

    bool ist_strom() const { return seite_ != nullptr; }
    // Idle: waiting for the next head, or an event stream, which a reload
    // may have left behind.
    bool ruht() const { return zustand_ == Zustand::kopf || ist_strom(); }
    // Only valid while ist_strom() holds, since seite_ is null otherwise.
    const std::string& strom_label() const { return seite_->label; }

    // Everything after the first line runs once, however many handlers report the end. It stops
    // the timer, takes the page out of the table, marks a queued call as abandoned and gives back
    // the call's place in the count.
    void schliessen() {
        if (!socket_schliessen()) return;
        lebenszeichen_.cancel();
        if (seite_) host_.seite_entfernen(seite_);
        if (verlassen_) verlassen_->store(true);
        if (auftrag_offen_) {
            auftrag_offen_ = false;
            --host_.auftraege;
        }
        auto selbst = shared_from_this();  // the list may hold the last reference
        host_.verbindungen.entfernen(platz_);
    }

  private:
    // The base class calls abweisung, bearbeiten and koerper_bearbeiten on this class, though they
    // are private.
    friend class Lauscherverbindung<Verbindung>;

    // The refusals of the shared loop, with the texts the pages show.
    Antwortdaten abweisung(int status) const {
        switch (status) {
            case 411:
                return text_antwort(411, "Die Anfrage braucht eine Längenangabe.");
            case 413:
            case 431:
                return text_antwort(status, kZuGross);
            default:
                return text_antwort(status, "Die Anfrage ist unlesbar.");
        }
    }

    // The checks and refusals, in the order the pages rely on.
    void bearbeiten() {
        const Anfragekopf& a = anfrage_;
        auto host = a.einzeln("host");
        if (!host) return senden(text_antwort(403, "Unbekannter Host."), false);
        if (*host != host_.host_kopf) {
            // Pages of custom schemes live on origins of their own, so they can
            // neither read the interface's storage nor pass its origin check.
            // Whoever reaches loopback can ask them: see the rule where the
            // handlers are registered.
            const std::string endung = ".localhost:" + std::to_string(host_.port);
            // A scheme "bild" on port 8123 answers to "bild.localhost:8123". The handler's address
            // stays valid while the body is read, because the configuration lives in the host.
            for (const auto& [schema, handler] : host_.konfig.schemata) {
                if (*host == schema + endung) return koerper_fuer(Ziel::schema, &handler, schema);
            }
            return senden(text_antwort(403, "Unbekannter Host."), false);
        }
        // Browsers leave Origin out of plain page loads, so its absence is accepted. Once it is
        // present, it must yield a single value equal to our own origin.
        if (a.anzahl("origin") > 0) {
            auto herkunft = a.einzeln("origin");
            if (!herkunft || *herkunft != host_.ursprung)
                return senden(text_antwort(403, "Anfrage von fremdem Ursprung abgewiesen."), false);
        }
        // Only these paths need the key. The page and its script must load without it, because the
        // browser does not send the part of the address after "#", where the key stands.
        const bool bruecke = a.pfad.starts_with("/ipc/") || a.pfad == "/kanal";
        if (!bruecke) {
            // HEAD runs through the same steps as GET, and only the body is held back further
            // down.
            if (a.methode != "GET" && a.methode != "HEAD")
                return senden(methode_falsch("GET, HEAD"), false);
            Antwortdaten d;
            if (a.pfad == kBrueckenPfad) {
                d.kopfzeilen.emplace_back("Cache-Control", "no-store");
                d.inhaltstyp = "text/javascript; charset=utf-8";
                d.koerper = bruecke_skript_browser();
            } else {
                SchemaAntwort datei = host_.assets.ausliefern(a.pfad);
                d.status = datei.status;
                d.kopfzeilen = std::move(datei.kopfzeilen);
                d.inhaltstyp = std::move(datei.inhaltstyp);
                d.koerper = std::move(datei.koerper);
            }
            // No other page may frame ours (clickjacking).
            d.kopfzeilen.emplace_back("X-Frame-Options", "DENY");
            d.nur_kopf = a.methode == "HEAD";
            return senden(std::move(d), koerperlos());
        }
        // Host and Origin can be set freely by any local program that is not a browser, so calls
        // and streams must also show the key.
        auto berechtigung = a.einzeln("authorization");
        constexpr std::string_view kTraeger = "Bearer ";
        if (!berechtigung || !berechtigung->starts_with(kTraeger) ||
            !gleich_konstant(std::string_view(*berechtigung).substr(kTraeger.size()),
                             host_.schluessel)) {
            auto d = text_antwort(401, "Der Zugangsschlüssel fehlt oder stimmt nicht.");
            d.kopfzeilen.emplace_back("WWW-Authenticate", "Bearer");
            return senden(std::move(d), false);
        }
        // The label must belong to an open window, so a tab left over from a closed window can no
        // longer call commands, even with the right key.
        auto label = a.einzeln("x-kelvo-fenster");
        if (!label || !host_.label_offen(*label))
            return senden(text_antwort(403, "Dieses Fenster ist nicht geöffnet."), false);
        schluessel_ = true;
        label_ = *label;
        // Methods are case-sensitive (RFC 9110 9.1): "post" is not POST.
        if (a.pfad == "/kanal") {
            if (a.methode != "GET") return senden(methode_falsch("GET"), false);
            return strom_beginnen();
        }
        if (a.methode != "POST") return senden(methode_falsch("POST"), false);
        // "/ipc/" has five characters: "/ipc/laden" is the command "laden", while a bare "/ipc/"
        // names none and ends in 404.
        if (a.pfad.size() > 5) return koerper_fuer(Ziel::befehl, nullptr, {});
        Antwortdaten d;
        d.status = 404;
        return senden(std::move(d), koerperlos());
    }

    enum class Ziel { befehl, schema };

    // The body arrives later, so the target is remembered for koerper_bearbeiten. The size limit
    // is settled first, because it depends on the command or scheme and must apply while reading.
    void koerper_fuer(Ziel ziel, const Schemahandler* handler, std::string schema) {
        ziel_ = ziel;
        handler_ = handler;
        schema_ = std::move(schema);
        koerper_holen(ziel == Ziel::befehl ? argumentgrenze() : schemagrenze());
    }

    std::size_t schemagrenze() const {
        return host_.konfig.schema_koerpergrenze ? host_.konfig.schema_koerpergrenze(schema_)
                                                 : kSchemaKoerperGrenze;
    }

    // The limit can differ by command, so one that takes large data need not raise it for the
    // others.
    std::size_t argumentgrenze() const {
        const std::string befehl = anfrage_.pfad.substr(5);
        return host_.konfig.argumentgrenze ? host_.konfig.argumentgrenze(befehl) : kArgumentGrenze;
    }

    // Runs once the body is complete. The count is checked before it is raised, so at most
    // kBrueckeHoechstAuftraege calls are under way; the next one gets 503 at once instead of
    // waiting in a queue.
    void koerper_bearbeiten(std::string koerper) {
        if (host_.auftraege >= kBrueckeHoechstAuftraege)
            return senden(text_antwort(503, kAusgelastet), true);
        auftrag_beginnen();
        ++host_.auftraege;
        auftrag_offen_ = true;
        if (ziel_ == Ziel::schema) return schema_ausliefern(std::move(koerper));
        // A command without a body counts as one with an empty argument object, so that the reader
        // sees valid JSON.
        if (koerper.empty()) koerper = "{}";
        if (!host_.konfig.argumente_lesen) return befehl_posten(std::move(koerper), {});
        // Parsed on a worker, so that neither this thread nor the UI thread
        // pays for large arguments.
        asio::post(host_.arbeiter,
                   [lesen = host_.konfig.argumente_lesen, koerper = std::move(koerper),
                    befehl = anfrage_.pfad.substr(5),
                    zurueck = rueckweg(host_.kasten, [](Verbindung& v, std::string k, std::any g) {
                        v.befehl_posten(std::move(k), std::move(g));
                    })]() mutable {
                       // Reading needs its own statement: within a single call the text could be
                       // moved away before it is read. The worker uses its own copies and does not
                       // touch the connection.
                       auto gelesen = lesen(befehl, koerper);
                       zurueck(std::move(koerper), std::move(gelesen));
                   });
    }

    // The flag makes repeated calls harmless, so the shared count cannot drop twice for one call.
    void auftrag_fertig() {
        if (!auftrag_offen_) return;
        auftrag_offen_ = false;
        --host_.auftraege;
    }

    void befehl_posten(std::string koerper, std::any vorgelesen) {
        // The connection may have closed while a worker read the arguments.
        if (!offen_) return;
        std::uint64_t seite = 0;
        // The page number is optional, and a wrong one does not fail the call. "12" counts if page
        // 12 belongs to this window; "12x" is not read to its end and leaves 0, as does a number
        // of another window.
        if (auto text = anfrage_.einzeln("x-kelvo-seite")) {
            std::uint64_t id = 0;
            auto [ende, fehler] = std::from_chars(text->data(), text->data() + text->size(), id);
            if (fehler == std::errc{} && ende == text->data() + text->size() &&
                host_.seite_von(id, label_)) {
                seite = id;
            }
        }
        Aufruf aufruf{
            .befehl = anfrage_.pfad.substr(5),
            .argumente = std::move(koerper),
            .fenster = Fenster{label_, seite},
            .antwort = platform::Antwort(
                rueckweg(host_.kasten,
                         [](Verbindung& v, Antwortart art, std::string json) {
                             // The place is freed as soon as the answer exists, not when its last
                             // byte is written.
                             v.auftrag_fertig();
                             Antwortdaten d;
                             d.status = art == Antwortart::erfolg   ? 200
                                        : art == Antwortart::fehler ? 400
                                                                    : 404;
                             d.kopfzeilen.emplace_back("Cache-Control", "no-store");
                             d.inhaltstyp = kJsonTyp;
                             d.koerper = std::move(json);
                             v.senden(std::move(d), true);
                         })),
            .vorgelesen = std::move(vorgelesen),
        };
        // Lets a large result go out in pieces. Without this second way, the reply would first
        // join them into one text.
        aufruf.antwort.stueckweise_annehmen(rueckweg(
            host_.kasten, [](Verbindung& v, Stueckantwort s) { v.stuecke_senden(std::move(s)); }));
        auto* konfig = &host_.konfig;
        // Runs on the network thread. When it returns true the call is settled and does not take
        // the detour over the UI thread, so it must not block.
        if (konfig->vorab && konfig->vorab(aufruf)) return;
        // The queued job shares this flag instead of the connection, so it can outlast the
        // connection and still see that nobody is waiting.
        verlassen_ = std::make_shared<std::atomic<bool>>(false);
        bool gepostet =
            ui_posten([konfig, verlassen = verlassen_, aufruf = std::move(aufruf)]() mutable {
                // Nobody waits for the answer of a call whose client has gone
                // (a page reloaded or closed): it does not hold the UI thread.
                if (verlassen->load()) return;
                // No handler, or one that does not know the name, leads to the 404 answer by which
                // the page recognises a missing command.
                if (!konfig->aufrufe || !konfig->aufrufe(aufruf))
                    aufruf.antwort.unbekannt(aufruf.befehl);
            });
        if (!gepostet) {
            // The dropped call has answered through its reply already; this
            // text wins only if it comes first.
            auftrag_fertig();
            senden(text_antwort(503, "Kelvo wird gerade beendet."), false);
        }
    }

    void schema_ausliefern(std::string koerper) {
        // The path is cut from the request target at the question mark: "/a/b?x=1" gives "/a/b".
        // Without one, find returns npos and substr keeps the whole target.
        SchemaAnfrage anfrage{.schema = schema_,
                              .methode = anfrage_.methode,
                              .pfad = anfrage_.ziel.substr(0, anfrage_.ziel.find('?')),
                              .abfrage = anfrage_.abfrage,
                              .koerper = std::move(koerper),
                              .kopfzeilen = anfrage_.kopf};
        const bool nur_kopf = anfrage_.methode == "HEAD";
        auto zurueck = rueckweg(host_.kasten, [nur_kopf](Verbindung& v, SchemaAntwort antwort) {
            v.auftrag_fertig();
            Antwortdaten d;
            d.status = antwort.status;
            d.kopfzeilen = std::move(antwort.kopfzeilen);
            d.inhaltstyp = std::move(antwort.inhaltstyp);
            d.koerper = std::move(antwort.koerper);
            d.nur_kopf = nur_kopf;
            v.senden(std::move(d), false);
        });
        // The handler is copied into the job together with the request, so a connection that
        // closes meanwhile takes nothing away from the worker.
        asio::post(host_.arbeiter,
                   [handler = *handler_, anfrage = std::move(anfrage),
                    zurueck = std::move(zurueck)]() mutable { zurueck(handler(anfrage)); });
    }

    // --- A result in pieces ---

    // The head and the first piece at once; each further piece is pulled on a worker while
    // the one before is written, never more than one ahead, so that a large result is never
    // held whole. A piece that fails breaks the connection off: the page sees a failed call,
    // not a short result.
    void stuecke_senden(Stueckantwort s) {
        if (!offen_) return;
        // Decided once and remembered: the head announces whether the connection stays open, and
        // the end of the answer must act on the same decision.
        stueck_halten_ = darf_offen_bleiben(anfrage_);
        zustand_ = Zustand::schreiben;
        Antwortdaten d;
        d.kopfzeilen.emplace_back("Cache-Control", "no-store");
        d.inhaltstyp = kJsonTyp;
        d.stueckweise = true;
        HttpStueck erstes{antwortkopf_schreiben(d, stueck_halten_), {}};
        http_stueck_rahmen(erstes, std::move(s.anfang));
        // Shared with the worker that pulls a piece, because the connection can end while that
        // call is still running.
        quelle_ = std::make_shared<Antwortquelle>(std::move(s.rest));
        quelle_fertig_ = false;
        wartend_.push_back(std::move(erstes));
        stueck_schreiben();
    }

    void stueck_holen() {
        // One pull at a time, and none while a framed piece waits. That leaves at most one piece
        // being written and one ready behind it, however slowly the page reads.
        if (!quelle_ || holt_ || quelle_fertig_ || !wartend_.empty()) return;
        holt_ = true;
        asio::post(host_.arbeiter,
                   [quelle = quelle_,
                    zurueck = rueckweg(
                        host_.kasten, [](Verbindung& v,
                                         std::expected<std::optional<std::string>, std::string> r) {
                            v.stueck_angekommen(std::move(r));
                        })]() mutable { zurueck((*quelle)()); });
    }

    // Back on the network thread there are three outcomes: an error closes the connection without
    // the end mark, a text is framed and queued, and an empty optional ends the result.
    void stueck_angekommen(std::expected<std::optional<std::string>, std::string> r) {
        holt_ = false;
        if (!offen_) return;
        if (!r) return schliessen();
        if (*r) {
            HttpStueck s;
            http_stueck_rahmen(s, std::move(**r));
            // An empty piece is skipped, because a chunk of length zero would end the whole body.
            // The pull further down then fetches the next one.
            if (!s.daten.empty()) wartend_.push_back(std::move(s));
        } else {
            quelle_fertig_ = true;
            quelle_.reset();
            // The end mark travels as a head without data, so stueck_schreiben adds no further
            // line end to it.
            wartend_.push_back(HttpStueck{"0\r\n\r\n", {}});
        }
        // Writing comes first: it takes the piece out of the queue, and only an empty queue lets
        // the next pull start.
        stueck_schreiben();
        stueck_holen();
    }

    // Writes the next framed piece and pulls the one after it meanwhile. The piece goes out as
    // it came, between its size line and its end, not copied into a frame (a piece is 600 KB).
    void stueck_schreiben() {
        // Only one write may run on the socket. Further pieces wait in the queue, and the handler
        // below starts the next one.
        if (schreibt_ || wartend_.empty()) return;
        schreibt_ = true;
        // Both parts move into members, because async_write only refers to the memory and needs it
        // until its handler runs.
        ausgang_ = std::move(wartend_.front().kopf);
        koerper_ = std::move(wartend_.front().daten);
        wartend_.pop_front();
        frist(kSchreibFrist);
        // A piece "abc" goes out as "3\r\n", "abc" and "\r\n". A head without data is already
        // complete and gets no line end.
        const std::string_view ende = koerper_.empty() ? "" : "\r\n";
        const std::array<asio::const_buffer, 3> teile{asio::buffer(ausgang_),
                                                      asio::buffer(koerper_), asio::buffer(ende)};
        asio::async_write(socket_, teile,
                          [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
                              // Order matters here: a waiting piece goes first, then an unfinished
                              // source is asked again. Only when the queue is empty and the source
                              // has ended is the end mark written and the call done.
                              self->schreibt_ = false;
                              if (!self->offen_) return;
                              if (ec) return self->schliessen();
                              if (!self->wartend_.empty()) return self->stueck_schreiben();
                              if (!self->quelle_fertig_) {
                                  // The write limit applies to a slow receiver; while the source
                                  // is working on the next piece, it must not cut the connection.
                                  self->frist_.aus();
                                  return self->stueck_holen();
                              }
                              self->auftrag_fertig();
                              self->antwort_fertig(self->stueck_halten_);
                          });
        stueck_holen();
    }

    // --- Event stream ---

    void strom_beginnen() {
        // A window's pages keep a few streams; a reload leaves the old one
        // behind until its connection breaks, so the oldest gives way.
        std::size_t gleiche = 0;
        // Gathered first and closed after the loop, because closing a connection removes it from
        // the list being walked.
        std::vector<std::shared_ptr<Verbindung>> weichen;
        const auto& alle = host_.verbindungen.alle();
        for (auto it = alle.rbegin(); it != alle.rend(); ++it) {
            const auto& v = *it;
            if (v.get() == this || !v->ist_strom() || v->strom_label() != label_) continue;
            // With a limit of 4, three older streams stay and the new one is the fourth; whatever
            // the count reaches from 4 on is closed.
            if (++gleiche >= kStroemeJeFenster) weichen.push_back(v);
        }
        for (auto& v : weichen) v->schliessen();
        zustand_ = Zustand::strom;
        seite_ = host_.seite_anlegen(label_);
        {
            // From here on any thread can wake the stream. The waker leads through the mailbox to
            // the network thread, so strom_schreiben does not run on the thread that queued the
            // event.
            std::lock_guard sperre(seite_->m);
            seite_->wecker = rueckweg(host_.kasten, [](Verbindung& v) { v.strom_schreiben(); });
        }
        ausgang_ =
            "HTTP/1.1 200 OK\r\nCache-Control: no-store\r\nContent-Type: text/event-stream\r\n"
            "Transfer-Encoding: chunked\r\nConnection: keep-alive\r\n\r\n";
        // A stream may stay silent for as long as it likes, so the request's time limit ends here;
        // each write sets its own.
        frist_.aus();
        lebenszeichen_stellen();
        // A page that goes away closes its side; the read notices at once.
        puffer_.clear();
        lesen();
        // Sends the head. When that write ends, its handler calls strom_schreiben, which also
        // picks up the greeting queued before the waker was set.
        schreiben_los();
    }

    // The timer sets itself again each time and holds the connection meanwhile. Cancelling it in
    // schliessen delivers an error, which ends the chain and releases that hold.
    void lebenszeichen_stellen() {
        lebenszeichen_.expires_after(kLebenszeichen);
        lebenszeichen_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
            if (ec || !self->offen_) return;
            // A line starting with a colon is a comment in an event stream and is ignored by the
            // page. It is left out while a write is running, since that write already tests the
            // connection.
            if (!self->schreibt_) {
                self->ausgang_ += http_stueck(":\n\n");
                self->schreiben_los();
            }
            self->lebenszeichen_stellen();
        });
    }

    // Swapping the queue keeps the lock short, so threads that add events do not wait for the
    // framing. Queue and end flag are read under the same lock, so no event can slip in behind the
    // end mark.
    void strom_schreiben() {
        if (!offen_ || !seite_) return;
        std::deque<std::string> stapel;
        bool ende = false;
        {
            std::lock_guard sperre(seite_->m);
            stapel.swap(seite_->ereignisse);
            ende = seite_->zu;
        }
        for (const auto& e : stapel) ausgang_ += http_stueck(e);
        // Several wake-ups can see the closed page, but the final chunk may go out only once.
        if (ende && !strom_endet_) {
            strom_endet_ = true;
            ausgang_ += "0\r\n\r\n";
        }
        schreiben_los();
    }

    // New text gathers in ausgang_ while im_flug_ is being written and must not change. If a write
    // is already running, its handler sends the rest, so the caller need not wait or try again.
    void schreiben_los() {
        if (schreibt_ || ausgang_.empty()) return;
        schreibt_ = true;
        im_flug_ = std::move(ausgang_);
        // A moved-from string has no guaranteed content, and anything left in it would be sent
        // twice.
        ausgang_.clear();
        frist(kSchreibFrist);
        asio::async_write(socket_, asio::buffer(im_flug_),
                          [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
                              self->schreibt_ = false;
                              if (!self->offen_) return;
                              if (ec) return self->schliessen();
                              self->frist_.aus();
                              if (!self->ausgang_.empty()) return self->schreiben_los();
                              // Comes after the check for remaining text, so the stream closes
                              // only when its final chunk is out.
                              if (self->strom_endet_) return self->schliessen();
                              // Events that came while writing.
                              self->strom_schreiben();
                          });
    }

    asio::steady_timer lebenszeichen_;
    BrowserHost::Innen& host_;
    // Set when the connection ends; a call still queued is then skipped.
    std::shared_ptr<std::atomic<bool>> verlassen_;
    // Whether this connection currently holds a place in host_.auftraege.
    bool auftrag_offen_ = false;
    bool schreibt_ = false;
    bool strom_endet_ = false;
    std::string label_;
    Ziel ziel_ = Ziel::befehl;
    // Points into the host's configuration and is set only for scheme requests.
    const Schemahandler* handler_ = nullptr;
    std::string schema_;
    std::string im_flug_;
    std::shared_ptr<Seite> seite_;
    // A result in pieces: its source, the pieces framed and not yet written.
    std::shared_ptr<Antwortquelle> quelle_;
    std::deque<HttpStueck> wartend_;
    // A pull is running on a worker; together with quelle_fertig_ it prevents a second pull or one
    // past the end.
    bool holt_ = false;
    bool quelle_fertig_ = false;
    bool stueck_halten_ = false;
};

}  // namespace

void BrowserHost::Innen::annehmen() {
    verbindungen_annehmen(annehmer, verbindungen, [this](asio::ip::tcp::socket socket) {
        // An answer's last segment and a piece's end are small: with Nagle's wait they waited
        // for the page's delayed acknowledgement (40 ms) whenever a segment before was unacked.
        asio::error_code ec;
        // A failure is ignored, because the option affects only the delay and not the content.
        socket.set_option(asio::ip::tcp::no_delay(true), ec);
        return std::make_shared<Verbindung>(std::move(socket), *this);
    });
}

// Builds the host in a fixed order: key, port, everything that depends on the port, then the first
// accept and the thread. A failure at any step returns a reason, and the parts built so far are
// released.
std::expected<std::unique_ptr<BrowserHost>, std::string> BrowserHost::starten(HostKonfig konfig) {
    auto schluessel = zufallsschluessel_erzeugen();
    if (!schluessel) return std::unexpected("Der Zugangsschlüssel liess sich nicht erzeugen.");
    auto assets = Assetsatz(konfig.assets, konfig.csp);
    auto innen = std::make_unique<Innen>(std::move(konfig), std::move(assets));
    innen->schluessel = std::move(*schluessel);

    // Port 0 lets the system choose a free one. A port the configuration names is not replaced by
    // another when it is taken; that is an error with its own text.
    const asio::ip::tcp::endpoint ort(asio::ip::make_address_v4("127.0.0.1"),
                                      innen->konfig.port.value_or(0));
    if (!loopback_binden(innen->annehmer, ort)) {
        if (innen->konfig.port)
            return std::unexpected("Der Port " + std::to_string(*innen->konfig.port) +
                                   " auf 127.0.0.1 ist nicht frei.");
        return std::unexpected("Kein freier Port auf 127.0.0.1.");
    }
    asio::error_code ec;
    // Read back from the socket, since with port 0 the number is known only after binding.
    const auto port = innen->annehmer.local_endpoint(ec).port();
    if (ec) return std::unexpected("Kein freier Port auf 127.0.0.1.");
    innen->port = port;
    innen->host_kopf = "127.0.0.1:" + std::to_string(port);
    innen->ursprung = "http://" + innen->host_kopf;
    // The content policy names the port, so the assets are built again now that it is known,
    // before any request can reach them.
    innen->assets = Assetsatz(innen->konfig.assets, csp_fuer_port(innen->konfig.csp, innen->port));
    innen->kasten->io = &innen->io;

    // The main window is entered before the first connection is accepted; otherwise its page's
    // first call would be refused as coming from an unknown window.
    innen->fenster.emplace(innen->konfig.hauptfenster.label,
                           Innen::Fensterinfo{innen->konfig.hauptfenster, true});
    // Must come before the thread starts: run() returns at once when the io_context has no work,
    // and the pending accept is that work.
    innen->annehmen();
    // The thread gets the plain address, because the unique_ptr moves into the host below while
    // the object itself stays in place.
    Innen* i = innen.get();
    try {
        innen->faden = std::thread([i] {
            pthread_setname_np(pthread_self(), "kelvo-bruecke");
            i->io.run();
        });
    } catch (const std::system_error& e) {
        return std::unexpected(std::string(e.what()));
    }

    auto host = std::unique_ptr<BrowserHost>(new BrowserHost(std::move(innen)));
    std::ostream& aus =
        host->innen_->konfig.adresse_ausgabe ? *host->innen_->konfig.adresse_ausgabe : std::cout;
    // Printed only when the server is running, so the address can be opened at once; endl flushes
    // it to a reader behind a pipe.
    aus << host->adresse() << std::endl;
    return host;
}

BrowserHost::BrowserHost(std::unique_ptr<Innen> innen) : innen_(std::move(innen)) {}

// The mailbox loses its io_context first, so late answers have nowhere to go. Then the network
// thread ends, and the pool is waited for, because its jobs may still be using the configuration.
BrowserHost::~BrowserHost() {
    {
        std::lock_guard sperre(innen_->kasten->m);
        innen_->kasten->io = nullptr;
    }
    innen_->io.stop();
    if (innen_->faden.joinable()) innen_->faden.join();
    innen_->arbeiter.join();
    // Pages outlive the server through the channels; they must not wake it.
    std::lock_guard sperre(innen_->m);
    for (auto& [id, seite] : innen_->seiten) {
        std::lock_guard s(seite->m);
        seite->wecker = nullptr;
    }
}

std::uint16_t BrowserHost::port() const { return innen_->port; }
const std::string& BrowserHost::schluessel() const { return innen_->schluessel; }

// The key stands after "#", the part a browser keeps to itself and does not send with the page
// request.
std::string BrowserHost::adresse() const {
    return "http://127.0.0.1:" + std::to_string(innen_->port) + "/#" + innen_->schluessel;
}

// Must keep the form that bearbeiten compares with the Host header, or scheme pages are refused.
std::string BrowserHost::schema_ursprung(std::string_view schema) const {
    return "http://" + std::string(schema) + ".localhost:" + std::to_string(innen_->port);
}

std::expected<void, std::string> BrowserHost::oeffnen(const FensterAngaben& angaben) {
    {
        std::lock_guard sperre(innen_->m);
        if (innen_->fenster.contains(angaben.label)) {
            return std::unexpected("Ein Fenster „" + angaben.label + "“ ist schon offen.");
        }
        // Entered before a page is asked to open the window, so the new page finds its label
        // already admitted. A second window with the same label was refused above.
        innen_->fenster.emplace(angaben.label, Innen::Fensterinfo{angaben, true});
    }
    innen_->zum_oeffnen(sse_ereignis(
        "fenster", "{\"art\":\"oeffnen\",\"label\":" + json_zeichenkette(angaben.label) +
                       ",\"seite\":" + json_zeichenkette(angaben.seite) + "}"));
    return {};
}

bool BrowserHost::gibt_es(std::string_view label) { return innen_->label_offen(label); }

std::vector<std::string> BrowserHost::fenster() {
    std::lock_guard sperre(innen_->m);
    std::vector<std::string> labels;
    for (const auto& [label, info] : innen_->fenster) labels.push_back(label);
    return labels;
}

// This is the page given when the window was opened; moves within the browser tab do not change
// it.
std::optional<std::string> BrowserHost::fenster_adresse(std::string_view label) {
    std::lock_guard sperre(innen_->m);
    auto treffer = innen_->fenster.find(label);
    if (treffer == innen_->fenster.end()) return std::nullopt;
    return treffer->second.angaben.seite;
}

// Reports the remembered state set by zeigen and verbergen, not whether the tab is really in view.
std::expected<bool, std::string> BrowserHost::sichtbar(std::string_view label) {
    std::lock_guard sperre(innen_->m);
    auto treffer = innen_->fenster.find(label);
    if (treffer == innen_->fenster.end()) return std::unexpected(fenster_fehlt_text(label));
    return treffer->second.sichtbar;
}

// There is nothing to restore in a browser, so only an unknown label is an error.
std::expected<void, std::string> BrowserHost::wiederherstellen(std::string_view label) {
    if (!gibt_es(label)) return std::unexpected(fenster_fehlt_text(label));
    return {};
}

std::expected<void, std::string> BrowserHost::zeigen(std::string_view label) {
    {
        std::lock_guard sperre(innen_->m);
        auto treffer = innen_->fenster.find(label);
        if (treffer == innen_->fenster.end()) return std::unexpected(fenster_fehlt_text(label));
        treffer->second.sichtbar = true;
    }
    // Sent after the lock is released, since an_fenster takes the same mutex, which cannot be
    // locked twice by one thread.
    innen_->an_fenster(label, sse_ereignis("fenster", "{\"art\":\"zeigen\"}"));
    return {};
}

std::expected<void, std::string> BrowserHost::verbergen(std::string_view label) {
    // A browser tab cannot be hidden; the window only counts as hidden.
    std::lock_guard sperre(innen_->m);
    auto treffer = innen_->fenster.find(label);
    if (treffer == innen_->fenster.end()) return std::unexpected(fenster_fehlt_text(label));
    treffer->second.sichtbar = false;
    return {};
}

std::expected<void, std::string> BrowserHost::fokussieren(std::string_view label) {
    if (!gibt_es(label)) return std::unexpected(fenster_fehlt_text(label));
    // The page gets the same request as for zeigen, but the remembered visibility stays unchanged.
    innen_->an_fenster(label, sse_ereignis("fenster", "{\"art\":\"zeigen\"}"));
    return {};
}

// The wish itself has no effect here; callers still get an error for a window that does not exist.
std::expected<void, std::string> BrowserHost::oben_halten(std::string_view label, bool) {
    if (!gibt_es(label)) return std::unexpected(fenster_fehlt_text(label));
    return {};
}

std::expected<void, std::string> BrowserHost::schliessen(std::string_view label) {
    if (!gibt_es(label)) return std::unexpected(fenster_fehlt_text(label));
    std::string name(label);
    bool weiter = true;
    if (innen_->konfig.schliessen_erbeten) {
        // The question runs on the UI thread and its answer is needed here, so this call waits for
        // it; no lock is held meanwhile, and the handler may use the host.
        auto ergebnis = ui_ausfuehren([&] { return innen_->konfig.schliessen_erbeten(name); });
        if (!ergebnis) return std::unexpected(std::string("Kelvo wird gerade beendet."));
        weiter = *ergebnis;
    }
    // A refused close is no error: the caller gets success and the window stays open.
    if (!weiter) return {};
    return zerstoeren(label);
}

// Closes without asking. The label goes first, so new calls from the window are refused while its
// pages are still being told.
std::expected<void, std::string> BrowserHost::zerstoeren(std::string_view label) {
    std::vector<std::shared_ptr<Seite>> seiten;
    bool keines_mehr = false;
    {
        std::lock_guard sperre(innen_->m);
        auto treffer = innen_->fenster.find(label);
        if (treffer == innen_->fenster.end()) return std::unexpected(fenster_fehlt_text(label));
        innen_->fenster.erase(treffer);
        keines_mehr = innen_->fenster.empty();
        for (auto& [id, seite] : innen_->seiten) {
            if (seite->label == label) seiten.push_back(seite);
        }
    }
    for (auto& seite : seiten) {
        // The request must be queued before the page is closed, because einreihen takes nothing
        // afterwards. The stream sends it and then ends.
        seite->einreihen(sse_ereignis("fenster", "{\"art\":\"schliessen\"}"));
        seite->schliessen();
    }
    // As on the desktop, the program ends with its last window.
    if (keines_mehr) ui_schleife_beenden();
    return {};
}

std::shared_ptr<Kanal> BrowserHost::kanal(const Fenster& aufrufer, std::uint64_t kennung) {
    // Held weakly, so a channel does not keep a reloaded page alive. With an unknown page the
    // pointer is empty from the start, and each send returns false.
    std::weak_ptr<Seite> ziel = innen_->seite_von(aufrufer.seite, aufrufer.label);
    return std::make_shared<Kanal>([ziel, kennung](std::string rahmen) {
        auto seite = ziel.lock();
        if (!seite) return false;
        // The frame is inserted as it is and must therefore be valid JSON: number 7 with frame [1]
        // becomes {"id":7,"rahmen":[1]}.
        return seite->einreihen(sse_ereignis(
            "kanal", "{\"id\":" + std::to_string(kennung) + ",\"rahmen\":" + rahmen + "}"));
    });
}

}  // namespace kelvo::platform
