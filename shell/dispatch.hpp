#pragma once

// The single entry of all named commands. Every call of every window reaches
// `Dispatcher::timed_invoke` on the UI thread: it is timed, matched by its
// exact name and either run at once (route `ui`) or started as a task on the
// shared runtime (route `aufgabe`). Arguments are read from the call's JSON
// object in the order the body declares its parameters; the answer is the
// result as JSON, or the failure value (a German text as a JSON string).
//
// Registering a command is one line:
//
//   tabelle.ui("sync_stand", &sync_stand);
//   tabelle.aufgabe("erinnerung_einstellen", &erinnerung_einstellen, {"konto", "minuten"});
//
// The body's parameters are, in order, any of
//   Zustand<T>             a managed state (AppState, WindowState, ...), no key
//   platform::Fenster      the calling window with its label, no key
//   App                    the application handle, no key
//   Kanal                  a streaming channel; reads the page's token
//   anything the JSON record layer reads (std::string, integers, bool,
//   std::optional<X>, std::vector<X>, records, nlohmann::json)
// and every parameter that is not injected takes the next key. It returns
// void, a value, std::expected<void, E> or std::expected<T, E> (T a
// platform::Stueckantwort: the result's JSON in pieces); E is a text
// (std::string, or an error with its text as `text()` or, being no record, as
// `text`), nlohmann::json or a record. A failure keeps its kind up to here,
// where it becomes its text.

#include <nlohmann/json.hpp>

#include <any>
#include <atomic>
#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "core/laufzeit.hpp"
#include "platform/fenster/fenster.hpp"
#include "platform/fenster/fenster_kanal.hpp"
#include "platform/text.hpp"

namespace kelvo::shell {

// Where a command runs: on the UI thread inside the call, or as a task.
enum class Route { ui, aufgabe };

// Managed states: one object per type, registered at start before the
// first call can arrive and kept until the process ends.
class Zustaende {
  public:
    template <class T>
    void verwalten(std::shared_ptr<T> zustand) {
        karte_[std::type_index(typeid(T))] = std::move(zustand);
    }
    template <class T>
    [[nodiscard]] T* finden() const {
        auto treffer = karte_.find(std::type_index(typeid(T)));
        return treffer == karte_.end() ? nullptr : static_cast<T*>(treffer->second.get());
    }

  private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> karte_;
};

// A managed state as a command parameter.
template <class T>
class Zustand {
  public:
    explicit Zustand(T& wert) : wert_(&wert) {}
    T& operator*() const { return *wert_; }
    T* operator->() const { return wert_; }
    [[nodiscard]] T& get() const { return *wert_; }

  private:
    T* wert_;
};

// The application handle: the windows, the managed states and the runtime.
struct App {
    platform::Fensterhost* fenster = nullptr;
    const Zustaende* zustaende = nullptr;
    core::Laufzeit* laufzeit = nullptr;

    // In browser mode the page opens links and files itself: a program
    // started here would open on the server's machine, not the user's.
    [[nodiscard]] bool im_browser() const {
        return fenster != nullptr && fenster->modus() == platform::Modus::browser;
    }
};

// A streaming channel passed by the page as "__CHANNEL__:<id>".
using Kanal = std::shared_ptr<platform::Kanal>;

// Writes one line of the performance log (kind, milliseconds, detail).
using Protokoll =
    std::function<void(std::string_view art, std::uint64_t ms, std::string_view detail)>;

// Calls of this many milliseconds or more are logged as "kommando".
inline constexpr std::uint64_t kLangsamMs = 50;

namespace dispatch_detail {

// What a running command reads its parameters from.
struct Kontext {
    std::string_view befehl;
    // The call's own tree, each key read once: bytes read ahead may be moved out.
    nlohmann::json& argumente;
    const platform::Fenster& fenster;
    const App& app;
};

std::string fehlt_text(std::string_view befehl, std::string_view schluessel);
std::string ungueltig_text(std::string_view befehl, std::string_view schluessel,
                           std::string_view grund);
std::string zustand_fehlt_text(std::string_view befehl);
std::string kein_objekt_text(std::string_view befehl);
std::string abbruch_text(std::string_view befehl, std::string_view grund);

template <class P>
std::expected<P, std::string> wert_lesen(const Kontext& k, std::string_view schluessel) {
    {
        auto treffer = k.argumente.find(schluessel);
        if (treffer == k.argumente.end()) {
            // An optional argument takes a missing key as absent, like null.
            if constexpr (core::json::detail::OptionalLike<P>) {
                return P{};
            } else {
                return std::unexpected(fehlt_text(k.befehl, schluessel));
            }
        }
        auto wert = core::json::from_value<P>(*treffer);
        if (!wert)
            return std::unexpected(ungueltig_text(k.befehl, schluessel, wert.error().text()));
        return std::move(*wert);
    }
}

template <class P>
struct Parameter {
    static constexpr bool injiziert = false;
    static std::expected<P, std::string> lesen(const Kontext& k, std::string_view schluessel) {
        return wert_lesen<P>(k, schluessel);
    }
};

// File content read ahead as bytes (argumente_vorlesen) arrives as one binary value.
template <>
struct Parameter<std::vector<std::uint8_t>> {
    static constexpr bool injiziert = false;
    static std::expected<std::vector<std::uint8_t>, std::string> lesen(
        const Kontext& k, std::string_view schluessel) {
        auto treffer = k.argumente.find(schluessel);
        if (treffer != k.argumente.end() && treffer->is_binary())
            return std::vector<std::uint8_t>(std::move(treffer->get_binary()));
        return wert_lesen<std::vector<std::uint8_t>>(k, schluessel);
    }
};

template <class T>
struct Parameter<Zustand<T>> {
    static constexpr bool injiziert = true;
    static std::expected<Zustand<T>, std::string> lesen(const Kontext& k, std::string_view) {
        T* wert = k.app.zustaende ? k.app.zustaende->template finden<T>() : nullptr;
        if (!wert) return std::unexpected(zustand_fehlt_text(k.befehl));
        return Zustand<T>(*wert);
    }
};

template <>
struct Parameter<platform::Fenster> {
    static constexpr bool injiziert = true;
    static std::expected<platform::Fenster, std::string> lesen(const Kontext& k, std::string_view) {
        return k.fenster;
    }
};

template <>
struct Parameter<App> {
    static constexpr bool injiziert = true;
    static std::expected<App, std::string> lesen(const Kontext& k, std::string_view) {
        return k.app;
    }
};

template <>
struct Parameter<Kanal> {
    static constexpr bool injiziert = false;
    static std::expected<Kanal, std::string> lesen(const Kontext& k, std::string_view schluessel);
};

template <class F>
struct Signatur : Signatur<decltype(&F::operator())> {};
template <class R, class... A>
struct Signatur<R (*)(A...)> {
    using Ergebnis = R;
    using Parameter = std::tuple<std::remove_cvref_t<A>...>;
};
template <class R, class... A>
struct Signatur<R(A...)> : Signatur<R (*)(A...)> {};
template <class C, class R, class... A>
struct Signatur<R (C::*)(A...) const> : Signatur<R (*)(A...)> {};
template <class C, class R, class... A>
struct Signatur<R (C::*)(A...)> : Signatur<R (*)(A...)> {};

template <class Tupel>
struct Schluesselzahl;
template <class... P>
struct Schluesselzahl<std::tuple<P...>> {
    static constexpr std::size_t wert = ((Parameter<P>::injiziert ? 0 : 1) + ... + 0);
};

template <class E>
std::string fehler_json(const E& fehler) {
    if constexpr (std::is_convertible_v<const E&, std::string_view>) {
        return core::json::quote(std::string_view(fehler));
    } else if constexpr (std::is_same_v<E, nlohmann::json>) {
        return core::json::dump(fehler);
    } else if constexpr (requires {
                             { fehler.text() } -> std::convertible_to<std::string_view>;
                         }) {
        return core::json::quote(fehler.text());
    } else if constexpr (!core::json::IsRecord<E> && requires {
                             { fehler.text } -> std::convertible_to<std::string_view>;
                         }) {
        return core::json::quote(std::string_view(fehler.text));
    } else {
        return core::json::to_json(fehler);
    }
}

template <class T>
struct IstExpected : std::false_type {};
template <class T, class E>
struct IstExpected<std::expected<T, E>> : std::true_type {};

template <class R>
void beantworten(platform::Antwort& antwort, R&& ergebnis) {
    using E = std::remove_cvref_t<R>;
    if constexpr (IstExpected<E>::value) {
        if (!ergebnis) {
            antwort.fehler(fehler_json(ergebnis.error()));
        } else if constexpr (std::is_void_v<typename E::value_type>) {
            antwort.erfolg("null");
        } else if constexpr (std::is_same_v<typename E::value_type, platform::Stueckantwort>) {
            antwort.erfolg_stueckweise(std::move(*ergebnis));
        } else {
            antwort.erfolg(core::json::to_json(*ergebnis));
        }
    } else {
        antwort.erfolg(core::json::to_json(ergebnis));
    }
}

// Reads parameter I and the ones after it, stopping at the first failure.
template <std::size_t I, std::size_t K, class Werte, std::size_t N>
std::optional<std::string> lesen_ab(const Kontext& k, Werte& werte,
                                    const std::array<std::string_view, N>& schluessel) {
    if constexpr (I == std::tuple_size_v<Werte>) {
        return std::nullopt;
    } else {
        using P = typename std::tuple_element_t<I, Werte>::value_type;
        std::string_view name;
        if constexpr (!Parameter<P>::injiziert) name = schluessel[K];
        auto wert = Parameter<P>::lesen(k, name);
        if (!wert) return std::move(wert.error());
        std::get<I>(werte).emplace(std::move(*wert));
        return lesen_ab<I + 1, K + (Parameter<P>::injiziert ? 0 : 1)>(k, werte, schluessel);
    }
}

template <class Tupel>
struct Speicher;
template <class... P>
struct Speicher<std::tuple<P...>> {
    using Typ = std::tuple<std::optional<P>...>;
};

template <class F, std::size_t N>
auto ausfuehrer(F body, std::array<std::string_view, N> schluessel) {
    using S = Signatur<F>;
    using Werte = typename Speicher<typename S::Parameter>::Typ;
    return [body = std::move(body), schluessel](const Kontext& k, platform::Antwort& antwort) {
        Werte werte;
        if (auto fehler = lesen_ab<0, 0>(k, werte, schluessel)) {
            antwort.fehler(core::json::quote(*fehler));
            return;
        }
        auto aufrufen = [&] {
            return std::apply([&](auto&... w) { return std::invoke(body, *w...); }, werte);
        };
        if constexpr (std::is_void_v<typename S::Ergebnis>) {
            aufrufen();
            antwort.erfolg("null");
        } else {
            beantworten(antwort, aufrufen());
        }
    };
}

}  // namespace dispatch_detail

// What a task answers when its body ends abnormally: the generic text (the
// default), a prefix put before the runtime's description (an empty prefix
// answers that description alone), or a fixed text.
class Abbruchtext {
  public:
    Abbruchtext() = default;
    // A prefix; implicit so an entry can give its prefix as a plain text.
    Abbruchtext(std::string_view vorsatz) : art_(Art::vorsatz), text_(vorsatz) {}
    Abbruchtext(const char* vorsatz) : Abbruchtext(std::string_view(vorsatz)) {}
    [[nodiscard]] static Abbruchtext fest(std::string_view text) {
        Abbruchtext a(text);
        a.art_ = Art::fest;
        return a;
    }
    [[nodiscard]] std::string text(std::string_view befehl, std::string_view grund) const;

  private:
    enum class Art { allgemein, vorsatz, fest };
    Art art_ = Art::allgemein;
    std::string text_;
};

// The command table: fixed once the program has registered its commands.
class Befehlstabelle {
  public:
    using Ausfuehrer = std::function<void(const dispatch_detail::Kontext&, platform::Antwort&)>;
    struct Eintrag {
        Route route;
        Ausfuehrer ausfuehren;
        // The answer when the body ends abnormally.
        Abbruchtext abbruch;
        // The argument keys in the order the body declares its parameters.
        std::vector<std::string> schluessel;
    };

    template <class F, std::size_t N>
    Befehlstabelle& ui(std::string_view name, F body, const char* const (&schluessel)[N]) {
        return eintragen<F, N>(name, Route::ui, std::move(body), schluessel);
    }
    template <class F>
    Befehlstabelle& ui(std::string_view name, F body) {
        return eintragen<F, 0>(name, Route::ui, std::move(body), nullptr);
    }
    template <class F, std::size_t N>
    Befehlstabelle& aufgabe(std::string_view name, F body, const char* const (&schluessel)[N]) {
        return eintragen<F, N>(name, Route::aufgabe, std::move(body), schluessel);
    }
    template <class F>
    Befehlstabelle& aufgabe(std::string_view name, F body) {
        return eintragen<F, 0>(name, Route::aufgabe, std::move(body), nullptr);
    }
    // A task with its own text for a body that ends abnormally.
    template <class F, std::size_t N>
    Befehlstabelle& aufgabe(std::string_view name, F body, const char* const (&schluessel)[N],
                            Abbruchtext abbruch) {
        return eintragen<F, N>(name, Route::aufgabe, std::move(body), schluessel,
                               std::move(abbruch));
    }
    template <class F>
    Befehlstabelle& aufgabe(std::string_view name, F body, Abbruchtext abbruch) {
        return eintragen<F, 0>(name, Route::aufgabe, std::move(body), nullptr, std::move(abbruch));
    }

    // The entry of exactly this name (bytes compared, case-sensitive).
    [[nodiscard]] const Eintrag* finden(std::string_view name) const;
    [[nodiscard]] std::size_t groesse() const { return eintraege_.size(); }
    // Every command by name with its argument keys, for checking the table
    // against its callers.
    [[nodiscard]] std::map<std::string, std::vector<std::string>> verzeichnis() const;

  private:
    template <class F, std::size_t N>
    Befehlstabelle& eintragen(std::string_view name, Route route, F body,
                              const char* const* schluessel, Abbruchtext abbruch = {}) {
        using S = dispatch_detail::Signatur<F>;
        static_assert(dispatch_detail::Schluesselzahl<typename S::Parameter>::wert == N,
                      "every parameter that is not injected needs exactly one key");
        std::array<std::string_view, N> namen{};
        for (std::size_t i = 0; i < N; ++i) namen[i] = schluessel[i];
        aufnehmen(name, Eintrag{route,
                                dispatch_detail::ausfuehrer(std::move(body), namen),
                                std::move(abbruch),
                                {namen.begin(), namen.end()}});
        return *this;
    }
    void aufnehmen(std::string_view name, Eintrag eintrag);

    std::unordered_map<std::string, Eintrag, platform::TextStreuwert, std::equal_to<>> eintraege_;
};

// For `HostKonfig::argumente_lesen`: the strict reader's result for the
// arguments, which the dispatcher then takes instead of reading the text.
[[nodiscard]] std::any argumente_vorlesen(std::string_view befehl, std::string_view argumente);

// The arguments of `datei_ansehen`, {"name": text, "inhalt": [bytes]} and
// nothing else, read in one pass straight into bytes (the page sends up to
// 12 MiB as numbers); none for any other shape, which then takes the general
// reader and its texts.
struct Dateiinhalt {
    std::string name;
    std::vector<std::uint8_t> inhalt;
};
[[nodiscard]] std::optional<Dateiinhalt> dateiinhalt_lesen(std::string_view argumente);

// The arguments of `diktat_hier`, {"aufnahme": [bytes]} and nothing else, read
// the same way (a recording of ten minutes is some 70 MB of numbers).
[[nodiscard]] std::optional<std::vector<std::uint8_t>> aufnahme_lesen(std::string_view argumente);

// The arguments of `senden` and `entwurf_speichern` with every
// `anhaenge[i].daten` that is plain valid Base64 decoded straight into a
// binary value, the rest read by the general reader from the text without
// those strings; none when no attachment was decoded or the shrunk text does
// not read, which then takes the general reader and its texts.
[[nodiscard]] std::optional<nlohmann::json> versandargumente_lesen(std::string_view argumente);

class Dispatcher {
  public:
    using Uhr = std::function<std::chrono::steady_clock::time_point()>;

    // `protokoll` writes the "kommando" lines (perf_log_entry); `uhr` is the
    // monotonic clock, replaceable for tests.
    Dispatcher(Befehlstabelle tabelle, std::shared_ptr<Zustaende> zustaende,
               core::Laufzeit& laufzeit, Protokoll protokoll, Uhr uhr = {});

    // The host exists only after its handler (this dispatcher) was handed to it. Calls offered
    // on the bridge's thread before go the UI thread's way.
    void fensterhost_setzen(platform::Fensterhost* host) {
        app_.fenster = host;
        host_gesetzt_->store(true, std::memory_order_release);
    }

    // The registered handler: times the call and logs it when it took 50 ms
    // or more. True when a command of that name exists.
    bool timed_invoke(platform::Aufruf& aufruf);
    // Matches the name and hands the call to its route.
    bool invoke_dispatch(platform::Aufruf& aufruf);

    // The handler in the form the window host takes.
    [[nodiscard]] platform::Aufrufhandler handler();
    // For `HostKonfig::vorab`: starts a task command's call from the calling thread, so that it
    // does not wait behind the UI thread's commands. False for every other call, untouched.
    bool vorab(platform::Aufruf& aufruf);
    [[nodiscard]] platform::Aufrufhandler vorab_handler();

    [[nodiscard]] const App& app() const { return app_; }

    // `melden` runs once, on the answering thread, when the first command's answer has gone out
    // (work that would slow the first page waits for it). Set before the host starts.
    void nach_erster_antwort(std::move_only_function<void()> melden);

  private:
    // Where a call went: nowhere (no such command), refused, run on this thread, or a task.
    enum class Weg { keiner, abgewiesen, hier, aufgabe };
    Weg weiterleiten(platform::Aufruf& aufruf);
    void erste_antwort_anhaengen(platform::Aufruf& aufruf);
    void aufgabe_starten(const Befehlstabelle::Eintrag& eintrag, platform::Aufruf& aufruf);

    Befehlstabelle tabelle_;
    std::shared_ptr<Zustaende> zustaende_;
    core::Laufzeit& laufzeit_;
    Protokoll protokoll_;
    Uhr uhr_;
    App app_;
    // Gives freed heap back a while after commands; before the Laufzeit goes.
    struct Speicherabgabe;
    std::shared_ptr<Speicherabgabe> abgabe_;
    struct ErsteAntwort;
    std::shared_ptr<ErsteAntwort> erste_antwort_;
    std::unique_ptr<std::atomic<bool>> host_gesetzt_ = std::make_unique<std::atomic<bool>>(false);
};

}  // namespace kelvo::shell
