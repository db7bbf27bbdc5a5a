#pragma once

// The records one running MCP server shares between its request handlers:
// the server state with its sessions, and the tool provider through which
// alone the server reaches the application.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace kelvo::mcp {

using Uhr = std::chrono::steady_clock;

inline constexpr std::size_t kHoechstPosts = 32;
inline constexpr std::size_t kHoechstSitzungen = 16;
inline constexpr auto kSitzungsLeerlauf = std::chrono::seconds(1800);
// How long a session without a running call must have been quiet before a new client at the
// session limit may take its place.
inline constexpr auto kAbloesbarNach = std::chrono::seconds(60);
inline constexpr std::size_t kHoechstAnfrageIds = 4096;
inline constexpr auto kAufrufFrist = std::chrono::seconds(300);
inline constexpr std::size_t kKoerperGrenze = 1024 * 1024;

// The cancel signal of one running call: sent once, when the session drops
// the call or the server gives up on it.
class Abbruchsignal {
  public:
    // Each called once, from the thread that sends (at once when already sent).
    void beim_abbruch(std::function<void()> f);
    void senden();

  private:
    std::mutex m_;
    bool gesendet_ = false;
    std::vector<std::function<void()>> bei_abbruch_;
};

// The tool provider. Both operations answer through `fertig`, from any
// thread and at any later time; they must not block the caller (the
// server's network thread). A call the server gave up on (time limit,
// cancel) still answers, and that answer is dropped.
class Werkzeugquelle {
  public:
    using Ergebnis = std::expected<nlohmann::json, std::string>;
    using Fertig = std::function<void(Ergebnis)>;
    // The descriptors, an array of objects with at least a string `name`.
    // A provider answers the same pointer while its catalogue is unchanged:
    // the server then reuses the text it wrote for it.
    using Liste = std::expected<std::shared_ptr<const nlohmann::json>, std::string>;

    virtual ~Werkzeugquelle() = default;
    virtual void auflisten(std::function<void(Liste)> fertig) = 0;
    // `ende` is sent when the server gives up on the call (cancel, time
    // limit, end of its session), so that what waits for the user can go.
    virtual void aufrufen(std::string name, nlohmann::json argumente, Fertig fertig,
                          std::shared_ptr<Abbruchsignal> ende) = 0;
};

// Ends its call with the cancel answer when the session drops it.
struct Abbruchsender {
    std::shared_ptr<Abbruchsignal> signal;
    Abbruchsender() = default;
    explicit Abbruchsender(std::shared_ptr<Abbruchsignal> s) : signal(std::move(s)) {}
    Abbruchsender(Abbruchsender&&) noexcept = default;
    Abbruchsender& operator=(Abbruchsender&& o) noexcept {
        if (this != &o) {
            if (signal) signal->senden();
            signal = std::move(o.signal);
        }
        return *this;
    }
    ~Abbruchsender() {
        if (signal) signal->senden();
    }
};

struct McpSitzung {
    std::string protokollversion;
    Uhr::time_point letzte_nutzung;
    std::set<std::string> benutzte_ids;  // id keys; never removed
    std::map<std::string, Abbruchsender> laufende_aufrufe;
    bool bereit = false;
};

struct McpServerState {
    McpServerState(std::string schluessel, std::string adresse, std::shared_ptr<Werkzeugquelle> q)
        : zugriffsschluessel(std::move(schluessel)),
          adresstext(std::move(adresse)),
          werkzeugquelle(std::move(q)) {}

    const std::string zugriffsschluessel;
    // "127.0.0.1:<port>" of the bound listener; the `host` header must name it.
    const std::string adresstext;
    const std::shared_ptr<Werkzeugquelle> werkzeugquelle;

    std::mutex sitzungen_sperre;
    std::map<std::string, McpSitzung> sitzungen;

    // POST requests past the guard and not yet answered.
    std::atomic<std::size_t> posts{0};
    std::atomic<bool> offen{true};

    // The JSON text of the catalogue last listed, written once per catalogue.
    [[nodiscard]] std::shared_ptr<const std::string> katalogtext(
        const std::shared_ptr<const nlohmann::json>& katalog);

  private:
    std::mutex katalog_sperre_;
    std::shared_ptr<const nlohmann::json> katalog_;
    std::shared_ptr<const std::string> katalogtext_;
};

// JSON text as the server writes it: objects sorted by key, text that is
// not UTF-8 (a tool's error text, say) with replacement characters rather
// than no answer.
[[nodiscard]] std::string mcp_json_text(const nlohmann::json& wert);

// The compact JSON text of a request id: the string 7 and the number 7
// are different ids.
[[nodiscard]] std::string id_schluessel(const nlohmann::json& id);

// Empties the session table, cancelling every running call. Sessions that
// a failure inside the table's lock left behind are discarded just the same.
void sitzungen_beenden(McpServerState& zustand);

}  // namespace kelvo::mcp
