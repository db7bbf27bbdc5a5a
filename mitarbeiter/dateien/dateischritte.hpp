#pragma once

// The file steps of a plan: every path resolved below the working folder's open descriptor,
// never through a link or mount, no name ever made over an existing one.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "app/dateien/sichten_dateien.hpp"
#include "mitarbeiter/dateien/arbeitsordner.hpp"
#include "mitarbeiter/speicher/dokumente/dateibereiche.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "platform/deskriptor.hpp"
#include "platform/nutzerdatei.hpp"
#include "platform/systemfehler.hpp"

namespace kelvo::mitarbeiter::dateiplan {

using app::Change;
using app::Fingerprint;
using platform::Deskriptor;
using platform::eintrag_lesen;
using platform::gleiche_datei;

inline constexpr std::string_view kQuelleGeaendert =
    "Die Quelldatei wurde seit der Vorschau verändert. Bitte eine neue Vorschau erstellen.";
inline constexpr std::string_view kDurchDatei = "Ein Zielpfad führt durch eine Datei.";
inline constexpr std::string_view kBeideNamen =
    "Unklarer Ausgang: Beide Dateinamen bleiben erhalten. ";

inline std::string systemtext(int fehlernummer) {
    return platform::systemfehler_text(fehlernummer);
}

[[nodiscard]] bool inhalt_gleich(const Fingerprint& a, const Fingerprint& b);

// Folder and last name of a checked relative path: "a/b" gives "a" and "b", "b" gives ".".
[[nodiscard]] std::pair<std::string, std::string> teilen(const std::string& rel);

// The staging file of a copy: written and synced in full before it gets the destination's name.
[[nodiscard]] std::string stufenname(std::string_view plan, std::int64_t i);

// A folder below the root, opened for reading through the beneath-root helper.
[[nodiscard]] Ergebnis<Deskriptor> ordner_oeffnen(const Arbeitsordner& a, const std::string& rel);

// Whether something is at `rel` now; a link or mount on the way leaves it unclear, so it counts.
[[nodiscard]] bool ziel_vorhanden(const Arbeitsordner& a, const std::string& rel);

// Folders that checks of one request found to be folders: the next destination in one of them
// needs only its own lookup. A check only; the step opens the folder again.
using Zielordner = std::set<std::string, std::less<>>;

// A free destination inside the folder: its checked relative path. Nothing is created.
[[nodiscard]] Ergebnis<std::string> ziel_pruefen(const Arbeitsordner& a, const std::string& ziel,
                                                 Zielordner* gesehen = nullptr);

// The folder of `rel`, missing folders created one by one in the folder opened above them, so
// that a link planted meanwhile is never followed. A new folder's entry is synced. It is open
// for reading.
[[nodiscard]] Ergebnis<Deskriptor> zielordner_anlegen(const Arbeitsordner& a,
                                                      const std::string& rel);

// A source checked against its fingerprint: the open file, its path and its metadata from
// before the reading, which a later step compares instead of reading it again. A move whose
// identity stood for its content holds nothing open: the move names the file in its folder and
// never reads it, and the rename's own result is compared with `gesehen`.
struct Quelle {
    std::variant<std::monostate, platform::Nutzerdatei, platform::Nutzerort> offen;
    std::string rel;
    struct stat gesehen {};
    // -1 for a move's source that is held by its name only.
    [[nodiscard]] int fd() const {
        return std::visit(
            [](const auto& o) {
                if constexpr (std::is_same_v<std::decay_t<decltype(o)>, std::monostate>)
                    return -1;
                else
                    return o.fd();
            },
            offen);
    }
};

// A file below the folder opened and fingerprinted once.
struct Gelesen {
    Quelle quelle;
    Fingerprint abdruck;
};

// The folders a batch uses, each resolved below the root and opened once, the first time one
// of its changes names it: the later changes in it act through that descriptor, so a link
// planted on its path meanwhile is never followed, and it is synced once for all the changes
// in it before their outcome is saved.
class Batchordner {
  public:
    // The index of the folder at the checked relative path `rel`, opened for reading by
    // `oeffnen` when the batch has not named it before.
    template <class Oeffnen>
    Ergebnis<std::size_t> ordner(const std::string& rel, Oeffnen&& oeffnen) {
        if (const auto it = namen_.find(rel); it != namen_.end()) return it->second;
        auto fd = oeffnen();
        if (!fd) return std::unexpected(fd.error());
        const auto s = platform::stand_lesen(fd->get());
        if (!s) return kontext::ohne_art(systemtext(s.error()));
        auto k = finden(*s);
        if (!k) {
            ordner_.push_back({std::move(*fd), rel, s->st_dev, s->st_ino, false, std::nullopt, {}});
            k = ordner_.size() - 1;
        }
        namen_.emplace(rel, *k);
        return *k;
    }
    [[nodiscard]] int fd(std::size_t k) const { return ordner_[k].fd.get(); }
    void geaendert(std::size_t k) { ordner_[k].geaendert = true; }
    // A folder whose sync failed leaves every change in it unclear, and is not synced again.
    [[nodiscard]] const std::optional<std::string>& fehler(std::size_t k) const {
        return ordner_[k].fehler;
    }
    // Takes a thread that syncs beside the caller, long before the syncs: one kept from an
    // earlier batch, or a new one. On a loaded machine a new thread waits milliseconds for a
    // processor, more than a batch's own work; one already waiting wakes at once. Without it
    // the syncs start their threads then.
    void nebenher_starten();
    // Gives that thread back for the next batch, after the batch's last syncs. Later syncs
    // start their threads then.
    void nebenher_beenden();
    // Syncs every folder changed since the last time, side by side.
    void sichern();
    // Whether the root still resolves the folder's path to the folder that was opened: then a
    // name in it stands at that path too. Asked once per folder, after the batch's changes.
    [[nodiscard]] bool noch_dort(const Arbeitsordner& a, std::size_t k);

  private:
    struct Ordner {
        Deskriptor fd;
        std::string rel;
        dev_t dev;
        ino_t ino;
        bool geaendert;
        std::optional<std::string> fehler;
        std::optional<bool> dort;
    };
    [[nodiscard]] std::optional<std::size_t> finden(const struct stat& s) const {
        for (std::size_t k = 0; k < ordner_.size(); ++k)
            if (ordner_[k].dev == s.st_dev && ordner_[k].ino == s.st_ino) return k;
        return std::nullopt;
    }
    // A thread that runs one piece of work at a time for one batch after another.
    class Gehilfe {
      public:
        Gehilfe() : faden_([this] { laufen(); }) {}
        ~Gehilfe();
        Gehilfe(const Gehilfe&) = delete;
        Gehilfe& operator=(const Gehilfe&) = delete;
        // Hands `arbeit` over; it runs until `abwarten` returns.
        void geben(const std::function<void()>& arbeit);
        void abwarten();

      private:
        enum Stand : int { kFrei, kArbeit, kFertig, kEnde };
        void laufen();
        std::atomic<int> stand_{kFrei};
        const std::function<void()>* arbeit_ = nullptr;
        std::jthread faden_;
    };
    std::vector<Ordner> ordner_;
    std::map<std::string, std::size_t, std::less<>> namen_;
    // The helpers no batch holds; a batch that ends early lets its own end with it.
    struct Gehilfen {
        std::mutex sperre;
        std::vector<std::unique_ptr<Gehilfe>> frei;
    };
    static Gehilfen& gehilfen();
    std::unique_ptr<Gehilfe> gehilfe_;
};

// A free destination as `ziel_pruefen` finds it. Where an earlier check of the batch found its
// folder, its last name is looked up in that folder as the batch opened it: one lookup instead
// of a walk from the root. Anything but a missing name takes the walk, which names what is there.
[[nodiscard]] Ergebnis<std::string> ziel_im_batch_pruefen(const Arbeitsordner& a,
                                                          const std::string& ziel,
                                                          Zielordner& gesehen, Batchordner& ordner);

// A move's source by its last name in its folder as the batch opened it, held by nothing else:
// a regular file whose identity is still the one its preview recorded (which also refused our
// own data). None when it is not: the full check decides then, with its reasons.
[[nodiscard]] std::optional<Quelle> quelle_am_ort(const Arbeitsordner& a, const std::string& rel,
                                                  const std::string& kennung, Batchordner& ordner);

// A change whose new name stands, and what the batch still does for it.
struct Gemacht {
    std::size_t k = 0;       // its place in the batch
    std::string ziel;        // the checked relative path
    struct stat traeger {};  // the file that now carries the content
    std::size_t ziel_ordner = 0;
    std::optional<std::size_t> quell_ordner;  // a move's, the folder of its old name
    std::string quell_name;
    bool umbenannt = false;  // the old name went with the rename
    // The look right after the rename found the new name in its folder to be the checked file,
    // unwritten and no mount: while the folder stands at its path, nothing more to look at.
    bool angesehen = false;
};

// Whether a file's metadata now shows it unwritten since `gesehen`: same size, same write time.
[[nodiscard]] bool ungeschrieben(const struct stat& jetzt, const struct stat& gesehen);

// Whether the open file is unchanged since it was checked. `jetzt` gets what it is now.
[[nodiscard]] bool unveraendert(const Quelle& q, struct stat& jetzt);
[[nodiscard]] bool unveraendert(const Quelle& q);

[[nodiscard]] Ergebnis<Gelesen> quelle_lesen(const Arbeitsordner& a, std::string rel);

// The identity that stands for the content just read from the checked source (see the
// definition for when there is one).
[[nodiscard]] std::optional<std::string> inhaltskennung(const Quelle& q);

// The source checked below the folder, its content as the fingerprint says: unread while its
// identity is the one its preview recorded, else read and hashed. `nur_ort`: a move, which
// needs the file open for reading only when it has to be read.
[[nodiscard]] Ergebnis<Quelle> quelle_unveraendert_pruefen(
    const Arbeitsordner& a, std::string rel, const Fingerprint& soll,
    const std::optional<std::string>& kennung, bool nur_ort);

// Copies the open source into `nach`, hashing what was read: the copy is of the previewed
// content or it fails.
[[nodiscard]] Ergebnis<void> kopieren(int von, int nach, const Fingerprint& soll);

// Makes the new name of the entry at place k of the batch (see the definition for how).
[[nodiscard]] Ergebnis<Gemacht> neuen_namen_anlegen(const Arbeitsordner& a,
                                                    std::string_view plan_id, std::size_t k,
                                                    const Dateiplaneintrag& e,
                                                    const std::optional<Quelle>& quelle,
                                                    const std::optional<std::string>& inhalt,
                                                    Batchordner& ordner);

// The destination as the root resolves it now: a folder swapped for a link meanwhile shows.
[[nodiscard]] Ergebnis<void> ziel_bestaetigen(const Arbeitsordner& a, const Change& c,
                                              const Gemacht& g, Batchordner& ordner);

// The source of a copy as it is now, when it still holds the copied content: the undo removes
// a copy only while it is not the last one. None when the source is gone or differs.
[[nodiscard]] std::optional<Quelle> kopierquelle_pruefen(const Arbeitsordner& a, const Change& c);

// Whether the checked source still stands under its name, unwritten since.
[[nodiscard]] bool kopierquelle_steht(const Arbeitsordner& a, const Quelle& q);

// Takes back a change which was checked to hold its content: a move gets its old name again,
// anything else loses the file it created. The changed folders are synced.
[[nodiscard]] Ergebnis<void> aenderung_zuruecknehmen(const Arbeitsordner& a, const Change& c,
                                                     const std::string& p,
                                                     const struct stat& datei);

}  // namespace kelvo::mitarbeiter::dateiplan
