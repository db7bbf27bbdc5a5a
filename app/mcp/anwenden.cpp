/*
 * Changes, starts, stops and shows the local MCP server. A change is checked in full first, then
 * the old settings are withdrawn, the new ones stored and, if storing yields a key, a server is
 * started. The shared state has separate locks: one keeps applies apart for their whole run, while
 * the settings lock is held only for short steps, because a dying server's report needs it too.
 * The stamp, raised with each withdrawal, ties a server and its report to the apply that started
 * it.
 */
#include "app/mcp/anwenden.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <exception>

#include "app/laufzeit/sperren.hpp"
#include "app/mcp/katalog.hpp"
#include "app/mcp/rueckfragen.hpp"
#include "app/werkzeuge/anhaenge/anhaenge.hpp"
#include "app/werkzeugruf/werkzeugtabelle.hpp"

namespace kelvo::app {

namespace {

// Blocking work of the store and the credential store; an exception there is
// the text of the failed job.
template <class F>
auto im_pool(const McpLebenslauf& l, F f) -> decltype(f()) {
    // Both ways return only when f is done, which is why the callers' lambdas can capture locals
    // by reference. Without a runtime f runs on the calling thread.
    try {
        if (l.laufzeit) return l.laufzeit->ausfuehren_und_warten(std::move(f));
        return f();
    } catch (const std::exception& e) {
        return std::unexpected(std::string("Die Hintergrundaufgabe brach ab: ") + e.what());
    }
}

std::expected<Konfig, std::string> laden(const McpLebenslauf& l) {
    return im_pool(l, [&]() -> std::expected<Konfig, std::string> {
        auto kern = sperren_gemessen(*l.betrieb->kern, kWartenKern);
        if (!kern) return std::unexpected(std::string(kMcpKernUnklar));
        return mcp_konfig_laden((*kern)->api.haupt.speicher);
    });
}

}  // namespace

std::expected<void, std::string> mcp_anwenden(const McpLebenslauf& l, const Konfig& konfig,
                                              bool neuer_schluessel) {
    // Held until the function returns, so a second apply waits and two of them never mix their
    // withdrawing, storing and starting.
    auto anwenden = l.zustand->anwenden.sperren();
    if (!anwenden) return std::unexpected(std::string(kMcpKernUnklar));
    // Both checks come before the first change: refused settings leave the running server, the
    // stamp and the open questions as they were.
    for (const auto r : konfig.rechte)
        if (!ist_postfachrecht(r))
            return std::unexpected(std::string("MCP bietet nur Postfach-Werkzeuge an."));
    for (const auto& a : konfig.automatisch)
        if (const auto* k = werkzeugruf::kern_werkzeugdefinition_finden(a);
            !k || k->automatik == werkzeugruf::McpAutomatik::Nie)
            return std::unexpected(
                std::string("Diese MCP-Aktion darf nicht automatisch freigegeben werden."));

    // Withdraw everything the old settings allowed.
    McpServer alt;
    std::uint64_t stempel = 0;
    {
        auto e = l.zustand->einstellungen.sperren();
        if (!e) return std::unexpected(std::string(kMcpKernUnklar));
        // The stamp rises under the same lock that empties the settings, so nobody sees the old
        // rights with the new stamp. Until the new settings are set below, no right is granted.
        stempel = ++(*e)->stempel;
        // The server is only moved out here and stopped further down without the lock, since
        // stopping can take seconds and the server's report asks for this same lock.
        alt = std::move((*e)->server);
        (*e)->config = Konfig{};
        (*e)->fehler.reset();
    }
    {
        std::unordered_map<std::string, McpRueckfrage> fragen;
        if (auto r = l.zustand->rueckfragen.sperren()) fragen.swap(**r);
        // Their senders refuse on the way out, outside the lock.
    }
    if (auto a = l.zustand->fensterinhalte.sperren()) (*a)->clear();
    if (alt) alt->stoppen();
    alt.reset();

    auto schluessel = im_pool(l, [&]() -> std::expected<std::optional<std::string>, std::string> {
        auto kern = sperren_gemessen(*l.betrieb->kern, kWartenKern);
        if (!kern) return std::unexpected(std::string(kMcpKernUnklar));
        return mcp_konfig_speichern(konfig, neuer_schluessel, l.ablage,
                                    (*kern)->api.haupt.speicher);
    });
    // The old settings are already gone at this point, so a failure to store leaves MCP stopped
    // with empty settings.
    if (!schluessel) return std::unexpected(std::move(schluessel.error()));
    {
        // The settings become visible only once they are stored, but before the start, so after a
        // failed start the state still shows what was wanted.
        auto e = l.zustand->einstellungen.sperren();
        if (!e) return std::unexpected(std::string(kMcpKernUnklar));
        (*e)->config = konfig;
    }
    // No key means that no server is to run, which is a success.
    if (!*schluessel) return {};

    // A server that dies by itself must not go on showing as running; one an
    // apply stopped reports nothing, and a newer server is left alone.
    auto bericht = [zustand = std::weak_ptr(l.zustand), laufzeit = l.laufzeit,
                    stempel](const std::string& fehler) {
        // The state owns the server, and the server is given this callback; a strong pointer here
        // could keep both alive in a circle.
        auto z = zustand.lock();
        if (!z) return;
        McpServer tot;
        // A server started at stamp 1 that reports after the next apply finds stamp 2, and its
        // text is dropped.
        if (auto e = z->einstellungen.sperren(); e && (*e)->stempel == stempel && (*e)->server) {
            tot = std::move((*e)->server);
            (*e)->fehler = fehler;
        }
        // Not released on the dying server's own thread.
        if (tot && laufzeit)
            laufzeit->starten([t = std::shared_ptr<McpServergriff>(std::move(tot))] {});
    };
    auto server = l.starten(l.port, **schluessel, std::move(bericht));
    auto e = l.zustand->einstellungen.sperren();
    if (!e) return std::unexpected(std::string(kMcpKernUnklar));
    if (!server) {
        (*e)->fehler = server.error();
        // The state holds the bare text, such as "Address already in use", while the caller gets
        // it with the prefix.
        return std::unexpected("MCP konnte nicht gestartet werden: " + server.error());
    }
    (*e)->server = std::move(*server);
    return {};
}

void mcp_beim_start(const McpLebenslauf& l) {
    auto konfig = laden(l);
    if (!konfig) {
        if (auto e = l.zustand->einstellungen.sperren()) (*e)->fehler = konfig.error();
        return;
    }
    // Settings that are switched off are only shown: no apply runs, so the stamp stays and nothing
    // is written.
    if (!konfig->aktiv) {
        if (auto e = l.zustand->einstellungen.sperren()) (*e)->config = *konfig;
        return;
    }
    // The false keeps the stored key, so clients set up earlier stay valid. On failure the
    // prefixed text replaces the bare one.
    if (auto r = mcp_anwenden(l, *konfig, false); !r) {
        if (auto e = l.zustand->einstellungen.sperren()) (*e)->fehler = r.error();
    }
}

// Takes the server out under the lock and stops it outside, as an apply does, but leaves stamp and
// settings alone.
void mcp_beenden(McpZustand& zustand) {
    McpServer server;
    if (auto e = zustand.einstellungen.sperren()) server = std::move((*e)->server);
    if (server) server->stoppen();
}

std::expected<void, std::string> mcp_einstellen(const McpLebenslauf& l, std::string_view fenster,
                                                const Konfig& konfig, bool neuer_schluessel) {
    if (fenster != "main") return std::unexpected(std::string(kMcpNurHauptfenster));
    return mcp_anwenden(l, konfig, neuer_schluessel);
}

std::expected<std::string, std::string> mcp_schluessel(const auth::Anmeldeablage& ablage,
                                                       std::string_view fenster) {
    if (fenster != "main") return std::unexpected(std::string(kMcpNurHauptfenster));
    return mcp_schluessel_laden(ablage);
}

std::expected<McpStandDto, std::string> mcp_stand(McpZustand& zustand, std::string_view fenster) {
    if (fenster != "main") return std::unexpected(std::string(kMcpNurHauptfenster));
    // The lock is held to the end, so settings, running flag and error belong to the same moment.
    auto e = zustand.einstellungen.sperren();
    if (!e) return std::unexpected(std::string(kMcpKernUnklar));
    McpStandDto s;
    s.config = (*e)->config;
    s.laeuft = (*e)->server != nullptr;
    s.fehler = (*e)->fehler;
    s.url = fmt::format("http://127.0.0.1:{}/mcp", kMcpPort);
    // Values 2 to 11 give ten rights. Each number is cast to both enums, so the two must stay
    // numbered alike in this range.
    for (unsigned r = 2; r <= 11; ++r)
        s.rechte.push_back({std::string(datenrecht_wort(static_cast<Recht>(r))),
                            std::string(werkzeugruf::recht_beschreibung(
                                static_cast<werkzeugruf::Werkzeugrecht>(r)))});
    const auto zeigen = [&s](const werkzeugruf::Werkzeugkarte& w) {
        s.werkzeuge.push_back({std::string(w.name), std::string(w.beschreibung),
                               static_cast<Recht>(w.recht), mcp_bestaetigung(w)});
    };
    // The core's mailbox tools come first and MCP's own cards after them; the page gets them in
    // this order.
    for (const auto& w : werkzeugruf::KERN_WERKZEUGE)
        if (ist_postfachrecht(static_cast<Recht>(w.recht))) zeigen(w);
    for (const auto& w : werkzeugruf::MCP_KARTEN) zeigen(w);
    // Every core tool that may run without a question is offered, whether or not its right is
    // granted.
    for (const auto& w : werkzeugruf::KERN_WERKZEUGE)
        if (w.automatik != werkzeugruf::McpAutomatik::Nie)
            s.auto_optionen.push_back({std::string(w.name), std::string(w.automatik_text)});
    return s;
}

}  // namespace kelvo::app
