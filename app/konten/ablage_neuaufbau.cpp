#include "app/konten/ablage_neuaufbau.hpp"

#include <cstdio>

#include "app/abgleich/suchpflege.hpp"
#include "app/konten/konten.hpp"
#include "app/laufzeit/hinweis.hpp"
#include "app/laufzeit/kernzustand.hpp"
#include "app/mail/versand/postausgang_nachlauf.hpp"
#include "core/zeit/zeit.hpp"
#include "store/ablagerettung.hpp"
#include "store/ablageschaden.hpp"

namespace kelvo::app {

namespace {

// A handle of the interface on the fresh file; it keeps the damaged one when that cannot open.
void neu_verbinden(core::Gesperrt<store::Store>& griff, bool als_leser,
                   const std::filesystem::path& datenordner) {
    auto neu = als_leser ? leser_oeffnen(datenordner, std::nullopt)
                         : store::store_open_in_data_dir(datenordner);
    if (!neu) {
        std::fprintf(stderr, "Neue Ablage: %s\n", neu.error().text().c_str());
        return;
    }
    if (auto z = griff.sperren()) **z = std::move(*neu);
}

}  // namespace

void ablage_neu_aufbauen(Betrieb& s, core::Laufzeit* laufzeit) {
    // Only the file that is there now: the start may have set a damaged one aside already.
    const auto datei = s.datenordner / "tarvex.db";
    if (!store::ablageschaden_bekannt(datei)) return;
    if (s.hinweis) hinweis_setzen(*s.hinweis, std::string(kAblageBeschaedigtHinweis));
    auto angehalten = kontenaufgaben_anhalten(s);
    std::optional<store::Ablagerettung> rettung;
    {
        // A pass that holds the core meets refused writes and ends soon.
        auto k = s.kern->sperren();
        if (!k) return;
        // A second report of the same file found it set aside by the first.
        if (!store::ablageschaden_bekannt(datei)) {
            k = std::unexpected(core::Vergiftet{});
            angehalten.clear();
            kontenaufgaben_beim_start(s);
            return;
        }
        // The core lets go of the damaged file before it is moved.
        if (auto leer = kern_oeffnen(std::nullopt)) kern_ersetzen(**k, std::move(*leer));
        auto r = store::ablage_beiseitelegen(s.datenordner, core::jetzt_ms());
        if (!r) {
            std::fprintf(stderr, "Beschädigte Ablage: %s\n", r.error().text().c_str());
            if (s.hinweis) hinweis_setzen(*s.hinweis, std::string(kNeuaufbauFehlgeschlagen));
            kern_wie_beim_start_einsetzen(s, **k);
            return;
        }
        rettung = std::move(*r);
        kern_wie_beim_start_einsetzen(s, **k);
        // The index of the damaged store opened anew for the fresh one; this notice says
        // what happened, the index task below only fills it.
        auto& index = (**k).api.index;
        if (auto v = search::suchindex_vermerk(index, suchindex_neuaufbau_vermerk);
            v && !v->empty()) {
            if (!search::suchindex_vermerken(index, suchindex_neuaufbau_vermerk, "") ||
                !search::suchindex_commit(index))
                std::fprintf(stderr, "Suchindex: Vermerk blieb stehen\n");
        }
    }
    // One lock at a time: no code holds the core and the reader at once.
    if (s.leser) neu_verbinden(*s.leser, true, s.datenordner);
    if (s.speicher && s.speicher != s.leser) neu_verbinden(*s.speicher, false, s.datenordner);
    if (s.versand && s.versand != s.leser) neu_verbinden(*s.versand, false, s.datenordner);
    if (s.volltext && s.volltext != s.leser) neu_verbinden(*s.volltext, false, s.datenordner);
    angehalten.clear();
    kontenaufgaben_beim_start(s);
    stand_erhoehen(s);
    // Sends a pass was carrying out are decided from the send journal; the rest go out.
    postausgang_beim_start(s, laufzeit);
    if (s.hinweis) hinweis_setzen(*s.hinweis, neuaufbau_hinweis(*rettung));
    if (laufzeit && s.hinweis)
        laufzeit->starten([kern = s.kern, hinweis = s.hinweis](std::stop_token stop) {
            suchindex_aufbau_aufgabe(stop, *kern, *hinweis);
        });
    if (auto pass = sync_now(s, laufzeit); !pass)
        std::fprintf(stderr, "Abgleich nach dem Neuaufbau: %s\n", pass.error().c_str());
    stand_erhoehen(s);
}

}  // namespace kelvo::app
