#include "app/werkzeugruf/pool.hpp"

#include <exception>
#include <utility>

#include "app/laufzeit/im_betrieb.hpp"
#include "app/werkzeuge/planung.hpp"
#include "app/werkzeuge/quarantaene.hpp"
#include "app/werkzeugruf/werkzeugruf.hpp"
#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "app/werkzeugruf/zustaendigkeit.hpp"
#include "core/zeit/zeit.hpp"

namespace kelvo::app::werkzeugruf {

namespace {

Poolergebnis als_ergebnis(Werkzeugergebnis<nlohmann::json> r) {
    if (!r) return std::unexpected(werkzeugfehler_als_appfehler(std::move(r.error())));
    return std::move(*r);
}

}  // namespace

Poolergebnis kernwerkzeug_im_pool_ausfuehren(Betrieb& b, Kernwerkzeugauftrag auftrag) {
    auto leser = auftrag.leser->sperren();
    if (!leser) return abgewiesen(kKernUnklar);
    if (auftrag.zulassung && *auftrag.zulassung) {
        if (auto ersatz = (*auftrag.zulassung)()) return std::move(*ersatz);
    }
    return als_ergebnis(werkzeugruf_ausfuehren(b, Aufrufer{auftrag.laufzeit, &**leser}, **leser,
                                               auftrag.werkzeug, auftrag.argumente,
                                               auftrag.jetzt_ms));
}

Poolergebnis asyncwerkzeug_im_pool_ausfuehren(Betrieb& b, Asyncwerkzeugauftrag auftrag) {
    auto kern = auftrag.kern->sperren();
    if (!kern) return abgewiesen(kKernUnklar);
    auto leser = auftrag.leser->sperren();
    if (!leser) return abgewiesen(kKernUnklar);
    if (auftrag.zulassung && *auftrag.zulassung) {
        if (auto ersatz = (*auftrag.zulassung)()) return std::move(*ersatz);
    }
    return als_ergebnis(
        werkzeugruf_ausfuehren(b, Aufrufer{auftrag.laufzeit, &**leser, &(*kern)->api}, **leser,
                               auftrag.werkzeug, auftrag.argumente, auftrag.jetzt_ms));
}

Poolergebnis poolwerkzeug_ausfuehren(Betrieb& b, core::Laufzeit& laufzeit,
                                     std::string_view werkzeug, const nlohmann::json& argumente,
                                     std::shared_ptr<const Werkzeugzulassung> zulassung,
                                     const std::function<Poolergebnis()>& huelle) {
    const auto jetzt = core::jetzt_ms();
    const auto klasse = werkzeug_zustaendigkeit(werkzeug);
    if (klasse == Zustaendigkeit::Huelle) return huelle();
    try {
        if (klasse == Zustaendigkeit::KernSynchron) {
            Kernwerkzeugauftrag auftrag{std::string(werkzeug), argumente, b.leser,
                                        std::move(zulassung),  jetzt,     &laufzeit};
            return laufzeit.ausfuehren_und_warten([&b, a = std::move(auftrag)]() mutable {
                return kernwerkzeug_im_pool_ausfuehren(b, std::move(a));
            });
        }
        Asyncwerkzeugauftrag auftrag{std::string(werkzeug), argumente, b.kern,   b.leser,
                                     std::move(zulassung),  jetzt,     &laufzeit};
        return laufzeit.ausfuehren_und_warten([&b, a = std::move(auftrag)]() mutable {
            return asyncwerkzeug_im_pool_ausfuehren(b, std::move(a));
        });
    } catch (const std::exception& e) {
        return abgewiesen(std::string("Der Aufruf brach ab: ") + e.what());
    } catch (...) {
        return abgewiesen("Der Aufruf brach ab: unbekannter Fehler");
    }
}

namespace {

constexpr std::string_view kRelmoraAbgebrochen = "Relmora-Aufruf abgebrochen.";

}  // namespace

Poolergebnis werkzeugruf_verteilen(Betrieb& b, core::Laufzeit& laufzeit, const KernWerkzeug& karte,
                                   const nlohmann::json& argumente,
                                   std::shared_ptr<const Werkzeugzulassung> zulassung,
                                   const std::function<Poolergebnis()>& huelle) {
    if (karte.nur_einstellungen) return abgewiesen(kRelmoraNurEinstellungen);
    const std::string_view werkzeug = karte.name;
    if (zulassung && *zulassung)
        if (auto nein = (*zulassung)()) return std::move(*nein);
    if (werkzeug.size() > 8 && werkzeug.starts_with("planning."))
        return aus_text(planungswerkzeug_ausfuehren(werkzeug, argumente, planungsumgebung(b)),
                        AppError::ungueltig);
    if (werkzeug.size() > 11 && werkzeug.starts_with("quarantaene.")) {
        try {
            return aus_text(laufzeit.ausfuehren_und_warten([werkzeug, &argumente] {
                return quarantaene_ausfuehren(relmora_betrieb(), werkzeug, argumente);
            }),
                            AppError::ungueltig);
        } catch (...) {
            return abgewiesen(kRelmoraAbgebrochen);
        }
    }
    return poolwerkzeug_ausfuehren(b, laufzeit, werkzeug, argumente, std::move(zulassung), huelle);
}

}  // namespace kelvo::app::werkzeugruf
