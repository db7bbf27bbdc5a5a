/*
 * Runs one IMAP session over a plain or TLS socket with blocking calls that drive a private
 * io_context one asynchronous step at a time. Bytes pass from the socket into puffer, are cut by
 * zeile and bytes, joined to a Roh by roh_lesen and parsed in antwort, which also keeps the known
 * capabilities and message count current. ausfuehren and the IDLE methods sit on antwort. Frist
 * objects limit the steps run by warten. IDLE needs the order idle_starten, idle_warten,
 * idle_beenden, because the last waits for the tag the first left in idle_tag.
 */
#include "standards/mail/imap/verbindung.hpp"

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <asio/ssl.hpp>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include <openssl/x509.h>

#include "platform/netz/tls.hpp"
#include "platform/systemfehler.hpp"

namespace kelvo::mail::imap {

namespace {

// What reaches the user: a German sentence, the system's own words after it
// in parentheses for whoever looks further.
std::string netzfehler_text(const asio::error_code& ec) {
    std::string satz;
    if (ec.category() == asio::system_category()) {
        satz = platform::systemfehler_text(ec.value());
        if (satz.starts_with("Systemfehler ")) return satz;
    } else if (ec == asio::error::host_not_found) {
        satz = "Der Servername ist unbekannt";
    } else if (ec == asio::error::host_not_found_try_again) {
        satz = "Der Servername ließ sich gerade nicht auflösen";
    } else {
        satz = "Die Verbindung ist gescheitert";
    }
    return satz + " (" + ec.message() + ")";
}

// What a TLS context was set up from: the certificate variables and the bundle file's
// identity, so that a changed store gets a context of its own.
struct Kontextquelle {
    std::string datei, ordner;
    std::uintmax_t groesse = 0;
    std::filesystem::file_time_type zeit{};
    bool operator==(const Kontextquelle&) const = default;
};

// Read anew for each connection. A missing bundle is no error here: file_size and last_write_time
// then give fixed failure values, so two looks at a missing file compare equal and a file that
// appears later changes the result.
Kontextquelle kontextquelle() {
    Kontextquelle q;
    q.datei = platform::tls_zertifikatsdatei().value_or(std::string());
    if (const char* o = std::getenv("SSL_CERT_DIR")) q.ordner = o;
    std::error_code ec;
    const std::filesystem::path bundle = q.datei.empty() ? X509_get_default_cert_file() : q.datei;
    q.groesse = std::filesystem::file_size(bundle, ec);
    q.zeit = std::filesystem::last_write_time(bundle, ec);
    return q;
}

// One client context for every connection: setting one up reads the whole certificate store,
// which each new connection of a pass paid for. A context is safe to share between threads once
// set up; the host's checks are set on each connection.
std::expected<std::shared_ptr<asio::ssl::context>, std::string> gemeinsamer_kontext() {
    static std::mutex sperre;
    static std::optional<Kontextquelle> quelle;
    static std::shared_ptr<asio::ssl::context> kontext;
    // Taken before the store is loaded: if the file changes during the set-up, the recorded source
    // is the older one and the next call builds again. Taken afterwards, it could label an old
    // context with the new file's identity.
    auto jetzt = kontextquelle();
    // Held through the set-up too, so connections opening at the same moment wait for one context
    // instead of each building their own.
    std::lock_guard halten(sperre);
    if (kontext && quelle == jetzt) return kontext;
    auto neu = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
    if (auto r = platform::tls_kontext_einrichten(neu->native_handle()); !r)
        return std::unexpected(r.error());
    // Reached only after a successful set-up; a failure leaves the former pair untouched.
    // Connections still using the replaced context keep it alive through their own shared_ptr.
    quelle = std::move(jetzt);
    kontext = neu;
    return neu;
}

// Stores a step's outcome in an optional that belongs to the waiting function. The handler must
// therefore have run before that function returns, or it would write into a dead stack frame.
struct Handler {
    std::optional<std::pair<asio::error_code, std::size_t>>* ziel;
    void operator()(const asio::error_code& ec, std::size_t n) const { ziel->emplace(ec, n); }
};

}  // namespace

struct Verbindung::Innen {
    struct Schliesser {
        Innen* innen;
        void operator()() const noexcept {
            // The stop callback may run on whichever thread requests the stop, so it never touches
            // the socket itself. The posted close runs on the thread that drives io, during the
            // current step or the next one.
            asio::post(innen->io, [i = innen] { i->socket_schliessen(); });
        }
    };

    explicit Innen(std::shared_ptr<asio::ssl::context> k) : ssl_ctx(std::move(k)) {}

    asio::io_context io{1};
    std::shared_ptr<asio::ssl::context> ssl_ctx;
    // Built from io and *ssl_ctx, so both must be declared above it; members are destroyed in
    // reverse order, the stream first.
    asio::ssl::stream<asio::ip::tcp::socket> strom{io, *ssl_ctx};
    std::string host;
    bool tls = false;
    bool geschlossen = false;
    Lesegrenzen grenzen;
    // The unread bytes are those from `anfang` to the end, and `anfang` never passes the size.
    std::string puffer;
    std::size_t anfang = 0;  // consumed bytes at the front of `puffer`
    std::array<char, kLesestueck> stueck{};
    // The limits in force, each with the milliseconds to report when it strikes. Frist pushes and
    // pops them.
    std::vector<std::pair<Uhr::time_point, std::uint64_t>> fristen;
    unsigned naechster_tag = 1;
    std::string idle_tag;
    std::optional<Faehigkeiten> faehigkeiten;
    std::size_t zuletzt_gelesen = 0;  // bytes of the last response
    // Counts EXISTS, EXPUNGE and VANISHED answers that arrive during ausfuehren, except under
    // SELECT and EXAMINE.
    std::uint64_t ankuendigungen = 0;
    // Messages in the selected mailbox; empty means the count is not known.
    std::optional<std::uint32_t> vorhanden;
    // Declared last: deregistered before anything it touches goes away.
    std::optional<std::stop_callback<Schliesser>> stop;

    // Can be called repeatedly, since errors from a socket already closed are dropped. It sends
    // neither LOGOUT nor a TLS goodbye, and `geschlossen` is never taken back.
    void socket_schliessen() {
        geschlossen = true;
        asio::error_code ignoriert;
        strom.next_layer().shutdown(asio::ip::tcp::socket::shutdown_both, ignoriert);
        strom.next_layer().close(ignoriert);
    }

    [[nodiscard]] std::optional<std::pair<Uhr::time_point, std::uint64_t>> naechste_frist() const {
        if (fristen.empty()) return std::nullopt;
        // The earliest limit counts, not the innermost: a long Frist inside a short one cannot
        // extend it.
        return *std::min_element(fristen.begin(), fristen.end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
    }

    Fehler io_fehler(const asio::error_code& ec) const {
        // Once this side has closed the socket, whatever code the interrupted step reports is only
        // a consequence, so it becomes Verloren like the ordinary forms of a dropped connection.
        if (geschlossen || ec == asio::error::eof || ec == asio::error::operation_aborted ||
            ec == asio::ssl::error::stream_truncated || ec == asio::error::connection_reset ||
            ec == asio::error::broken_pipe) {
            return fehler(Fehler::Kind::Verloren);
        }
        return fehler(Fehler::Kind::Io, netzfehler_text(ec));
    }

    // Runs one asynchronous step to its end or to the nearest limit. At a
    // limit the socket is closed (or, for an IDLE wait, the step cancelled
    // and the connection kept) and the step fails with `Zeitlimit`.
    template <class Start>
    Ergebnis<std::size_t> warten(Start&& start,
                                 std::optional<Uhr::time_point> eigene_frist = std::nullopt) {
        if (geschlossen) return std::unexpected(fehler(Fehler::Kind::Verloren));
        std::optional<std::pair<asio::error_code, std::size_t>> r;
        // An io_context that ran out of work stays stopped, and a run on it would return at once;
        // each step has to restart it.
        io.restart();
        start(Handler{&r});
        auto frist = naechste_frist();
        // The caller's own limit wins only if it is strictly earlier. On a tie the Frist applies
        // and the socket is closed.
        const bool eigene = eigene_frist && (!frist || *eigene_frist < frist->first);
        if (eigene) {
            io.run_until(*eigene_frist);
        } else if (frist) {
            io.run_until(frist->first);
        } else {
            io.run();
        }
        if (!r) {
            if (eigene) {
                asio::error_code ignoriert;
                strom.next_layer().cancel(ignoriert);
            } else {
                socket_schliessen();
            }
            // The interrupted step still owes its handler, which points at the local `r`. Running
            // io until it has no work left makes sure the handler is done before `r` goes away.
            io.restart();
            io.run();
            // The read may have completed just as the limit struck. Its bytes are already in
            // `stueck` and would be lost if this counted as a timeout.
            if (eigene && r && !r->first) return r->second;  // finished in the same instant
            Fehler f = fehler(Fehler::Kind::Zeitlimit);
            // Zero marks the caller's own limit, which idle_warten uses to tell a quiet line from
            // a Frist that ran out. `frist` is set in the other case: with no limit at all,
            // io.run() returns only after the step has finished.
            f.ms = eigene ? 0 : frist->second;
            return std::unexpected(f);
        }
        if (r->first) return std::unexpected(io_fehler(r->first));
        return r->second;
    }

    Ergebnis<void> mehr_lesen(std::optional<Uhr::time_point> eigene_frist = std::nullopt) {
        // Moves the unread rest to the front only when at least half is consumed, so no more bytes
        // are moved than dropped: 6000 consumed of 10000 means 4000 moved. Positions in `puffer`
        // held across this call become invalid.
        if (anfang > 0 && anfang * 2 >= puffer.size()) {
            puffer.erase(0, anfang);
            anfang = 0;
        }
        auto n = warten(
            [&](Handler h) {
                // The TLS stream wraps the same socket, so STARTTLS changes the path without a new
                // connection.
                if (tls) {
                    strom.async_read_some(asio::buffer(stueck), h);
                } else {
                    strom.next_layer().async_read_some(asio::buffer(stueck), h);
                }
            },
            eigene_frist);
        if (!n) return std::unexpected(n.error());
        // Without this, a read that brings nothing would leave the callers' loops turning without
        // progress.
        if (*n == 0) return std::unexpected(fehler(Fehler::Kind::Verloren));
        puffer.append(stueck.data(), *n);
        return {};
    }

    // The buffer only refers to `daten`, which is enough because warten does not return while the
    // write is pending. async_write reports success only when everything has been written.
    Ergebnis<void> schreiben(const std::string& daten) {
        auto n = warten([&](Handler h) {
            if (tls) {
                asio::async_write(strom, asio::buffer(daten), h);
            } else {
                asio::async_write(strom.next_layer(), asio::buffer(daten), h);
            }
        });
        if (!n) return std::unexpected(n.error());
        return {};
    }

    // One line without its CR LF; at most `grenze` bytes.
    Ergebnis<std::string> zeile(std::size_t grenze, std::optional<Uhr::time_point> eigene_frist) {
        // Relative to `anfang`: reading more may move the buffer's content.
        std::size_t gesucht = 0;
        for (;;) {
            const auto lf = puffer.find('\n', anfang + gesucht);
            if (lf != std::string::npos) {
                std::size_t ende = lf;
                // A bare LF ends a line as well. The first test keeps an empty line from looking
                // at a byte before its own start.
                if (ende > anfang && puffer[ende - 1] == '\r') --ende;
                if (ende - anfang > grenze) {
                    return std::unexpected(fehler(Fehler::Kind::Parse, "response line too long"));
                }
                std::string aus = puffer.substr(anfang, ende - anfang);
                anfang = lf + 1;
                return aus;
            }
            // Stops a line that never ends: before this fails, the unread part can exceed `grenze`
            // by no more than one read.
            if (puffer.size() - anfang > grenze) {
                return std::unexpected(fehler(Fehler::Kind::Parse, "response line too long"));
            }
            // What has been searched holds no LF, so the next search starts behind it instead of
            // going over a long line again with each read.
            gesucht = puffer.size() - anfang;
            if (auto r = mehr_lesen(eigene_frist); !r) return std::unexpected(r.error());
        }
    }

    // A literal goes straight into its own string as it arrives: the read buffer never grows
    // to a message's size.
    Ergebnis<std::string> bytes(std::size_t n) {
        std::string aus;
        // The whole room is reserved before a byte arrives, so `n` must already have been checked
        // against the limits, as roh_lesen does.
        aus.reserve(n);
        for (;;) {
            // Takes no more than is missing; what follows the literal stays in `puffer` for the
            // next line. With n = 0 nothing is read at all.
            const std::size_t da = std::min(n - aus.size(), puffer.size() - anfang);
            aus.append(puffer, anfang, da);
            anfang += da;
            if (aus.size() == n) return aus;
            if (auto r = mehr_lesen(); !r) return std::unexpected(r.error());
        }
    }

    // A session stays open all day: after a response that grew the buffer (a long line) it
    // keeps only what is still unread, not the room of its largest response.
    void raum_abgeben() {
        if (puffer.capacity() <= kGehaltenerLeseraum) return;
        // With this much still unread the buffer stays as it is; roh_lesen asks again after the
        // next complete response.
        if (puffer.size() - anfang > kGehaltenerLeseraum / 2) return;
        puffer.erase(0, anfang);
        anfang = 0;
        puffer.shrink_to_fit();
    }

    // One response with its literals.
    Ergebnis<Roh> roh_lesen(std::optional<Uhr::time_point> eigene_frist = std::nullopt) {
        // "* 1 FETCH (BODY[] {5}", five bytes and then ")" become the text "* 1 FETCH (BODY[] )"
        // and one literal at position 18, where the closing parenthesis stands.
        Roh roh;
        std::size_t text_gelesen = 0;
        std::size_t gelesen = 0;  // text and literals
        auto zu_gross = [] { return fehler(Fehler::Kind::Parse, "response too large"); };
        for (;;) {
            // Neither subtraction can wrap: zeile returns at most the smaller rest, and a literal
            // is checked against the remaining room before it is added.
            const std::size_t text_rest = grenzen.zeile - text_gelesen;
            const std::size_t rest = grenzen.antwort - gelesen;
            // If the IDLE limit strikes here, an incomplete first line is still whole in `puffer`,
            // and a later call goes on from there.
            auto z = zeile(std::min(text_rest, rest), eigene_frist);
            if (!z) {
                // zeile reports only that the line was too long. Which of the two limits was the
                // smaller decides whether the line or the whole response is named.
                if (z.error().kind == Fehler::Kind::Parse && rest < text_rest)
                    return std::unexpected(zu_gross());
                return std::unexpected(z.error());
            }
            // Only the first line may wait for the IDLE limit; the rest is one answer.
            eigene_frist.reset();
            text_gelesen += z->size();
            gelesen += z->size();
            std::string& text = *z;
            const auto ankuendigung = literal_ankuendigung(text);
            if (!ankuendigung) {
                roh.text += text;
                zuletzt_gelesen = gelesen;
                raum_abgeben();
                return roh;
            }
            const std::size_t klammer = ankuendigung->klammer;
            const std::uint64_t laenge = ankuendigung->laenge;
            std::string_view davor(text.data(), klammer);
            while (!davor.empty() && davor.back() == ' ') davor.remove_suffix(1);
            // A whole message, "BODY[]", or a part of one, "BODY[]<0>", has a limit of its own.
            // The blanks are trimmed for this test only and stay in the text.
            const bool body =
                davor.ends_with("BODY[]") ||
                (davor.ends_with(">") && davor.find("BODY[]<") != std::string_view::npos);
            const std::size_t grenze = body ? grenzen.body_literal : grenzen.literal;
            if (laenge > grenze) {
                // For a message the detail is just the announced length, which Fehler::text puts
                // into its sentence.
                return std::unexpected(body ? fehler(Fehler::Kind::ZuGross, std::to_string(laenge))
                                            : fehler(Fehler::Kind::Parse, "literal too large"));
            }
            if (laenge > grenzen.antwort - gelesen) return std::unexpected(zu_gross());
            gelesen += laenge;
            roh.text.append(text, 0, klammer);
            auto daten = bytes(laenge);
            if (!daten) return std::unexpected(daten.error());
            // The text before the marker must be appended first, because its new length is the
            // literal's position.
            roh.literale.push_back(Literal{roh.text.size(), std::move(*daten)});
        }
    }

    // After an answer we cannot read, nothing that follows can be trusted;
    // a BODY[] literal above the limit is left unread, so the next bytes
    // would be its content, not a response.
    Fehler abbrechen(Fehler f) {
        // Other kinds pass unchanged; above all, the timeout of an IDLE wait must leave the
        // connection open.
        if (f.kind == Fehler::Kind::Parse || f.kind == Fehler::Kind::ZuGross) socket_schliessen();
        return f;
    }

    Ergebnis<Antwort> antwort(std::optional<Uhr::time_point> eigene_frist = std::nullopt) {
        auto roh = roh_lesen(eigene_frist);
        if (!roh) return std::unexpected(abbrechen(roh.error()));
        auto a = antwort_lesen(std::move(*roh));
        if (!a) return std::unexpected(abbrechen(a.error()));
        // The session's state is updated here, so it stays current whichever method reads the
        // answer, even one that drops it.
        if (auto* u = std::get_if<Ungetaggt>(&*a)) {
            if (auto* f = std::get_if<Faehigkeiten>(u)) faehigkeiten = *f;
            if (const auto* m = std::get_if<Zahlmeldung>(u); m && m->art == "EXISTS") {
                vorhanden = m->zahl;
            } else if (m && m->art == "EXPUNGE") {
                // An EXPUNGE takes one message away, 5 to 4. With no count, or with zero, the
                // number is unknown until the next EXISTS.
                if (vorhanden && *vorhanden > 0)
                    --*vorhanden;
                else
                    vorhanden.reset();
            } else if (const auto* o = std::get_if<Sonstiges>(u); o && o->art == "VANISHED") {
                // One VANISHED can stand for many messages, which are not counted here, so the
                // number is given up.
                vorhanden.reset();
            }
        }
        return a;
    }

    std::string tag() { return "K" + std::to_string(naechster_tag++); }
};

namespace {

// Splits the code's text at blanks, skipping empty pieces: "IMAP4rev1  IDLE" gives two entries.
// The new list replaces the old one as a whole, and only when it was read without error.
Ergebnis<void> faehigkeiten_aus_code(const Zustand& z, std::optional<Faehigkeiten>& ziel) {
    if (z.code != "CAPABILITY") return {};
    Faehigkeiten f;
    std::string_view rest = z.code_rest;
    while (!rest.empty()) {
        const auto blank = rest.find(' ');
        if (blank != 0) {
            if (f.liste.size() == grenzen::faehigkeiten)
                return std::unexpected(fehler(Fehler::Kind::Parse, "too many capabilities"));
            f.liste.emplace_back(rest.substr(0, blank));
        }
        if (blank == std::string_view::npos) break;
        rest.remove_prefix(blank + 1);
    }
    ziel = std::move(f);
    return {};
}

// Puts the code back in front of the server's words, as in "[TRYCREATE] No such mailbox", and
// keeps it separately in `code` so that callers need not search the text. A status other than NO
// counts as BAD.
Fehler abschluss_fehler(const Zustand& z) {
    std::string text =
        z.code.empty()
            ? z.text
            : "[" + z.code + (z.code_rest.empty() ? "" : " " + z.code_rest) + "] " + z.text;
    Fehler f =
        fehler(z.status == Status::No ? Fehler::Kind::No : Fehler::Kind::Bad, std::move(text));
    f.code = z.code;
    return f;
}

// A NO or BAD that says the session's selected mailbox is gone under it (its
// index lost, the mailbox deleted or moved by another session): the session
// is of no more use, as with a BYE.
bool postfach_verschwunden(const Zustand& z) {
    // These must be in lower case, since the answer is lowered before the search. They are plain
    // substrings; the parentheses in "(re)moved" have no special meaning.
    static constexpr std::array<std::string_view, 4> texte{
        "deleted under us", "selected mailbox was deleted", "mailbox has been (re)moved",
        "mailbox has been deleted"};
    std::string klein = z.text;
    std::transform(klein.begin(), klein.end(), klein.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::ranges::any_of(
        texte, [&](std::string_view t) { return klein.find(t) != std::string::npos; });
}

}  // namespace

std::string Fehler::text() const {
    switch (kind) {
        case Kind::Io:
            return "io: " + detail;
        case Kind::Verloren:
            return "connection lost";
        case Kind::Bad:
            return "bad response: " + detail;
        case Kind::No:
            return "no response: " + detail;
        case Kind::Parse:
            return "parse: " + detail;
        case Kind::Validate:
            return "validate: " + detail;
        case Kind::Append:
            return "could not append mail to mailbox";
        case Kind::Zeitlimit:
            return "timeout";
        case Kind::Tls:
        case Kind::Aufloesung:
            return detail;
        case Kind::ZuGross:
            return "literal of " + detail + " bytes above the fetch limit";
    }
    // The switch has no default, so compilers can warn when a new kind is not handled; this covers
    // values outside the enumeration.
    return detail;
}

Verbindung::Verbindung(std::unique_ptr<Innen> innen) : innen_(std::move(innen)) {}
Verbindung::~Verbindung() {
    if (innen_) {
        // Must come first: destroying the stop callback waits for one running on another thread,
        // so nothing posts to io after this.
        innen_->stop.reset();
        innen_->socket_schliessen();
    }
}

Verbindung::Frist::Frist(Verbindung& v, std::chrono::milliseconds dauer) : v_(v) {
    v_.innen_->fristen.emplace_back(Uhr::now() + dauer, static_cast<std::uint64_t>(dauer.count()));
}
Verbindung::Frist::Frist(Verbindung& v, Uhr::time_point ende, std::uint64_t ms) : v_(v) {
    v_.innen_->fristen.emplace_back(ende, ms);
}
// Removes the last entry, not necessarily its own, so Frist objects of one connection must end in
// the reverse order of their creation. The connection must outlive them.
Verbindung::Frist::~Frist() { v_.innen_->fristen.pop_back(); }

Ergebnis<std::unique_ptr<Verbindung>> Verbindung::oeffnen(const std::string& host,
                                                          std::uint16_t port, bool tls,
                                                          Uhr::time_point ende, std::uint64_t ms,
                                                          Lesegrenzen grenzen) {
    // Needed for a plain connection too, because the stream member is built on it and STARTTLS may
    // follow.
    auto kontext = gemeinsamer_kontext();
    if (!kontext) return std::unexpected(fehler(Fehler::Kind::Aufloesung, kontext.error()));
    auto innen = std::make_unique<Innen>(std::move(*kontext));
    innen->host = host;
    innen->grenzen = grenzen;
    std::unique_ptr<Verbindung> v(new Verbindung(std::move(innen)));
    // One limit covers resolving, connecting and the TLS handshake together. It refers to the
    // connection object, not to the pointer `v`, so it can still remove its entry after `v` has
    // been moved into the return value.
    Frist frist(*v, ende, ms);
    Innen& i = *v->innen_;

    // Literal addresses in brackets are what a user may type for IPv6.
    std::string name = host;
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
        name = name.substr(1, name.size() - 2);
    }
    asio::ip::tcp::resolver::results_type adressen;
    asio::error_code literal_fehler;
    const auto literal = asio::ip::make_address(name, literal_fehler);
    if (!literal_fehler) {
        // An address needs no resolver (whose helper thread would live as
        // long as the connection).
        adressen = asio::ip::tcp::resolver::results_type::create(
            asio::ip::tcp::endpoint(literal, port), name, std::to_string(port));
    } else {
        asio::ip::tcp::resolver resolver(i.io);
        std::optional<std::pair<asio::error_code, asio::ip::tcp::resolver::results_type>>
            aufgeloest;
        // Resolving yields a list of addresses, not a byte count, so it cannot go through warten
        // and repeats its pattern.
        i.io.restart();
        resolver.async_resolve(
            name, std::to_string(port),
            [&](const asio::error_code& ec, asio::ip::tcp::resolver::results_type r) {
                aufgeloest.emplace(ec, std::move(r));
            });
        i.io.run_until(ende);
        if (!aufgeloest) {
            resolver.cancel();
            i.io.restart();
            // Lets the cancelled handler run while `aufgeloest`, which it refers to, still exists.
            i.io.run();
            Fehler f = fehler(Fehler::Kind::Zeitlimit);
            f.ms = ms;
            return std::unexpected(f);
        }
        if (aufgeloest->first) {
            return std::unexpected(
                fehler(Fehler::Kind::Aufloesung, netzfehler_text(aufgeloest->first)));
        }
        if (aufgeloest->second.empty()) {
            return std::unexpected(
                fehler(Fehler::Kind::Aufloesung, "Der Servername ergab keine Adresse"));
        }
        adressen = std::move(aufgeloest->second);
    }
    // async_connect tries the addresses in turn until one accepts. The endpoint is of no interest,
    // so the handler gets a zero as its count.
    auto verbunden = i.warten([&](Handler h) {
        asio::async_connect(
            i.strom.next_layer(), adressen,
            [h](const asio::error_code& ec, const asio::ip::tcp::endpoint&) { h(ec, 0); });
    });
    if (!verbunden) {
        Fehler f = verbunden.error();
        // To the user a failed connect belongs with a failed lookup. Verloren carries no text of
        // its own, so the words for a refused connection are used; a timeout passes unchanged.
        if (f.kind == Fehler::Kind::Io || f.kind == Fehler::Kind::Verloren) {
            f = fehler(Fehler::Kind::Aufloesung, f.kind == Fehler::Kind::Io
                                                     ? f.detail
                                                     : platform::systemfehler_text(ECONNREFUSED));
        }
        return std::unexpected(f);
    }
    asio::error_code ignoriert;
    // Sends short commands without waiting to gather more data. A failure costs only speed, so it
    // is ignored.
    i.strom.next_layer().set_option(asio::ip::tcp::no_delay(true), ignoriert);
    if (tls) {
        if (auto r = v->tls_starten(); !r) return std::unexpected(r.error());
    }
    // The greeting has not been read yet; the first call of antwort() returns it.
    return v;
}

void Verbindung::stop_beachten(std::stop_token stop) {
    // The former callback goes even if the new token can never stop. If a stop was already
    // requested, the new callback runs at once in its constructor and the close takes effect at
    // the next step.
    innen_->stop.reset();
    if (stop.stop_possible())
        innen_->stop.emplace(std::move(stop), Innen::Schliesser{innen_.get()});
}

Ergebnis<void> Verbindung::tls_starten() {
    Innen& i = *innen_;
    // Bytes left here arrived before encryption, but would later be read as if they had come
    // through TLS.
    if (i.anfang < i.puffer.size()) {
        i.socket_schliessen();
        return std::unexpected(fehler(Fehler::Kind::Tls, "data after STARTTLS"));
    }
    if (auto r = platform::tls_verbindung_einrichten(i.strom.native_handle(), i.host); !r) {
        return std::unexpected(fehler(Fehler::Kind::Tls, r.error()));
    }
    auto r = i.warten([&](Handler h) {
        i.strom.async_handshake(asio::ssl::stream_base::client,
                                [h](const asio::error_code& ec) { h(ec, 0); });
    });
    if (!r) {
        // warten has already closed the socket in this case, and the caller still learns how long
        // the limit was.
        if (r.error().kind == Fehler::Kind::Zeitlimit) return std::unexpected(r.error());
        std::string grund = platform::tls_fehlergrund(
            i.strom.native_handle(),
            r.error().kind == Fehler::Kind::Verloren ? "connection lost" : r.error().detail);
        i.socket_schliessen();
        return std::unexpected(fehler(Fehler::Kind::Tls, std::move(grund)));
    }
    // Only after a finished handshake; from here on reading and writing go through the TLS stream.
    i.tls = true;
    return {};
}

Ergebnis<Antwort> Verbindung::antwort() { return innen_->antwort(); }

// Sends one command and collects the untagged answers up to the completion with its tag. A command
// that carries its own error is returned before anything is written. NO and BAD come back as
// errors, and the answers collected until then are dropped.
Ergebnis<Ausfuehrung> Verbindung::ausfuehren(const Befehl& befehl) {
    if (befehl.fehler()) return std::unexpected(*befehl.fehler());
    Innen& i = *innen_;
    const std::string tag = i.tag();
    Ausfuehrung aus;
    std::size_t behalten = 0;  // bytes of the answers kept, with their bookkeeping
    if (auto r = i.schreiben(tag + " " + befehl.text() + "\r\n"); !r)
        return std::unexpected(r.error());
    // A SELECT's EXISTS describes the folder it opens; announces nothing.
    const bool waehlt =
        befehl.text().starts_with("SELECT ") || befehl.text().starts_with("EXAMINE ");
    // Whatever the answer, the old selection's count no longer holds.
    if (waehlt || befehl.text() == "UNSELECT" || befehl.text() == "CLOSE") i.vorhanden.reset();
    auto sammeln = [&](Ungetaggt u) -> Ergebnis<void> {
        if (auto* z = std::get_if<Zustand>(&u)) {
            if (auto r = faehigkeiten_aus_code(*z, i.faehigkeiten); !r)
                return std::unexpected(i.abbrechen(r.error()));
            // Not kept and not counted. An OK with a code, such as "[UIDNEXT 5]", is information
            // and stays.
            if (z->code.empty() && z->status == Status::Ok) return {};  // keep-alive chatter
        }
        if (const auto* m = std::get_if<Zahlmeldung>(&u);
            !waehlt && m != nullptr && (m->art == "EXISTS" || m->art == "EXPUNGE"))
            ++i.ankuendigungen;
        if (const auto* o = std::get_if<Sonstiges>(&u);
            !waehlt && o != nullptr && o->art == "VANISHED")
            ++i.ankuendigungen;
        // What was built from the bytes counts, not the bytes.
        behalten += std::max(i.zuletzt_gelesen, belegt(u)) + sizeof(Ungetaggt);
        if (behalten > i.grenzen.befehl) {
            return std::unexpected(i.abbrechen(fehler(Fehler::Kind::Parse, "responses too large")));
        }
        aus.ungetaggt.push_back(std::move(u));
        return {};
    };
    if (befehl.literal_bytes()) {
        // The literal may only follow the server's go-ahead. Sent without it, a refused literal
        // would be read as commands.
        for (;;) {
            auto a = i.antwort();
            if (!a) return std::unexpected(a.error());
            if (std::holds_alternative<Fortsetzung>(*a)) break;
            // A completion in place of the go-ahead means the literal was not wanted, and nothing
            // more is sent.
            if (auto* ab = std::get_if<Abschluss>(&*a); ab && ab->tag == tag) {
                return std::unexpected(fehler(Fehler::Kind::Append));
            }
            if (auto* u = std::get_if<Ungetaggt>(&*a)) {
                if (auto r = sammeln(std::move(*u)); !r) return std::unexpected(r.error());
            }
        }
        // The CR LF ends the command line that the literal was part of; it is not counted in the
        // announced length.
        if (auto r = i.schreiben(*befehl.literal_bytes() + "\r\n"); !r) {
            return std::unexpected(r.error());
        }
    }
    for (;;) {
        auto a = i.antwort();
        if (!a) return std::unexpected(a.error());
        if (auto* ab = std::get_if<Abschluss>(&*a)) {
            // A completion for another tag does not end this command.
            if (ab->tag != tag) continue;
            if (auto r = faehigkeiten_aus_code(ab->zustand, i.faehigkeiten); !r)
                return std::unexpected(i.abbrechen(r.error()));
            if (ab->zustand.status != Status::Ok) {
                // The caller still gets the server's own words, while offen() turns false.
                if (postfach_verschwunden(ab->zustand)) i.socket_schliessen();
                // A refused SELECT leaves nothing selected.
                if (waehlt) i.vorhanden.reset();
                return std::unexpected(abschluss_fehler(ab->zustand));
            }
            aus.abschluss = std::move(*ab);
            return aus;
        }
        if (auto* u = std::get_if<Ungetaggt>(&*a)) {
            if (auto r = sammeln(std::move(*u)); !r) return std::unexpected(r.error());
        }
    }
}

// Returns once the server has agreed to wait. True means that something other than an untagged OK
// came first, so the caller should look before it waits; the answers themselves are not returned.
Ergebnis<bool> Verbindung::idle_starten() {
    Innen& i = *innen_;
    i.idle_tag = i.tag();
    if (auto r = i.schreiben(i.idle_tag + " IDLE\r\n"); !r) return std::unexpected(r.error());
    bool angekuendigt = false;
    for (;;) {
        auto a = i.antwort();
        if (!a) return std::unexpected(a.error());
        if (std::holds_alternative<Fortsetzung>(*a)) return angekuendigt;
        // What happened since the last command is reported before the wait.
        if (const auto* u = std::get_if<Ungetaggt>(&*a)) {
            const auto* z = std::get_if<Zustand>(u);
            if (z == nullptr || z->status != Status::Ok) angekuendigt = true;
        }
        if (auto* ab = std::get_if<Abschluss>(&*a); ab && ab->tag == i.idle_tag) {
            if (ab->zustand.status == Status::Ok) {
                return std::unexpected(fehler(Fehler::Kind::Parse, "IDLE ended before it began"));
            }
            return std::unexpected(abschluss_fehler(ab->zustand));
        }
    }
}

IdleEnde Verbindung::idle_warten(std::chrono::milliseconds ruhezeit,
                                 std::chrono::milliseconds gesamt) {
    Innen& i = *innen_;
    const auto gesamt_ende = Uhr::now() + gesamt;
    for (;;) {
        // The quiet time starts again after each ignored answer, the total does not. With 5 and 29
        // minutes, a keep-alive at minute 3 moves the limit to 8, one at minute 27 only to 29.
        const auto ruhe_ende = std::min(Uhr::now() + ruhezeit, gesamt_ende);
        auto a = i.antwort(ruhe_ende);
        if (!a) {
            // Only a timeout with ms 0 is this wait's own and leaves the connection usable. One
            // from a Frist has closed the socket.
            if (a.error().kind != Fehler::Kind::Zeitlimit || a.error().ms != 0)
                return IdleEnde::Fehler;
            return Uhr::now() >= gesamt_ende ? IdleEnde::Gesamtzeit : IdleEnde::Ruhezeit;
        }
        if (std::holds_alternative<Fortsetzung>(*a) || std::holds_alternative<Abschluss>(*a))
            continue;
        const auto& u = std::get<Ungetaggt>(*a);
        if (auto* z = std::get_if<Zustand>(&u); z && z->status == Status::Ok) continue;
        return IdleEnde::NeueDaten;
    }
}

// DONE carries no tag; the server closes the wait with the completion of the IDLE command itself.
// Untagged answers on the way are not returned, but antwort has already taken them into the count.
Ergebnis<void> Verbindung::idle_beenden() {
    Innen& i = *innen_;
    if (auto r = i.schreiben("DONE\r\n"); !r) return std::unexpected(r.error());
    for (;;) {
        auto a = i.antwort();
        if (!a) return std::unexpected(a.error());
        if (auto* ab = std::get_if<Abschluss>(&*a); ab && ab->tag == i.idle_tag) {
            if (ab->zustand.status != Status::Ok)
                return std::unexpected(abschluss_fehler(ab->zustand));
            return {};
        }
    }
}

// To be called on the thread that uses the connection; other threads go through the stop token.
void Verbindung::schliessen() { innen_->socket_schliessen(); }
// Speaks of closing by this side only: a loss noticed while reading is returned as an error and
// does not change it.
bool Verbindung::offen() const { return !innen_->geschlossen; }

// Empty until the server has sent a capability list. The reference follows later updates and lasts
// as long as the connection.
const std::optional<Faehigkeiten>& Verbindung::bekannte_faehigkeiten() const {
    return innen_->faehigkeiten;
}

std::uint64_t Verbindung::ankuendigungen() const { return innen_->ankuendigungen; }

std::optional<std::uint32_t> Verbindung::vorhanden() const { return innen_->vorhanden; }

// The room held by the read buffer, not the number of unread bytes; raum_abgeben brings it down
// after a large response.
std::size_t Verbindung::leseraum() const { return innen_->puffer.capacity(); }

}  // namespace kelvo::mail::imap
