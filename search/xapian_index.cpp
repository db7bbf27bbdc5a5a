#include "search/xapian_index.hpp"

#include <xapian.h>

#include <fmt/format.h>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/sha256.hpp"
#include "platform/systemfehler.hpp"
#include "search/merkvorrat.hpp"
#include "search/tokenisierung.hpp"

namespace kelvo::search {

namespace {

constexpr std::string_view schema_schluessel = "kelvo.schema";
constexpr std::string_view schema_version = "kelvo-volltext/1";
constexpr std::string_view vermerk_praefix = "kelvo.vermerk/";
// Xapian refuses terms above 245 bytes.
constexpr std::size_t max_termlaenge = 240;

std::string fehlertext(const Xapian::Error& e) {
    const std::string msg = e.get_msg();
    const std::string_view art = e.get_type();
    // A full disk is told as the system tells it, not in the engine's English.
    if (const char* grund = e.get_error_string()) {
        for (const int nummer : {ENOSPC, EDQUOT})
            if (std::string_view(grund) == std::strerror(nummer))
                return platform::systemfehler_text(nummer);
    }
    // German sentences of what is true; the engine's English stays out of the user's view.
    if (art == "DatabaseLockError")
        return "Der Index ist schon von einem anderen Prozess geöffnet.";
    if (art == "DatabaseCorruptError") return "Der Index ist beschädigt.";
    if (art == "DatabaseVersionError") return "Das Format des Index wird nicht unterstützt.";
    if (art == "DatabaseNotFoundError" || art == "DatabaseOpeningError")
        return "Die Dateien des Index fehlen oder sind unvollständig.";
    (void)msg;
    return fmt::format("Der Index meldet einen Fehler ({}).", art);
}

SearchError beschaedigt(const Xapian::Error& e) {
    SearchError f = SearchError::text_fehler(fehlertext(e));
    f.kind = SearchError::Kind::Beschaedigt;
    return f;
}

// Runs an engine call; nothing it throws leaves this module. `verloren`
// runs when the engine failed on the database itself (a write that found no
// room, a writer closed after such a failure): what the writer held is gone.
template <class F>
auto sicher(F&& f, const std::function<void()>& verloren = {})
    -> std::expected<decltype(f()), SearchError> {
    try {
        if constexpr (std::is_void_v<decltype(f())>) {
            f();
            return {};
        } else {
            return f();
        }
    } catch (const Xapian::DatabaseLockError& e) {
        SearchError f = SearchError::text_fehler(fehlertext(e));
        f.kind = SearchError::Kind::Gesperrt;
        return std::unexpected(std::move(f));
    } catch (const Xapian::DatabaseCorruptError& e) {
        if (verloren) verloren();
        return std::unexpected(beschaedigt(e));
    } catch (const Xapian::DatabaseOpeningError& e) {
        // Cut or missing files of a glass index, an unknown version file.
        return std::unexpected(beschaedigt(e));
    } catch (const Xapian::DatabaseError& e) {
        if (verloren) verloren();
        return std::unexpected(SearchError::text_fehler(fehlertext(e)));
    } catch (const Xapian::Error& e) {
        return std::unexpected(SearchError::text_fehler(fehlertext(e)));
    } catch (const std::exception& e) {
        return std::unexpected(SearchError::text_fehler(e.what()));
    }
}

// Earlier versions kept the queue of keys to build in the index's metadata,
// where a failed commit lost it; such entries are read once and handed on.
constexpr std::string_view warte_praefix = "kelvo.warte/";

// Signed integers in an order-preserving 8-byte form.
std::string ganzzahl_wert(std::int64_t v) {
    auto u = static_cast<std::uint64_t>(v) ^ (std::uint64_t{1} << 63);
    std::string aus(8, '\0');
    for (int i = 7; i >= 0; --i) {
        aus[static_cast<std::size_t>(i)] = static_cast<char>(u & 0xff);
        u >>= 8;
    }
    return aus;
}

std::string_view aufzeichnung_name(Aufzeichnung a) {
    switch (a) {
        case Aufzeichnung::Keine:
            return "-";
        case Aufzeichnung::Dokumente:
            return "dok";
        case Aufzeichnung::Frequenzen:
            return "freq";
        case Aufzeichnung::FrequenzenPositionen:
            break;
    }
    return "freq+pos";
}

// The handles of the nine fields, looked up once when the index is opened.
struct Felder {
    const Feld* key;
    const Feld* account;
    const Feld* lang;
    const Feld* subject_de;
    const Feld* body_de;
    const Feld* subject_en;
    const Feld* body_en;
    const Feld* sender;
    const Feld* received_at;
};

std::optional<Felder> felder_von(const Suchschema& schema) {
    Felder f{schema.feld("key"),        schema.feld("account"), schema.feld("lang"),
             schema.feld("subject_de"), schema.feld("body_de"), schema.feld("subject_en"),
             schema.feld("body_en"),    schema.feld("sender"),  schema.feld("received_at")};
    for (const Feld* feld : {f.key, f.account, f.lang, f.subject_de, f.body_de, f.subject_en,
                             f.body_en, f.sender, f.received_at}) {
        if (feld == nullptr) return std::nullopt;
    }
    return f;
}

}  // namespace

const Feld* Suchschema::feld(std::string_view name) const {
    for (const auto& f : felder) {
        if (f.name == name) return &f;
    }
    return nullptr;
}

std::string Suchschema::beschreibung() const {
    std::string text(schema_version);
    for (const auto& f : felder) {
        text += fmt::format(
            ";{},{},{},{},{},{},{},{}", f.name, f.typ == Feldtyp::Text ? "text" : "i64",
            f.tokenisierer.empty() ? "-" : f.tokenisierer, aufzeichnung_name(f.aufzeichnung),
            f.normen ? "normen" : "-", f.gespeichert ? "gespeichert" : "-", f.praefix, f.wertplatz);
    }
    return text;
}

Suchschema suchindex_schema() {
    const auto roh = [](std::string name, std::string praefix, int platz) {
        return Feld{std::move(name),    Feldtyp::Text, "raw", Aufzeichnung::Dokumente, true, true,
                    std::move(praefix), platz};
    };
    const auto text = [](std::string name, Tokenisierer t, Aufzeichnung a, std::string praefix) {
        return Feld{std::move(name),
                    Feldtyp::Text,
                    std::string(tokenisierer_name(t)),
                    a,
                    true,
                    false,
                    std::move(praefix),
                    -1};
    };
    // Prefixes differ in their first two letters, so no field's term can pass
    // for another field's.
    return Suchschema{{
        roh("key", "Q", 0),
        roh("account", "XA", 1),
        roh("lang", "XL", 2),
        text("subject_de", Tokenisierer::kp_de, Aufzeichnung::FrequenzenPositionen, "XSD"),
        text("body_de", Tokenisierer::kp_de, Aufzeichnung::FrequenzenPositionen, "XBD"),
        text("subject_en", Tokenisierer::kp_en, Aufzeichnung::FrequenzenPositionen, "XSE"),
        text("body_en", Tokenisierer::kp_en, Aufzeichnung::FrequenzenPositionen, "XBE"),
        text("sender", Tokenisierer::kp_raw, Aufzeichnung::Frequenzen, "XF"),
        Feld{"received_at", Feldtyp::Ganzzahl, "", Aufzeichnung::Keine, false, true, "", 3},
    }};
}

std::string schluesselterm(std::string_view praefix, std::string_view wert) {
    if (praefix.size() + wert.size() <= max_termlaenge) {
        std::string term(praefix);
        term += wert;
        return term;
    }
    // 0xFF never occurs in UTF-8, so a hashed term cannot equal a plain one.
    std::string term(praefix);
    term += '\xff';
    term += core::sha256_hex(wert);
    return term;
}

namespace {

// The tokenisers of one document's build, with their memos of terms.
struct Zerleger {
    Tokenisierung de{Tokenisierer::kp_de};
    Tokenisierung en{Tokenisierer::kp_en};
    Tokenisierung raw{Tokenisierer::kp_raw};
};

}  // namespace

struct XapianIndex::Innen {
    // A commit under way ends before the writer closes.
    ~Innen() { std::lock_guard warten(sperre); }

    // Taken by every operation on the engine; a prepared commit holds it until it has run.
    std::mutex sperre;
    // Guards the keys' bookkeeping below, taken after `sperre` where both are: a pass that
    // queues keys again, and the drain taking the confirmed ones, do not wait for a commit.
    mutable std::mutex buch;
    // Counts the writer's changes (documents filed, removed, notes), read without the lock.
    std::atomic<std::uint64_t> aenderungen{0};
    Suchschema schema;
    Felder felder{};
    // Builds run on any thread, several at once: each takes a set for its time.
    mutable Merkvorrat<Zerleger> zerleger;
    Xapian::WritableDatabase schreiber;
    std::optional<std::string> pfad;  // none: in memory
    std::optional<Xapian::Database> leser;
    // A write failed: the engine dropped what the writer held and may have
    // closed it; the writer is opened again before its next use.
    bool defekt = false;
    // Raised under the lock, read without it: the drain asks before each batch, and waiting out
    // a commit in flight told it no more than the next batch's look does.
    std::atomic<std::uint64_t> verluste{0};
    // Keys told done since the last commit, and those a commit made durable.
    std::set<std::string, std::less<>> unbestaetigt;
    std::vector<std::string> bestaetigt;
    std::atomic<std::uint64_t> gesehen{0};  // live documents at the last reload
    std::uint64_t budget = 0;
    std::uint64_t ungeschrieben = 0;  // rough bytes the writer holds
    // Accounts that held no document when this writer first filed one of
    // theirs, each with the keys filed since: a key of such an account outside
    // its set provably has no document, so it is added without the lookup and
    // deletion a replace costs. This writer is the only one the lock lets in.
    std::map<std::string, std::unordered_set<std::string>, std::less<>> leere_konten;
    std::set<std::string, std::less<>> belegte_konten;

    // Above this many keys the set costs more than the lookups it saves, and
    // it would grow with the folder: a first pass of 499,000 mails held some
    // 50 MB in it to its end.
    static constexpr std::size_t max_neue_schluessel = 100'000;

    bool sicher_neu(std::string_view account, std::string_view key) {
        if (belegte_konten.contains(account)) return false;
        auto it = leere_konten.find(account);
        if (it == leere_konten.end()) {
            // The writer's term counts include what it has not committed yet.
            if (schreiber.term_exists(schluesselterm(felder.account->praefix, account))) {
                belegte_konten.emplace(account);
                return false;
            }
            it =
                leere_konten.emplace(std::string(account), std::unordered_set<std::string>{}).first;
        }
        if (it->second.size() >= max_neue_schluessel) {
            leere_konten.erase(it);
            belegte_konten.emplace(account);
            return false;
        }
        return it->second.emplace(key).second;
    }

    // What the writer held since its last commit is gone.
    void verlieren() {
        if (!pfad) return;
        defekt = true;
        ++verluste;
        {
            std::lock_guard b(buch);
            unbestaetigt.clear();
        }
        leere_konten.clear();
        belegte_konten.clear();
        ungeschrieben = 0;
    }

    // The files were found damaged or missing: the index is to be set aside and rebuilt. Read
    // without the lock: the pass asks it while a commit outside the core may hold that.
    std::atomic<bool> beschaedigt{false};
    // What the engine said then; every later call answers it without reaching the engine.
    std::optional<SearchError> schaden;

    // The engine's handles on files found damaged are never used again, not even to close
    // them: Xapian's close and its destructor commit what the writer holds, and a commit into
    // damaged files reads past their blocks. They are kept for the process's life (once per
    // damage met) and the calls answer the damage until the index is set aside.
    void aufgeben(const SearchError& f) {
        beschaedigt = true;
        if (!pfad || schaden) return;
        schaden = f;
        static std::mutex m;
        static auto* halde =
            new std::vector<std::pair<Xapian::WritableDatabase, std::optional<Xapian::Database>>>();
        std::lock_guard l(m);
        halde->emplace_back(schreiber, leser);
        // Copies hold the engine's objects: dropping these handles closes nothing.
        schreiber = Xapian::WritableDatabase();
        leser.reset();
    }

    template <class F>
    auto ausfuehren(F&& f) -> std::expected<decltype(f()), SearchError> {
        if (schaden) return std::unexpected(*schaden);
        if (auto r = wiederoeffnen(); !r) {
            if (r.error().kind == SearchError::Kind::Beschaedigt) aufgeben(r.error());
            return std::unexpected(std::move(r.error()));
        }
        auto r = sicher(std::forward<F>(f), [this] { verlieren(); });
        if (!r && r.error().kind == SearchError::Kind::Beschaedigt) aufgeben(r.error());
        return r;
    }

    // After a failed write, the writer and the reader from the last commit on
    // disk; fails as long as the engine cannot open them (the disk still full).
    std::expected<void, SearchError> wiederoeffnen() {
        if (!defekt || !pfad) return {};
        auto r = sicher([&] {
            try {
                schreiber.close();
            } catch (const Xapian::Error&) {
                // Closed already: the failure closed it.
            }
            // The old handle goes first, and its lock with it: built beside it, the new one
            // would find the folder locked by this very process.
            schreiber = Xapian::WritableDatabase();
            schreiber = Xapian::WritableDatabase(*pfad, Xapian::DB_OPEN | Xapian::DB_BACKEND_GLASS);
            if (leser) {
                leser = Xapian::Database(*pfad);
                gesehen.store(leser->get_doccount());
            }
        });
        if (r) defekt = false;
        return r;
    }
};

namespace {

void text_feld(Xapian::Document& doc, Zerleger& z, const Feld& feld, std::string_view text) {
    Tokenisierung& t = feld.tokenisierer == "kp_de"   ? z.de
                       : feld.tokenisierer == "kp_en" ? z.en
                                                      : z.raw;
    std::string term = feld.praefix;
    const std::size_t p = term.size();
    const bool positionen = feld.aufzeichnung == Aufzeichnung::FrequenzenPositionen;
    t.zerlegen(text, [&](std::string_view wort, std::uint32_t position) {
        term.resize(p);
        term += wort;
        if (positionen) {
            doc.add_posting(term, position);
        } else {
            doc.add_term(term);
        }
    });
}

void roh_feld(Xapian::Document& doc, const Feld& feld, std::string_view wert) {
    doc.add_boolean_term(schluesselterm(feld.praefix, wert));
    doc.add_value(static_cast<Xapian::valueno>(feld.wertplatz), std::string(wert));
}

}  // namespace

struct GebautesXapianDokument::Innen {
    Xapian::Document doc;
    std::string key;
    std::string account;
    std::uint64_t bytes = 0;  // rough size the writer holds for it
};

GebautesXapianDokument::GebautesXapianDokument(std::unique_ptr<Innen> innen)
    : innen_(std::move(innen)) {}
GebautesXapianDokument::GebautesXapianDokument(GebautesXapianDokument&&) noexcept = default;
GebautesXapianDokument& GebautesXapianDokument::operator=(GebautesXapianDokument&&) noexcept =
    default;
GebautesXapianDokument::~GebautesXapianDokument() = default;

XapianIndex::XapianIndex(std::unique_ptr<Innen> innen) : innen_(std::move(innen)) {}
XapianIndex::XapianIndex(XapianIndex&&) noexcept = default;
XapianIndex& XapianIndex::operator=(XapianIndex&&) noexcept = default;
XapianIndex::~XapianIndex() = default;

const Suchschema& XapianIndex::schema() const { return innen_->schema; }

std::expected<XapianIndex, SearchError> XapianIndex::im_ordner(const std::filesystem::path& ordner,
                                                               const Suchschema& schema) {
    std::error_code ec;
    if (!std::filesystem::is_directory(ordner, ec)) {
        return std::unexpected(
            SearchError::dir(ec ? fmt::format("{}: {}", ordner.string(), ec.message())
                                : fmt::format("{} ist kein Verzeichnis", ordner.string())));
    }
    auto innen = std::make_unique<Innen>();
    innen->schema = schema;
    innen->pfad = ordner.string();
    auto geoeffnet = sicher([&] {
        innen->schreiber = Xapian::WritableDatabase(
            ordner.string(), Xapian::DB_CREATE_OR_OPEN | Xapian::DB_BACKEND_GLASS);
        const std::string gefunden = innen->schreiber.get_metadata(std::string(schema_schluessel));
        const std::string erwartet = schema.beschreibung();
        if (gefunden.empty() && innen->schreiber.get_doccount() == 0) {
            innen->schreiber.set_metadata(std::string(schema_schluessel), erwartet);
            innen->schreiber.commit();
            return true;
        }
        return gefunden == erwartet;
    });
    if (!geoeffnet) return std::unexpected(std::move(geoeffnet.error()));
    if (!*geoeffnet) {
        return std::unexpected(SearchError::text_fehler(fmt::format(
            "Der Index in {} wurde mit einem anderen Schema angelegt", ordner.string())));
    }
    return XapianIndex(std::move(innen));
}

std::expected<XapianIndex, SearchError> XapianIndex::im_speicher(const Suchschema& schema) {
    auto innen = std::make_unique<Innen>();
    innen->schema = schema;
    auto geoeffnet = sicher([&] {
        innen->schreiber = Xapian::WritableDatabase(std::string(), Xapian::DB_BACKEND_INMEMORY);
        innen->schreiber.set_metadata(std::string(schema_schluessel), schema.beschreibung());
    });
    if (!geoeffnet) return std::unexpected(std::move(geoeffnet.error()));
    return XapianIndex(std::move(innen));
}

std::expected<void, SearchError> XapianIndex::bereitmachen(std::uint64_t speicherbudget) {
    const auto felder = felder_von(innen_->schema);
    if (!felder || innen_->schema.beschreibung() != suchindex_schema().beschreibung()) {
        return std::unexpected(
            SearchError::text_fehler("Der Index wurde mit einem anderen Schema angelegt"));
    }
    std::lock_guard sperre(innen_->sperre);
    innen_->felder = *felder;
    innen_->budget = speicherbudget;
    return sicher([&] {
        if (innen_->pfad) {
            innen_->leser = Xapian::Database(*innen_->pfad);
            innen_->gesehen.store(innen_->leser->get_doccount());
        } else {
            innen_->gesehen.store(innen_->schreiber.get_doccount());
        }
    });
}

std::expected<void, SearchError> XapianIndex::ersetzen(const XapianDokument& d) {
    auto gebaut = bauen(d);
    if (!gebaut) return std::unexpected(std::move(gebaut.error()));
    return einfuegen(std::move(*gebaut));
}

std::expected<GebautesXapianDokument, SearchError> XapianIndex::bauen(
    const XapianDokument& d) const {
    // The fields are set once by bereitmachen, before any document comes.
    const Felder& f = innen_->felder;
    if (f.key == nullptr) {
        return std::unexpected(SearchError::text_fehler("Der Index ist nicht bereit"));
    }
    Merkvorrat<Zerleger>::Leihe z(innen_->zerleger);
    return sicher([&] {
        auto g = std::make_unique<GebautesXapianDokument::Innen>();
        Xapian::Document& doc = g->doc;
        roh_feld(doc, *f.key, d.key);
        roh_feld(doc, *f.account, d.account);
        roh_feld(doc, *f.lang, d.lang);
        const bool englisch = d.lang == "en";
        text_feld(doc, *z, englisch ? *f.subject_en : *f.subject_de, d.subject);
        text_feld(doc, *z, englisch ? *f.body_en : *f.body_de, d.body);
        text_feld(doc, *z, *f.sender, d.sender);
        doc.add_value(static_cast<Xapian::valueno>(f.received_at->wertplatz),
                      ganzzahl_wert(d.received_at));
        g->key = std::string(d.key);
        g->account = std::string(d.account);
        g->bytes = 3 * (d.subject.size() + d.body.size() + d.sender.size()) + 512;
        return GebautesXapianDokument(std::move(g));
    });
}

std::expected<void, SearchError> XapianIndex::einfuegen(GebautesXapianDokument dokument) {
    return einfuegen(std::span(&dokument, 1));
}

std::expected<void, SearchError> XapianIndex::einfuegen(
    std::span<GebautesXapianDokument> dokumente) {
    Innen& in = *innen_;
    std::lock_guard sperre(in.sperre);
    if (in.felder.key == nullptr) {
        return std::unexpected(SearchError::text_fehler("Der Index ist nicht bereit"));
    }
    ++in.aenderungen;
    return in.ausfuehren([&] {
        for (auto& dokument : dokumente) {
            auto& g = *dokument.innen_;
            if (in.sicher_neu(g.account, g.key))
                in.schreiber.add_document(g.doc);
            else
                in.schreiber.replace_document(schluesselterm(in.felder.key->praefix, g.key), g.doc);

            // Xapian flushes by document count only; the budget bounds the memory
            // that large mails hold in the writer. A flush is not a reload: the
            // reader still sees only what commit() shows it.
            in.ungeschrieben += g.bytes;
            if (in.pfad && in.ungeschrieben > in.budget) {
                in.schreiber.commit();
                in.ungeschrieben = 0;
            }
        }
    });
}

std::expected<void, SearchError> XapianIndex::loeschen(std::string_view key) {
    Innen& in = *innen_;
    std::lock_guard sperre(in.sperre);
    if (in.felder.key == nullptr) {
        return std::unexpected(SearchError::text_fehler("Der Index ist nicht bereit"));
    }
    ++in.aenderungen;
    return in.ausfuehren(
        [&] { in.schreiber.delete_document(schluesselterm(in.felder.key->praefix, key)); });
}

std::uint64_t XapianIndex::aenderungen() const { return innen_->aenderungen.load(); }

std::expected<std::vector<std::string>, SearchError> XapianIndex::schluessel() const {
    Innen& in = *innen_;
    std::lock_guard sperre(innen_->sperre);
    if (in.felder.key == nullptr) {
        return std::unexpected(SearchError::text_fehler("Der Index ist nicht bereit"));
    }
    std::vector<std::string> keys;
    auto gelesen = in.ausfuehren([&] {
        const auto platz = static_cast<Xapian::valueno>(in.felder.key->wertplatz);
        for (auto it = in.schreiber.valuestream_begin(platz);
             it != in.schreiber.valuestream_end(platz); ++it)
            keys.push_back(*it);
    });
    if (!gelesen) return std::unexpected(std::move(gelesen.error()));
    return keys;
}

std::expected<void, SearchError> XapianIndex::schluessel_durchgehen(
    const std::function<void(std::string_view)>& je) const {
    Innen& in = *innen_;
    std::lock_guard sperre(innen_->sperre);
    if (in.felder.key == nullptr) {
        return std::unexpected(SearchError::text_fehler("Der Index ist nicht bereit"));
    }
    return in.ausfuehren([&] {
        const auto platz = static_cast<Xapian::valueno>(in.felder.key->wertplatz);
        for (auto it = in.schreiber.valuestream_begin(platz);
             it != in.schreiber.valuestream_end(platz); ++it)
            je(*it);
    });
}

std::expected<bool, SearchError> XapianIndex::enthaelt(std::string_view key) const {
    Innen& in = *innen_;
    std::lock_guard sperre(innen_->sperre);
    if (in.felder.key == nullptr) {
        return std::unexpected(SearchError::text_fehler("Der Index ist nicht bereit"));
    }
    return in.ausfuehren(
        [&] { return in.schreiber.term_exists(schluesselterm(in.felder.key->praefix, key)); });
}

std::expected<void, SearchError> XapianIndex::commit() { return commit_vorbereiten().ausfuehren(); }

XapianIndex::Commit XapianIndex::commit_vorbereiten() {
    return Commit(innen_.get(), std::unique_lock(innen_->sperre));
}

std::expected<void, SearchError> XapianIndex::Commit::ausfuehren() {
    if (!sperre_.owns_lock()) return {};
    // Let go however it ends: nothing touches the index after that.
    std::unique_lock sperre = std::move(sperre_);
    Innen& in = *innen_;
    auto geschrieben = in.ausfuehren([&] { in.schreiber.commit(); });
    if (!geschrieben) {
        // The engine dropped every change since the last commit: the documents
        // told done are to be built again.
        if (!in.defekt) in.verlieren();
        return geschrieben;
    }
    in.ungeschrieben = 0;
    {
        // A key queued again during the commit was taken out of `unbestaetigt`: it stays queued.
        std::lock_guard b(in.buch);
        for (auto it = in.unbestaetigt.begin(); it != in.unbestaetigt.end();)
            in.bestaetigt.push_back(std::move(in.unbestaetigt.extract(it++).value()));
    }
    return sicher([&] {
        if (in.leser) {
            in.leser->reopen();
            in.gesehen.store(in.leser->get_doccount());
        } else {
            in.gesehen.store(in.schreiber.get_doccount());
        }
    });
}

std::uint64_t XapianIndex::anzahl() const { return innen_->gesehen.load(); }

void XapianIndex::erledigt(std::string_view key) {
    std::lock_guard sperre(innen_->sperre);
    std::lock_guard b(innen_->buch);
    innen_->unbestaetigt.emplace(key);
}

void XapianIndex::erneut_offen(std::span<const std::string> keys) {
    Innen& in = *innen_;
    std::lock_guard b(in.buch);
    if (in.unbestaetigt.empty() && in.bestaetigt.empty()) return;
    for (const auto& key : keys) in.unbestaetigt.erase(key);
    if (in.bestaetigt.empty()) return;
    const std::unordered_set<std::string_view> offen(keys.begin(), keys.end());
    std::erase_if(in.bestaetigt, [&](const std::string& key) { return offen.contains(key); });
}

bool XapianIndex::unbestaetigt(std::string_view key) const {
    std::lock_guard b(innen_->buch);
    return innen_->unbestaetigt.contains(key);
}

std::size_t XapianIndex::unbestaetigte() const {
    std::lock_guard b(innen_->buch);
    return innen_->unbestaetigt.size();
}

std::vector<std::string> XapianIndex::bestaetigte_nehmen() {
    std::lock_guard b(innen_->buch);
    return std::exchange(innen_->bestaetigt, {});
}

bool XapianIndex::beschaedigt() const {
    // Without the lock: a commit under way may hold it for long, and the path is set at the open.
    if (innen_->beschaedigt) return true;
    // A folder deleted under the running writer shows at its next commit; this sees it before.
    std::error_code f;
    return innen_->pfad &&
           !std::filesystem::exists(std::filesystem::path(*innen_->pfad) / "iamglass", f);
}

std::uint64_t XapianIndex::verluste() const { return innen_->verluste.load(); }

std::expected<std::vector<std::string>, SearchError> XapianIndex::alte_vormerkungen_nehmen() {
    Innen& in = *innen_;
    std::lock_guard sperre(in.sperre);
    if (!in.pfad) return std::vector<std::string>{};
    return in.ausfuehren([&] {
        const std::string praefix(warte_praefix);
        std::vector<std::string> schluessel;
        std::vector<std::string> keys;
        for (auto it = in.schreiber.metadata_keys_begin(praefix);
             it != in.schreiber.metadata_keys_end(praefix); ++it) {
            schluessel.push_back(*it);
            keys.push_back(in.schreiber.get_metadata(*it));
        }
        for (const auto& s : schluessel) in.schreiber.set_metadata(s, std::string());
        return keys;
    });
}

std::expected<std::string, SearchError> XapianIndex::vermerk(std::string_view name) const {
    std::lock_guard sperre(innen_->sperre);
    return innen_->ausfuehren([&] {
        return innen_->schreiber.get_metadata(std::string(vermerk_praefix) + std::string(name));
    });
}

std::expected<void, SearchError> XapianIndex::vermerken(std::string_view name,
                                                        std::string_view wert) {
    std::lock_guard sperre(innen_->sperre);
    ++innen_->aenderungen;
    return innen_->ausfuehren([&] {
        innen_->schreiber.set_metadata(std::string(vermerk_praefix) + std::string(name),
                                       std::string(wert));
    });
}

}  // namespace kelvo::search
