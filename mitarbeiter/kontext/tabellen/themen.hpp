#pragma once

// The memory's topics (`gedaechtnis_themen`), the conversations in them
// (`gespraech_themen`) and the circles the local profile owns (`gedaechtnis_kreise`).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "store/sqlite.hpp"

namespace kelvo::kontext {

// A topic or circle: its id and title.
struct Benannt {
    std::int64_t id;
    std::string titel;
};

// The circle of the conversation's topic when the local profile owns it; none otherwise.
[[nodiscard]] Ergebnis<std::optional<std::int64_t>> eigener_kreis_lesen(store::Verbindung& v,
                                                                        std::int64_t gespraech);
// A new topic with the title and who wrote it (empty: the user); its id.
[[nodiscard]] Ergebnis<std::int64_t> thema_anlegen(store::Verbindung& v, std::string_view titel,
                                                   std::string_view herkunft = {});
// Who wrote the topic's title: empty for the user, else the outside text it came from; none for
// a row whose origin no stored row told.
[[nodiscard]] Ergebnis<std::optional<std::string>> themenherkunft_lesen(store::Verbindung& v,
                                                                        std::int64_t thema);
// The conversation joins the topic (a conversation without one so far).
[[nodiscard]] Ergebnis<void> gespraech_thema_eintragen(store::Verbindung& v, std::int64_t gespraech,
                                                       std::int64_t thema);
// The conversation moves into the topic.
[[nodiscard]] Ergebnis<void> gespraech_thema_setzen(store::Verbindung& v, std::int64_t gespraech,
                                                    std::int64_t thema);
// The conversation's topic; none without one.
[[nodiscard]] Ergebnis<std::optional<Benannt>> gespraech_thema_lesen(store::Verbindung& v,
                                                                     std::int64_t gespraech);
[[nodiscard]] Ergebnis<bool> thema_vorhanden(store::Verbindung& v, std::int64_t thema);
[[nodiscard]] Ergebnis<bool> thema_im_kreis(store::Verbindung& v, std::int64_t thema,
                                            std::int64_t kreis);
// Whether a job of the conversation is still open (waiting, running, asking, paused …).
[[nodiscard]] Ergebnis<bool> offene_arbeit_im_gespraech(store::Verbindung& v,
                                                        std::int64_t gespraech);
// The local profile's circles by id.
[[nodiscard]] Ergebnis<std::vector<Benannt>> eigene_kreise_laden(store::Verbindung& v);
// The circle's topics by id.
[[nodiscard]] Ergebnis<std::vector<Benannt>> themen_des_kreises_laden(store::Verbindung& v,
                                                                      std::int64_t kreis);

// Whether any job is still open, in any conversation.
[[nodiscard]] Ergebnis<bool> offene_arbeit_vorhanden(store::Verbindung& v);
// A circle of the local profile with the title, unless one has it already.
[[nodiscard]] Ergebnis<void> kreis_anlegen(store::Verbindung& v, std::string_view titel);
[[nodiscard]] Ergebnis<std::optional<std::int64_t>> kreis_mit_titel(store::Verbindung& v,
                                                                    std::string_view titel);
// Whether the local profile owns the circle.
[[nodiscard]] Ergebnis<bool> kreis_eigen(store::Verbindung& v, std::int64_t kreis);
// The topic and the rules and memories of its conversations move into the circle.
[[nodiscard]] Ergebnis<void> thema_kreis_setzen(store::Verbindung& v, std::int64_t thema,
                                                std::int64_t kreis);
[[nodiscard]] Ergebnis<void> wissen_kreis_setzen(store::Verbindung& v, std::int64_t thema,
                                                 std::int64_t kreis);
// The cached context states of the topic's conversations go.
[[nodiscard]] Ergebnis<void> kontextstaende_des_themas_loeschen(store::Verbindung& v,
                                                                std::int64_t thema);

}  // namespace kelvo::kontext
