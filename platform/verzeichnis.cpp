/*
 * Reads a user's mail address and the Autodiscover entries from an LDAP directory in one session.
 * verzeichnis_lesen fixes a single deadline, sets the options, binds and then runs mail_lesen and,
 * if that found an address, autodiscover_lesen. Both learn their search base through wurzelwert,
 * and the searches go through suchen, which grants only the time still left. A step that fails
 * ends with what has been gathered so far and reports no error.
 */
#include "platform/verzeichnis.hpp"

#include <ldap.h>
#include <sasl/sasl.h>

#include <cstring>
#include <memory>
#include <optional>

namespace kelvo::platform {

namespace {

// Both conditions must hold; the stars match "autodiscover" anywhere in the value. The text is
// constant, so nothing in it needs ldap_filterwert.
constexpr std::string_view kAutodiscoverFilter =
    "(&(objectClass=serviceConnectionPoint)(serviceBindingInformation=*autodiscover*))";
// With kMaxSeiten this bounds the search to 50 × 100 = 5000 entries, if the directory keeps to the
// page size.
constexpr int kSeitengroesse = 100;
// A directory that keeps answering pages is not followed for ever.
constexpr int kMaxSeiten = 50;

// Unbinding also frees the handle, so it is the right release even when the bind failed or was
// never tried.
struct LdapLoesen {
    void operator()(LDAP* ld) const { ldap_unbind_ext_s(ld, nullptr, nullptr); }
};
using Sitzung = std::unique_ptr<LDAP, LdapLoesen>;

// Entries from ldap_first_entry and ldap_next_entry point into the message, so it must outlive
// every use of them.
struct NachrichtFreigeben {
    void operator()(LDAPMessage* m) const { ldap_msgfree(m); }
};
using Nachricht = std::unique_ptr<LDAPMessage, NachrichtFreigeben>;

struct SteuerungFreigeben {
    void operator()(LDAPControl* c) const { ldap_control_free(c); }
};

// GSSAPI asks for nothing but perhaps the identity to act as: none, the ticket's own.
int sasl_antworten(LDAP*, unsigned, void*, void* eingabe) {
    // The list carries no count; the entry with SASL_CB_LIST_END closes it.
    for (auto* i = static_cast<sasl_interact_t*>(eingabe); i->id != SASL_CB_LIST_END; ++i) {
        // SASL gets the pointer, not a copy. The literal has static storage and stays valid after
        // the return.
        const char* wert = i->defresult ? i->defresult : "";
        i->result = wert;
        i->len = static_cast<unsigned>(std::strlen(wert));
    }
    return LDAP_SUCCESS;
}

// Copies the values, so the result does not depend on the message. An attribute the entry lacks
// gives an empty vector. Lengths come from bv_len, as a value may contain NUL bytes.
std::vector<std::string> werte(LDAP* ld, LDAPMessage* eintrag, const char* attribut) {
    std::vector<std::string> aus;
    berval** liste = ldap_get_values_len(ld, eintrag, attribut);
    if (!liste) return aus;
    for (int i = 0; liste[i]; ++i) aus.emplace_back(liste[i]->bv_val, liste[i]->bv_len);
    ldap_value_free_len(liste);
    return aus;
}

using Uhr = std::chrono::steady_clock;

// What is left of the session's time as an LDAP time value; none once it has run out.
std::optional<timeval> restzeit(Uhr::time_point ende) {
    const auto rest = std::chrono::duration_cast<std::chrono::microseconds>(ende - Uhr::now());
    if (rest.count() <= 0) return std::nullopt;
    // 1,500,000 microseconds become 1 second and 500,000 microseconds.
    return timeval{static_cast<time_t>(rest.count() / 1'000'000),
                   static_cast<suseconds_t>(rest.count() % 1'000'000)};
}

// Null means failure or no time left; a search without hits returns a message with no entries. A
// grenze of 0 sets no limit on the number of entries.
Nachricht suchen(LDAP* ld, Uhr::time_point ende, const std::string& basis, int bereich,
                 const std::string& filter, const char* attribut, int grenze,
                 LDAPControl** steuerung = nullptr) {
    auto zeit = restzeit(ende);
    if (!zeit) return nullptr;
    char* attribute[] = {const_cast<char*>(attribut), nullptr};
    LDAPMessage* m = nullptr;
    const int r = ldap_search_ext_s(ld, basis.c_str(), bereich, filter.c_str(), attribute, 0,
                                    steuerung, nullptr, &*zeit, grenze, &m);
    // Taken over before the result code is looked at, since libldap can hand out a message along
    // with an error and it has to be freed then too.
    Nachricht antwort(m);
    // An exceeded size limit still delivers the entries up to it, which is all that callers with a
    // grenze of 1 or 2 need.
    if (r != LDAP_SUCCESS && r != LDAP_SIZELIMIT_EXCEEDED) return nullptr;
    return antwort;
}

// The first value of an attribute of the root entry.
std::optional<std::string> wurzelwert(LDAP* ld, Uhr::time_point ende, const char* attribut) {
    auto m = suchen(ld, ende, "", LDAP_SCOPE_BASE, "(objectClass=*)", attribut, 1);
    if (!m) return std::nullopt;
    LDAPMessage* e = ldap_first_entry(ld, m.get());
    if (!e) return std::nullopt;
    auto w = werte(ld, e, attribut);
    if (w.empty() || w[0].empty()) return std::nullopt;
    return w[0];
}

std::optional<std::string> mail_lesen(LDAP* ld, Uhr::time_point ende, std::string_view prinzipal) {
    // Not every directory publishes defaultNamingContext. namingContexts may hold several values,
    // of which wurzelwert takes the first.
    auto basis = wurzelwert(ld, ende, "defaultNamingContext");
    if (!basis) basis = wurzelwert(ld, ende, "namingContexts");
    if (!basis) return std::nullopt;
    // Escaping keeps the principal a plain value: "*" is sent as \2a and matches a literal star
    // instead of every user.
    auto m = suchen(ld, ende, *basis, LDAP_SCOPE_SUBTREE,
                    "(userPrincipalName=" + ldap_filterwert(prinzipal) + ")", "mail", 2);
    if (!m) return std::nullopt;
    for (LDAPMessage* e = ldap_first_entry(ld, m.get()); e; e = ldap_next_entry(ld, e))
        for (auto& w : werte(ld, e, "mail"))
            if (!w.empty()) return std::move(w);
    return std::nullopt;
}

// Page by page, as a directory with a size limit answers only with paging.
std::vector<std::string> autodiscover_lesen(LDAP* ld, Uhr::time_point ende) {
    std::vector<std::string> aus;
    const auto basis = wurzelwert(ld, ende, "configurationNamingContext");
    if (!basis) return aus;
    // Stays empty for the first page, which is then requested without a cookie.
    berval keks{0, nullptr};
    // Owns the bytes that keks points to; keks itself is only a view of them.
    std::unique_ptr<char, decltype(&ber_memfree)> keks_halter(nullptr, &ber_memfree);
    for (int seite = 0; seite < kMaxSeiten; ++seite) {
        LDAPControl* roh = nullptr;
        // The 0 before &roh marks the control as not critical, so a directory without paging may
        // ignore it and answer normally.
        if (ldap_create_page_control(ld, kSeitengroesse, keks.bv_len ? &keks : nullptr, 0, &roh) !=
            LDAP_SUCCESS)
            return aus;
        std::unique_ptr<LDAPControl, SteuerungFreigeben> steuerung(roh);
        LDAPControl* liste[] = {steuerung.get(), nullptr};
        auto m = suchen(ld, ende, *basis, LDAP_SCOPE_SUBTREE, std::string(kAutodiscoverFilter),
                        "serviceBindingInformation", 0, liste);
        if (!m) return aus;
        for (LDAPMessage* e = ldap_first_entry(ld, m.get()); e; e = ldap_next_entry(ld, e))
            for (auto& w : werte(ld, e, "serviceBindingInformation")) aus.push_back(std::move(w));
        int fehler = 0;
        LDAPControl** antwort = nullptr;
        // The final 0 leaves the message alone. With 1 libldap would free it, and m would free it
        // a second time.
        if (ldap_parse_result(ld, m.get(), &fehler, nullptr, nullptr, nullptr, &antwort, 0) !=
            LDAP_SUCCESS)
            return aus;
        std::unique_ptr<LDAPControl*, decltype(&ldap_controls_free)> antwort_halter(
            antwort, &ldap_controls_free);
        // Points into antwort, so it is valid only as long as antwort_halter lives.
        LDAPControl* seitenantwort =
            antwort ? ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, antwort, nullptr) : nullptr;
        // Without a paging control in the answer there is no cookie to go on with; the values
        // collected so far are the result.
        if (!seitenantwort) return aus;
        ber_int_t zahl = 0;
        berval naechster{0, nullptr};
        if (ldap_parse_pageresponse_control(ld, seitenantwort, &zahl, &naechster) != LDAP_SUCCESS)
            return aus;
        // Frees the previous page's cookie, which has served its request by now, and keeps the new
        // one for the next round.
        keks_halter.reset(naechster.bv_val);
        keks = naechster;
        // An empty cookie marks the last page: 130 entries come as 100 with a cookie, then 30
        // without.
        if (keks.bv_len == 0) return aus;
    }
    return aus;
}

}  // namespace

// '*' is 0x2a, so its halves 2 and 10 give "\2a". Other bytes, UTF-8 sequences included, pass
// unchanged. Each escaped character grows to three, so the reserved size is only a lower bound.
std::string ldap_filterwert(std::string_view wert) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string aus;
    aus.reserve(wert.size());
    for (const char c : wert) {
        if (c == '*' || c == '(' || c == ')' || c == '\\' || c == '\0') {
            const auto b = static_cast<unsigned char>(c);
            aus += '\\';
            aus += kHex[b >> 4];
            aus += kHex[b & 15];
        } else {
            aus += c;
        }
    }
    return aus;
}

Verzeichnisauskunft verzeichnis_lesen(std::string_view prinzipal, std::chrono::milliseconds frist) {
    Verzeichnisauskunft auskunft;
    if (prinzipal.empty()) return auskunft;
    LDAP* roh = nullptr;
    // No address: the one of libldap's configuration.
    if (ldap_initialize(&roh, nullptr) != LDAP_SUCCESS || !roh) return auskunft;
    Sitzung ld(roh);
    const auto ende = Uhr::now() + frist;
    const int version = LDAP_VERSION3;
    // ldap_initialize has not connected yet, so a frist of 0 ends here before anything goes over
    // the network.
    const auto zeit = restzeit(ende);
    // Referrals would bind again elsewhere, without our say. The bind has the whole as its limit.
    if (!zeit ||
        ldap_set_option(ld.get(), LDAP_OPT_PROTOCOL_VERSION, &version) != LDAP_OPT_SUCCESS ||
        ldap_set_option(ld.get(), LDAP_OPT_REFERRALS, LDAP_OPT_OFF) != LDAP_OPT_SUCCESS ||
        ldap_set_option(ld.get(), LDAP_OPT_NETWORK_TIMEOUT, &*zeit) != LDAP_OPT_SUCCESS ||
        ldap_set_option(ld.get(), LDAP_OPT_TIMEOUT, &*zeit) != LDAP_OPT_SUCCESS)
        return auskunft;
    // The bind opens the connection, so the options above have to be set before it.
    // LDAP_SASL_QUIET rules out prompts.
    if (ldap_sasl_interactive_bind_s(ld.get(), nullptr, "GSSAPI", nullptr, nullptr, LDAP_SASL_QUIET,
                                     &sasl_antworten, nullptr) != LDAP_SUCCESS)
        return auskunft;
    auskunft.mail = mail_lesen(ld.get(), ende, prinzipal);
    // Both lookups share one deadline: the longer the mail search takes, the less remains for this
    // one.
    if (auskunft.mail) auskunft.autodiscover = autodiscover_lesen(ld.get(), ende);
    return auskunft;
}

}  // namespace kelvo::platform
