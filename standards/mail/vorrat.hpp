#pragma once

// What the adapter keeps from one call to the next: one signed-in session at
// rest for the next sync or fetch call, and the parsed state behind the last
// tokens it returned, so that the next pass neither signs in nor reads its
// token again. Internal to this folder.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "standards/mail/imap/antwort.hpp"
#include "standards/mail/imap/verbindung.hpp"
#include "standards/mail/mailkennung.hpp"
#include "standards/mail/sitzung.hpp"

namespace kelvo::mail {

// A token as returned, its state, and where each waiting change begins in it;
// the session it was handed out on, with that session's count of
// announcements then (`imap::Verbindung::ankuendigungen`), and when a page last found that
// session told of something it had not asked for.
struct Zwischenstand {
    std::string ordner;
    std::string text;
    Stand stand;
    std::vector<std::size_t> stellen;
    const imap::Verbindung* sitzung = nullptr;
    std::uint64_t ankuendigungen = 0;
    imap::Verbindung::Uhr::time_point ungefragt_gehoert{};

    // A token by its length and hash.
    struct Kennung {
        std::size_t laenge = 0;
        std::size_t wert = 0;
        friend bool operator==(const Kennung&, const Kennung&) = default;
    };
    // A page handed out from this state: the token it was asked with, what
    // went out with it, and the new mail put ahead meanwhile.
    struct Ausgabe {
        Kennung gefragt;
        std::vector<Wartend> wartend;
        std::vector<Vorgemerkt> vorgemerkt;
        std::vector<std::uint32_t> vorangestellt;
    };
    // The last pages handed out since the folder's listing, oldest first: a
    // pass reads pages ahead of what it stores, and a look handed to it asks
    // with the token the store holds, which this state can go back to
    // instead of the look selecting the folder and reading the token again.
    std::deque<Ausgabe> ausgaben;
    // The token of the call under way, and the UIDs it put ahead.
    std::optional<Kennung> gefragt;
    std::vector<std::uint32_t> vorangestellt;
};

// Pages a state keeps for going back (more than a pass reads ahead).
inline constexpr std::size_t ausgaben_gehalten = 64;

[[nodiscard]] Zwischenstand::Kennung kennung_von(std::string_view text);
// Before its page goes out: what `wartende_ausgeben` hands out, `n` changes.
void ausgabe_merken(Zwischenstand& z, std::size_t n);
// A state read afresh from `text`, to hand out its waiting changes from: written as it stands,
// asked with `text`.
void zum_ausgeben_schreiben(Zwischenstand& z, std::string_view gefragt);
// The state of a token with changes waiting, read for the session that has `ordner` selected
// under `validity`, of the server `server`. The watcher's provider and the pass's keep states
// of their own: a look's later pages, the pass after a look and the next look each go on from
// a token the other returned, and its waiting changes then need no LIST and no SELECT (at
// 100,000 mails a SELECT took 40-300 ms, two a look). None for any other token.
[[nodiscard]] std::unique_ptr<Zwischenstand> wartend_gelesen(std::string_view ordner,
                                                             std::uint32_t validity,
                                                             std::string_view server,
                                                             std::string_view text);
// Takes `z` back to the state in which it handed out the page asked with
// `text`: everything handed out since waits again, the new mail put ahead
// since first; false when `text` is none of its kept pages' tokens.
[[nodiscard]] bool zuruecklegen(Zwischenstand& z, std::string_view text);

// The folder a session has selected, with its UIDVALIDITY.
using Auswahl = std::optional<std::pair<std::string, std::uint32_t>>;

// What a listing on a session of its own told of the folder a resting session has selected,
// with that session's count of announcements then: it holds for that session while it has heard
// no announcement since (an arrival or expunge it heard would be missing from the count).
struct Listenstand {
    std::string ordner;
    std::uint32_t validity = 0;
    std::uint64_t modseq = 0;
    std::uint32_t messages = 0;
    std::uint64_t ankuendigungen = 0;
};

// A listing's STATUS of each folder, by name.
using Listenstaende = std::unordered_map<std::string, imap::StatusDaten>;

class Vorrat;

// A session taken out of the pool with a folder selected, while it is out: a call for that
// folder may wait for it to come back rather than select the folder on another session.
class Leihe {
  public:
    Leihe() = default;
    Leihe(Leihe&& o) noexcept : vorrat_(std::exchange(o.vorrat_, nullptr)), nr_(o.nr_) {}
    Leihe& operator=(Leihe&& o) noexcept;
    Leihe(const Leihe&) = delete;
    Leihe& operator=(const Leihe&) = delete;
    ~Leihe() { enden(); }

  private:
    friend class Vorrat;
    Leihe(Vorrat* v, std::uint64_t nr) : vorrat_(v), nr_(nr) {}
    void enden();
    Vorrat* vorrat_ = nullptr;
    std::uint64_t nr_ = 0;
};

// A signed-in session and what it has selected.
struct Ruhend {
    Sitzung s;
    Auswahl gewaehlt;
    std::optional<Listenstand> liste;
    Leihe leihe;
};

// How long a call for a folder waits for the session that has it selected, while that one is
// out and none at rest has it: a page or a fetch on it takes a few milliseconds, selecting the
// folder on another session tens (a LIST and a SELECT of 20,000 mails: 76 ms under load).
inline constexpr std::chrono::milliseconds auswahl_abwarten{100};

// The watch's session after a signal, for the next watch of that folder and
// meanwhile for the watcher's look at it.
struct Wache {
    Sitzung s;
    std::string ordner;
    bool idle = false;
    bool gemeldet = false;  // the server announced something before the watch began
    // The folder's UIDVALIDITY while the session selects it; none: the next
    // watch selects it again.
    std::optional<std::uint32_t> validity;
};

class Vorrat {
  public:
    // `ruhezeit`: how long a session at rest serves as it is; up to `nachgefragt` one at rest
    // serves once it answered a NOOP within `nachfrage`.
    explicit Vorrat(std::chrono::milliseconds ruhezeit,
                    std::chrono::milliseconds nachgefragt = std::chrono::milliseconds(0),
                    std::chrono::milliseconds nachfrage = std::chrono::seconds(1))
        : ruhezeit_(ruhezeit),
          nachgefragt_(std::max(ruhezeit, nachgefragt)),
          nachfrage_(nachfrage) {}
    ~Vorrat();
    Vorrat(const Vorrat&) = delete;
    Vorrat& operator=(const Vorrat&) = delete;

    // The session at rest, taken out (no other call sees it meanwhile); none
    // when there is none or it has rested too long. With `fuer`, a call for that folder: where
    // the session that has it selected is out and neither at rest has it, it waits up to
    // `auswahl_abwarten` for that one to come back (a look on the pass's thread holds it while
    // the pass reads ahead on another).
    [[nodiscard]] Ruhend sitzung_nehmen(std::string_view fuer = {});
    // The same, but only a session that has no folder selected; one that has
    // stays at rest.
    [[nodiscard]] Ruhend sitzung_ohne_auswahl_nehmen();
    // Lets an open session rest; a second one rests beside it, a third is logged out.
    void sitzung_ablegen(Ruhend r);
    // Lets an open session rest in place of those at rest, which are logged out.
    void sitzung_ersetzen(Ruhend r);
    // The same for a session fresh from a listing, unless the one at rest has a folder selected
    // that the listing shows under the same UIDVALIDITY, with a modseq: that one stays, told
    // the listing's state, and `r` rests beside it.
    void sitzung_ersetzen(Ruhend r, const Listenstaende& liste);
    // Moves the session at rest, with the time it has rested, to `ziel`
    // unless that one already has one.
    void sitzung_weitergeben(Vorrat& ziel);

    // A session signed in ahead for the next listing that has sent nothing but NOOP since its
    // sign-in: to the server it is as good as a new one (its process has looked at no
    // mailbox). Taken out once; none when there is none or it rested too long (past the rest
    // time it serves as one at rest does, once it answered a NOOP).
    [[nodiscard]] Sitzung frische_nehmen();
    // Keeps `s` as that session; one kept before is logged out.
    void frische_ablegen(Sitzung s);
    // True while one is kept and has not rested past the longer time.
    [[nodiscard]] bool hat_frische();

    // The watch session of `ordner`, taken out; none when there is none for
    // that folder or it has rested too long.
    [[nodiscard]] Wache wache_nehmen(std::string_view ordner);
    // Keeps an open watch session; the one kept before is logged out.
    void wache_ablegen(Wache w);

    // The kept state of this token of the folder: the one that returned it,
    // taken out, or a copy of one that handed out pages since, gone back to it
    // (the one ahead stays kept).
    [[nodiscard]] std::unique_ptr<Zwischenstand> stand_nehmen(std::string_view ordner,
                                                              std::string_view text);
    // Keeps a returned token's state; two per folder at most (this one and
    // the one kept last beside it), the latest folders within a budget of bytes.
    void stand_ablegen(std::unique_ptr<Zwischenstand> z);
    // What the kept states hold now.
    [[nodiscard]] std::size_t gehaltene_staende_bytes();
    // Calls now waiting in `sitzung_nehmen` for a session that is out.
    [[nodiscard]] std::size_t wartende_auf_auswahl();

  private:
    friend class Leihe;
    // Under the lock: until the one at rest, one with `fuer` selected, or no session with
    // `fuer` selected out, or the time is up.
    void auswahl_abwarten_unter(std::unique_lock<std::mutex>& lock, std::string_view fuer);
    // Under the lock: `r` is out with its selection from now on.
    void verleihen_unter(Ruhend& r);
    // Under the lock: `l` is back (or gone).
    void zurueck_unter(Leihe& l);
    void leihe_enden(std::uint64_t nr);
    // The sessions at rest that have rested too long, taken out (under the lock). A watcher's
    // provider serves its looks on the watch's session and never takes the one a look left at
    // rest after the watch was lost: its watches let go of it.
    [[nodiscard]] std::vector<Sitzung> ruhende_abgelaufen();
    [[nodiscard]] Ruhend nehmen(bool ohne_auswahl, std::string_view fuer);
    std::chrono::milliseconds ruhezeit_;
    std::chrono::milliseconds nachgefragt_;
    std::chrono::milliseconds nachfrage_;
    std::mutex mutex_;
    // Told whenever a session comes to rest or one out ends.
    std::condition_variable zurueck_;
    // The sessions out with a folder selected: their number and that folder.
    std::vector<std::pair<std::uint64_t, std::string>> verliehen_;
    std::uint64_t leihen_ = 0;
    std::size_t wartende_ = 0;
    Ruhend ruhend_;
    imap::Verbindung::Uhr::time_point ruht_seit_{};
    // One more at rest: a call that found the one at rest taken (a pass's page reads hold it
    // while a watcher's look handed to the pass asks) signed in anew and selected the folder
    // each time, a quarter of a second in a folder of 100,000 mails, for every mail that came.
    Ruhend daneben_;
    imap::Verbindung::Uhr::time_point daneben_seit_{};
    Wache wache_;
    imap::Verbindung::Uhr::time_point wache_seit_{};
    Sitzung frisch_;
    imap::Verbindung::Uhr::time_point frisch_seit_{};
    struct Gehalten {
        std::unique_ptr<Zwischenstand> stand;
        std::size_t bytes = 0;
    };
    std::vector<Gehalten> staende_;
    std::size_t staende_bytes_ = 0;
};

}  // namespace kelvo::mail
