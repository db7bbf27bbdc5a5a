#pragma once

// What an outbox order's stored `last_error` says of its outcome. The row keeps no kind of its
// own, only the text the outbox's claim or the sync's reconciliation wrote, so the text is read
// here, once, and callers decide on the kind. The claim's text alone cannot tell an order this
// process is carrying out from one an earlier run left behind: the process keeps its own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::store {

enum class Ausgangsfehler {
    keiner,
    // An attempt began and its outcome was never confirmed: it may have reached the provider.
    unbestaetigt,
    // Claimed by this process, which is carrying it out right now.
    laeuft,
    sonstig,
};

[[nodiscard]] inline Ausgangsfehler ausgangsfehler_lesen(
    const std::optional<std::string>& last_error) {
    if (!last_error) return Ausgangsfehler::keiner;
    const std::string_view f = *last_error;
    if (f.starts_with("Ausführung begonnen") ||
        f.find("Ergebnis beim Anbieter prüfen") != std::string_view::npos ||
        f.find("Ergebnis noch nicht bestätigt") != std::string_view::npos ||
        f.find("Vor einer Wiederholung den Ausgang prüfen") != std::string_view::npos)
        return Ausgangsfehler::unbestaetigt;
    return Ausgangsfehler::sonstig;
}

// While one lives, the running program carries out the order of that client token: from its
// claim until its outcome is stored. Only the stored claim outlives a crash, and then reads as
// unclear, so that the order never runs twice unasked.
class LaufenderAuftrag {
  public:
    explicit LaufenderAuftrag(std::string_view client_token);
    ~LaufenderAuftrag();
    LaufenderAuftrag(const LaufenderAuftrag&) = delete;
    LaufenderAuftrag& operator=(const LaufenderAuftrag&) = delete;

  private:
    std::string marke_;
};

[[nodiscard]] bool auftrag_laeuft(std::string_view client_token);
// How many claims this process has settled. A row read before a claim's outcome was stored,
// looked at after the claim was let go, reads as unclear: a view reads again when this moved.
[[nodiscard]] std::uint64_t auftraege_erledigt();

// As above, with `laeuft` for a claim this process is carrying out.
[[nodiscard]] Ausgangsfehler ausgangsfehler_lesen(const std::optional<std::string>& last_error,
                                                  std::string_view client_token);

// `lesen` (outbox rows read and judged by this process's claims) as of one moment: a claim settled
// between reading its row and looking at the claims leaves a row from before its outcome, which
// would read as unclear. Read again then, a few times at most; `lesen` answers an expected.
template <class F>
auto ohne_erledigung_dazwischen(F lesen) -> decltype(lesen()) {
    for (int runde = 0;; ++runde) {
        const auto stand = auftraege_erledigt();
        auto r = lesen();
        if (!r || runde == 4 || auftraege_erledigt() == stand) return r;
    }
}

}  // namespace kelvo::store
