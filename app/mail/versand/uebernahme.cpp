/*
 * Holds attachment hand-overs in a locked map and moves each attachment through its states for the
 * compose window, the loader and the sender. A hand-over enters through ablegen, which thins out
 * the map and hands back a marke; the loader's and the sender's steps then go through
 * mit_uebernahme, which locks, looks the marke up and runs one lambda. The loader reads its job,
 * delivers the list or its failure, then claims offen attachments one at a time and reports each
 * as bereit or fehler. The sender gets contents only once nothing is missing, pending or failed.
 * Dropped hand-overs and replaced timers are moved into variables that outlive the lock.
 */
#include "app/mail/versand/uebernahme.hpp"

#include <algorithm>
#include <atomic>

#include <fmt/format.h>

#include "core/utf8.hpp"
#include "store/mail/assistenz.hpp"

namespace kelvo::app {

UebernahmeVorratGriff uebernahmevorrat(const Betrieb& b) {
    // The cast is unchecked: b.uebernahmen must really point to an UebernahmeVorrat. The result
    // shares ownership, and a null pointer stays null.
    return std::static_pointer_cast<UebernahmeVorrat>(b.uebernahmen);
}

namespace {

using Karte = std::map<std::string, Uebernahme>;

// Shared by all registries of the process, hence atomic: one registry's lock would not protect it
// against another's. It keeps two hand-overs of the same mail in the same millisecond apart.
std::atomic<std::uint64_t> marken_zaehler{0};

constexpr std::string_view kUnlesbar =
    "Der Vorrat der übernommenen Anhänge ist nicht mehr lesbar — bitte das Verfassen-Fenster "
    "neu öffnen.";

// Expired, crowded out, removed and never issued all end here, because the map keeps no trace of a
// hand-over that has gone.
AppError unbekannt(std::string_view marke) {
    return AppError::ablage(
        fmt::format("Zu diesem Verfassen-Fenster liegen keine übernommenen Anhänge (mehr) bereit "
                    "({}). Das passiert, wenn es sehr lange offen stand. Schliesse es und leite "
                    "die Nachricht neu weiter — dann gehen die Anhänge wieder mit.",
                    marke));
}

AppError fremder_anhang(std::string_view anhang, std::string_view marke) {
    return AppError::ablage(fmt::format("Anhang {} gehört nicht zu {}.", anhang, marke));
}

// Runs `schritt` on the hand-over under the registry lock.
template <class F>
auto mit_uebernahme(UebernahmeVorrat& vorrat, std::string_view marke, F schritt)
    -> std::invoke_result_t<F, Uebernahme&> {
    // The lock lives in karte until this function returns, so schritt runs and builds its result
    // under it. A step must therefore stay short and return copies, not references into the
    // hand-over.
    auto karte = vorrat.sperren();
    if (!karte) return std::unexpected(AppError::ablage(std::string(kUnlesbar)));
    auto eintrag = (*karte)->find(std::string(marke));
    if (eintrag == (*karte)->end()) return std::unexpected(unbekannt(marke));
    return schritt(eintrag->second);
}

// Linear search by id, null when there is none. The pointer leads into the vector, so it is good
// only under the lock and until an attachment is added or erased. An empty id finds the list
// placeholder.
UebernahmeAnhang* anhang_finden(Uebernahme& u, std::string_view anhang) {
    auto it = std::find_if(u.anhaenge.begin(), u.anhaenge.end(),
                           [&](const UebernahmeAnhang& a) { return a.anhang == anhang; });
    return it == u.anhaenge.end() ? nullptr : &*it;
}

// The size is the one listed with the mail; weiterleitung_anhang_bereit replaces it with the
// length of the content that arrived.
UebernahmeAnhang offen_aus(const core::Attachment& a) {
    return UebernahmeAnhang{
        a.id, a.filename, a.mime_type, {}, {}, a.size, UebernahmeZustand::offen};
}

AppResult<std::string> ablegen(UebernahmeVorrat& vorrat, std::string_view hashtext,
                               Uebernahme neu) {
    std::vector<Uebernahme> alt;  // timers stop after the lock is released
    // Must stay declared after alt: locals are destroyed in reverse order, so the lock goes first
    // and the dropped timers after it.
    auto karte = vorrat.sperren();
    if (!karte) return std::unexpected(AppError::ablage(std::string(kUnlesbar)));
    // Thinning runs before the insert and leaves at most 15 entries, so the map holds at most 16
    // afterwards. The new hand-over's creation time serves as the present.
    alt = weiterleitungen_ausduennen(**karte, neu.erstellt_ms);
    // Built before neu is moved into the map, since it reads erstellt_ms. With a creation time of
    // 1 and the counter at 0 the marke ends in "-1-0".
    std::string marke = fmt::format("wl-{}-{}-{}", store::inhalt_stand_hash(hashtext),
                                    neu.erstellt_ms, marken_zaehler.fetch_add(1));
    (*karte)->insert_or_assign(marke, std::move(neu));
    return marke;
}

}  // namespace

// These words are also what weiterleitung_stand_bauen compares against, so changing one here means
// changing it there too.
std::string_view uebernahme_zustand_text(UebernahmeZustand z) {
    switch (z) {
        case UebernahmeZustand::offen:
            return "offen";
        case UebernahmeZustand::holt:
            return "holt";
        case UebernahmeZustand::bereit:
            return "bereit";
        case UebernahmeZustand::fehler:
            return "fehler";
        case UebernahmeZustand::verworfen:
            break;
    }
    return "verworfen";
}

// Derives the two flags from the states alone. A list with one bereit and one verworfen entry is
// sendbar; one fehler makes it neither laeuft nor sendbar. An empty list is sendbar unless
// liste_fehlt is set.
WeiterleitungStandDto weiterleitung_stand_bauen(std::string marke,
                                                std::vector<WeiterleitungAnhangDto> anhaenge,
                                                bool liste_fehlt) {
    const auto hat = [&](std::string_view zustand) {
        return std::any_of(anhaenge.begin(), anhaenge.end(),
                           [&](const auto& a) { return a.zustand == zustand; });
    };
    WeiterleitungStandDto stand;
    stand.laeuft = liste_fehlt || hat("offen") || hat("holt");
    stand.sendbar = !stand.laeuft && !hat("fehler");
    if (liste_fehlt) {
        stand.klage =
            "Diese Nachricht trägt Anhänge, deren Liste hier noch fehlt — Fenra Kelvo schlägt sie "
            "beim Anbieter nach. Sie erscheinen gleich.";
    }
    // The moves come last because hat reads anhaenge by reference; moved earlier, the flags would
    // be computed from an emptied list.
    stand.marke = std::move(marke);
    stand.anhaenge = std::move(anhaenge);
    return stand;
}

std::vector<Uebernahme> weiterleitungen_ausduennen(Karte& vorrat, std::int64_t jetzt_ms) {
    std::vector<Uebernahme> weg;
    for (auto it = vorrat.begin(); it != vorrat.end();) {
        // The limit itself counts as too old: created at 1 and seen at 43'200'001, the age is
        // exactly 43'200'000 and the entry goes; created at 2, it stays. A future creation gives a
        // negative age.
        if (jetzt_ms - it->second.erstellt_ms >= uebernahme_hoechstalter_ms) {
            weg.push_back(std::move(it->second));
            // erase returns the next entry, so the loop must not advance again here.
            it = vorrat.erase(it);
        } else {
            ++it;
        }
    }
    // Stopping below the maximum, not at it, leaves room for the entry the caller is about to
    // insert: with 16 present, one goes.
    while (vorrat.size() >= uebernahmen_max) {
        // The map is ordered by marke, so the first of equal times is kept by min_element.
        auto aeltester =
            std::min_element(vorrat.begin(), vorrat.end(), [](const auto& a, const auto& b) {
                return a.second.erstellt_ms < b.second.erstellt_ms;
            });
        weg.push_back(std::move(aeltester->second));
        vorrat.erase(aeltester);
    }
    return weg;
}

AppResult<std::string> weiterleitung_anlegen(UebernahmeVorrat& vorrat,
                                             std::optional<std::string> konto, std::string mail_id,
                                             const std::vector<core::Attachment>& anhaenge,
                                             bool liste_fehlt, std::int64_t jetzt_ms) {
    Uebernahme neu;
    neu.konto = std::move(konto);
    neu.erstellt_ms = jetzt_ms;
    neu.liste_fehlt = liste_fehlt;
    for (const auto& a : anhaenge) neu.anhaenge.push_back(offen_aus(a));
    // Copied first, because mail_id is moved into the hand-over on the next line while ablegen
    // still needs its text for the marke.
    const std::string hashtext = mail_id;
    neu.mail_id = std::move(mail_id);
    return ablegen(vorrat, hashtext, std::move(neu));
}

AppResult<std::string> bearbeitung_hinterlegen(UebernahmeVorrat& vorrat, std::string name,
                                               std::string art, std::string inhalt,
                                               std::int64_t jetzt_ms) {
    Uebernahme neu;
    neu.erstellt_ms = jetzt_ms;
    const std::string hashtext = "bearbeitung:" + name;
    // Read before inhalt is moved below; afterwards the length would no longer be reliable. The
    // same holds for name and the hash text above.
    const std::uint64_t groesse = inhalt.size();
    // The entry is bereit and liste_fehlt stays false, so this hand-over is sendbar at once and
    // weiterleitung_naechster_anhang finds nothing to fetch in it.
    neu.anhaenge.push_back(UebernahmeAnhang{"bearbeitung",
                                            std::move(name),
                                            std::move(art),
                                            std::move(inhalt),
                                            {},
                                            groesse,
                                            UebernahmeZustand::bereit});
    return ablegen(vorrat, hashtext, std::move(neu));
}

AppResult<WeiterleitungStandDto> weiterleitung_holen(UebernahmeVorrat& vorrat,
                                                     std::string_view marke) {
    return mit_uebernahme(vorrat, marke, [&](Uebernahme& u) -> AppResult<WeiterleitungStandDto> {
        std::vector<WeiterleitungAnhangDto> anhaenge;
        anhaenge.reserve(u.anhaenge.size());
        // Copies what the window shows but not the content, so polling the state does not
        // duplicate the attachment bytes.
        for (const auto& a : u.anhaenge)
            anhaenge.push_back(
                WeiterleitungAnhangDto{a.anhang, a.name, a.groesse, a.art,
                                       std::string(uebernahme_zustand_text(a.zustand)), a.fehler});
        return weiterleitung_stand_bauen(std::string(marke), std::move(anhaenge), u.liste_fehlt);
    });
}

void weiterleitung_entfernen(UebernahmeVorrat& vorrat, std::string_view marke) {
    std::optional<Uebernahme> weg;  // its timers stop after the lock is released
    auto karte = vorrat.sperren();
    if (!karte) return;
    auto it = (*karte)->find(std::string(marke));
    if (it == (*karte)->end()) return;
    // Takes the timer along, so the erase destroys only an emptied entry while the lock is held.
    weg = std::move(it->second);
    (*karte)->erase(it);
}

AppResult<std::size_t> weiterleitung_erneut_versuchen(UebernahmeVorrat& vorrat,
                                                      std::string_view marke) {
    return mit_uebernahme(vorrat, marke, [](Uebernahme& u) -> AppResult<std::size_t> {
        std::size_t zahl = 0;
        // A failed list lookup is recorded as an entry with an empty id. It is removed rather than
        // set to offen, since there is no attachment to fetch under that id; liste_fehlt makes the
        // loader's job ask for the list again.
        const auto platzhalter = std::erase_if(u.anhaenge, [](const UebernahmeAnhang& a) {
            return a.anhang.empty() && a.zustand == UebernahmeZustand::fehler;
        });
        if (platzhalter > 0) {
            u.liste_fehlt = true;
            zahl = 1;
        }
        // bereit, holt and verworfen stay as they are. A removed placeholder plus two failed
        // attachments returns 3. No loader is started here; the states are merely made ready for
        // one.
        for (auto& a : u.anhaenge) {
            if (a.zustand != UebernahmeZustand::fehler) continue;
            a.zustand = UebernahmeZustand::offen;
            a.fehler.clear();
            ++zahl;
        }
        return zahl;
    });
}

AppResult<void> weiterleitung_anhang_verwerfen(UebernahmeVorrat& vorrat, std::string_view marke,
                                               std::string_view anhang) {
    return mit_uebernahme(vorrat, marke, [&](Uebernahme& u) -> AppResult<void> {
        auto* a = anhang_finden(u, anhang);
        if (!a) return std::unexpected(fremder_anhang(anhang, marke));
        // The entry is marked, not erased: a result still on its way then finds verworfen and is
        // ignored, and a list delivered again does not bring the attachment back. It works from
        // any state, also on the list placeholder.
        a->zustand = UebernahmeZustand::verworfen;
        a->inhalt.clear();
        a->fehler.clear();
        return {};
    });
}

AppResult<std::vector<MimeAnhang>> weiterleitung_anhaenge_nehmen(UebernahmeVorrat& vorrat,
                                                                 std::string_view marke) {
    return mit_uebernahme(vorrat, marke, [](Uebernahme& u) -> AppResult<std::vector<MimeAnhang>> {
        if (u.liste_fehlt)
            return std::unexpected(AppError::ablage(
                "Die Anhänge dieser Nachricht werden gerade nachgeschlagen — einen Moment, dann "
                "geht sie mit allem hinaus."));
        // Pending entries are checked across the whole list before failures. With the first
        // attachment failed and the second still offen, the answer is to wait.
        for (const auto& a : u.anhaenge)
            if (a.zustand == UebernahmeZustand::offen || a.zustand == UebernahmeZustand::holt)
                return std::unexpected(AppError::ablage(
                    "„" + a.name +
                    "“ wird noch geholt — einen Moment, dann geht die Nachricht mit allen "
                    "Anhängen hinaus."));
        for (const auto& a : u.anhaenge)
            if (a.zustand == UebernahmeZustand::fehler)
                return std::unexpected(AppError::ablage(
                    "„" + a.name + "“ liess sich nicht holen: " + a.fehler +
                    " — Fenra Kelvo schickt die Weiterleitung nicht stillschweigend ohne ihn "
                    "hinaus. Entweder noch einmal versuchen oder den Anhang aus der Liste "
                    "nehmen."));
        std::vector<MimeAnhang> bereit;
        // Only verworfen entries can be skipped at this point. The contents are copied, so the
        // hand-over stays intact and can be taken again.
        for (const auto& a : u.anhaenge)
            if (a.zustand == UebernahmeZustand::bereit) bereit.push_back({a.name, a.art, a.inhalt});
        return bereit;
    });
}

AppResult<UebernahmeAuftrag> weiterleitung_auftrag_lesen(UebernahmeVorrat& vorrat,
                                                         std::string_view marke) {
    return mit_uebernahme(vorrat, marke, [](Uebernahme& u) -> AppResult<UebernahmeAuftrag> {
        // A copy, so the loader can work from it after the lock is released.
        return UebernahmeAuftrag{u.mail_id, u.konto, u.liste_fehlt};
    });
}

AppResult<void> weiterleitung_liste_setzen(UebernahmeVorrat& vorrat, std::string_view marke,
                                           const std::vector<core::Attachment>& anhaenge) {
    return mit_uebernahme(vorrat, marke, [&](Uebernahme& u) -> AppResult<void> {
        u.liste_fehlt = false;
        // Ids already present keep their state and content, so a repeated delivery changes
        // nothing. An empty list is valid and leaves a hand-over without attachments that can be
        // sent.
        for (const auto& a : anhaenge)
            if (!anhang_finden(u, a.id)) u.anhaenge.push_back(offen_aus(a));
        return {};
    });
}

AppResult<void> weiterleitung_liste_fehlgeschlagen(UebernahmeVorrat& vorrat, std::string_view marke,
                                                   std::string fehler) {
    return mit_uebernahme(vorrat, marke, [&](Uebernahme& u) -> AppResult<void> {
        u.liste_fehlt = false;
        // One placeholder at most: after a second failure the first error text remains. Its fehler
        // state is what keeps the mail from being sendbar now that liste_fehlt is cleared.
        if (!anhang_finden(u, ""))
            u.anhaenge.push_back(UebernahmeAnhang{
                "", "Anhangliste", "", {}, std::move(fehler), 0, UebernahmeZustand::fehler});
        return {};
    });
}

AppResult<std::optional<std::pair<std::string, std::string>>> weiterleitung_naechster_anhang(
    UebernahmeVorrat& vorrat, std::string_view marke) {
    using Naechster = std::optional<std::pair<std::string, std::string>>;
    return mit_uebernahme(vorrat, marke, [](Uebernahme& u) -> AppResult<Naechster> {
        for (auto& a : u.anhaenge) {
            if (a.zustand != UebernahmeZustand::offen) continue;
            // Found and claimed under one lock, so two callers cannot be given the same
            // attachment.
            a.zustand = UebernahmeZustand::holt;
            return Naechster(std::pair{a.anhang, a.name});
        }
        // An empty optional means nothing is left to claim, which is a success and differs from
        // the error for an unknown marke.
        return Naechster();
    });
}

AppResult<void> weiterleitung_anhang_bereit(UebernahmeVorrat& vorrat, std::string_view marke,
                                            std::string_view anhang, std::string_view art,
                                            std::string inhalt) {
    return mit_uebernahme(vorrat, marke, [&](Uebernahme& u) -> AppResult<void> {
        auto* a = anhang_finden(u, anhang);
        if (!a) return std::unexpected(fremder_anhang(anhang, marke));
        // Reported as success, so a late result for a discarded attachment does not look like an
        // error to the loader.
        if (a->zustand == UebernahmeZustand::verworfen) return {};
        a->groesse = inhalt.size();
        // A blank type keeps the one listed with the mail.
        if (!core::utf8::ist_leer(art)) a->art = std::string(art);
        a->inhalt = std::move(inhalt);
        a->fehler.clear();
        a->zustand = UebernahmeZustand::bereit;
        return {};
    });
}

AppResult<void> weiterleitung_anhang_fehler(UebernahmeVorrat& vorrat, std::string_view marke,
                                            std::string_view anhang, std::string fehler) {
    return mit_uebernahme(vorrat, marke, [&](Uebernahme& u) -> AppResult<void> {
        auto* a = anhang_finden(u, anhang);
        if (!a) return std::unexpected(fremder_anhang(anhang, marke));
        // Without this check a late failure would turn a discarded attachment back into fehler and
        // block sending again.
        if (a->zustand == UebernahmeZustand::verworfen) return {};
        a->inhalt.clear();
        a->fehler = std::move(fehler);
        a->zustand = UebernahmeZustand::fehler;
        return {};
    });
}

bool weiterleitung_lader_setzen(UebernahmeVorrat& vorrat, std::string_view marke,
                                std::shared_ptr<core::Zeitgeber> lader) {
    auto r = mit_uebernahme(vorrat, marke, [&](Uebernahme& u) -> AppResult<void> {
        // After the swap the parameter holds the previous timer. For an unknown marke no swap
        // happens, and the passed reference is given up on return.
        std::swap(u.lader, lader);  // the previous timer stops below, outside the lock
        return {};
    });
    return r.has_value();
}

void weiterleitung_lader_loesen(UebernahmeVorrat& vorrat, std::string_view marke,
                                const core::Zeitgeber* lader) {
    std::shared_ptr<core::Zeitgeber> weg;  // dropped after the lock is released
    (void)mit_uebernahme(vorrat, marke, [&](Uebernahme& u) -> AppResult<void> {
        // Compared by address: if another timer has been set meanwhile, it stays. A missing
        // hand-over holds no timer either, so that error is ignored.
        if (u.lader.get() == lader) weg = std::move(u.lader);
        return {};
    });
}

}  // namespace kelvo::app
