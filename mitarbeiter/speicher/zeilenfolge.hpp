#pragma once

// The order of the change markers: each kind of marked row (jobs, actions, messages) has one
// counter in the file, raised by every write of one of its rows, and the row's marker is the
// counter's new value. So a poll reads the three counters first: a kind whose counter stayed
// costs that one read, and of one that moved only the rows written since are read back
// (`zeilenweg` keeps the ids of deleted rows for as long as a poll may ask for them).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/speicher/zeilenvorrat.hpp"

namespace kelvo::mitarbeiter {

// How far back the deleted rows' ids are kept, in counts of a kind's counter; a poll that last
// looked further back reads its list whole.
inline constexpr std::int64_t kZeilenfolgeHorizont = 4096;

// Schema step: the counters, the deleted rows' ids and the triggers that keep them, with every
// row's marker counted anew above anything a poll saw before.
[[nodiscard]] Ergebnis<void> zeilenfolge_anlegen(store::Verbindung& v);

// The counters of the kinds, by `Zeilenstandtabelle` less one; none when the file lacks one.
using Zaehlerstand = std::array<std::int64_t, kZeilenstandTabellen.size()>;
[[nodiscard]] Ergebnis<std::optional<Zaehlerstand>> zaehler_lesen(store::Verbindung& v);

// The ids of kind `art` written or deleted after counter `seit` up to `jetzt`; none when that
// cannot be told (the counter went back, or further than the deleted ids are kept).
[[nodiscard]] Ergebnis<std::optional<std::vector<std::int64_t>>> bewegte_zeilen(
    store::Verbindung& v, Zeilenstandtabelle art, std::int64_t seit, std::int64_t jetzt);

// A few states kept per data folder, conversation and kind (`art`, the caller's own key), newest
// first: the polls of the conversations open at once each find theirs. A state is shared and
// never changed, so taking it costs no copy.
template <class T>
class Gespraechsvorrat {
  public:
    [[nodiscard]] std::shared_ptr<const T> nehmen(const std::filesystem::path& ordner,
                                                  std::int64_t gespraech, std::int64_t art = 0) {
        std::lock_guard sperre(sperre_);
        const auto g = std::ranges::find_if(
            liste_, [&](const Platz& x) { return x.passt(ordner, gespraech, art); });
        return g == liste_.end() ? nullptr : g->wert;
    }
    void ablegen(const std::filesystem::path& ordner, std::int64_t gespraech, std::int64_t art,
                 std::shared_ptr<const T> wert) {
        std::lock_guard sperre(sperre_);
        std::erase_if(liste_, [&](const Platz& x) { return x.passt(ordner, gespraech, art); });
        liste_.push_front(Platz{ordner, gespraech, art, std::move(wert)});
        if (liste_.size() > kPlaetze) liste_.pop_back();
    }

  private:
    struct Platz {
        std::filesystem::path ordner;
        std::int64_t gespraech = 0;
        std::int64_t art = 0;
        std::shared_ptr<const T> wert;
        [[nodiscard]] bool passt(const std::filesystem::path& o, std::int64_t g,
                                 std::int64_t a) const {
            // The same folder is always the same text here; another spelling only reads anew.
            return gespraech == g && art == a && ordner.native() == o.native();
        }
    };
    static constexpr std::size_t kPlaetze = 4;
    std::mutex sperre_;
    std::deque<Platz> liste_;
};

// A list of the newest rows of a kind (newest first) with each row's marker key, kept per data
// folder and conversation with the counters it was read under: read again, it reads back only
// the rows whose markers moved, and the rows that refer (`bezug`) to a moved row of another
// kind (a message to its job). A list that lost a row it can not refill from what it holds is
// read whole.
class Markenfenster {
  public:
    struct Zeile {
        std::int64_t id = 0;
        Marke schluessel;        // none: the row has no marker, it is always read
        std::int64_t bezug = 0;  // the row of `Leser::bezugsart` it refers to
    };
    // A row read back: whether it belongs to the list now.
    struct Gelesen {
        Zeile zeile;
        bool dabei = false;
    };
    struct Leser {
        std::int64_t limit = 0;
        Zeilenstandtabelle art{};
        std::optional<Zeilenstandtabelle> bezugsart;
        std::string ganz;       // the whole list: ?1 the conversation, ?2 the limit
        std::string nachlesen;  // the rows of ?1 (a JSON array of ids) still there, ?2 as above
        std::function<Zeile(const store::Zeile&)> zeile;
        int dabei = 0;  // the column of `nachlesen` that tells whether the row belongs to the list
    };

    using Zeilen = std::shared_ptr<const std::vector<Zeile>>;
    // Inside the caller's read transaction.
    [[nodiscard]] Ergebnis<Zeilen> lesen(MitarbeiterDb& db, const Leser& leser);

  private:
    struct Gruppe {
        Zaehlerstand zaehler{};
        Zeilen zeilen;
    };
    // None: the list is read whole.
    std::optional<Zeilen> fortschreiben(MitarbeiterDb& db, const Leser& leser, const Gruppe& alt,
                                        const Zaehlerstand& jetzt, Ergebnis<void>& fehler);

    Gespraechsvorrat<Gruppe> gruppen_;  // the kind's key: the limit
};

// The window's rows as the stock of entries takes them, newest first or oldest first.
[[nodiscard]] Zeilenvorrat::Marken als_marken(const std::vector<Markenfenster::Zeile>& zeilen,
                                              bool aelteste_zuerst);

}  // namespace kelvo::mitarbeiter
