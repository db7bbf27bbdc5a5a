#pragma once

// The full-text part of the search index over Xapian: the schema of its nine
// fields, an index in a directory or in memory, and the few operations the
// search index needs (replace or delete a document by its key, commit, the
// number of live documents the reader sees). Xapian has no schema of its own;
// ours is written into the index when it is created, and an index holding
// another one is refused.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "search/suchfehler.hpp"

namespace kelvo::search {

enum class Feldtyp { Text, Ganzzahl };

// How a field's terms are kept: only which documents hold them, with
// frequencies, or with frequencies and positions.
enum class Aufzeichnung { Keine, Dokumente, Frequenzen, FrequenzenPositionen };

struct Feld {
    std::string name;
    Feldtyp typ = Feldtyp::Text;
    // "raw" (the whole value is one term), "kp_de", "kp_en", "kp_raw"; empty: not indexed.
    std::string tokenisierer;
    Aufzeichnung aufzeichnung = Aufzeichnung::Keine;
    bool normen = false;
    bool gespeichert = false;
    // The engine's term prefix of an indexed field.
    std::string praefix;
    // The engine's value slot of a stored field, else -1.
    int wertplatz = -1;

    friend bool operator==(const Feld&, const Feld&) = default;
};

struct Suchschema {
    std::vector<Feld> felder;

    [[nodiscard]] const Feld* feld(std::string_view name) const;
    // The text written into the index and compared when it is opened.
    [[nodiscard]] std::string beschreibung() const;

    friend bool operator==(const Suchschema&, const Suchschema&) = default;
};

// key, account, lang, subject_de, body_de, subject_en, body_en, sender, received_at.
[[nodiscard]] Suchschema suchindex_schema();

// One mail as the full-text part files it: subject and body in the fields of
// its language only.
struct XapianDokument {
    std::string_view key;
    std::string_view account;
    std::string_view lang;  // "de" or "en"
    std::string_view subject;
    std::string_view body;
    std::string_view sender;
    std::int64_t received_at = 0;
};

// A document built for the index without its lock (XapianIndex::bauen), to
// be filed under the lock by `einfuegen`.
class GebautesXapianDokument {
  public:
    struct Innen;
    GebautesXapianDokument(GebautesXapianDokument&&) noexcept;
    GebautesXapianDokument& operator=(GebautesXapianDokument&&) noexcept;
    ~GebautesXapianDokument();

  private:
    friend class XapianIndex;
    explicit GebautesXapianDokument(std::unique_ptr<Innen> innen);
    std::unique_ptr<Innen> innen_;
};

// Every operation takes the index's own lock: a commit can thus run while its
// caller holds no other lock (see `commit_vorbereiten`), and the rest waits for it.
class XapianIndex {
  public:
    struct Innen;

    // Opens the index in an existing directory, or creates an empty one there
    // with `schema`; an index holding another schema is refused (Text). The
    // writer keeps the engine's lock on the directory while this value lives.
    [[nodiscard]] static std::expected<XapianIndex, SearchError> im_ordner(
        const std::filesystem::path& ordner, const Suchschema& schema);
    [[nodiscard]] static std::expected<XapianIndex, SearchError> im_speicher(
        const Suchschema& schema);

    XapianIndex(XapianIndex&&) noexcept;
    XapianIndex& operator=(XapianIndex&&) noexcept;
    ~XapianIndex();

    [[nodiscard]] const Suchschema& schema() const;

    // Opens the reader (reloaded only by `commit`) and sets the writer's
    // memory budget; before this, the other operations fail.
    [[nodiscard]] std::expected<void, SearchError> bereitmachen(std::uint64_t speicherbudget);

    // Deletes every document with this key and adds the new one (only adds
    // it where the key provably has none: of an account without documents).
    [[nodiscard]] std::expected<void, SearchError> ersetzen(const XapianDokument& dokument);
    // The same in two steps: the terms are taken from the text without the
    // lock, on any number of threads at once once the index is ready, and
    // only the filing waits for it.
    [[nodiscard]] std::expected<GebautesXapianDokument, SearchError> bauen(
        const XapianDokument& dokument) const;
    [[nodiscard]] std::expected<void, SearchError> einfuegen(GebautesXapianDokument dokument);
    // Files them in order under one take of the lock; after a failure, the
    // ones before it may be filed.
    [[nodiscard]] std::expected<void, SearchError> einfuegen(
        std::span<GebautesXapianDokument> dokumente);
    [[nodiscard]] std::expected<void, SearchError> loeschen(std::string_view key);
    // Makes the changes durable, then reloads the reader.
    [[nodiscard]] std::expected<void, SearchError> commit();
    // Grows with every change filed (documents, removals, notes); takes no lock.
    [[nodiscard]] std::uint64_t aenderungen() const;

    // A commit in two steps: made with the index's lock taken, so that every
    // other operation waits from then on, and carried out by `ausfuehren`,
    // which lets the lock go. Dropped unrun, it writes nothing.
    class Commit {
      public:
        Commit(Commit&&) noexcept = default;
        Commit& operator=(Commit&&) noexcept = default;
        [[nodiscard]] std::expected<void, SearchError> ausfuehren();

      private:
        friend class XapianIndex;
        Commit(Innen* innen, std::unique_lock<std::mutex> sperre)
            : innen_(innen), sperre_(std::move(sperre)) {}
        Innen* innen_;
        std::unique_lock<std::mutex> sperre_;
    };
    // Waits for a commit under way, then holds the lock until `ausfuehren`.
    [[nodiscard]] Commit commit_vorbereiten();

    // Live documents the reader sees; takes no lock, so it never waits for a commit.
    [[nodiscard]] std::uint64_t anzahl() const;
    // Keys whose documents were filed (or found gone) and wait for the next
    // commit; a commit that succeeds hands them to `bestaetigte_nehmen`, one
    // that fails forgets them, so that the caller builds them again.
    void erledigt(std::string_view key);
    // Keys queued anew: built again, whatever the commit of their old document does.
    void erneut_offen(std::span<const std::string> keys);
    [[nodiscard]] bool unbestaetigt(std::string_view key) const;
    [[nodiscard]] std::size_t unbestaetigte() const;
    [[nodiscard]] std::vector<std::string> bestaetigte_nehmen();
    // How often a failed write of an index on disk dropped what the writer
    // held (also documents filed without `erledigt`, and removals). The writer
    // is opened again from the last commit before its next use.
    [[nodiscard]] std::uint64_t verluste() const;
    // Its files were found damaged or missing (deleted while it ran); an index in memory never.
    [[nodiscard]] bool beschaedigt() const;
    // Keys an earlier version queued in the index itself, taken out of it
    // (durable with the next commit).
    [[nodiscard]] std::expected<std::vector<std::string>, SearchError> alte_vormerkungen_nehmen();
    // A small named note kept in the index (empty when none); an empty value removes it.
    [[nodiscard]] std::expected<std::string, SearchError> vermerk(std::string_view name) const;
    [[nodiscard]] std::expected<void, SearchError> vermerken(std::string_view name,
                                                             std::string_view wert);
    // The keys of every document the writer holds, committed or not.
    [[nodiscard]] std::expected<std::vector<std::string>, SearchError> schluessel() const;
    // The same keys one at a time in document order, none held beyond its call.
    [[nodiscard]] std::expected<void, SearchError> schluessel_durchgehen(
        const std::function<void(std::string_view)>& je) const;
    // Whether the writer holds a document of the key, committed or not.
    [[nodiscard]] std::expected<bool, SearchError> enthaelt(std::string_view key) const;

  private:
    explicit XapianIndex(std::unique_ptr<Innen> innen);
    std::unique_ptr<Innen> innen_;
};

// The term that names a document by its key. Keys too long for one term are
// named by their SHA-256, behind a byte that UTF-8 text never holds.
[[nodiscard]] std::string schluesselterm(std::string_view praefix, std::string_view wert);

}  // namespace kelvo::search
