#pragma once

// The later pieces of a long page read ahead on the store's side readers, several at once, while
// the pieces before them are written out: one piece's rows are read and written on one thread,
// so a page read one piece after the other waits for each in turn, and under load for each
// thread's turn at the processor. Where each piece begins is found first (store_messages_grenzen).
// A piece built so is only a candidate: the page takes it where it begins after the row the
// page's last piece ended with and nothing was written to the store since the reader looked at
// it (store_hauptstand) — then it is byte for byte the piece the reader would read now — and
// otherwise reads the piece itself.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "store/mail/seiten.hpp"
#include "store/nebenleser.hpp"

namespace kelvo::app {

class Seitenbau {
  public:
    // A piece as it was built: its rows' JSON (each after a comma), their count, the last row's
    // key, the list's stamp it was read under, and where it begins.
    struct Stueck {
        std::string json;
        std::size_t anzahl = 0;
        std::optional<store::Seitenschluessel> letzter;
        std::int64_t stand = 0;
        store::Seitenschluessel nach;
        std::uint32_t grenze = 0;  // the rows asked for
    };

    // Pieces built and not yet taken, at most (each some 600 KB).
    static constexpr std::size_t kVorausHoechstens = 3;

    // The pieces of the `offen` rows after `nach` (the row before `offset`), `stueck` rows
    // asked for each, as many as the `erwartet` rows the list holds there fill, built on
    // `nebenleser`; `hauptstand` is what the page's reader saw when it began them; `vorlauf`
    // (store_messages_vorlauf from `nach`, may be none): how many of the rows are asked of the
    // disk already, so that a piece among them does not ask again.
    [[nodiscard]] static std::shared_ptr<Seitenbau> starten(
        store::Nebenleser& nebenleser, std::string account, std::optional<std::string> folder,
        store::Seitenschluessel nach, std::uint32_t offset, std::uint32_t offen,
        std::uint32_t erwartet, std::uint32_t stueck, std::array<std::int64_t, 2> hauptstand,
        std::shared_ptr<const std::atomic<std::size_t>> vorlauf);

    // No piece is begun any more; what is being built is dropped once done.
    void beenden();
    // The next piece, once it is built or known not to come; a piece not begun yet is given up
    // (the caller reads it itself). Each piece is asked for once, in order.
    [[nodiscard]] std::optional<Stueck> naechstes();
    [[nodiscard]] const std::array<std::int64_t, 2>& hauptstand() const { return hauptstand_; }
    // The pieces built that come next, in a row; whether a piece is still to be asked for.
    [[nodiscard]] std::size_t vorgebaut() const;
    [[nodiscard]] bool offen() const;

    Seitenbau(std::string account, std::optional<std::string> folder, std::uint32_t offset,
              std::uint32_t offen, std::uint32_t erwartet, std::uint32_t stueck,
              std::array<std::int64_t, 2> hauptstand);

  private:
    enum class Zustand { wartet, im_bau, fertig, vergeben };
    struct Platz {
        Zustand zustand = Zustand::wartet;
        std::optional<store::Seitenschluessel> nach;  // known once found
        std::uint32_t grenze = 0;
        std::optional<Stueck> stueck;  // built (none: it failed)
    };

    void arbeiten(store::Store* store, const std::stop_token& halt);
    void grenzen_suchen(store::Store& store);
    void bauen(store::Store& store, std::size_t nr);
    [[nodiscard]] std::optional<std::size_t> baubar() const;
    [[nodiscard]] bool noch_offen() const;

    const std::string account_;
    const std::optional<std::string> folder_;
    const std::uint32_t offset_;  // the place of the first row after `nach`
    const std::uint32_t stueck_;
    const std::array<std::int64_t, 2> hauptstand_;
    std::shared_ptr<const std::atomic<std::size_t>> vorlauf_;
    mutable std::mutex m_;
    std::condition_variable_any cv_;
    std::vector<Platz> plaetze_;
    std::size_t genommen_ = 0;  // pieces asked for
    bool grenzen_begonnen_ = false;
    bool grenzen_fertig_ = false;
    bool ende_ = false;
};

}  // namespace kelvo::app
