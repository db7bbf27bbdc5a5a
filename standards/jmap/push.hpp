#pragma once

// JMAP push over the session's event source (RFC 8620 §7.3): the event
// stream read as it arrives, the StateChange events that name a new mail
// state, and the change stream of an account that ends at the first of them
// or after the poll interval, whichever comes first.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend.hpp"
#include "core/url.hpp"
#include "standards/jmap/anfrage.hpp"
#include "standards/jmap/sitzung.hpp"

namespace kelvo::jmap {

// A text/event-stream read part by part: lines end in CR, LF or CRLF, a blank
// line ends an event, "event:" names its type ("message" without), "data:"
// lines join with LF; comments and other fields are skipped.
class Ereignisstrom {
  public:
    struct Ereignis {
        std::string typ;
        std::string daten;
        friend bool operator==(const Ereignis&, const Ereignis&) = default;
    };
    // At most `grenze` bytes of one event (its lines and data together).
    explicit Ereignisstrom(std::size_t grenze = 64 * 1024) : grenze_(grenze) {}

    // The events the bytes complete, in order; `Protocol` once an event passes the limit.
    core::BackendResult<std::vector<Ereignis>> lesen(std::string_view teil);

  private:
    void zeile(std::string_view z, std::vector<Ereignis>& aus);

    std::size_t grenze_;
    std::string zeile_;
    std::string typ_;
    std::string daten_;
    bool mit_daten_ = false;
    bool nach_cr_ = false;
    bool anfang_ = true;
};

// The account's Email state named by a StateChange event's data; none when
// the event names none (another account, another type, no JSON).
[[nodiscard]] std::optional<std::string> jmap_mailstand_aus_ereignis(std::string_view daten,
                                                                     std::string_view account_id);

// The session's event source for mail changes (closeafter=no, a ping every
// 30 s), resolved and checked as the other service addresses; none when the
// session offers none.
[[nodiscard]] core::BackendResult<std::optional<core::Url>> jmap_ereignisquelle(
    const JmapZugang& zugang, const JmapSitzung& sitzung);

// What the change streams of one adapter share: the last mail state pushed,
// and whether the server has shown that it serves no event stream.
class Pushstand {
  public:
    // Whether `stand` is news (a state not seen before); keeps it.
    bool neu(const std::string& stand);
    void ohne_push_merken();
    [[nodiscard]] bool ohne_push() const;

  private:
    mutable std::mutex mutex_;
    std::optional<std::string> stand_;
    bool ohne_push_ = false;
};

// The change stream of one account over its event source: names `folder`
// once, at the first new mail state or after `takt`, then ends. A server
// that answers without an event stream is polled from then on; a refused
// sign-in is `Auth`; a lost connection the transport's error.
class JmapPushSignal final : public core::ChangeSignal {
  public:
    JmapPushSignal(JmapZugang zugang, core::Url quelle, std::string account_id, std::string folder,
                   std::chrono::milliseconds takt, std::shared_ptr<Pushstand> stand)
        : zugang_(std::move(zugang)),
          quelle_(std::move(quelle)),
          account_id_(std::move(account_id)),
          folder_(std::move(folder)),
          takt_(takt),
          stand_(std::move(stand)) {}
    core::BackendResult<std::optional<core::ChangeHint>> next(std::stop_token stop) override;

  private:
    // Waits until `takt` has passed since `anfang`; false when stopped first.
    bool bis_zum_takt(std::chrono::steady_clock::time_point anfang, const std::stop_token& stop);

    JmapZugang zugang_;
    core::Url quelle_;
    std::string account_id_;
    std::string folder_;
    std::chrono::milliseconds takt_;
    std::shared_ptr<Pushstand> stand_;
    bool fertig_ = false;
    std::mutex mutex_;
    std::condition_variable_any cv_;
};

}  // namespace kelvo::jmap
