#pragma once

// The MCP state of the running application: the applied settings with the
// running server and the grant stamp, the pending questions to the user,
// the apply lock and the prepared compose contents. One per process, made
// with `AppState` and never replaced; each member has its own lock.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "app/mcp/konfig.hpp"
#include "core/gesperrt.hpp"

namespace kelvo::app {

inline constexpr std::string_view kMcpKernUnklar =
    "Der Kern befindet sich in einem unklaren Zustand. Bitte neu starten.";

// A running server as the application sees it (the server core stays behind
// the shell). Releasing it closes the server without waiting for it.
class McpServergriff {
  public:
    virtual ~McpServergriff() = default;
    // Closes the server and waits up to 3 s for its connections.
    virtual void stoppen() = 0;
};
using McpServer = std::unique_ptr<McpServergriff>;

struct McpEinstellungen {
    McpServer server;
    Konfig config;
    std::optional<std::string> fehler;
    std::uint64_t stempel = 0;  // the grant stamp
    // The `tools/list` of `katalog_rechte`, rebuilt only when the rights change.
    std::shared_ptr<const nlohmann::json> katalog;
    std::vector<Recht> katalog_rechte;
};

// One-shot answer of a question: true allows. The sender's end going away
// unanswered is a refusal; the waiter's end going away makes a late answer
// fail.
class Antwortkanal {
  public:
    using Empfaenger = std::function<void(bool ja)>;
    explicit Antwortkanal(Empfaenger e) : empfaenger_(std::move(e)) {}
    // False when the waiting call has already ended.
    bool senden(bool ja);
    // The waiting call ended: a later answer goes nowhere.
    void empfaenger_weg();

  private:
    std::mutex m_;
    Empfaenger empfaenger_;
};

// The registry's end of a question's channel: dropping it unanswered refuses.
class Antwortsender {
  public:
    explicit Antwortsender(std::shared_ptr<Antwortkanal> k) : kanal_(std::move(k)) {}
    Antwortsender(Antwortsender&&) noexcept = default;
    Antwortsender& operator=(Antwortsender&& o) noexcept;
    Antwortsender(const Antwortsender&) = delete;
    ~Antwortsender();
    // False when the waiting call has already ended.
    bool senden(bool ja);

  private:
    std::shared_ptr<Antwortkanal> kanal_;
};

struct McpRueckfrage {
    std::string marke;
    // When it was asked: the main window lists questions in this order, so that a section
    // stays where it first appeared while others come and go.
    std::uint64_t folge = 0;
    std::string werkzeug;
    std::string text;
    nlohmann::json argumente;
    Antwortsender antwort;
};

struct Fensterinhalt {
    std::chrono::steady_clock::time_point erstellt;
    nlohmann::json inhalt;
};

struct McpZustand {
    core::Gesperrt<McpEinstellungen> einstellungen;
    core::Gesperrt<std::unordered_map<std::string, McpRueckfrage>> rueckfragen;
    // Counts questions under the registry's lock.
    std::uint64_t rueckfragen_gezaehlt = 0;
    // One apply at a time; the only lock held across waits.
    core::Gesperrt<std::monostate> anwenden;
    core::Gesperrt<std::unordered_map<std::string, Fensterinhalt>> fensterinhalte;
};

inline constexpr std::size_t kHoechstRueckfragen = 16;
inline constexpr std::size_t kHoechstFensterinhalte = 16;
inline constexpr auto kFensterinhaltAlter = std::chrono::seconds(599);

}  // namespace kelvo::app
