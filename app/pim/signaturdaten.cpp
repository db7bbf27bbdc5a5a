/*
 * Merges the fields of a mail signature and the sender's address with an optional stored contact
 * into one draft. Name, company and postal address are each taken from the contact if it has them,
 * else from the signature; addresses and numbers are appended to the stored ones without
 * duplicates. The size limit is applied after that, and the notes on what was added are written
 * last for those two lists, so that they name entries which stayed. Notes on additions need an
 * existing contact, notes on skipped values do not.
 */
#include "app/pim/signaturdaten.hpp"

#include <algorithm>
#include <set>

#include "app/pim/kontakte.hpp"
#include "app/pim/signaturkontakt.hpp"
#include "core/docs.hpp"
#include "core/utf8.hpp"
#include "store/mail/adressen.hpp"

namespace kelvo::app {

namespace {

std::string getrimmt(const std::string& text) { return std::string(core::utf8::trimmen(text)); }

std::string in_anfuehrung(std::string_view text) { return "„" + std::string(text) + "“"; }

// Blank parts are skipped and the separator is written just between parts, so a missing region or
// country leaves no stray comma: "Weg 1", "10115", "Berlin" gives "Weg 1, 10115, Berlin".
std::string anschrift_als_text(const core::Anschrift& a) {
    std::string aus;
    for (const auto* teil : {&a.strasse, &a.plz, &a.ort, &a.region, &a.land}) {
        const auto t = core::utf8::trimmen(*teil);
        if (t.empty()) continue;
        if (!aus.empty()) aus += ", ";
        aus += t;
    }
    return aus;
}

}  // namespace

Kontaktentwurf signaturdaten_einarbeiten(const std::optional<core::Contact>& kontakt,
                                         const Signaturkontakt& signatur,
                                         std::string_view absender) {
    Kontaktentwurf e;
    const bool mit = kontakt.has_value();
    // Dereferences without a check, so it may be called only after signaturfeld_gegeben has
    // returned true for the same field.
    const auto wert = [](const std::optional<std::string>& feld) { return getrimmt(*feld); };

    // A stored name that is blank counts as missing and gives way to the signature's. If neither
    // has one, the draft's name stays empty.
    if (mit && !core::utf8::ist_leer(kontakt->display_name)) {
        e.name = getrimmt(kontakt->display_name);
    } else if (signaturfeld_gegeben(signatur.name)) {
        e.name = wert(signatur.name);
        if (mit) e.ergaenzt.push_back("Name " + in_anfuehrung(e.name));
    }

    if (mit && kontakt->organization && !core::utf8::ist_leer(*kontakt->organization)) {
        e.firma = getrimmt(*kontakt->organization);
    } else if (signaturfeld_gegeben(signatur.firma)) {
        e.firma = wert(signatur.firma);
        if (mit) e.ergaenzt.push_back("Firma " + in_anfuehrung(*e.firma));
    }

    // Addresses are compared normalised; the sender comes before the
    // signature's address, so it is the one kept when the limit bites.
    if (mit) e.adressen = kontakt->emails;
    // Marks where the stored addresses end. The limit below never cuts into that part, and the
    // notes start from this index.
    const auto alte_adressen = e.adressen.size();
    std::set<std::string> bekannt;
    for (const auto& a : e.adressen) {
        // A stored address that cannot be normalised stays in the list but takes no part in the
        // comparison.
        if (auto n = store::adresse_normalisieren(a)) bekannt.insert(std::move(*n));
    }
    // A named string is needed here because the loop holds a string_view into it; a view of a
    // temporary would dangle.
    const std::string sig_adresse = signatur.email.value_or(std::string());
    for (std::string_view kandidat : {absender, std::string_view(sig_adresse)}) {
        auto n = store::adresse_normalisieren(kandidat);
        if (!n || bekannt.contains(*n)) continue;
        bekannt.insert(*n);
        e.adressen.push_back(std::move(*n));
    }

    // Numbers are compared by their digits alone; the first label wins.
    if (mit) e.telefone = kontakt->phones;
    const auto alte_telefone = e.telefone.size();
    // Runs parallel to e.telefone, with empty labels for the stored numbers, so one index fits
    // both lists. Push and pop the two together.
    std::vector<std::string> etiketten(alte_telefone);
    std::set<std::string> ziffern;
    for (const auto& t : e.telefone) {
        if (auto z = ziffern_von(t); !z.empty()) ziffern.insert(std::move(z));
    }
    for (const auto& [feld, etikett] :
         {std::pair{&signatur.telefon, "Telefon"}, std::pair{&signatur.mobil, "Mobil"},
          std::pair{&signatur.fax, "Fax"}}) {
        if (!signaturfeld_gegeben(*feld)) continue;
        auto z = ziffern_von(**feld);
        // A value without digits, such as a lone dash, is dropped without a note. "+49 (30) 1" and
        // "49-30-1" both reduce to 49301, so the second is skipped.
        if (z.empty() || ziffern.contains(z)) continue;
        ziffern.insert(std::move(z));
        e.telefone.push_back(wert(*feld));
        etiketten.emplace_back(etikett);
    }

    const auto grenze = std::to_string(kontakt_hoechstens);
    // The larger of the stored count and the limit applies, so a contact already over the limit
    // keeps everything but gains nothing. Removal from the back takes the newest entry first: two
    // stored addresses plus sender and signature make four, the bound is max(2, 3) = 3, and the
    // signature's address goes.
    while (e.adressen.size() > std::max(alte_adressen, kontakt_hoechstens)) {
        e.uebergangen.push_back("Mailadresse " + e.adressen.back() +
                                " — ein Kontakt fuehrt hoechstens " + grenze + ".");
        e.adressen.pop_back();
    }
    // Four stored numbers and one new make five against max(4, 3) = 4, so one is removed. The note
    // must be built before the two pops, as it reads the last label and number.
    while (e.telefone.size() > std::max(alte_telefone, kontakt_hoechstens)) {
        e.uebergangen.push_back(etiketten.back() + " " + e.telefone.back() +
                                " — ein Kontakt fuehrt hoechstens " + grenze + " Rufnummern.");
        e.telefone.pop_back();
        etiketten.pop_back();
    }
    if (mit) {
        // Has to run after the limit loops; otherwise an entry could be reported as both added and
        // passed over.
        for (auto i = alte_adressen; i < e.adressen.size(); ++i)
            e.ergaenzt.push_back("Mailadresse " + e.adressen[i]);
        for (auto i = alte_telefone; i < e.telefone.size(); ++i)
            e.ergaenzt.push_back(etiketten[i] + " " + e.telefone[i]);
    }

    // The postal address is taken as a unit: a stored one, however incomplete, is kept whole and
    // no part of the signature's is mixed in.
    if (mit && kontakt->address) {
        e.anschrift = kontakt->address;
    } else {
        // Unlike wert, this accepts a missing field and turns it into an empty string.
        const auto feld = [](const std::optional<std::string>& f) {
            return f ? getrimmt(*f) : std::string();
        };
        e.anschrift = core::anschrift_wenn_befuellt(
            core::Anschrift{core::Anschriftsart::geschaeftlich, feld(signatur.strasse),
                            feld(signatur.plz), feld(signatur.ort), "", feld(signatur.land)});
        if (mit && e.anschrift)
            e.ergaenzt.push_back("Anschrift " + anschrift_als_text(*e.anschrift));
    }

    // Role and website are reported whenever they are given, with or without an existing contact,
    // because the draft has no member for them.
    if (signaturfeld_gegeben(signatur.rolle)) {
        e.uebergangen.push_back("Funktion " + in_anfuehrung(wert(signatur.rolle)) +
                                " — dafuer gibt es am Kontakt kein Feld.");
    }
    if (signaturfeld_gegeben(signatur.webseite)) {
        e.uebergangen.push_back("Webseite " + wert(signatur.webseite) +
                                " — dafuer gibt es am Kontakt kein Feld.");
    }
    return e;
}

}  // namespace kelvo::app
