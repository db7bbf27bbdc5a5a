#pragma once

// Every time limit of the provider, with its usual value as the default, so
// tests and benchmarks can shorten them.

#include <chrono>

namespace kelvo::mail {

struct Grenzen {
    using ms = std::chrono::milliseconds;
    // Opening a session; each folder operation and sync pass; each step of a
    // fetch; each watch step (IDLE start, DONE, LOGOUT, preparation).
    ms imap{std::chrono::seconds(90)};
    // Opening a session until the IMAP server's greeting: one that takes the connection and
    // never greets would hold each operation of a pass for the whole limit above.
    ms imap_gruss{std::chrono::seconds(15)};
    // Each queued change, the SMTP transfer included.
    ms auftrag{std::chrono::seconds(90)};
    // Each SMTP step: connecting, each reply, the data transfer.
    ms smtp_schritt{std::chrono::seconds(90)};
    // The SMTP server's greeting: a send runs under the core lock, and a server that accepts
    // the connection but never greets would hold every pass for the step limit.
    ms smtp_gruss{std::chrono::seconds(15)};
    // IDLE: quiet time, and the whole wait.
    ms idle_ruhe{std::chrono::seconds(1200)};
    ms idle_gesamt{std::chrono::seconds(1260)};
    // IDLE: announcements within this time after the first one make one signal. Short: the
    // signal waits this long after new mail's announcement, and a signal costs a look on the
    // kept session, no sign-in (a second here was the largest wait before an arrival was found).
    ms idle_buendeln{std::chrono::milliseconds(200)};
    // Without IDLE: the pause before the signal.
    ms pause_ohne_idle{std::chrono::seconds(60)};
    // A watch whose IDLE could not start or ended in an error signals no
    // sooner than this after it began, so a watcher cannot spin.
    ms signal_fruehestens{std::chrono::seconds(60)};
    // How long a signed-in session waits for the next sync or fetch call.
    ms sitzung_ruhe{std::chrono::seconds(30)};
    // A session at rest longer than that, up to this, serves once it answered a NOOP within
    // `sitzung_nachfrage` (the server may have let it go; what the NOOP announced counts as the
    // session's own hearing). A pass minutes after the last then neither signs in nor selects
    // its folder again (a third of a second at 100,000 mails). The servers' own limit is 30
    // minutes at the least.
    ms sitzung_ruhe_nachgefragt{std::chrono::minutes(5)};
    ms sitzung_nachfrage{std::chrono::seconds(1)};
    // A listing's page asks the server to look at the folder (NOOP) unless its session heard of
    // new mail unasked within this time (a fetch's answer): another process keeps the server's
    // view current then. For a NOOP Dovecot reads all file names of a maildir that changed, while
    // a fetch's answer comes from its index.
    ms ohne_nachfrage_nach_ankuendigung{std::chrono::seconds(2)};
};

}  // namespace kelvo::mail
