/*
 * Finds the stored contact a signature belongs to and lists the signature's values beside what
 * that contact holds. signaturkontakt_abgleichen settles the account and hands over to
 * signaturkontakt_vergleichen, which looks up the contact through signaturbezug_finden, builds the
 * rows and then the contact's view. A missing message or contact is a normal outcome, whereas a
 * store error ends the run and is returned. Each row carries a state: "vorhanden", "neu", or
 * "kein" for values a contact has no field for.
 */
#include "app/pim/signaturkontakt.hpp"

#include <set>
#include <string>

#include "app/laufzeit/kontowahl.hpp"
#include "app/pim/kontakt_sicht.hpp"
#include "core/utf8.hpp"
#include "store/mail/adressen.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/pim/kontakte.hpp"

namespace kelvo::app {

// Working byte by byte is sound for UTF-8, as the bytes of multi-byte characters never fall
// between '0' and '9'. "+49 (30) 123-45" gives "493012345", but "030 12345" gives "03012345", so
// national and international spellings of a number do not match.
std::string ziffern_von(std::string_view text) {
    std::string aus;
    for (char c : text) {
        if (c >= '0' && c <= '9') aus.push_back(c);
    }
    return aus;
}

// The presence test comes first, so the value is dereferenced only if there is one. Callers rely
// on a true result to dereference the field themselves.
bool signaturfeld_gegeben(const std::optional<std::string>& wert) {
    return wert && !core::utf8::ist_leer(*wert);
}

AppResult<SignaturBezug> signaturbezug_finden(store::Store& store, std::string_view konto,
                                              std::string_view nachricht,
                                              const Signaturkontakt& signatur) {
    SignaturBezug aus;
    const auto id = core::utf8::trimmen(nachricht);
    // With a blank message id the lookup is skipped and the sender stays empty, which leaves the
    // signature's address as the sole candidate.
    if (!id.empty()) {
        auto m = store::store_get_message(store, konto, id);
        if (!m) return std::unexpected(AppError::store(std::move(m.error())));
        // The outer result tells whether the store call worked, the inner one whether the message
        // exists. An unknown message just leaves the sender empty.
        if (*m) aus.absender = std::move((*m)->from_email);
    }
    // A copy in an optional gives the sender the same type as signatur.email, so one loop can go
    // over pointers to both; aus.absender itself is still returned.
    const std::optional<std::string> absender(aus.absender);
    // The order decides which contact wins. The sender is tried if the signature's address is
    // absent, blank or matches no contact; the first hit ends the search.
    for (const auto* kandidat : {&signatur.email, &absender}) {
        if (!signaturfeld_gegeben(*kandidat)) continue;
        auto k =
            store::store_find_kontakt_by_adresse(store, konto, core::utf8::trimmen(**kandidat));
        if (!k) return std::unexpected(AppError::store(std::move(k.error())));
        if (*k) {
            aus.kontakt = std::move(**k);
            break;
        }
    }
    return aus;
}

void signaturfeld_anhaengen(std::vector<SignaturFeldDto>& felder, std::string_view schluessel,
                            const std::optional<std::string>& wert, std::string_view vorhanden,
                            std::string_view lage) {
    // Returning here keeps fields the signature lacks out of the list, so a row's position depends
    // on which fields are given. Look rows up by key rather than by a fixed index.
    if (!signaturfeld_gegeben(wert)) return;
    felder.push_back(SignaturFeldDto{std::string(schluessel),
                                     std::string(core::utf8::trimmen(*wert)),
                                     std::string(vorhanden), std::string(lage)});
}

AppResult<SignaturkontaktAbgleichDto> signaturkontakt_abgleichen(store::Store& store,
                                                                 std::string_view konto,
                                                                 std::string_view nachricht,
                                                                 const Signaturkontakt& signatur) {
    std::string account(core::utf8::trimmen(konto));
    // Happens before any lookup, because both the message and the contact are searched within this
    // account. If there is no main account either, the comparison goes on with an empty one.
    if (account.empty()) {
        auto haupt = hauptkonto_oder_leer(store);
        if (!haupt) return std::unexpected(std::move(haupt.error()));
        account = std::move(*haupt);
    }
    return signaturkontakt_vergleichen(store, account, nachricht, signatur);
}

AppResult<SignaturkontaktAbgleichDto> signaturkontakt_vergleichen(store::Store& store,
                                                                  std::string_view konto,
                                                                  std::string_view nachricht,
                                                                  const Signaturkontakt& signatur) {
    auto bezug = signaturbezug_finden(store, konto, nachricht, signatur);
    if (!bezug) return std::unexpected(std::move(bezug.error()));
    // A reference, not a copy: the contact is moved away at the end, so everything the rows need
    // has to be read from it before that.
    auto& kontakt = bezug->kontakt;

    std::string name;
    std::string firma;
    std::set<std::string> adressen;
    std::set<std::string> telefone;
    bool hat_anschrift = false;
    // Stays empty without a stored address, so the address rows can read its parts either way.
    core::Anschrift anschrift;
    if (kontakt) {
        name = std::string(core::utf8::trimmen(kontakt->display_name));
        firma = kontakt->organization.value_or(std::string());
        for (const auto& a : kontakt->emails) {
            if (auto n = store::adresse_normalisieren(a)) adressen.insert(std::move(*n));
        }
        for (const auto& t : kontakt->phones) {
            // Stored numbers without digits are left out, so that an empty key cannot make two of
            // them look equal.
            if (auto z = ziffern_von(t); !z.empty()) telefone.insert(std::move(z));
        }
        if (kontakt->address) {
            hat_anschrift = true;
            anschrift = *kontakt->address;
        }
    }

    SignaturkontaktAbgleichDto aus;
    auto& f = aus.felder;
    signaturfeld_anhaengen(f, "name", signatur.name, name, name.empty() ? "neu" : "vorhanden");
    // The name was trimmed above, so empty() is enough there; the company is kept as stored and
    // needs the blank test.
    signaturfeld_anhaengen(f, "firma", signatur.firma, firma,
                           core::utf8::ist_leer(firma) ? "neu" : "vorhanden");
    signaturfeld_anhaengen(f, "rolle", signatur.rolle, "", "kein");
    if (signaturfeld_gegeben(signatur.email)) {
        const auto norm = store::adresse_normalisieren(*signatur.email);
        // An address that cannot be normalised matches nothing and is listed as "neu".
        const bool da = norm && adressen.contains(*norm);
        signaturfeld_anhaengen(f, "email", signatur.email,
                               da ? std::string(core::utf8::trimmen(*signatur.email)) : "",
                               da ? "vorhanden" : "neu");
    }
    for (const auto& [schluessel, wert] :
         {std::pair{"telefon", &signatur.telefon}, std::pair{"mobil", &signatur.mobil},
          std::pair{"fax", &signatur.fax}}) {
        if (!signaturfeld_gegeben(*wert)) continue;
        const auto z = ziffern_von(**wert);
        // Without the test for empty digits the intent would rest on the set alone; a number with
        // no digits never counts as known.
        const bool da = !z.empty() && telefone.contains(z);
        signaturfeld_anhaengen(f, schluessel, *wert,
                               da ? std::string(core::utf8::trimmen(**wert)) : "",
                               da ? "vorhanden" : "neu");
    }
    signaturfeld_anhaengen(f, "webseite", signatur.webseite, "", "kein");
    // One state serves all four address rows, in line with the merge, which keeps a stored address
    // whole. A contact with an address but no postcode therefore yields an empty stored value with
    // the state "vorhanden".
    const std::string_view lage = hat_anschrift ? "vorhanden" : "neu";
    signaturfeld_anhaengen(f, "strasse", signatur.strasse, anschrift.strasse, lage);
    signaturfeld_anhaengen(f, "plz", signatur.plz, anschrift.plz, lage);
    signaturfeld_anhaengen(f, "ort", signatur.ort, anschrift.ort, lage);
    signaturfeld_anhaengen(f, "land", signatur.land, anschrift.land, lage);

    if (kontakt) {
        // Last step, since it moves the contact out of bezug. Without a match aus.kontakt stays
        // empty.
        auto sicht = kontakt_sicht_bauen(store, konto, std::move(*kontakt));
        if (!sicht) return std::unexpected(std::move(sicht.error()));
        aus.kontakt = std::move(*sicht);
    }
    return aus;
}

}  // namespace kelvo::app
