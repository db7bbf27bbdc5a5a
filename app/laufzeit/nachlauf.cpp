#include "app/laufzeit/nachlauf.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace kelvo::app {

void nachlauf_starten(Betrieb& b, core::Laufzeit* laufzeit, std::string art,
                      std::function<void(Kernzustand&)> lauf, std::chrono::milliseconds abstand) {
    nachlauf_kernfrei_starten(
        b, laufzeit, std::move(art),
        [lauf = std::move(lauf)](Kernzustand& k) -> Kernfrei {
            lauf(k);
            return {};
        },
        abstand);
}

void nachlauf_kernfrei_starten(Betrieb& b, core::Laufzeit* laufzeit, std::string art,
                               std::function<Kernfrei(Kernzustand&)> lauf,
                               std::chrono::milliseconds abstand) {
    auto nachlaeufe = b.nachlaeufe;
    {
        std::lock_guard l(nachlaeufe->m);
        if (!nachlaeufe->wartend.insert(art).second) return;
    }
    auto kern = b.kern;
    // From here on a new change needs a pass of its own.
    auto freigeben = [](Nachlaeufe& n, const std::string& art) {
        std::lock_guard l(n.m);
        n.wartend.erase(art);
    };
    if (!laufzeit) {
        if (!kern) return freigeben(*nachlaeufe, art);
        Kernfrei danach;
        {
            auto zugriff = kern->sperren();
            freigeben(*nachlaeufe, art);
            if (zugriff) danach = lauf(**zugriff);
        }
        if (danach) danach();
        return;
    }
    // Tried on a timer rather than waited for: flushes behind a long pass
    // would otherwise hold the pool's threads that the page's commands need.
    std::uint64_t nummer = 0;
    {
        std::lock_guard l(nachlaeufe->m);
        nummer = nachlaeufe->naechste_uhr++;
    }
    auto erledigt = std::make_shared<std::atomic<bool>>(false);
    auto versuch = [schwach = std::weak_ptr<Nachlaeufe>(nachlaeufe), kern, art, nummer, erledigt,
                    freigeben, lauf = std::move(lauf)](std::stop_token) {
        if (erledigt->load()) return;
        std::optional<decltype(kern->versuchen())> zugriff;
        if (kern) {
            // Follow-up work gives way to a command waiting for the core.
            zugriff.emplace(kern->versuchen_nachrangig());
            if (!*zugriff) return;
        }
        auto n = schwach.lock();
        // Asked under the core, which the flush that marks it holds: never two
        // flushes of a kind at once, the one behind a write runs after it.
        if (n) {
            std::lock_guard l(n->m);
            if (n->schreibend.contains(art)) return;
        }
        erledigt->store(true);
        if (n) freigeben(*n, art);
        Kernfrei danach;
        if (zugriff && **zugriff) danach = lauf(****zugriff);
        if (danach && n) {
            std::lock_guard l(n->m);
            n->schreibend.insert(art);
        }
        zugriff.reset();
        if (danach) {
            danach();
            if (n) {
                std::lock_guard l(n->m);
                n->schreibend.erase(art);
            }
        }
        if (!n) return;
        // Its own timer, dropped on its own thread, which does not wait for itself.
        std::optional<core::Zeitgeber> eigene;
        {
            std::lock_guard l(n->m);
            if (auto it = n->uhren.find(nummer); it != n->uhren.end()) {
                eigene.emplace(std::move(it->second));
                n->uhren.erase(it);
            }
        }
    };
    // Made and stored under the lock that a try takes before it runs the flush, so the try finds
    // its handle and drops it on its own thread. Dropped here, the handle would hold the caller
    // (a command) until a flush that began meanwhile had ended: a send behind a server that
    // never greets.
    std::lock_guard l(nachlaeufe->m);
    nachlaeufe->uhren.emplace(
        nummer, laufzeit->alle(std::chrono::milliseconds(0), abstand, std::move(versuch)));
}

Folgegriff::Folgegriff(const Betrieb& b)
    : kern(b.kern),
      fortschritt(b.fortschritt),
      hinweis(b.hinweis),
      stand(b.stand),
      indexzahlen(b.indexzahlen),
      zwischenblicke(b.zwischenblicke),
      abgleichausgang(b.abgleichausgang),
      nachlaeufe(b.nachlaeufe) {}

std::optional<Betrieb> Folgegriff::betrieb() const {
    auto n = nachlaeufe.lock();
    if (!n) return std::nullopt;
    Betrieb b;
    b.kern = kern;
    b.fortschritt = fortschritt;
    b.hinweis = hinweis;
    b.stand = stand;
    b.indexzahlen = indexzahlen;
    b.zwischenblicke = zwischenblicke;
    b.abgleichausgang = abgleichausgang;
    b.nachlaeufe = std::move(n);
    return b;
}

bool kette_beginnen(Nachlaeufe& n, std::string_view art) {
    std::lock_guard l(n.m);
    if (n.ketten.emplace(art).second) return true;
    n.angefragt.emplace(art);
    return false;
}

void kette_schritt(Nachlaeufe& n, std::string_view art) {
    std::lock_guard l(n.m);
    if (const auto it = n.angefragt.find(art); it != n.angefragt.end()) n.angefragt.erase(it);
}

bool kette_enden(Nachlaeufe& n, std::string_view art) {
    std::lock_guard l(n.m);
    if (const auto it = n.angefragt.find(art); it != n.angefragt.end()) {
        n.angefragt.erase(it);
        return false;
    }
    if (const auto it = n.ketten.find(art); it != n.ketten.end()) n.ketten.erase(it);
    return true;
}

}  // namespace kelvo::app
