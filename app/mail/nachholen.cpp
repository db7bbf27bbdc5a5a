#include "app/mail/nachholen.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/text.hpp"

namespace kelvo::app {

namespace {

constexpr auto kAnspruchDauer = std::chrono::seconds(300);

}  // namespace

bool ist_signierter_anhang(std::string_view art, std::string_view name) {
    return platform::gleich_ohne_ascii_gross(art, "multipart/signed") ||
           platform::gleich_ohne_ascii_gross(name, "smime.p7m");
}

Nachholung nachholung_bestimmen(const MailDto& mail) {
    const bool signiert = std::any_of(mail.anhaenge.begin(), mail.anhaenge.end(),
                                      [](const AnhangDto& a) { return ist_signierter_anhang(a.art, a.name); });
    if ((mail.zeile.hasAttachments && mail.anhaenge.empty()) || signiert) return Nachholung::anhaenge;
    if (mail.html && mail.html->find("cid:") != std::string::npos) return Nachholung::nachricht;
    if (mail.zeile.anlass && mail.zeile.anlass->art == "termin" && !mail.zeile.anlass->einladung)
        return Nachholung::nachricht;
    return Nachholung::keine;
}

bool nachholung_beanspruchen(std::string_view konto, std::string_view id,
                             std::chrono::steady_clock::time_point jetzt) {
    static std::mutex m;
    static std::map<std::pair<std::string, std::string>, std::chrono::steady_clock::time_point>
        ansprueche;
    std::lock_guard l(m);
    std::erase_if(ansprueche, [&](const auto& e) {
        return std::chrono::duration_cast<std::chrono::seconds>(jetzt - e.second) >= kAnspruchDauer;
    });
    return ansprueche.emplace(std::pair{platform::klein_ascii(konto), std::string(id)}, jetzt)
        .second;
}

}  // namespace kelvo::app
