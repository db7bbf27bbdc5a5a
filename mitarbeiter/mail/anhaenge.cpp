/*
 * Turns the two attachment lists of a mail's arguments into bytes ready to send and a JSON
 * description of each entry. The lists are counted together, then loaded one after the other under
 * the core lock, with one running byte total across both. The first refusal ends the call and
 * drops what was loaded, so the caller gets the full set or nothing.
 */
#include "mitarbeiter/mail/anhaenge.hpp"

#include "app/dateien/mailanhang.hpp"
#include "core/sha256.hpp"
#include "platform/text.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;

// A missing key, null or a value that is no array gives an empty list, so absent and empty mean
// the same to both callers. The entries themselves are not checked here.
std::vector<json> liste(const json& argumente, std::string_view schluessel) {
    if (!argumente.is_object()) return {};
    const auto it = argumente.find(schluessel);
    if (it == argumente.end() || !it->is_array()) return {};
    return it->get<std::vector<json>>();
}

bool hat_text(const json& o, std::string_view schluessel) {
    const auto it = o.find(schluessel);
    return it != o.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
}

}  // namespace

bool anhaenge_genannt(const json& argumente) {
    return !liste(argumente, "anhaenge").empty() || !liste(argumente, "dokumentAnhaenge").empty();
}

Anhangsausgang anhaenge_vorbereiten(Mailauftrag& auftrag, app::Betrieb& b, const json& argumente) {
    const auto mails = liste(argumente, "anhaenge");
    const auto dokumente = liste(argumente, "dokumentAnhaenge");
    // 7 mail attachments and 6 documents make 13 and are refused, though neither list alone passes
    // 12. Counting first spares such a call the wait for the lock.
    if (mails.size() + dokumente.size() > kMailanhaengeHoechstens)
        return std::string(kZuVieleAnhaenge);

    // Held past the wait (a sync pass that does not give way): the caller comes back later.
    auto kern = kern_abwarten(*b.kern);
    if (!kern || !*kern) return KernBesetzt{};

    const json konto =
        argumente.is_object() && argumente.contains("konto") ? argumente["konto"] : json(nullptr);
    GeladeneAnhaenge aus;
    std::uint64_t summe = 0;
    for (json eintrag : mails) {
        // Writing a key into a JSON string or number throws, so such an entry becomes an empty
        // object and mailanhang_laden decides on it.
        if (!eintrag.is_object()) eintrag = json::object();
        if (!hat_text(eintrag, "konto")) eintrag["konto"] = konto;
        auto bezug = app::mailanhang_laden(b, eintrag);
        if (!bezug) return std::move(bezug.error());
        // Refused by its recorded size before anything is fetched.
        if (bezug->eintrag.size > kMailanhaengeBytes) return std::string(kAnhangZuGross);
        auto daten = app::anhang_bytes_laden(b, *bezug);
        if (!daten) return std::move(daten.error());
        const auto& d = (*daten)->daten;
        // Adds the bytes really loaded, not the recorded size: two of 10 MiB reach exactly
        // 20,971,520 and pass, two of 12 MiB are refused after the second load.
        summe += d.size();
        if (summe > kMailanhaengeBytes) return std::string(kAnhaengeZuGross);
        const std::string_view bytes(reinterpret_cast<const char*>(d.data()), d.size());
        aus.vermerke.push_back({{"anhang", bezug->anhang},
                                {"bytes", d.size()},
                                {"kennung", bezug->kennung},
                                {"konto", bezug->konto ? json(*bezug->konto) : json(nullptr)},
                                {"name", bezug->eintrag.filename},
                                {"sha256", core::sha256_hex(bytes)}});
        aus.anhaenge.push_back(
            {bezug->eintrag.filename, bezug->eintrag.mime_type, std::string(bytes)});
    }
    for (const json& eintrag : dokumente) {
        // Rejects 3.5 and "7" by type. An unsigned 2^63 counts as an integer too, but is one above
        // INT64_MAX and would turn negative in the conversion below.
        if (!eintrag.is_number_integer() ||
            (eintrag.is_number_unsigned() &&
             eintrag.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)))
            return std::string(kDokumentkennungUngueltig);
        const auto id = eintrag.get<std::int64_t>();
        if (auto im_thema =
                auftrag.arbeitsdokument_im_thema(auftrag.db.verbindung, auftrag.db.gespraech, id);
            !im_thema)
            return std::move(im_thema.error().text);
        auto dokument = arbeitsdokument_inhalt_lesen(auftrag.db.verbindung, id);
        if (!dokument) return std::move(dokument.error().text);
        summe += dokument->original.size();
        if (summe > kMailanhaengeBytes) return std::string(kAnhaengeZuGross);
        // The description and the PNG test read name and content before the moves below empty
        // them.
        aus.vermerke.push_back({{"bytes", dokument->original.size()},
                                {"dokument", id},
                                {"name", dokument->name},
                                {"sha256", core::sha256_hex(dokument->original)}});
        const bool png = platform::klein_ascii(dokument->name).ends_with(".png");
        aus.anhaenge.push_back({std::move(dokument->name),
                                png ? "image/png" : "application/octet-stream",
                                std::move(dokument->original)});
    }
    return aus;
}

}  // namespace kelvo::mitarbeiter
