/*
 * Decides whether the day's briefing is due, writes it once for that day and hands these steps to
 * the cycle as services. A due check yields the day together with a copy of the plan; that pair
 * travels through the build to the write, which repeats the check and compares both. The stored
 * day in meta is the state the steps share, and it advances in the same commit as the message.
 */
#include "mitarbeiter/arbeitsplan/briefingplan.hpp"

#include "mitarbeiter/arbeit/briefingtag.hpp"
#include "mitarbeiter/arbeitsplan/wiedervorlagen.hpp"
#include "mitarbeiter/aufbau/kel_einstellungen.hpp"
#include "mitarbeiter/briefing/tagesbriefing.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/planung/wiedervorlagen.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

Ergebnis<std::optional<FaelligesBriefing>> tagesbriefing_faellig(MitarbeiterDb& db,
                                                                 std::int64_t jetzt) {
    using Antwort = std::optional<FaelligesBriefing>;
    auto e = mitarbeiter_einstellungen_laden(db);
    if (!e) return std::unexpected(e.error());
    if (!e->briefing.aktiv) return Antwort{};
    auto tag = briefing_faelliger_tag(e->briefing, jetzt);
    if (!tag) return std::unexpected(tag.error());
    if (!*tag) return Antwort{};
    auto zuletzt = meta_lesen(db, "briefing:tag");
    if (!zuletzt) return std::unexpected(zuletzt.error());
    // The day is text such as 2024-03-04, so comparing it as text follows the calendar. With
    // 2024-03-04 stored, the same day ends here and 2024-03-05 goes on.
    if (*zuletzt && !(**zuletzt < **tag)) return Antwort{};
    // A closed conversation leaves the stored day as it is, so the briefing becomes due if the
    // conversation opens again later that day.
    auto offen = gespraech_offen(db.verbindung, e->briefing.gespraech);
    if (!offen) return std::unexpected(offen.error());
    if (!*offen) return Antwort{};
    return Antwort{FaelligesBriefing{std::move(**tag), e->briefing}};
}

Ergebnis<bool> tagesbriefing_schreiben(MitarbeiterDb& db, const FaelligesBriefing& faellig,
                                       std::int64_t jetzt, const json& briefing) {
    // The write lock comes before the repeated check, so no other connection can change the plan
    // or the day between check and commit.
    auto t = store::Transaktion::beginnen(db.verbindung, store::Transaktion::Art::Immediate);
    if (!t) return std::unexpected(t.error());
    auto noch = tagesbriefing_faellig(db, jetzt);
    if (!noch) return std::unexpected(noch.error());
    if (!*noch || (*noch)->tag != faellig.tag || !((*noch)->plan == faellig.plan)) return false;
    if (auto r = briefingnachricht_einfuegen(db.verbindung, json_kompakt(briefing), jetzt,
                                             faellig.plan.gespraech);
        !r)
        return std::unexpected(r.error());
    // Message and day need one commit: a message without its day would be written again at the
    // next check, a day without its message would skip the briefing.
    if (auto r = meta_schreiben(db, "briefing:tag", faellig.tag); !r)
        return std::unexpected(r.error());
    if (auto r = t->commit(); !r) return std::unexpected(r.error());
    return true;
}

void arbeitsplan_dienste_setzen(Zyklusdienste& d, app::Betrieb& b) {
    // The services keep a reference to `b`, so it must outlive `d`.
    d.wiedervorlage_melden = [&b](MitarbeiterDb& db, std::int64_t jetzt) -> Ergebnis<void> {
        auto r = wiedervorlagen_melden(db, b, jetzt);
        if (!r) return std::unexpected(r.error());
        return {};
    };
    d.briefing_faellig = &tagesbriefing_faellig;
    d.tagesbriefing_erstellen = [&b](MitarbeiterDb& db, const std::filesystem::path&,
                                     std::int64_t jetzt,
                                     const FaelligesBriefing& f) -> Ergebnis<std::string> {
        auto briefing = tagesbriefing_erstellen(db, b, jetzt, f.plan.zeitzone);
        if (!briefing) return std::unexpected(briefing.error());
        return json_kompakt(*briefing);
    };
    d.briefing_speichern = [](MitarbeiterDb& db, const FaelligesBriefing& f, std::string_view text,
                              std::int64_t jetzt) -> Ergebnis<void> {
        auto briefing = json_lesen(text);
        if (!briefing) return std::unexpected(briefing.error());
        // A false, when the briefing is no longer due, is dropped here and counts as success.
        auto r = tagesbriefing_schreiben(db, f, jetzt, *briefing);
        if (!r) return std::unexpected(r.error());
        return {};
    };
}

}  // namespace kelvo::mitarbeiter
