// Everything the relay answers, read by every reader on this side: a token answer, the three
// feedback answers at any status, a refusal, a quarantine page, a Retry-After value and an
// address for the list. Readers may refuse, never crash; what they keep obeys their forms.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/relmora/anfrage.hpp"
#include "app/relmora/feedback.hpp"
#include "app/relmora/quarantaene.hpp"
#include "core/json.hpp"

using namespace kelvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)app::relmora_retry_after(std::string(text));
    if (auto pfad = app::quarantaene_listenpfad(1, std::string(text));
        pfad && pfad->find_first_of(" \r\n@") != std::string::npos)
        std::abort();
    auto wert = core::json::parse_ohne_doppelte(text);
    if (!wert) return 0;
    static const auto basis = core::Url::lesen("https://127.0.0.1:1/");
    const app::Relmoratokenform form{"rma", "rmrt"};
    if (auto t = app::relmora_tokenantwort_pruefen(form, *basis, *wert, 7, 1'700'000'000)) {
        if (!t->zugriff.gueltig_bis || *t->zugriff.gueltig_bis <= 1'700'000'000 ||
            t->zugriff.access_token.size() != 67)
            std::abort();
    }
    for (std::uint16_t status : {200, 302, 404, 422, 429, 503}) {
        app::RelmoraFeedbackAntwort a{.retry_after = 7200, .inhalt = *wert, .status = status};
        (void)app::relmora_faehigkeiten_lesen(a);
        auto v = app::relmora_vorschau_lesen("report-spam", a);
        if (v.at("ok").get<bool>()) {
            const auto& token = v.at("vorschau").at("action_token").get_ref<const std::string&>();
            if (token.empty() || token.size() > 4096) std::abort();
        }
        auto e = app::relmora_ergebnis_lesen("block-sender", a);
        if (e.at("ok").get<bool>() && e.at("ergebnis").at("state") != "blocked-sender" &&
            e.at("ergebnis").at("state") != "already-done")
            std::abort();
        auto f = app::relmora_feedback_fehlerobjekt(a);
        if (f.at("retry_after") != 3600) std::abort();
    }
    (void)app::relmora_aktionsfehler_text(*wert);
    (void)app::postfachauswahl_pruefen(*wert, std::string("chef@firma.de"));
    (void)app::postfachauswahl_pruefen(*wert, std::nullopt);
    return 0;
}
