/*
 * Joins a full-text engine and a set of embedding vectors into one index, with the document key as
 * the link between them. A document is first built without changing the index and then filed: its
 * text goes to the full-text part, its vector to the layer `nachtrag`, which lies over the vectors
 * read from files. A thread started at the opening reads those files, so functions that look into
 * the vectors call `abwarten` first. Changes of the vectors hold `vektorsperre`, lookups hold
 * `tauschsperre` shared, and the counters `aenderungen` and `gesichert_bis` tell what a save still
 * has to write. Slow writes are split into preparing, which takes the lock and notes the state,
 * and carrying out.
 */
#include "search/suchindex.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <shared_mutex>
#include <sstream>
#include <system_error>
#include <thread>

#include "core/json.hpp"
#include "platform/dateiabbild.hpp"
#include "platform/dauerhaft.hpp"
#include "platform/system.hpp"
#include "platform/text.hpp"
#include "platform/utf8.hpp"
#include "search/nachtrag.hpp"
#include "search/schluesselzuordnung.hpp"
#include "search/sprache.hpp"
#include "search/stuecke.hpp"
#include "search/suchindex_innen.hpp"

namespace kelvo::search {

namespace fs = std::filesystem;

using intern::anfangsplatz;
using intern::entfernte_grenze;
using intern::vektordateien_da;
using intern::vektordateien_laden;
using intern::vektordateien_schreiben;

namespace {

// Pending vector changes at which a save is due without `force`: 4,999 leave the files as they
// are, 5,000 have them written.
constexpr std::uint64_t sichern_ab = 5000;

}  // namespace

std::string_view Vektorladestand::name() const {
    switch (kind) {
        case Kind::Neu:
            return "neu";
        case Kind::Geladen:
            return "geladen";
        case Kind::Verworfen:
            break;
    }
    // Reached by `Verworfen`. The return stands after the switch so that every path returns a
    // name, and the switch has no `default`, which lets a compiler warn when a new kind is not
    // handled.
    return "verworfen";
}

Suchindex::Suchindex(std::unique_ptr<Innen> innen) : innen_(std::move(innen)) {}
// The special members are defined here because the header only declares `Innen`, and destroying it
// through the `unique_ptr` needs the complete type.
Suchindex::Suchindex(Suchindex&&) noexcept = default;
Suchindex& Suchindex::operator=(Suchindex&&) noexcept = default;
Suchindex::~Suchindex() = default;

// A moved-from `Suchindex` holds a null pointer, so it must not reach this function or those that
// call it; it can only be assigned to or destroyed.
Suchindex::Innen& innen(Suchindex& index) { return *index.innen_; }
const Suchindex::Innen& innen(const Suchindex& index) { return *index.innen_; }

namespace {

// With nothing pending the answer is false even under `force`, so a forced save of an unchanged
// index writes no files.
bool sicherung_faellig(const Suchindex::Innen& in, bool force) {
    const std::uint64_t offen = in.ausstehend();
    return offen > 0 && (force || offen >= sichern_ab);
}

// Files the vector in the layer under the id of its key, or under a fresh id for a new key. The
// width is not checked here: `suchindex_vektor_setzen` and `suchindex_dokument_bauen` compare it
// beforehand.
std::expected<void, SearchError> suchindex_vektor_einfuegen(Suchindex::Innen& in,
                                                            std::string_view key,
                                                            std::span<const float> vektor) {
    // Has to come before the lookup: while the files are still being read, a key stored in them
    // would look new and be given a second id.
    in.abwarten();
    std::lock_guard sperre(in.vektorsperre);
    // Counted before the outcome is known, so an insertion that fails below counts as a pending
    // change too.
    ++in.aenderungen;
    std::uint64_t id = 0;
    const auto bekannt = in.id_von(key);
    if (bekannt) {
        id = *bekannt;
    } else {
        // A vector without a key-map entry keeps its id for as long as it exists.
        while (in.hat_vektor(in.naechste_id)) ++in.naechste_id;
        // With `naechste_id` at 7 and vectors already under 7 and 8, the loop stops at 9; the key
        // gets 9 and the counter moves on to 10.
        id = in.naechste_id;
        if (!in.schichtzuordnung.einfuegen(key, id))
            return std::unexpected(SearchError::vektor(fmt::format("Id {} schon vergeben", id)));
        in.naechste_id = id + 1;
    }
    // The last argument tells the layer whether a file already holds a vector under this id. The
    // file is not touched; the layer's entry covers the old vector, and the search passes over it.
    in.nachtrag.setzen(id, key, vektor, in.versiegelt_bei(id) != nullptr);
    return {};
}

}  // namespace

std::expected<Suchindex, SearchError> suchindex_oeffnen(XapianIndex xapian,
                                                        const Vektoreinstellungen& einstellungen,
                                                        std::optional<fs::path> ordner) {
    auto vektoren = Vektorindex::anlegen(einstellungen.breite, einstellungen.skalar, anfangsplatz);
    if (!vektoren) return std::unexpected(SearchError::vektor(std::move(vektoren.error())));
    if (auto b = xapian.bereitmachen(einstellungen.speicherbudget); !b) {
        return std::unexpected(std::move(b.error()));
    }

    auto in = std::make_unique<Suchindex::Innen>(std::move(xapian), std::move(*vektoren));
    in->breite = einstellungen.breite;
    in->skalar = einstellungen.skalar;
    in->nachtrag = Nachtragsschicht(einstellungen.breite);
    in->ordner = std::move(ordner);
    if (in->ordner && vektordateien_da(*in->ordner)) {
        // Set before the thread exists, so no lock is needed, and a caller that comes right after
        // the opening already sees that it has to wait.
        in->geladen = false;
        // The thread gets the address of the heap object and not of the `Suchindex`, which is
        // moved on return; that address stays the same through such moves. The object must outlive
        // the thread.
        in->lader = std::thread([teil = in.get()] {
            vektordateien_laden(*teil);
            {
                // The flag changes under the lock so that a waiter that has just found it false,
                // but is not asleep yet, cannot miss the notification below.
                std::lock_guard l(teil->ladesperre);
                teil->geladen = true;
            }
            teil->ist_geladen.notify_all();
            // The reading's growing tables left freed heap in this thread's arena, which
            // the arena would keep beside the start's own work.
            (void)platform::freigegebenen_speicher_abgeben(std::size_t{1} << 20);
        });
    }
    return Suchindex(std::move(in));
}

std::expected<Suchindex, SearchError> suchindex_anlegen(const Vektoreinstellungen& einstellungen) {
    auto xapian = XapianIndex::im_speicher(suchindex_schema());
    if (!xapian) return std::unexpected(std::move(xapian.error()));
    // Without a directory the opening starts no reading thread, and the vectors begin empty.
    return suchindex_oeffnen(std::move(*xapian), einstellungen, std::nullopt);
}

std::expected<Suchindex, SearchError> suchindex_am_ordner_oeffnen(
    const fs::path& ordner, const Vektoreinstellungen& einstellungen) {
    std::error_code ec;
    // A directory that already exists is no error here; `ec` is set only when it could not be
    // created.
    fs::create_directories(ordner, ec);
    if (ec) {
        return std::unexpected(
            SearchError::io(fmt::format("{}: {}", ordner.string(), ec.message())));
    }
    auto xapian = XapianIndex::im_ordner(ordner, suchindex_schema());
    if (!xapian) return std::unexpected(std::move(xapian.error()));
    return suchindex_oeffnen(std::move(*xapian), einstellungen, ordner);
}

std::expected<fs::path, SearchError> suchindex_beiseitelegen(const fs::path& ordner) {
    const fs::path ziel = ordner / "beschaedigt";
    std::error_code ec;
    // Only the last damaged index is kept for a look.
    fs::remove_all(ziel, ec);
    if (ec)
        return std::unexpected(SearchError::io(fmt::format("{}: {}", ziel.string(), ec.message())));
    fs::create_directory(ziel, ec);
    if (ec)
        return std::unexpected(SearchError::io(fmt::format("{}: {}", ziel.string(), ec.message())));
    // The names are collected first and moved afterwards, because it is unspecified whether a
    // directory iterator notices entries that are renamed during the walk. The folder
    // "beschaedigt" matches none of the patterns, so it is never moved into itself.
    std::vector<fs::path> dateien;
    for (fs::directory_iterator it(ordner, ec), ende; !ec && it != ende; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The full-text engine's files; the vector files stay where they are.
        if (name == "iamglass" || name == "flintlock" || name.ends_with(".glass") ||
            name.ends_with(".tmp"))
            dateien.push_back(it->path());
    }
    // Covers both a directory that could not be opened and a walk that broke off, since the loop
    // ends on either; no file has been moved yet.
    if (ec)
        return std::unexpected(
            SearchError::io(fmt::format("{}: {}", ordner.string(), ec.message())));
    // Stops at the first file that cannot be moved; those moved before it stay in `ziel`.
    for (const auto& d : dateien) {
        fs::rename(d, ziel / d.filename(), ec);
        if (ec)
            return std::unexpected(
                SearchError::io(fmt::format("{}: {}", d.string(), ec.message())));
    }
    return ziel;
}

std::expected<void, SearchError> suchindex_dokument_setzen(Suchindex& index,
                                                           const Suchdokument& d) {
    // A wrong vector width or a failure to build the terms shows up in this step, before anything
    // in the index has changed.
    auto gebaut = suchindex_dokument_bauen(index, d);
    if (!gebaut) return std::unexpected(std::move(gebaut.error()));
    return suchindex_dokument_einfuegen(index, std::move(*gebaut));
}

std::expected<GebautesSuchdokument, SearchError> suchindex_dokument_bauen(const Suchindex& index,
                                                                          const Suchdokument& d) {
    const auto& in = innen(index);
    if (d.vector && d.vector->size() != in.breite) {
        return std::unexpected(SearchError::dimension(in.breite, d.vector->size()));
    }
    // Subject and body decide the language together, and there are only two outcomes: whatever is
    // not recognised as English is filed as German.
    const bool englisch = sprache_ist_englisch(d.subject, d.body);
    auto xapian = in.xapian.bauen(XapianDokument{d.key, d.account, englisch ? "en" : "de",
                                                 d.subject, d.body, d.sender, d.received_at});
    if (!xapian) return std::unexpected(std::move(xapian.error()));
    return GebautesSuchdokument{d.key, std::move(*xapian), d.vector};
}

std::expected<void, SearchError> suchindex_dokument_einfuegen(Suchindex& index,
                                                              GebautesSuchdokument d) {
    return suchindex_dokumente_einfuegen(index, std::span(&d, 1));
}

std::expected<void, SearchError> suchindex_dokumente_einfuegen(
    Suchindex& index, std::span<GebautesSuchdokument> dokumente) {
    auto& in = innen(index);
    std::vector<GebautesXapianDokument> xapian;
    xapian.reserve(dokumente.size());
    for (auto& d : dokumente) xapian.push_back(std::move(d.xapian));
    // The texts go in before the first vector, so when the engine refuses them, no vector of this
    // batch has been filed.
    auto gesetzt = in.xapian.einfuegen(xapian);
    // Back to the caller, who frees them where they were built.
    for (std::size_t i = 0; i < xapian.size(); ++i) dokumente[i].xapian = std::move(xapian[i]);
    if (!gesetzt) return gesetzt;
    // A document without a vector leaves the one its key already has in place. When a key occurs
    // twice, the second vector replaces the first under the same id. A failure here leaves the
    // texts and the earlier vectors filed.
    for (const auto& d : dokumente)
        if (d.vector)
            if (auto v = suchindex_vektor_einfuegen(in, d.key, *d.vector); !v) return v;
    return {};
}

std::expected<std::vector<std::string>, SearchError> suchindex_schluessel(const Suchindex& index) {
    const auto& in = innen(index);
    auto keys = in.xapian.schluessel();
    if (!keys) return keys;
    in.abwarten();
    // Lookups take this lock and not `vektorsperre`, which a prepared save holds until it has
    // finished writing; that way they can run beside the save.
    std::shared_lock lesen(in.tauschsperre);
    in.schluessel_durchgehen([&](std::uint64_t, std::string_view key) { keys->emplace_back(key); });
    // `unique` drops only neighbouring duplicates, hence the sort. Text keys "a/2", "a/1" and the
    // vector key "a/1" become "a/1", "a/1", "a/2" and then "a/1", "a/2".
    std::ranges::sort(*keys);
    keys->erase(std::unique(keys->begin(), keys->end()), keys->end());
    return keys;
}

std::expected<std::vector<std::string>, SearchError> suchindex_dokumentschluessel(
    const Suchindex& index) {
    auto keys = innen(index).xapian.schluessel();
    if (!keys) return keys;
    std::ranges::sort(*keys);
    keys->erase(std::unique(keys->begin(), keys->end()), keys->end());
    return keys;
}

std::expected<void, SearchError> suchindex_schluessel_durchgehen(
    const Suchindex& index, const std::function<void(std::string_view)>& je) {
    const auto& in = innen(index);
    if (auto r = in.xapian.schluessel_durchgehen(je); !r) return r;
    in.abwarten();
    std::shared_lock lesen(in.tauschsperre);
    // `je` runs here with `tauschsperre` held, so it must not call functions such as
    // `suchindex_hat_vektor` that take it again: a thread may not lock a `shared_mutex` it already
    // holds.
    in.schluessel_durchgehen([&](std::uint64_t, std::string_view key) { je(key); });
    return {};
}

std::expected<bool, SearchError> suchindex_hat_dokument(const Suchindex& index,
                                                        std::string_view key) {
    return innen(index).xapian.enthaelt(key);
}

void suchindex_entfernen(Suchindex& index, std::string_view key) {
    auto& in = innen(index);
    // A failure in the full-text part is only reported, since the function has no result to return
    // it in; the vector is removed all the same.
    if (auto g = in.xapian.loeschen(key); !g) {
        std::cerr << "Suchindex: " << key << " nicht entfernt: " << g.error().text() << '\n';
    }
    // Looked up under the core alone: only a removal waits for a save under way.
    in.abwarten();
    {
        std::shared_lock lesen(in.tauschsperre);
        if (!in.id_von(key)) return;
    }
    std::lock_guard sperre(in.vektorsperre);
    // Looked up again because the shared lock of the first look has been released; the id used
    // from here on is the one read under `vektorsperre`.
    const auto id = in.id_von(key);
    if (!id) return;
    // Read out before the removal below makes it unreachable; `suchindex_vektor_lesen` answers
    // from this copy later.
    if (auto v = in.vektor_von(*id); !v.empty()) {
        // Turns the limit in bytes into a number of vectors: at width 64 and four bytes a float,
        // one takes 256 bytes, so a limit of 1,048,576 bytes would give 4,096. The minimum of 1
        // also protects the loop: with 0 its condition would hold for an empty list, and
        // `pop_front` would run on nothing.
        const std::size_t hoechstens =
            std::max<std::size_t>(1, entfernte_grenze / (sizeof(float) * in.breite));
        while (in.entfernte.size() >= hoechstens) in.entfernte.pop_front();
        in.entfernte.emplace_back(std::string(key), std::move(v));
    }
    (void)in.schichtzuordnung.entfernen(key);
    // When a file holds the vector too, the layer has to remember the removal, or the search would
    // find the id in that file again.
    in.nachtrag.entfernen(*id, in.versiegelt_bei(*id) != nullptr);
    ++in.aenderungen;
}

std::vector<float> suchindex_vektor_lesen(const Suchindex& index, std::string_view key) {
    const auto& in = innen(index);
    in.abwarten();
    {
        std::shared_lock lesen(in.tauschsperre);
        // A stored vector goes before a remembered one: a key that was removed and filed again may
        // still have its old vector in `entfernte`.
        if (const auto id = in.id_von(key)) return in.vektor_von(*id);
    }
    // The newest removal of the key decides.
    const auto it = std::find_if(in.entfernte.rbegin(), in.entfernte.rend(),
                                 [&](const auto& e) { return e.first == key; });
    return it == in.entfernte.rend() ? std::vector<float>{} : it->second;
}

std::expected<void, SearchError> suchindex_vektor_setzen(Suchindex& index, std::string_view key,
                                                         std::span<const float> vektor) {
    auto& in = innen(index);
    if (vektor.size() != in.breite) {
        return std::unexpected(SearchError::dimension(in.breite, vektor.size()));
    }
    return suchindex_vektor_einfuegen(in, key, vektor);
}

// Collects candidates from each file's graph and from the layer, then sorts them together and cuts
// to k. Every graph is asked for the full k, because all of the nearest vectors may lie in a
// single file.
std::expected<std::vector<std::pair<std::string, float>>, SearchError> suchindex_vektorsuche(
    const Suchindex& index, std::span<const float> anfrage, std::size_t k) {
    const auto& in = innen(index);
    if (anfrage.size() != in.breite) {
        return std::unexpected(SearchError::dimension(in.breite, anfrage.size()));
    }
    std::vector<std::pair<std::string, float>> ergebnis;
    // A search by meaning asked before the vectors are in waits for them.
    in.abwarten();
    std::shared_lock lesen(in.tauschsperre);
    if (in.vektoranzahl() == 0 || k == 0) return ergebnis;
    std::vector<std::pair<std::uint64_t, float>> treffer;
    // Equal distances are ordered by id, which gives ties a fixed order: ids 9 and 4, both at 0.2,
    // come out as 4, 9.
    const auto naeher = [](const auto& a, const auto& b) {
        return a.second < b.second || (a.second == b.second && a.first < b.first);
    };
    // Each file's graph on its own; its vectors that a later file or the
    // layer replaced or removed are passed over.
    const auto teil = [&](const Vektorindex& v, const Schluesselzuordnung& z,
                          bool neuestes) -> std::optional<std::string> {
        // The second condition spares a search in which the filter would reject everything. It
        // needs `stuecke` to be empty, for only then do the covered ids all belong to this one
        // file: 100 vectors with 100 covered leave nothing to find.
        if (v.groesse() == 0 ||
            (neuestes && v.groesse() <= in.nachtrag.verdeckt() && in.stuecke.empty()))
            return std::nullopt;
        // The newest file under an empty layer needs no filter, as nothing can have replaced its
        // vectors. Otherwise an id counts only if the layer does not know it and, in an older
        // file, if `versiegelt_bei` still names that file's own key map. An id stored in two files
        // is thus taken from one of them, not twice.
        auto r = neuestes && in.nachtrag.leer()
                     ? v.suchen(anfrage, k)
                     : v.suchen(anfrage, k, [&](std::uint64_t id) {
                           return in.nachtrag.stand(id) == Nachtragsschicht::Stand::Fremd &&
                                  (neuestes || in.versiegelt_bei(id) == &z);
                       });
        if (!r) return std::move(r.error());
        treffer.insert(treffer.end(), r->begin(), r->end());
        return std::nullopt;
    };
    // The first file is the newest only while there are no further pieces; otherwise that is the
    // last piece in the loop below.
    if (auto f = teil(in.vektoren, in.zuordnung, in.stuecke.empty()))
        return std::unexpected(SearchError::vektor(std::move(*f)));
    for (std::size_t i = 0; i < in.stuecke.size(); ++i)
        if (auto f =
                teil(in.stuecke[i].vektoren, in.stuecke[i].zuordnung, i + 1 == in.stuecke.size()))
            return std::unexpected(SearchError::vektor(std::move(*f)));
    // The layer's vectors are compared one by one, as the same kernel measures them.
    in.nachtrag.durchgehen([&](std::uint64_t id, std::span<const float> v) {
        treffer.emplace_back(id, in.vektoren.abstand(anfrage, v));
        // Keeps the list short however many vectors the layer holds. For k = 10 it is cut to the
        // 10 nearest whenever it reaches 104 entries; each one dropped has 10 nearer ones before
        // it and could not be in the result. The list is always longer than k here, so the
        // position given to `nth_element` is valid.
        if (treffer.size() >= 4 * k + 64) {
            std::ranges::nth_element(treffer, treffer.begin() + static_cast<std::ptrdiff_t>(k),
                                     naeher);
            treffer.resize(k);
        }
    });
    std::ranges::sort(treffer, naeher);
    if (treffer.size() > k) treffer.resize(k);
    ergebnis.reserve(treffer.size());
    for (const auto& [id, abstand] : treffer) {
        // Hits whose id no longer leads to a key are left out, so fewer than k results can come
        // back. A distance of 0.25 is returned as 0.75, which makes larger values the better ones.
        if (const auto key = in.schluessel_von(id))
            ergebnis.emplace_back(std::string(*key), 1.0f - abstand);
    }
    return ergebnis;
}

// From here to `suchindex_aenderungen` the calls go straight to the full-text part. They neither
// wait for the vector files to be read nor take `vektorsperre`.
void suchindex_vormerkung_erledigt(Suchindex& index, std::string_view key) {
    innen(index).xapian.erledigt(key);
}

void suchindex_vormerkung_erneuert(Suchindex& index, std::span<const std::string> keys) {
    innen(index).xapian.erneut_offen(keys);
}

bool suchindex_unbestaetigt(const Suchindex& index, std::string_view key) {
    return innen(index).xapian.unbestaetigt(key);
}

std::size_t suchindex_unbestaetigte(const Suchindex& index) {
    return innen(index).xapian.unbestaetigte();
}

std::vector<std::string> suchindex_bestaetigte_nehmen(Suchindex& index) {
    return innen(index).xapian.bestaetigte_nehmen();
}

std::uint64_t suchindex_verluste(const Suchindex& index) { return innen(index).xapian.verluste(); }

bool suchindex_beschaedigt(const Suchindex& index) { return innen(index).xapian.beschaedigt(); }

std::expected<std::vector<std::string>, SearchError> suchindex_alte_vormerkungen_nehmen(
    Suchindex& index) {
    return innen(index).xapian.alte_vormerkungen_nehmen();
}

std::expected<std::string, SearchError> suchindex_vermerk(const Suchindex& index,
                                                          std::string_view name) {
    return innen(index).xapian.vermerk(name);
}

std::expected<void, SearchError> suchindex_vermerken(Suchindex& index, std::string_view name,
                                                     std::string_view wert) {
    return innen(index).xapian.vermerken(name, wert);
}

std::expected<void, SearchError> suchindex_commit(Suchindex& index) {
    return innen(index).xapian.commit();
}

// Counts changes of the full-text part; those of the vectors are counted apart and read with
// `suchindex_aenderungsstand`.
std::uint64_t suchindex_aenderungen(const Suchindex& index) {
    return innen(index).xapian.aenderungen();
}

// Describes one of two writes: either `commit` is set, or `vektoren` together with its lock and
// `stand`. `ausfuehren` tells them apart by `commit` alone, so a vector save must leave that
// empty.
struct Indexschreibung::Innen {
    std::optional<XapianIndex::Commit> commit;
    // A vector save: the part, its lock, and the changes the files will hold.
    Suchindex::Innen* vektoren = nullptr;
    // A `std::mutex` has to be unlocked by the thread that locked it, so a prepared save must also
    // be dropped, not just run, on the thread that prepared it.
    std::unique_lock<std::mutex> vektorsperre;
    std::uint64_t stand = 0;
};

Indexschreibung::Indexschreibung() = default;
Indexschreibung::Indexschreibung(std::unique_ptr<Innen> innen) : innen_(std::move(innen)) {}
Indexschreibung::Indexschreibung(Indexschreibung&&) noexcept = default;
Indexschreibung& Indexschreibung::operator=(Indexschreibung&&) noexcept = default;
Indexschreibung::~Indexschreibung() = default;

std::expected<void, SearchError> Indexschreibung::ausfuehren() {
    // An empty write succeeds without doing anything, and so does a second call after the first
    // has emptied it.
    if (!innen_) return {};
    // Its locks go with it, however it ends.
    const auto schreibung = std::move(innen_);
    if (schreibung->commit) return schreibung->commit->ausfuehren();
    auto& in = *schreibung->vektoren;
    // On failure `gesichert_bis` keeps its old value, so the changes still count as pending and a
    // later save takes them up again.
    if (auto s = vektordateien_schreiben(in); !s) return s;
    // Before the lock goes: whoever takes it next sees the files' state.
    in.gesichert_bis.store(schreibung->stand);
    return {};
}

Indexschreibung suchindex_commit_vorbereiten(Suchindex& index) {
    auto s = std::make_unique<Indexschreibung::Innen>();
    s->commit.emplace(innen(index).xapian.commit_vorbereiten());
    return Indexschreibung(std::move(s));
}

namespace {

// Asks twice whether a save is due. The first check, before any waiting, lets a call with nothing
// to write return at once. The second is made under the lock: if 6,000 changes are pending while
// another save is writing them, this call waits, then finds none left and returns empty.
Indexschreibung vektorsicherung_vorbereiten(Suchindex& index, bool force, bool warten) {
    auto& in = innen(index);
    if (!sicherung_faellig(in, force)) return {};
    in.abwarten();
    std::unique_lock sperre(in.vektorsperre, std::defer_lock);
    if (warten)
        sperre.lock();
    else if (!sperre.try_lock())
        return {};
    // A save that was under way may have written them.
    if (!sicherung_faellig(in, force)) return {};
    auto s = std::make_unique<Indexschreibung::Innen>();
    s->vektoren = &in;
    s->vektorsperre = std::move(sperre);
    // Read under the lock that the save keeps, so no vector change can slip in between this count
    // and the writing of the files.
    s->stand = in.aenderungen;
    return Indexschreibung(std::move(s));
}

}  // namespace

Indexschreibung suchindex_vektorsicherung_vorbereiten(Suchindex& index, bool force) {
    return vektorsicherung_vorbereiten(index, force, true);
}

Indexschreibung suchindex_vektorsicherung_ohne_warten(Suchindex& index) {
    return vektorsicherung_vorbereiten(index, true, false);
}

std::expected<bool, SearchError> suchindex_vektoren_sichern_bei_bedarf(Suchindex& index,
                                                                       bool force) {
    auto s = suchindex_vektorsicherung_vorbereiten(index, force);
    if (!s) return false;
    if (auto r = s.ausfuehren(); !r) return std::unexpected(std::move(r.error()));
    return true;
}

std::expected<bool, SearchError> suchindex_vektorbreite_setzen(Suchindex& index,
                                                               std::size_t breite) {
    auto& in = innen(index);
    if (breite == 0 || breite == in.breite) return false;
    in.abwarten();
    std::lock_guard sperre(in.vektorsperre);
    // Made before anything is replaced, so a width that the vector index refuses leaves the old
    // vectors in place.
    auto neu = Vektorindex::anlegen(breite, in.skalar, anfangsplatz);
    if (!neu) return std::unexpected(SearchError::vektor(std::move(neu.error())));
    // All of this has to go together. Stored vectors, the layer and the remembered removals have
    // the old width and cannot be compared with new ones, and the key maps would point to ids that
    // no longer have a vector. With all of them gone, ids can start from 0 again.
    in.vektoren = std::move(*neu);
    in.stuecke.clear();
    in.entfernte.clear();
    in.nachtrag = Nachtragsschicht(breite);
    in.breite = breite;
    in.zuordnung.leeren();
    in.schichtzuordnung.leeren();
    in.versiegelt = 0;
    in.versiegelt_bis = 0;
    in.naechste_id = 0;
    if (auto s = vektordateien_schreiben(in); !s) return std::unexpected(std::move(s.error()));
    // The files just written hold the present state, so changes made before the switch no longer
    // count as pending.
    in.gesichert_bis.store(in.aenderungen);
    in.ladestand = {Vektorladestand::Kind::Verworfen, 0,
                    fmt::format("Vektorbreite auf {} umgestellt", breite)};
    return true;
}

std::size_t suchindex_vektoranzahl(const Suchindex& index) {
    const auto& in = innen(index);
    in.abwarten();
    std::shared_lock lesen(in.tauschsperre);
    return in.vektoranzahl();
}

std::uint64_t suchindex_dokumentanzahl(const Suchindex& index) {
    return innen(index).xapian.anzahl();
}

const Vektorladestand& suchindex_ladestand(const Suchindex& index) {
    const auto& in = innen(index);
    // The load state is settled only when the reading thread is done. What is returned refers into
    // the index and must not be used after the index is gone.
    in.abwarten();
    return in.ladestand;
}

std::size_t suchindex_vektorbreite(const Suchindex& index) { return innen(index).breite; }

bool suchindex_hat_vektor(const Suchindex& index, std::string_view key) {
    const auto& in = innen(index);
    in.abwarten();
    std::shared_lock lesen(in.tauschsperre);
    return in.id_von(key).has_value();
}

void suchindex_stueckgroesse_setzen(Suchindex& index, std::size_t groesse) {
    auto& in = innen(index);
    // A save holds this lock while it writes, so the size cannot change in the middle of one.
    std::lock_guard sperre(in.vektorsperre);
    // A size of 0 is raised to 1, so a piece has room for at least one vector.
    in.stueckgroesse = std::max<std::size_t>(groesse, 1);
}

std::uint64_t suchindex_ausstehend(const Suchindex& index) { return innen(index).ausstehend(); }

std::uint64_t suchindex_aenderungsstand(const Suchindex& index) { return innen(index).aenderungen; }

std::uint64_t suchindex_gesichert_bis(const Suchindex& index) {
    // Loaded atomically because a save stores this value after its caller may have let go of the
    // core, beside other threads that read it.
    return innen(index).gesichert_bis.load();
}

std::uint64_t suchindex_vektorsicherungen(const Suchindex& index) {
    return innen(index).sicherungen.load();
}

}  // namespace kelvo::search
