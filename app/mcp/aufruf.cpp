/*
 * Carries a tool call from an outside client to its answer. The call is admitted first and gets
 * the current stamp, then its arguments are checked, then the user is asked if need be, and only
 * then does the work run in the pool, where the admission is repeated with that stamp. The answer
 * travels through callbacks, so the caller's thread does not wait for the user. An open question
 * sits in a shared registry and leaves it by an answer, by the end of the call or by an apply that
 * empties the registry.
 */
#include "app/mcp/aufruf.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <exception>
#include <utility>

#include "app/dateien/dateiname.hpp"
#include "app/laufzeit/im_betrieb.hpp"
#include "app/mcp/katalog.hpp"
#include "app/werkzeuge/anhaenge/anhaenge.hpp"
#include "app/werkzeugruf/argumente.hpp"
#include "app/werkzeugruf/pool.hpp"
#include "app/werkzeugruf/rueckfrage.hpp"
#include "app/werkzeugruf/werkzeugruf.hpp"
#include "core/base64url.hpp"
#include "core/json_felder.hpp"
#include "core/utf8.hpp"
#include "platform/utf8.hpp"
#include "platform/zufall.hpp"

namespace kelvo::app {

namespace {

using Json = nlohmann::json;
using Umgebung = std::shared_ptr<const McpUmgebung>;

// A core tool after its question (when it needs one): the outside callers' one road, with the
// grant check as its admission.
McpErgebnis kernwerkzeug_ausfuehren(const McpUmgebung& u, const werkzeugruf::KernWerkzeug& karte,
                                    const Json& argumente, std::uint64_t stempel) {
    // State, name and stamp are copied into the admission, so it does not depend on u or karte
    // living on.
    auto zustand = u.zustand;
    const std::string werkzeug(karte.name);
    auto zulassung = std::make_shared<const werkzeugruf::Werkzeugzulassung>(
        [zustand, werkzeug, stempel]() -> std::optional<werkzeugruf::Poolergebnis> {
            // A result returned here ends the call with the refusal; nullopt lets it through.
            // Passing the first admission's stamp lets the check notice settings applied while a
            // question was open.
            if (auto z = mcp_werkzeug_zulassen(*zustand, werkzeug, true, stempel); !z)
                return std::unexpected(std::move(z.error()));
            return std::nullopt;
        });
    // The file tools are never granted over MCP; the admission has refused them.
    return werkzeugruf::werkzeugruf_verteilen(
        *u.betrieb, *u.laufzeit, karte, argumente, std::move(zulassung),
        [] { return abgewiesen("Dieses Werkzeug wird nicht über MCP angeboten."); });
}

}  // namespace

void mcp_tool_call(std::shared_ptr<const McpUmgebung> u, std::string name, Json argumente,
                   McpFertig fertig, McpAufrufende ende) {
    // No stamp exists yet, hence the false and 0. The value returned here goes with the call into
    // the later checks.
    auto zulassung = mcp_werkzeug_zulassen(*u->zustand, name, false, 0);
    if (!zulassung) return fertig(std::unexpected(std::move(zulassung.error())));
    const auto stempel = *zulassung;
    // MCP's own tools take over the whole call, including its answer and its end; the steps below
    // are for core tools only.
    if (const auto* eigen = werkzeugruf::mcp_karte_finden(name))
        return eigen->mcp(u, std::move(argumente), stempel, std::move(fertig), ende);
    const auto* zeile = werkzeugruf::kern_werkzeugdefinition_finden(name);
    if (!zeile) return fertig(abgewiesen("Unbekanntes Werkzeug."));
    // Before any question: the user is never asked to approve a call that cannot run.
    if (auto p = werkzeugruf::kernaufruf_pruefen(name, argumente); !p)
        return fertig(std::unexpected(std::move(p.error())));
    bool direkt = false;
    {
        // The block frees the settings lock before the tool runs or a question is put, as both can
        // take long.
        auto e = u->zustand->einstellungen.sperren();
        if (!e) return fertig(abgewiesen(kMcpKernUnklar));
        direkt = mcp_direkt_erlaubt((*e)->config.automatisch, name, argumente);
    }
    // The card is a row of the static table: its address stays valid.
    auto ausfuehren = [u, zeile, argumente, stempel, fertig] {
        // This can run long after mcp_tool_call has returned, from the question's callback, so the
        // lambda holds copies rather than references.
        mcp_im_pool(u, fertig, [u, zeile, argumente, stempel] {
            return kernwerkzeug_ausfuehren(*u, *zeile, argumente, stempel);
        });
    };
    // A question is skipped for two separate reasons: the settings approve this call, or the tool
    // never needs one.
    if (direkt || !mcp_bestaetigung(*zeile)) return ausfuehren();
    werkzeugruf::Fragefakten fakten;
    // The facts only enrich the question. Without a reader, or with its lock refused, they stay
    // empty and the question is still put.
    if (u->betrieb->leser)
        if (auto leser = u->betrieb->leser->sperren())
            fakten = werkzeugruf::fragefakten_laden(**leser, name, argumente);
    auto text = werkzeugruf::werkzeug_rueckfrage_volltext(name, argumente, fakten);
    mcp_bestaetigung_abwarten(u, std::move(text), name, argumente, ende,
                              [fertig, ausfuehren](std::expected<void, std::string> ja) {
                                  // A refusal, a full registry and a failed mark all arrive here
                                  // as an error and become the call's answer.
                                  if (!ja) return fertig(abgewiesen(ja.error()));
                                  ausfuehren();
                              });
}

void mcp_im_pool(const std::shared_ptr<const McpUmgebung>& u, McpFertig fertig,
                 std::function<McpErgebnis()> arbeit) {
    u->laufzeit->starten([fertig = std::move(fertig), arbeit = std::move(arbeit)] {
        McpErgebnis r;
        // A throwing job still yields an answer; otherwise the client would wait for one that
        // never comes.
        try {
            r = arbeit();
        } catch (const std::exception& e) {
            r = abgewiesen(std::string("Der Aufruf brach ab: ") + e.what());
        }
        // Called outside the try, so an exception from the answer itself is not taken for a failed
        // job and answered a second time.
        fertig(std::move(r));
    });
}

// A mark that is already gone is no error, since an answer and the end of the call can both lead
// here.
void mcp_rueckfrage_entfernen(McpZustand& zustand, const std::string& marke) {
    std::optional<McpRueckfrage> weg;
    if (auto r = zustand.rueckfragen.sperren()) {
        auto it = (*r)->find(marke);
        if (it == (*r)->end()) return;
        weg.emplace(std::move(it->second));
        (*r)->erase(it);
    }
    // Released outside the lock: its sender refuses on the way out.
}

void mcp_bestaetigung_abwarten(const Umgebung& u, std::string text, std::string werkzeug,
                               Json argumente, const McpAufrufende& ende,
                               std::function<void(std::expected<void, std::string>)> weiter) {
    // The mark is both the key in the registry and the name under which the question is answered.
    auto marke = platform::zufallsschluessel_erzeugen();
    if (!marke) return weiter(std::unexpected(marke.error().text()));
    std::shared_ptr<Antwortkanal> kanal;
    {
        auto r = u->zustand->rueckfragen.sperren();
        if (!r) return weiter(std::unexpected(std::string(kMcpKernUnklar)));
        // Counted under the same lock as the insert below, so two calls at once cannot both take
        // the last place.
        if ((*r)->size() >= kHoechstRueckfragen)
            return weiter(std::unexpected(std::string("Zu viele offene MCP-Rückfragen.")));
        // The answer may come under the registry's lock (an apply empties
        // it), so the call goes on from the pool.
        kanal =
            std::make_shared<Antwortkanal>([u, m = *marke, weiter = std::move(weiter)](bool ja) {
                u->laufzeit->starten([u, m, ja, weiter] {
                    // The entry goes before the call continues, so a question already decided is
                    // no longer listed while its tool runs.
                    mcp_rueckfrage_entfernen(*u->zustand, m);
                    if (ja) return weiter({});
                    weiter(std::unexpected(std::string(kMcpAbgelehnt)));
                });
            });
        (*r)->insert_or_assign(
            *marke, McpRueckfrage{*marke, ++u->zustand->rueckfragen_gezaehlt, std::move(werkzeug),
                                  std::move(text), std::move(argumente), Antwortsender(kanal)});
    }
    // When the call ends early, the channel is told first that nobody listens. Removing the entry
    // destroys its sender, which refuses on the way out, and that refusal must find the receiver
    // gone.
    if (ende)
        ende([zustand = u->zustand, kanal, m = *marke] {
            kanal->empfaenger_weg();
            mcp_rueckfrage_entfernen(*zustand, m);
        });
}

// Three conditions must hold: the tool permits automatic runs at all, the user has listed exactly
// this name, and the tool's own rule accepts these arguments. An unknown name gives false.
bool mcp_direkt_erlaubt(const std::vector<std::string>& automatisch, std::string_view name,
                        const Json& argumente) {
    const auto* karte = werkzeugruf::kern_werkzeugdefinition_finden(name);
    if (!karte || karte->automatik == werkzeugruf::McpAutomatik::Nie) return false;
    if (std::find(automatisch.begin(), automatisch.end(), name) == automatisch.end()) return false;
    return werkzeugruf::mcp_automatik_greift(*karte, argumente);
}

std::expected<std::vector<std::string>, std::string> empfaengerliste_lesen(const Json& elemente) {
    std::vector<std::string> aus;
    for (const auto& e : elemente) {
        // The limit counts bytes, not characters: 320 pass, 321 do not. One bad entry refuses the
        // whole list, while an empty list gives an empty result.
        if (!e.is_string() || e.get_ref<const std::string&>().size() > 320)
            return std::unexpected(std::string("Ungültiger Empfänger."));
        aus.push_back(e.get<std::string>());
    }
    return aus;
}

std::string mcp_speicherfrage_text(const core::Attachment& anhang, std::string_view ordner,
                                   std::string_view dateiname) {
    // The attachment's own name comes from the received mail and goes through sicherer_dateiname
    // before it is shown.
    return fmt::format(
        "Den Mailanhang „{}“ ({}) als „{}“ im Ordner „{}“ speichern? Die Datei stammt aus einer "
        "empfangenen Nachricht. Eine vorhandene Datei wird nicht überschrieben.",
        sicherer_dateiname(anhang.filename), dateigroesse_text(anhang.size), dateiname, ordner);
}

AppResult<McpAnhanginhalt> mcp_anhang_laden(const McpUmgebung& u, const Anhangbezug& anhang,
                                            std::string_view werkzeug, std::uint64_t stempel) {
    // The grant is checked again right before loading, so after a withdrawal no attachment is
    // read.
    if (auto z = mcp_werkzeug_zulassen(*u.zustand, werkzeug, true, stempel); !z)
        return std::unexpected(std::move(z.error()));
    auto daten = anhang_bytes_laden(*u.betrieb, anhang);
    // The loader reports plain text; it is wrapped here so that both failures of this function
    // have the same error type.
    if (!daten) return std::unexpected(AppError::ungueltig(std::move(daten.error())));
    return McpAnhanginhalt{(*daten)->inhaltstyp, (*daten)->daten};
}

}  // namespace kelvo::app
