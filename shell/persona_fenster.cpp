#include "shell/persona_fenster.hpp"

#include <utility>

namespace kelvo::shell {
namespace {

bool ist_persona(const platform::Fenster& f) { return f.label == kPersonafenster; }
bool ist_haupt_oder_persona(const platform::Fenster& f) {
    return f.label == kHauptfenster || f.label == kPersonafenster;
}

constexpr std::string_view kKeinHost = "Die Fenster stehen nicht bereit.";

}  // namespace

std::expected<void, std::string> kel_window_pin(App app, platform::Fenster fenster, bool pinned) {
    if (!ist_persona(fenster)) return std::unexpected(std::string(kFensteraktionHierNicht));
    if (!app.fenster) return std::unexpected(std::string(kKeinHost));
    return app.fenster->oben_halten(fenster.label, pinned);
}

std::expected<void, std::string> kel_window_relay(App app, platform::Fenster fenster,
                                                  Zustand<WindowState> zustand,
                                                  WindowRequest request) {
    if (!ist_persona(fenster)) return std::unexpected(std::string(kFensteraktionHierNicht));
    if (request.name != "kelvo-oeffnen" && request.name != "kelvo-entwurf-oeffnen") {
        return std::unexpected(std::string("Diese Fensteraktion ist nicht verfügbar."));
    }
    if (!app.fenster) return std::unexpected(std::string(kKeinHost));
    if (!app.fenster->gibt_es(kHauptfenster)) {
        return std::unexpected(std::string("Kelvo ist nicht verfügbar."));
    }
    if (auto gehoben = fenster_heben(*app.fenster, kHauptfenster); !gehoben) return gehoben;
    return zustand->ereignis_anhaengen(kHauptfenster, std::move(request));
}

std::expected<bool, std::string> kel_window_focus(App app, platform::Fenster fenster,
                                                  Zustand<WindowState> zustand,
                                                  std::optional<std::int64_t> conversation) {
    if (fenster.label != kHauptfenster)
        return std::unexpected(std::string(kFensteraktionHierNicht));
    if (!app.fenster) return std::unexpected(std::string(kKeinHost));
    if (!app.fenster->gibt_es(kPersonafenster)) return false;
    if (conversation && *conversation > 0) {
        WindowRequest oeffnen{"kelvo-chat-oeffnen", {{"gespraech", *conversation}}};
        if (auto r = zustand->ereignis_anhaengen(kPersonafenster, std::move(oeffnen)); !r)
            return std::unexpected(std::move(r.error()));
    }
    if (auto gehoben = fenster_heben(*app.fenster, kPersonafenster); !gehoben)
        return std::unexpected(std::move(gehoben.error()));
    return true;
}

std::expected<std::vector<WindowRequest>, std::string> kel_window_events(
    platform::Fenster fenster, Zustand<WindowState> zustand) {
    if (!ist_haupt_oder_persona(fenster)) {
        return std::unexpected(std::string("Fensterereignisse nicht verfügbar."));
    }
    return zustand->ereignisse_nehmen(fenster.label);
}

std::expected<std::optional<TransferEintrag>, std::string> kel_window_transfer(
    platform::Fenster fenster, Zustand<WindowState> zustand,
    std::optional<std::uint64_t> acknowledge) {
    if (!ist_haupt_oder_persona(fenster)) {
        return std::unexpected(std::string("Gesprächsübergabe nicht erlaubt."));
    }
    if (!acknowledge) return zustand->uebergabe_ansehen(fenster.label);
    if (auto bestaetigt = zustand->uebergabe_bestaetigen(fenster.label, *acknowledge);
        !bestaetigt) {
        return std::unexpected(std::move(bestaetigt.error()));
    }
    return std::optional<TransferEintrag>{};
}

bool fenster_ereignis_behandeln(platform::Fensterhost& host, std::string_view label) {
    if (label == kHauptfenster) {
        if (!host.gibt_es(kPersonafenster)) return true;
        const auto sichtbar = host.sichtbar(kPersonafenster);
        if (!sichtbar || *sichtbar) {
            (void)host.verbergen(kHauptfenster);
            return false;
        }
        (void)host.zerstoeren(kPersonafenster);
        return true;
    }
    if (label == kPersonafenster) {
        if (!host.gibt_es(kHauptfenster)) return true;
        (void)host.wiederherstellen(kHauptfenster);
        (void)host.zeigen(kHauptfenster);
        (void)host.verbergen(kPersonafenster);
        return false;
    }
    return true;
}

}  // namespace kelvo::shell
