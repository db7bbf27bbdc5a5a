#!/usr/bin/env bash
# The layer check against planted trees: each case builds a small root in a
# temporary folder (this checkout's folder order, the werkzeugruf library's
# sibling parts, the planted file) and checks the verdict and the message.
set -uo pipefail
quelle=${1:-$(cd "$(dirname "$0")/.." && pwd)}
pruefer=$quelle/scripts/schichten_pruefen.sh
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Whether the check refuses other openers of tarvex.db or only names them.
streng=$(sed -n 's/^oeffnen_streng=\([01]\)$/\1/p' "$pruefer")

# file | its content | exit code | what the output must hold
faelle=(
  'app/laufzeit/betrieb.hpp|#pragma once\n#include "app/mail/versand/uebernahme.hpp"|1|app/laufzeit/betrieb.hpp:2: app/laufzeit bindet app/mail/versand/uebernahme.hpp ein'
  'app/mail/versand/versand.cpp|#include "app/mail/versand/versand.hpp"\n#include "app/laufzeit/betrieb.hpp"|0|  app/mail -> app/laufzeit'
  'app/komposition/mime_test.cpp|#include "app/konten/konten.hpp"|1|app/komposition/mime_test.cpp:1: app/komposition bindet app/konten/konten.hpp ein'
  'app/laufzeit/testdata/test_kern.hpp|#include "app/abgleich/abgleich.hpp"|1|app/laufzeit/testdata/test_kern.hpp:1: app/laufzeit bindet app/abgleich/abgleich.hpp ein'
  'app/arbeitsplatz/arbeitsplatz.cpp|#include "app/werkzeugruf/zustaendigkeit.hpp"|0|Schichten: in Ordnung'
  'app/pim/termine.cpp|#include "app/arbeitsplatz/arbeitsplatz.hpp"|1|app/pim/termine.cpp:1: app/pim bindet app/arbeitsplatz/arbeitsplatz.hpp ein'
  'store/mail/ordner.cpp|  #  include "app/laufzeit/kern.hpp"|1|store/mail/ordner.cpp:1: store bindet app/laufzeit/kern.hpp ein'
  'shell/mail/postfach.cpp|#include "store/store.hpp"|1|shell/mail/postfach.cpp bindet store/ ein; die Shell erreicht tarvex.db nur über app/:'
  'shell/mail/postfach_test.cpp|#include "store/store.hpp"|0|Schichten: in Ordnung'
  "mitarbeiter/chat/senden.cpp|auto s = store::store_open_in_data_dir(ordner);|$streng|mitarbeiter/chat/senden.cpp:1:auto s = store::store_open_in_data_dir(ordner);"
  'shell/start.cpp|auto s = store::store_open_in_data_dir(ordner);|0|Schichten: in Ordnung'
  'shell/pim/pimbefehle.cpp|#include "app/pim/pimaenderungen.hpp"\n#include "app/pim/termine_intern.hpp"|1|shell/pim/pimbefehle.cpp:2: bindet app/pim/termine_intern.hpp ein; nur app/ bindet *_intern.hpp ein'
  'mitarbeiter/verteiler/verteiler.cpp|#include "app/mail/mail_aendern_intern.hpp"|1|mitarbeiter/verteiler/verteiler.cpp:1: bindet app/mail/mail_aendern_intern.hpp ein; nur app/ bindet *_intern.hpp ein'
  'app/werkzeugruf/mailwerkzeuge.cpp|#include "app/mail/mail_aendern_intern.hpp"|0|Schichten: in Ordnung'
  'mitarbeiter/speicher/gedaechtnis/wissen.cpp|#include "mitarbeiter/speicher/speicher.hpp"\n#include "mitarbeiter/lauf/lauf.hpp"|1|mitarbeiter/speicher/gedaechtnis/wissen.cpp:2: mitarbeiter/speicher bindet mitarbeiter/lauf/lauf.hpp ein'
  'mitarbeiter/speicher/speicher_test.cpp|#include "mitarbeiter/testdata/test_verarbeitung.hpp"|0|Schichten: in Ordnung'
  'mitarbeiter/skills/skills.cpp|#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"|1|mitarbeiter/skills/skills.cpp:1: mitarbeiter/skills bindet mitarbeiter/werkzeuge/werkzeugregister.hpp ein'
  'mitarbeiter/skills/skillkatalog.cpp|#include "mitarbeiter/dienste/dataloader.hpp"|1|mitarbeiter/skills/skillkatalog.cpp:1: mitarbeiter/skills bindet mitarbeiter/dienste/dataloader.hpp ein'
  'mitarbeiter/werkzeuge/werkzeugregister.cpp|#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"\n#include "mitarbeiter/verteiler/werkzeugbestand.hpp"|1|mitarbeiter/werkzeuge/werkzeugregister.cpp:2: mitarbeiter/werkzeuge bindet mitarbeiter/verteiler/werkzeugbestand.hpp ein'
  'mitarbeiter/werkzeuge/arbeitsbereich_karten.hpp|#include "mitarbeiter/arbeitsbereich/arbeitsbereich.hpp"|1|mitarbeiter/werkzeuge/arbeitsbereich_karten.hpp:1: mitarbeiter/werkzeuge bindet mitarbeiter/arbeitsbereich/arbeitsbereich.hpp ein'
  'mitarbeiter/werkzeuge/mitarbeiterkarte_test.cpp|#include "mitarbeiter/verteiler/testdata/test_verteiler.hpp"|0|Schichten: in Ordnung'
  'mitarbeiter/werkzeuge/testdata/test_werkzeuge.hpp|#include "mitarbeiter/skills/skills.hpp"\n#include "mitarbeiter/speicher/speicher.hpp"|0|  mitarbeiter/werkzeuge -> mitarbeiter/skills'
  'mitarbeiter/aufbau/kel_einstellungen.cpp|#include "mitarbeiter/lauf/mindestfenster.hpp"|1|mitarbeiter/aufbau/kel_einstellungen.cpp:1: mitarbeiter/aufbau bindet mitarbeiter/lauf/mindestfenster.hpp ein'
  'mitarbeiter/aufbau/aufbau.hpp|#include "mitarbeiter/anhaenge/anhangwerkzeuge.hpp"|1|mitarbeiter/aufbau/aufbau.hpp:1: mitarbeiter/aufbau bindet mitarbeiter/anhaenge/anhangwerkzeuge.hpp ein'
  'mitarbeiter/aufbau/aufbau_test.cpp|#include "mitarbeiter/testdata/test_verarbeitung.hpp"|0|Schichten: in Ordnung'
  'mitarbeiter/aufbau/testdata/test_aufbau.hpp|#include "mitarbeiter/verteiler/werkzeugbestand.hpp"|1|mitarbeiter/aufbau/testdata/test_aufbau.hpp:1: mitarbeiter/aufbau bindet mitarbeiter/verteiler/werkzeugbestand.hpp ein'
  'mitarbeiter/werkzeuge/werkzeugregister.cpp|#include "mitarbeiter/aufbau/aufbau.hpp"|1|mitarbeiter/werkzeuge/werkzeugregister.cpp:1: mitarbeiter/werkzeuge bindet mitarbeiter/aufbau/aufbau.hpp ein'
  'mitarbeiter/aufbau/aufbau_test.cpp|#include "mitarbeiter/werkzeuge/testdata/test_werkzeuge.hpp"\n#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"|0|  mitarbeiter/aufbau -> mitarbeiter/werkzeuge'
  'mitarbeiter/anhaenge/anhangwerkzeuge.cpp|#include "mitarbeiter/aufbau/kel_einstellungen.hpp"|0|  mitarbeiter/anhaenge -> mitarbeiter/aufbau'
  'mitarbeiter/dokumente/buerodokumente_test.cpp|#include "mitarbeiter/werkzeuge/testdata/test_koerper.hpp"|0|  mitarbeiter/dokumente -> mitarbeiter/werkzeuge'
  'mitarbeiter/dokumente/buerodokumente.cpp|#include "mitarbeiter/lauf/verarbeitung.hpp"|1|mitarbeiter/dokumente/buerodokumente.cpp:1: mitarbeiter/dokumente bindet mitarbeiter/lauf/verarbeitung.hpp ein'
  'mitarbeiter/anhaenge/anhangwerkzeuge.cpp|#include "mitarbeiter/dokumente/arbeitsdokumente.hpp"|1|mitarbeiter/anhaenge/anhangwerkzeuge.cpp:1: mitarbeiter/anhaenge bindet mitarbeiter/dokumente/arbeitsdokumente.hpp ein'
  'mitarbeiter/chat/stand.cpp|#include "mitarbeiter/uebersicht/uebersicht.hpp"|1|mitarbeiter/chat/stand.cpp:1: mitarbeiter/chat bindet mitarbeiter/uebersicht/uebersicht.hpp ein'
  'mitarbeiter/entscheidung/entscheidung.cpp|#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"|1|mitarbeiter/entscheidung/entscheidung.cpp:1: mitarbeiter/entscheidung bindet mitarbeiter/werkzeuge/werkzeugregister.hpp ein'
  'mitarbeiter/mail/anhaenge.hpp|#include "mitarbeiter/arbeit/ablauf.hpp"|1|mitarbeiter/mail/anhaenge.hpp:1: mitarbeiter/mail bindet mitarbeiter/arbeit/ablauf.hpp ein'
  'mitarbeiter/mail/mailbezug.cpp|#include "mitarbeiter/vorschau/aktionsvorschau.hpp"|1|mitarbeiter/mail/mailbezug.cpp:1: mitarbeiter/mail bindet mitarbeiter/vorschau/aktionsvorschau.hpp ein'
  'mitarbeiter/mail/test_mail.hpp|#include "mitarbeiter/verteiler/testdata/test_verteiler.hpp"|1|mitarbeiter/mail/test_mail.hpp:1: mitarbeiter/mail bindet mitarbeiter/verteiler/testdata/test_verteiler.hpp ein'
  'mitarbeiter/vorschau/vorbereitung.hpp|#include "mitarbeiter/lauf/kel_einstellungen.hpp"|1|mitarbeiter/vorschau/vorbereitung.hpp:1: mitarbeiter/vorschau bindet mitarbeiter/lauf/kel_einstellungen.hpp ein'
  'mitarbeiter/vorschau/aktionsvorschau.cpp|#include "mitarbeiter/dateien/dateiplaene.hpp"|1|mitarbeiter/vorschau/aktionsvorschau.cpp:1: mitarbeiter/vorschau bindet mitarbeiter/dateien/dateiplaene.hpp ein'
  'mitarbeiter/dateien/dateiplanfreigabe.cpp|#include "mitarbeiter/verteiler/werkzeugbestand.hpp"|1|mitarbeiter/dateien/dateiplanfreigabe.cpp:1: mitarbeiter/dateien bindet mitarbeiter/verteiler/werkzeugbestand.hpp ein'
  'mitarbeiter/dateien/testdata/test_dateiplaene.hpp|#include "mitarbeiter/testdata/test_verarbeitung.hpp"|1|mitarbeiter/dateien/testdata/test_dateiplaene.hpp:1: mitarbeiter/dateien bindet mitarbeiter/testdata/test_verarbeitung.hpp ein'
  'mitarbeiter/dateien/dateiplanfreigabe.cpp|#include "mitarbeiter/vorschau/aktionsvorschau.hpp"\n#include "mitarbeiter/mail/mailbezug.hpp"\n#include "mitarbeiter/entscheidung/entscheidung.hpp"|0|  mitarbeiter/dateien -> mitarbeiter/mail'
  'mitarbeiter/lauf/freigabeschritt.cpp|#include "mitarbeiter/dateien/dateiplaene.hpp"\n#include "mitarbeiter/vorschau/vorbereitung.hpp"|0|  mitarbeiter -> mitarbeiter/dateien'
  'mitarbeiter/antwortbedingungen/bedingungen.cpp|#include "mitarbeiter/lauf/automatik.hpp"|1|mitarbeiter/antwortbedingungen/bedingungen.cpp:1: mitarbeiter/antwortbedingungen bindet mitarbeiter/lauf/automatik.hpp ein'
  'mitarbeiter/antwortbedingungen/bedingungen.cpp|#include "mitarbeiter/speicher/vollzugriff.hpp"\n#include "mitarbeiter/werkzeuge/argumente.hpp"|0|  mitarbeiter/antwortbedingungen -> mitarbeiter/werkzeuge'
  'mitarbeiter/freigabe/aktionsjournal.cpp|#include "mitarbeiter/verteiler/werkzeugbestand.hpp"|1|mitarbeiter/freigabe/aktionsjournal.cpp:1: mitarbeiter/freigabe bindet mitarbeiter/verteiler/werkzeugbestand.hpp ein'
  'mitarbeiter/freigabe/freigaben_test.cpp|#include "mitarbeiter/chat/eingang.hpp"|1|mitarbeiter/freigabe/freigaben_test.cpp:1: mitarbeiter/freigabe bindet mitarbeiter/chat/eingang.hpp ein'
  'mitarbeiter/ablauf/ablauf.cpp|#include "mitarbeiter/freigabe/etappen.hpp"|1|mitarbeiter/ablauf/ablauf.cpp:1: mitarbeiter/ablauf bindet mitarbeiter/freigabe/etappen.hpp ein'
  'mitarbeiter/freigabe/etappen.cpp|#include "mitarbeiter/ablauf/ablauf.hpp"\n#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"|0|  mitarbeiter/freigabe -> mitarbeiter/ablauf'
  'mitarbeiter/kalender_chat/kalenderfakten_test.cpp|#include "mitarbeiter/verteiler/werkzeugbestand.hpp"|1|mitarbeiter/kalender_chat/kalenderfakten_test.cpp:1: mitarbeiter/kalender_chat bindet mitarbeiter/verteiler/werkzeugbestand.hpp ein'
  'mitarbeiter/freigabe/aktionsjournal.cpp|#include "mitarbeiter/kalender_chat/kalenderfakten.hpp"|1|mitarbeiter/freigabe/aktionsjournal.cpp:1: mitarbeiter/freigabe bindet mitarbeiter/kalender_chat/kalenderfakten.hpp ein'
  'mitarbeiter/internet/internet.cpp|#include "mitarbeiter/chat/eingang.hpp"|1|mitarbeiter/internet/internet.cpp:1: mitarbeiter/internet bindet mitarbeiter/chat/eingang.hpp ein'
  'mitarbeiter/internet/internet_test.cpp|#include "mitarbeiter/testdata/test_verarbeitung.hpp"|0|Schichten: in Ordnung'
  'mitarbeiter/arbeitsbereich/arbeitsbereich.cpp|#include "mitarbeiter/verteiler/werkzeugbestand.hpp"|1|mitarbeiter/arbeitsbereich/arbeitsbereich.cpp:1: mitarbeiter/arbeitsbereich bindet mitarbeiter/verteiler/werkzeugbestand.hpp ein'
  'mitarbeiter/arbeitsbereich/besprechung.hpp|#include "mitarbeiter/buero/buero.hpp"|1|mitarbeiter/arbeitsbereich/besprechung.hpp:1: mitarbeiter/arbeitsbereich bindet mitarbeiter/buero/buero.hpp ein'
  'mitarbeiter/arbeitsbereich/arbeitsbereich_test.cpp|#include "mitarbeiter/verteiler/testdata/test_verteiler.hpp"|0|Schichten: in Ordnung'
  'mitarbeiter/arbeitsbereich/testdata/test_umgebung.hpp|#include "mitarbeiter/lauf/verarbeitung.hpp"|1|mitarbeiter/arbeitsbereich/testdata/test_umgebung.hpp:1: mitarbeiter/arbeitsbereich bindet mitarbeiter/lauf/verarbeitung.hpp ein'
  'mitarbeiter/arbeitsbereich/arbeitsbereich_test.cpp|#include "mitarbeiter/mail/test_mail.hpp"\n#include "mitarbeiter/internet/internet.hpp"|0|  mitarbeiter/arbeitsbereich -> mitarbeiter/internet'
  'mitarbeiter/buero/buero.cpp|#include "mitarbeiter/lauf/verarbeitung.hpp"|1|mitarbeiter/buero/buero.cpp:1: mitarbeiter/buero bindet mitarbeiter/lauf/verarbeitung.hpp ein'
  'mitarbeiter/buero/buero_test.cpp|#include "mitarbeiter/testdata/test_verarbeitung.hpp"|0|Schichten: in Ordnung'
  'mitarbeiter/buero/testdata/test_buero.hpp|#include "mitarbeiter/chat/eingang.hpp"|1|mitarbeiter/buero/testdata/test_buero.hpp:1: mitarbeiter/buero bindet mitarbeiter/chat/eingang.hpp ein'
  'mitarbeiter/buero/buero_fuzz.cpp|#include "mitarbeiter/arbeitsbereich/besprechung.hpp"\n#include "mitarbeiter/freigabe/belege.hpp"|0|  mitarbeiter/buero -> mitarbeiter/arbeitsbereich'
  'mitarbeiter/lauf/werkzeugschritt.cpp|#include "mitarbeiter/buero/buero.hpp"|0|  mitarbeiter -> mitarbeiter/buero'
  'mitarbeiter/rueckfragen/rueckfragen.cpp|#include "mitarbeiter/lauf/verarbeitung.hpp"|1|mitarbeiter/rueckfragen/rueckfragen.cpp:1: mitarbeiter/rueckfragen bindet mitarbeiter/lauf/verarbeitung.hpp ein'
  'mitarbeiter/rueckfragen/rueckfragen_test.cpp|#include "mitarbeiter/chateingang/eingang.hpp"|1|mitarbeiter/rueckfragen/rueckfragen_test.cpp:1: mitarbeiter/rueckfragen bindet mitarbeiter/chateingang/eingang.hpp ein'
  'mitarbeiter/rueckfragen/testdata/test_rueckfragen.hpp|#include "mitarbeiter/arbeit/einstellungen_speichern.hpp"|1|mitarbeiter/rueckfragen/testdata/test_rueckfragen.hpp:1: mitarbeiter/rueckfragen bindet mitarbeiter/arbeit/einstellungen_speichern.hpp ein'
  'mitarbeiter/buero/buero.cpp|#include "mitarbeiter/rueckfragen/rueckfragen.hpp"|1|mitarbeiter/buero/buero.cpp:1: mitarbeiter/buero bindet mitarbeiter/rueckfragen/rueckfragen.hpp ein'
  'mitarbeiter/rueckfragen/rueckfragen.cpp|#include "mitarbeiter/aufbau/kel_einstellungen.hpp"\n#include "mitarbeiter/buero/buero.hpp"|0|  mitarbeiter/rueckfragen -> mitarbeiter/aufbau'
  'mitarbeiter/chat/rueckfragen_eingang_test.cpp|#include "mitarbeiter/rueckfragen/testdata/test_rueckfragen.hpp"|0|  mitarbeiter/chat -> mitarbeiter/rueckfragen'
  'mitarbeiter/anfrage/modellanfrage.cpp|#include "mitarbeiter/lauf/lauf.hpp"|1|mitarbeiter/anfrage/modellanfrage.cpp:1: mitarbeiter/anfrage bindet mitarbeiter/lauf/lauf.hpp ein'
  'mitarbeiter/anfrage/gedaechtnissuche.hpp|#include "mitarbeiter/umgebung/arbeitsumgebung.hpp"|1|mitarbeiter/anfrage/gedaechtnissuche.hpp:1: mitarbeiter/anfrage bindet mitarbeiter/umgebung/arbeitsumgebung.hpp ein'
  'mitarbeiter/anfrage/mindestfenster.cpp|#include "mitarbeiter/rueckfragen/rueckfragen.hpp"\n#include "mitarbeiter/aufbau/aufbau.hpp"|0|  mitarbeiter/anfrage -> mitarbeiter/rueckfragen'
  'mitarbeiter/umgebung/arbeitsumgebung.hpp|#include "mitarbeiter/verteiler/verteiler.hpp"|1|mitarbeiter/umgebung/arbeitsumgebung.hpp:1: mitarbeiter/umgebung bindet mitarbeiter/verteiler/verteiler.hpp ein'
  'mitarbeiter/umgebung/kernsperre_test.cpp|#include "mitarbeiter/testdata/test_verarbeitung.hpp"|0|Schichten: in Ordnung'
  'mitarbeiter/umgebung/arbeitsumgebung.cpp|#include "mitarbeiter/anfrage/modellanfrage.hpp"\n#include "mitarbeiter/aufbau/aufbau.hpp"|0|  mitarbeiter/umgebung -> mitarbeiter/anfrage'
  'mitarbeiter/chateingang/eingang.cpp|#include "mitarbeiter/chat/senden.hpp"|1|mitarbeiter/chateingang/eingang.cpp:1: mitarbeiter/chateingang bindet mitarbeiter/chat/senden.hpp ein'
  'mitarbeiter/chateingang/ignoriert.hpp|#include "mitarbeiter/themen/themen.hpp"|1|mitarbeiter/chateingang/ignoriert.hpp:1: mitarbeiter/chateingang bindet mitarbeiter/themen/themen.hpp ein'
  'mitarbeiter/chateingang/eingang_test.cpp|#include "mitarbeiter/lauf/initiative.hpp"|1|mitarbeiter/chateingang/eingang_test.cpp:1: mitarbeiter/chateingang bindet mitarbeiter/lauf/initiative.hpp ein'
  'mitarbeiter/chateingang/testdata/test_eingang.hpp|#include "mitarbeiter/testdata/test_verarbeitung.hpp"|1|mitarbeiter/chateingang/testdata/test_eingang.hpp:1: mitarbeiter/chateingang bindet mitarbeiter/testdata/test_verarbeitung.hpp ein'
  'mitarbeiter/chateingang/sendedienste.hpp|#include "mitarbeiter/umgebung/arbeitsumgebung.hpp"\n#include "mitarbeiter/internet/internet.hpp"|0|  mitarbeiter/chateingang -> mitarbeiter/umgebung'
  'mitarbeiter/kel_server/auftrag.hpp|#include "mitarbeiter/chat/senden.hpp"|1|mitarbeiter/kel_server/auftrag.hpp:1: mitarbeiter/kel_server bindet mitarbeiter/chat/senden.hpp ein'
  'mitarbeiter/kel_server/laeufe.cpp|#include "mitarbeiter/themen/themen.hpp"|1|mitarbeiter/kel_server/laeufe.cpp:1: mitarbeiter/kel_server bindet mitarbeiter/themen/themen.hpp ein'
  'mitarbeiter/kel_server/laeufe_test.cpp|#include "mitarbeiter/arbeit/schleife.hpp"|1|mitarbeiter/kel_server/laeufe_test.cpp:1: mitarbeiter/kel_server bindet mitarbeiter/arbeit/schleife.hpp ein'
  'mitarbeiter/kel_server/testdata/test_kel_server.hpp|#include "mitarbeiter/testdata/test_verarbeitung.hpp"|1|mitarbeiter/kel_server/testdata/test_kel_server.hpp:1: mitarbeiter/kel_server bindet mitarbeiter/testdata/test_verarbeitung.hpp ein'
  'mitarbeiter/kel_server/anlagen.cpp|#include "mitarbeiter/chateingang/textdateien.hpp"\n#include "mitarbeiter/anfrage/modellanfrage.hpp"|0|  mitarbeiter/kel_server -> mitarbeiter/chateingang'
  'mitarbeiter/themen/themenrouting.cpp|#include "mitarbeiter/lauf/arbeitshilfen.hpp"|1|mitarbeiter/themen/themenrouting.cpp:1: mitarbeiter/themen bindet mitarbeiter/lauf/arbeitshilfen.hpp ein'
  'mitarbeiter/themen/themen.hpp|#include "mitarbeiter/folgefragen/folgefragen.hpp"|1|mitarbeiter/themen/themen.hpp:1: mitarbeiter/themen bindet mitarbeiter/folgefragen/folgefragen.hpp ein'
  'mitarbeiter/themen/themen_test.cpp|#include "mitarbeiter/testdata/test_themen.hpp"|0|Schichten: in Ordnung'
  'mitarbeiter/themen/themenfrage.cpp|#include "mitarbeiter/kel_server/kel_server.hpp"\n#include "mitarbeiter/chateingang/eingang.hpp"|0|  mitarbeiter/themen -> mitarbeiter/kel_server'
  'mitarbeiter/folgefragen/folgefragen.cpp|#include "mitarbeiter/lauf/verarbeitung.hpp"|1|mitarbeiter/folgefragen/folgefragen.cpp:1: mitarbeiter/folgefragen bindet mitarbeiter/lauf/verarbeitung.hpp ein'
  'mitarbeiter/folgefragen/folgefragen_test.cpp|#include "mitarbeiter/arbeit/einstellungen_speichern.hpp"|1|mitarbeiter/folgefragen/folgefragen_test.cpp:1: mitarbeiter/folgefragen bindet mitarbeiter/arbeit/einstellungen_speichern.hpp ein'
  'mitarbeiter/folgefragen/testdata/test_folgefragen.hpp|#include "mitarbeiter/chat/stand.hpp"|1|mitarbeiter/folgefragen/testdata/test_folgefragen.hpp:1: mitarbeiter/folgefragen bindet mitarbeiter/chat/stand.hpp ein'
  'mitarbeiter/folgefragen/folgefragen.cpp|#include "mitarbeiter/themen/themen.hpp"\n#include "mitarbeiter/chateingang/ignoriert.hpp"|0|  mitarbeiter/folgefragen -> mitarbeiter/themen'
  'mitarbeiter/lauf/modellschritt.cpp|#include "mitarbeiter/folgefragen/folgefragen.hpp"\n#include "mitarbeiter/kel_server/kel_server.hpp"|0|  mitarbeiter -> mitarbeiter/folgefragen'
  'mitarbeiter/lauf/modellschritt.cpp|#include "mitarbeiter/evaluation/pruefzyklus.hpp"|1|mitarbeiter/lauf/modellschritt.cpp:1: mitarbeiter bindet mitarbeiter/evaluation/pruefzyklus.hpp ein'
  'mitarbeiter/chat/stand_test.cpp|#include "mitarbeiter/evaluation/steuerung.hpp"|1|mitarbeiter/chat/stand_test.cpp:1: mitarbeiter/chat bindet mitarbeiter/evaluation/steuerung.hpp ein'
  'mitarbeiter/arbeit/schleife.cpp|#include "mitarbeiter/lauf/verarbeitung.hpp"|1|mitarbeiter/arbeit/schleife.cpp:1: mitarbeiter/arbeit bindet mitarbeiter/lauf/verarbeitung.hpp ein'
  'mitarbeiter/arbeit/schleife_test.cpp|#include "mitarbeiter/testdata/test_verarbeitung.hpp"|0|Schichten: in Ordnung'
  'mitarbeiter/arbeit/gedaechtnis/gedaechtnis_testhilfen.hpp|#include "mitarbeiter/verteiler/werkzeugbestand.hpp"|1|mitarbeiter/arbeit/gedaechtnis/gedaechtnis_testhilfen.hpp:1: mitarbeiter/arbeit bindet mitarbeiter/verteiler/werkzeugbestand.hpp ein'
  'mitarbeiter/arbeit/auftraege.hpp|#include "mitarbeiter/chat/stand.hpp"|1|mitarbeiter/arbeit/auftraege.hpp:1: mitarbeiter/arbeit bindet mitarbeiter/chat/stand.hpp ein'
  'mitarbeiter/arbeit/befehle.cpp|#include "mitarbeiter/kel_server/laeufe.hpp"\n#include "mitarbeiter/chateingang/eingang.hpp"|0|  mitarbeiter/arbeit -> mitarbeiter/kel_server'
  'mitarbeiter/briefing/tagesbriefing.cpp|#include "mitarbeiter/arbeit/briefingtag.hpp"|0|  mitarbeiter/briefing -> mitarbeiter/arbeit'
  'mitarbeiter/briefing/tagesbriefing.cpp|#include "mitarbeiter/arbeitsplan/wiedervorlagen.hpp"|1|mitarbeiter/briefing/tagesbriefing.cpp:1: mitarbeiter/briefing bindet mitarbeiter/arbeitsplan/wiedervorlagen.hpp ein'
  'mitarbeiter/briefing/tagesbriefing.hpp|#include "mitarbeiter/lauf/verarbeitung.hpp"|1|mitarbeiter/briefing/tagesbriefing.hpp:1: mitarbeiter/briefing bindet mitarbeiter/lauf/verarbeitung.hpp ein'
  'mitarbeiter/briefing/tagesbriefing_test.cpp|#include "mitarbeiter/testdata/test_verarbeitung.hpp"|0|Schichten: in Ordnung'
  'mitarbeiter/briefing/testdata/test_arbeitsplan.hpp|#include "mitarbeiter/chat/stand.hpp"|1|mitarbeiter/briefing/testdata/test_arbeitsplan.hpp:1: mitarbeiter/briefing bindet mitarbeiter/chat/stand.hpp ein'
  'mitarbeiter/briefing/tagesbriefing.cpp|#include "mitarbeiter/antwortbedingungen/wiedervorlage.hpp"\n#include "mitarbeiter/kel_server/kel_server.hpp"|0|  mitarbeiter/briefing -> mitarbeiter/antwortbedingungen'
  'mitarbeiter/arbeitsplan/wiedervorlagen.cpp|#include "mitarbeiter/lauf/verarbeitung.hpp"|1|mitarbeiter/arbeitsplan/wiedervorlagen.cpp:1: mitarbeiter/arbeitsplan bindet mitarbeiter/lauf/verarbeitung.hpp ein'
  'mitarbeiter/arbeitsplan/briefingplan.hpp|#include "mitarbeiter/chat/stand.hpp"|1|mitarbeiter/arbeitsplan/briefingplan.hpp:1: mitarbeiter/arbeitsplan bindet mitarbeiter/chat/stand.hpp ein'
  'mitarbeiter/arbeitsplan/bedingungen_test.cpp|#include "mitarbeiter/testdata/test_verarbeitung.hpp"|0|Schichten: in Ordnung'
  'mitarbeiter/arbeitsplan/testdata/test_wiedervorlagen.hpp|#include "mitarbeiter/verteiler/werkzeugbestand.hpp"|1|mitarbeiter/arbeitsplan/testdata/test_wiedervorlagen.hpp:1: mitarbeiter/arbeitsplan bindet mitarbeiter/verteiler/werkzeugbestand.hpp ein'
  'mitarbeiter/arbeitsplan/arbeitsplanwerkzeuge.cpp|#include "mitarbeiter/briefing/tagesbriefing.hpp"\n#include "mitarbeiter/umgebung/arbeitsumgebung.hpp"|0|  mitarbeiter/arbeitsplan -> mitarbeiter/briefing'
  'mitarbeiter/arbeitsplan/wiedervorlagen_test.cpp|#include "mitarbeiter/briefing/testdata/test_arbeitsplan.hpp"|0|  mitarbeiter/arbeitsplan -> mitarbeiter/briefing'
  'mitarbeiter/chat/stand.cpp|#include "mitarbeiter/arbeitsplan/wiedervorlagen.hpp"\n#include "mitarbeiter/briefing/tagesbriefing.hpp"|0|  mitarbeiter/chat -> mitarbeiter/arbeitsplan'
  'mitarbeiter/chat/senden.cpp|#include "mitarbeiter/verteiler/verteiler.hpp"|1|mitarbeiter/chat/senden.cpp:1: mitarbeiter/chat bindet mitarbeiter/verteiler/verteiler.hpp ein'
  'mitarbeiter/chat/stand.hpp|#include "mitarbeiter/lauf/verarbeitung.hpp"|1|mitarbeiter/chat/stand.hpp:1: mitarbeiter/chat bindet mitarbeiter/lauf/verarbeitung.hpp ein'
  'mitarbeiter/chat/senden_test.cpp|#include "mitarbeiter/testdata/test_verarbeitung.hpp"|0|Schichten: in Ordnung'
  'mitarbeiter/chat/testdata/test_chat.hpp|#include "mitarbeiter/verteiler/werkzeugbestand.hpp"|1|mitarbeiter/chat/testdata/test_chat.hpp:1: mitarbeiter/chat bindet mitarbeiter/verteiler/werkzeugbestand.hpp ein'
  'mitarbeiter/verteiler/verteiler.cpp|#include "mitarbeiter/chat/senden.hpp"\n#include "mitarbeiter/arbeit/schleife.hpp"|0|  mitarbeiter/verteiler -> mitarbeiter/chat'
  'mitarbeiter/verteiler/verteiler.cpp|#include "mitarbeiter/lauf/verarbeitung.hpp"|1|mitarbeiter/verteiler/verteiler.cpp:1: mitarbeiter/verteiler bindet mitarbeiter/lauf/verarbeitung.hpp ein'
  'mitarbeiter/verteiler/verteiler.hpp|#include "mitarbeiter/lauf/lauf.hpp"|1|mitarbeiter/verteiler/verteiler.hpp:1: mitarbeiter/verteiler bindet mitarbeiter/lauf/lauf.hpp ein'
  'mitarbeiter/verteiler/verteiler_test.cpp|#include "mitarbeiter/testdata/test_verarbeitung.hpp"|0|Schichten: in Ordnung'
  'mitarbeiter/verteiler/testdata/test_verteiler.hpp|#include "mitarbeiter/lauf/verdichtung.hpp"|1|mitarbeiter/verteiler/testdata/test_verteiler.hpp:1: mitarbeiter/verteiler bindet mitarbeiter/lauf/verdichtung.hpp ein'
  'mitarbeiter/lauf/werkzeugschritt.cpp|#include "mitarbeiter/verteiler/verteiler.hpp"\n#include "mitarbeiter/verteiler/aufbau_einsetzen.hpp"|0|  mitarbeiter -> mitarbeiter/verteiler'
  'mitarbeiter/testdata/test_verarbeitung.hpp|#include "mitarbeiter/evaluation/faelle.hpp"|1|mitarbeiter/testdata/test_verarbeitung.hpp:1: mitarbeiter bindet mitarbeiter/evaluation/faelle.hpp ein'
  'mitarbeiter/evaluation/pruefzyklus.cpp|#include "mitarbeiter/arbeit/schleife.hpp"\n#include "mitarbeiter/lauf/schrittpruefung.hpp"|0|  mitarbeiter/evaluation -> mitarbeiter'
  'mitarbeiter/evaluation/steuerung.cpp|#include "mitarbeiter/desktop/oberflaechenauftraege.hpp"|1|mitarbeiter/evaluation/steuerung.cpp:1: mitarbeiter/evaluation bindet mitarbeiter/desktop/oberflaechenauftraege.hpp ein'
  'mitarbeiter/uebersicht/uebersicht.cpp|#include "mitarbeiter/lauf/verarbeitung.hpp"\n#include "mitarbeiter/desktop/oberflaechenauftraege.hpp"|0|  mitarbeiter/uebersicht -> mitarbeiter/desktop'
  'mitarbeiter/lauf/verarbeitung.cpp|#include "mitarbeiter/speicher/speicher.hpp"\n#include "mitarbeiter/kontext/gedaechtnis.hpp"|0|  mitarbeiter -> mitarbeiter/speicher'
  'mitarbeiter/kontext/tabellen/themen.cpp|#include "mitarbeiter/kontext/gedaechtnis.hpp"|1|mitarbeiter/kontext/tabellen/themen.cpp:1:#include "mitarbeiter/kontext/gedaechtnis.hpp"'
  'mitarbeiter/kontext/tabellen/themen.hpp|#include "mitarbeiter/speicher/speicher.hpp"|1|der Speicherraum steht darunter'
  'mitarbeiter/kontext/tabellen/stand.cpp|#include "mitarbeiter/kontext/tabellen/abfrage.hpp"\n#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"|0|Schichten: in Ordnung'
  'mitarbeiter/themen/themen_test.cpp|#include "mitarbeiter/lauf/verarbeitung.hpp"|1|mitarbeiter/themen/themen_test.cpp:1: mitarbeiter/themen bindet mitarbeiter/lauf/verarbeitung.hpp ein'
  'mitarbeiter/themen/themen.cpp|#include "mitarbeiter/testdata/test_themen.hpp"|1|mitarbeiter/themen/themen.cpp:1: mitarbeiter/themen bindet mitarbeiter/testdata/test_themen.hpp ein'
  'mitarbeiter/themen/testdata/test_themenwerkstatt.hpp|#include "mitarbeiter/testdata/test_verarbeitung.hpp"|1|mitarbeiter/themen/testdata/test_themenwerkstatt.hpp:1: mitarbeiter/themen bindet mitarbeiter/testdata/test_verarbeitung.hpp ein'
  'mitarbeiter/themen/themenrouting_test.cpp|#include "mitarbeiter/testdata/test_themen.hpp"\n#include "mitarbeiter/verteiler/testdata/test_verteiler.hpp"|0|  mitarbeiter/themen -> mitarbeiter'
  'mitarbeiter/gedaechtnissuche/gedaechtnissuche.cpp|#include "mitarbeiter/anfrage/modellanfrage.hpp"|1|mitarbeiter/gedaechtnissuche/gedaechtnissuche.cpp:1: mitarbeiter/gedaechtnissuche bindet mitarbeiter/anfrage/modellanfrage.hpp ein'
  'mitarbeiter/gedaechtnissuche/einbettung.cpp|#include "mitarbeiter/aufbau/kel_einstellungen.hpp"|1|mitarbeiter/gedaechtnissuche/einbettung.cpp:1: mitarbeiter/gedaechtnissuche bindet mitarbeiter/aufbau/kel_einstellungen.hpp ein'
  'mitarbeiter/speicher/gedaechtnis/vektoren.cpp|#include "mitarbeiter/gedaechtnissuche/vektorvorrat.hpp"|1|mitarbeiter/speicher/gedaechtnis/vektoren.cpp:1: mitarbeiter/speicher bindet mitarbeiter/gedaechtnissuche/vektorvorrat.hpp ein'
  'mitarbeiter/gedaechtnissuche/gedaechtnissuche.cpp|auto a = v.vorbereiten("SELECT rowid FROM gedaechtnis_vektoren WHERE raum=?1");|1|mitarbeiter/gedaechtnissuche/gedaechtnissuche.cpp:1: SQL ausserhalb der Speicherräume'
  'mitarbeiter/anfrage/modellanfrage.cpp|#include "mitarbeiter/gedaechtnissuche/gedaechtnisdienste.hpp"\n#include "mitarbeiter/speicher/gedaechtnis/vektoren.hpp"|0|  mitarbeiter/anfrage -> mitarbeiter/gedaechtnissuche'
  'mitarbeiter/arbeit/gedaechtnisstand.cpp|auto t = v.vorbereiten("SELECT id,titel FROM gedaechtnis_themen WHERE kreis=? ORDER BY id");|1|mitarbeiter/arbeit/gedaechtnisstand.cpp:1: SQL ausserhalb der Speicherräume'
  'mitarbeiter/chat/stand.cpp|if (auto r = db.verbindung.ausfuehren("UPDATE arbeit SET status=\x27wartet\x27 WHERE id=?1"); !r) {}|1|mitarbeiter/chat/stand.cpp:1: SQL ausserhalb der Speicherräume'
  'mitarbeiter/lauf/lauf.cpp|const std::string sql =\n    "SELECT " + spalten + " FROM " + tabelle + " WHERE account=? AND id=?";|1|mitarbeiter/lauf/lauf.cpp:2: SQL ausserhalb der Speicherräume'
  'mitarbeiter/antwortbedingungen/bedingungen.cpp|auto a = mail.vorbereiten(\n    "SELECT m.id FROM messages m JOIN folders f ON f.account=m.account "\n    "ORDER BY m.id LIMIT 1");|1|mitarbeiter/antwortbedingungen/bedingungen.cpp:2: SQL'
  'mitarbeiter/werkzeuge/nachschlagen.cpp|    "DELETE FROM aufgaben WHERE id=?1"|1|mitarbeiter/werkzeuge/nachschlagen.cpp:1: SQL'
  'mitarbeiter/briefing/tagesbriefing.cpp|    "INSERT OR IGNORE INTO meta(id,wert) VALUES(?1,?2)"|1|mitarbeiter/briefing/tagesbriefing.cpp:1: SQL'
  'app/abgleich/abgleich.cpp|(void)db.stapel("PRAGMA cache_size = " + std::to_string(n));|1|app/abgleich/abgleich.cpp:1: SQL'
  'shell/mail/postfach.cpp|a = "WITH RECURSIVE j(n) AS (SELECT 1) SELECT n FROM j";|1|shell/mail/postfach.cpp:1: SQL'
  'store/mail/ordner.cpp|auto a = store.db().vorbereiten("SELECT id FROM folders WHERE account=?1");|0|Schichten: in Ordnung'
  'mitarbeiter/speicher/auftraege/warteschlange.cpp|return ausfuehren(db, "UPDATE arbeit SET status=\x27wartet\x27 WHERE status=\x27budget\x27");|0|Schichten: in Ordnung'
  'mitarbeiter/kontext/tabellen/themen.cpp|auto a = v.vorbereiten("SELECT id,titel FROM gedaechtnis_themen WHERE kreis=?");|0|Schichten: in Ordnung'
  'app/linkschutz/datenbank.cpp|"CREATE TABLE IF NOT EXISTS urls (hash BLOB PRIMARY KEY)"|0|Schichten: in Ordnung'
  'mitarbeiter/chat/stand_test.cpp|ASSERT_TRUE(db.stapel("UPDATE arbeit SET status=\x27fehler\x27 WHERE id=1"));|0|Schichten: in Ordnung'
  'mitarbeiter/arbeit/gedaechtnis/gedaechtnis_testhilfen.hpp|v.stapel("DELETE FROM gedaechtnis_abschnitte WHERE id=1");|0|Schichten: in Ordnung'
  'shell/e2e/konten_e2e.cpp|sqlite("SELECT value FROM account_settings WHERE key=\x27x\x27");|0|Schichten: in Ordnung'
  'standards/mail/ordner.cpp|auto b = imap::Befehl("SELECT").quoted(o);\nreturn t.starts_with("SELECT ") or t.starts_with("EXAMINE ");|0|Schichten: in Ordnung'
  'mitarbeiter/kel_server/abgleich.cpp|auto a = anfrage_bauen(zugang, "DELETE", pfad);\nconst char* k = "BEGIN:VCALENDAR";|0|Schichten: in Ordnung'
  'mitarbeiter/chat/senden.cpp|constexpr std::string_view kText = "Update verfügbar: bitte neu starten. Select all from the list.";|0|Schichten: in Ordnung'
)

fehler=0
nr=0
for fall in "${faelle[@]}"; do
  IFS='|' read -r datei inhalt code erwartet <<< "$fall"
  nr=$((nr + 1))
  wurzel=$tmp/$nr
  mkdir -p "$wurzel"
  cp "$quelle/CMakeLists.txt" "$wurzel/"
  awk '/^set\(KELVO_FOLDERS/{an=1; sub(/^set\(KELVO_FOLDERS/, "")}
       an{z=$0; ende=sub(/\).*/, "", z); print z; if (ende) exit}' "$quelle/CMakeLists.txt" |
    tr -s ' \t' '\n' | sed '/^$/d' | while read -r o; do mkdir -p "$wurzel/$o"; done
  cp "$quelle/app/werkzeugruf/CMakeLists.txt" "$wurzel/app/werkzeugruf/"
  mkdir -p "$wurzel/$(dirname "$datei")"
  printf '%b\n' "$inhalt" > "$wurzel/$datei"
  ausgabe=$(bash "$pruefer" "$wurzel" 2>&1)
  bekam=$?
  if [[ $bekam != "$code" ]] || ! grep -qF -- "$erwartet" <<< "$ausgabe"; then
    echo "Fall $datei: Ende $bekam (erwartet $code), Ausgabe ohne »$erwartet«:" >&2
    echo "$ausgabe" >&2
    fehler=1
  fi
done

# A folder the order names but the tree lacks is a fault of the order.
wurzel=$tmp/ohne
mkdir -p "$wurzel"
cp "$quelle/CMakeLists.txt" "$wurzel/"
ausgabe=$(bash "$pruefer" "$wurzel" 2>&1)
if [[ $? != 1 ]] || ! grep -qxF 'KELVO_FOLDERS nennt platform, den es nicht gibt' <<< "$ausgabe"; then
  echo "Fehlende Ordner: $ausgabe" >&2
  fehler=1
fi

# The real tree passes.
if ! ausgabe=$(bash "$pruefer" "$quelle" 2>&1); then
  echo "Der Baum selbst: $ausgabe" >&2
  fehler=1
fi
exit $fehler
