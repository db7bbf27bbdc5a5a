#pragma once

// The search index beside the store: one full-text document per stored mail,
// filed under German or English, and at most one embedding vector per mail in
// a vector index whose 64-bit ids map to document keys ("<account>/<message
// id>"). On disk it lives in one directory: the full-text engine's files,
// `vektoren.usearch` and `vektoren.schluessel.json`. Without a directory it
// lives in memory and every save is a successful no-op.
//
// One Suchindex exists, inside the core; every operation runs under the
// core's lock. Full-text changes become durable and visible to the document
// count with `suchindex_commit`; vector changes take effect at once and are
// written to disk in batches.
//
// The two slow writes, the full-text commit and the vector files, can also
// run after the caller has let go of the core (`Indexschreibung`): each is
// prepared under the core and then holds a lock of its own part, the
// full-text part's (taken by all its operations) or the vector part's (taken
// by every change of the vectors; reads under the core run beside a save,
// which only reads). Lock order: the core first, then one of these two,
// never both at once; a holder of a prepared write never waits for the core.
// Closing the index waits for a write under way.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "search/suchfehler.hpp"
#include "search/vektorindex.hpp"
#include "search/xapian_index.hpp"

namespace kelvo::search {

inline constexpr std::string_view vektordatei_name = "vektoren.usearch";
inline constexpr std::string_view schluesseldatei_name = "vektoren.schluessel.json";
// The load state's reason when the two files are of different saves.
inline constexpr std::string_view vektoren_unpassend =
    "Vektoren und Zuordnung passen nicht zusammen; die Einbettungen werden neu berechnet.";

struct Vektoreinstellungen {
    std::size_t breite = 64;
    std::uint64_t speicherbudget = 50'000'000;
    Skalar skalar = Skalar::F32;
};

// One mail as the caller hands it over.
struct Suchdokument {
    std::string key;  // account, "/", message id
    std::string account;
    std::string subject;
    std::string body;
    std::string sender;
    std::int64_t received_at = 0;
    std::optional<std::vector<float>> vector;
};

// How the vector part came up.
struct Vektorladestand {
    enum class Kind {
        Neu,        // no vector files were read; the vector index started empty
        Geladen,    // both files were read
        Verworfen,  // unreadable files, or rebuilt with a new width
    };

    Kind kind = Kind::Neu;
    std::size_t anzahl = 0;  // Geladen: the key-map entries kept
    std::string meldung;     // Verworfen: why

    // "neu", "geladen" or "verworfen", as the store status shows it.
    [[nodiscard]] std::string_view name() const;

    friend bool operator==(const Vektorladestand&, const Vektorladestand&) = default;
};

class Suchindex {
  public:
    Suchindex(Suchindex&&) noexcept;
    Suchindex& operator=(Suchindex&&) noexcept;
    ~Suchindex();

    struct Innen;

  private:
    explicit Suchindex(std::unique_ptr<Innen> innen);
    std::unique_ptr<Innen> innen_;

    friend std::expected<Suchindex, SearchError> suchindex_oeffnen(
        XapianIndex, const Vektoreinstellungen&, std::optional<std::filesystem::path>);
    friend Innen& innen(Suchindex&);
    friend const Innen& innen(const Suchindex&);
};

// Completes the opening of a full-text index built on `suchindex_schema`:
// writer and reader, then the vector part, read from `ordner` when both
// vector files are there. Unreadable vector files never fail the opening: the
// vector part starts empty and the load state says why.
[[nodiscard]] std::expected<Suchindex, SearchError> suchindex_oeffnen(
    XapianIndex xapian, const Vektoreinstellungen& einstellungen,
    std::optional<std::filesystem::path> ordner);

// The whole index in memory.
[[nodiscard]] std::expected<Suchindex, SearchError> suchindex_anlegen(
    const Vektoreinstellungen& einstellungen);

// The index in `ordner` (the directory `index` of the data directory):
// creates the directory with its parents (Io), opens the full-text index
// found there or creates it (Dir, Text; another schema is refused as Text),
// then `suchindex_oeffnen`.
[[nodiscard]] std::expected<Suchindex, SearchError> suchindex_am_ordner_oeffnen(
    const std::filesystem::path& ordner, const Vektoreinstellungen& einstellungen);

// Moves the full-text files of a damaged index in `ordner` into its folder
// "beschaedigt" (an older one there goes), so that the next opening creates
// an empty full-text part; the vector files stay. Answers that folder.
[[nodiscard]] std::expected<std::filesystem::path, SearchError> suchindex_beiseitelegen(
    const std::filesystem::path& ordner);

// Replaces the document of the key (and its vector, when one is given).
[[nodiscard]] std::expected<void, SearchError> suchindex_dokument_setzen(
    Suchindex& index, const Suchdokument& dokument);
// The same in two steps: the document is built (language, terms) without
// any of the index's locks, on several threads at once if need be, and then
// filed. Documents of the same key are filed in the order they should win.
struct GebautesSuchdokument {
    std::string key;
    GebautesXapianDokument xapian;
    std::optional<std::vector<float>> vector;
};
[[nodiscard]] std::expected<GebautesSuchdokument, SearchError> suchindex_dokument_bauen(
    const Suchindex& index, const Suchdokument& dokument);
[[nodiscard]] std::expected<void, SearchError> suchindex_dokument_einfuegen(
    Suchindex& index, GebautesSuchdokument dokument);
// Several in order, the full-text documents under one take of its lock;
// after a failure, the ones before it may be filed. The documents stay the
// caller's.
[[nodiscard]] std::expected<void, SearchError> suchindex_dokumente_einfuegen(
    Suchindex& index, std::span<GebautesSuchdokument> dokumente);

// Every key that has a document or a vector, sorted, each once.
[[nodiscard]] std::expected<std::vector<std::string>, SearchError> suchindex_schluessel(
    const Suchindex& index);

// Every key that has a full-text document, sorted, each once.
[[nodiscard]] std::expected<std::vector<std::string>, SearchError> suchindex_dokumentschluessel(
    const Suchindex& index);

// Every key that has a document or a vector, one at a time and unsorted; a key with both
// comes twice. Holds none of them beyond its call: at 100,000 mails the sorted lists above
// take tens of megabytes.
[[nodiscard]] std::expected<void, SearchError> suchindex_schluessel_durchgehen(
    const Suchindex& index, const std::function<void(std::string_view)>& je);

// Whether the key has a full-text document.
[[nodiscard]] std::expected<bool, SearchError> suchindex_hat_dokument(const Suchindex& index,
                                                                      std::string_view key);

// Removes the key's document and vector; a key without either is no failure.
void suchindex_entfernen(Suchindex& index, std::string_view key);

// The key's vector as the index holds it, or as it held it when the key was removed lately
// (the last few megabytes of removed vectors are kept); empty when neither.
[[nodiscard]] std::vector<float> suchindex_vektor_lesen(const Suchindex& index,
                                                        std::string_view key);

// Stores the key's vector; an existing key keeps its id.
[[nodiscard]] std::expected<void, SearchError> suchindex_vektor_setzen(
    Suchindex& index, std::string_view key, std::span<const float> vektor);

// Up to k (document key, 1 − cosine distance), nearest first.
[[nodiscard]] std::expected<std::vector<std::pair<std::string, float>>, SearchError>
suchindex_vektorsuche(const Suchindex& index, std::span<const float> anfrage, std::size_t k);

// The keys of mails to build wait in the store (`store/mail/indexwarte.hpp`);
// the index tracks those whose documents the drain has filed (or found gone)
// until a commit makes them durable: only then may they leave the store's
// queue (`suchindex_bestaetigte_nehmen`). A commit that fails forgets them,
// so that the drain builds them again.
void suchindex_vormerkung_erledigt(Suchindex& index, std::string_view key);
// Keys queued anew (their mail changed): built again even when the commit of
// their old document is under way.
void suchindex_vormerkung_erneuert(Suchindex& index, std::span<const std::string> keys);
[[nodiscard]] bool suchindex_unbestaetigt(const Suchindex& index, std::string_view key);
[[nodiscard]] std::size_t suchindex_unbestaetigte(const Suchindex& index);
[[nodiscard]] std::vector<std::string> suchindex_bestaetigte_nehmen(Suchindex& index);
// How often a failed write (a full disk) dropped what the full-text writer
// held since its last commit; the writer is opened again before its next use,
// and the caller queues what the index then lacks.
[[nodiscard]] std::uint64_t suchindex_verluste(const Suchindex& index);
// The full-text files were found damaged or gone while the index ran: it is to be set aside
// and opened anew, as the start does with a damaged one.
[[nodiscard]] bool suchindex_beschaedigt(const Suchindex& index);
// Keys that an earlier version queued inside the index, taken out of it.
[[nodiscard]] std::expected<std::vector<std::string>, SearchError>
suchindex_alte_vormerkungen_nehmen(Suchindex& index);
// A named note in the index's state; empty when none. An empty value removes it.
[[nodiscard]] std::expected<std::string, SearchError> suchindex_vermerk(const Suchindex& index,
                                                                        std::string_view name);
[[nodiscard]] std::expected<void, SearchError> suchindex_vermerken(Suchindex& index,
                                                                   std::string_view name,
                                                                   std::string_view wert);

// Commits the full-text writer, then reloads the reader.
[[nodiscard]] std::expected<void, SearchError> suchindex_commit(Suchindex& index);
// Grows with every change of the full-text writer; a caller that compares two readings under
// the core tells whether it changed anything itself in between. Takes no lock.
[[nodiscard]] std::uint64_t suchindex_aenderungen(const Suchindex& index);

// A write of the index prepared under the core and carried out once the core
// is let go, by the thread that prepared it, before it takes the core again:
// that thread touches the index no more until then, while others use it under
// the core beside it. Empty: nothing to write. Dropped unrun, it writes nothing.
class Indexschreibung {
  public:
    Indexschreibung();
    Indexschreibung(Indexschreibung&&) noexcept;
    Indexschreibung& operator=(Indexschreibung&&) noexcept;
    ~Indexschreibung();

    [[nodiscard]] explicit operator bool() const { return innen_ != nullptr; }
    // Writes and lets go of the lock; afterwards it is empty.
    [[nodiscard]] std::expected<void, SearchError> ausfuehren();

    struct Innen;
    explicit Indexschreibung(std::unique_ptr<Innen> innen);

  private:
    std::unique_ptr<Innen> innen_;
};

// The commit of `suchindex_commit` to be carried out later; waits for one under way.
[[nodiscard]] Indexschreibung suchindex_commit_vorbereiten(Suchindex& index);

// The write of `suchindex_vektoren_sichern_bei_bedarf` to be carried out later:
// empty when it would not write. Counts as written (`suchindex_ausstehend`,
// `suchindex_vektorsicherungen`) once it has run.
[[nodiscard]] Indexschreibung suchindex_vektorsicherung_vorbereiten(Suchindex& index, bool force);
// The same with `force`, but empty while another save writes (it holds the vectors' lock
// outside the core): the changes since that one's are left to a later save instead of waiting.
[[nodiscard]] Indexschreibung suchindex_vektorsicherung_ohne_warten(Suchindex& index);

// Writes both vector files when changes are pending and `force` is set or
// 5,000 or more are pending; answers whether it wrote.
[[nodiscard]] std::expected<bool, SearchError> suchindex_vektoren_sichern_bei_bedarf(
    Suchindex& index, bool force);

// Replaces the vector part by an empty one of width w and writes it at once;
// answers false (and changes nothing) for 0 or the current width.
[[nodiscard]] std::expected<bool, SearchError> suchindex_vektorbreite_setzen(Suchindex& index,
                                                                             std::size_t breite);

[[nodiscard]] std::size_t suchindex_vektoranzahl(const Suchindex& index);
[[nodiscard]] std::uint64_t suchindex_dokumentanzahl(const Suchindex& index);
[[nodiscard]] const Vektorladestand& suchindex_ladestand(const Suchindex& index);
[[nodiscard]] std::size_t suchindex_vektorbreite(const Suchindex& index);
// Whether the key map holds the key (the mail has a vector).
[[nodiscard]] bool suchindex_hat_vektor(const Suchindex& index, std::string_view key);
// Vector changes not yet written to disk.
[[nodiscard]] std::uint64_t suchindex_ausstehend(const Suchindex& index);
// Vector changes made since the opening, a count that only grows (read under
// the core, which every change holds), and how many of them the files hold: a
// change counted up to `suchindex_gesichert_bis` is on disk.
[[nodiscard]] std::uint64_t suchindex_aenderungsstand(const Suchindex& index);
[[nodiscard]] std::uint64_t suchindex_gesichert_bis(const Suchindex& index);
// How often the vector files were written since the index was opened.
[[nodiscard]] std::uint64_t suchindex_vektorsicherungen(const Suchindex& index);

}  // namespace kelvo::search
