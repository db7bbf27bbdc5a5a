// The handler of Kel's desktop requests in the main window: polls the queue,
// carries out one request at a time and reports its outcome. It has no view
// of its own until a request needs the file picker.
import { useEffect, useRef, useState } from 'react';
import { api } from '../api/client';
import { Dateiwaehler } from '../komponenten/Dateiwaehler';
import { drucken } from '../komponenten/drucken';
import { auftragAusfuehren, auftragLesen, type Auftrag, type Umgebung, type Wahl, type Wahlmodus } from './auftraege';

const TAKT_MS = 800;

interface Picker {
  modus: Wahlmodus;
  ueberschrift: string;
  vorschlag?: string;
  fertig: (w: Wahl) => void;
}

export function Oberflaechenauftraege({ einstellungenOeffnen }: { einstellungenOeffnen: (abschnitt: unknown) => void }) {
  const [picker, setPicker] = useState<Picker | null>(null);
  const oeffnen = useRef(einstellungenOeffnen);
  oeffnen.current = einstellungenOeffnen;

  useEffect(() => {
    let weg = false;
    let belegt = false;
    let offen: Picker | null = null;
    const umgebung: Umgebung = {
      waehlen: (modus, ueberschrift, vorschlag) =>
        new Promise<Wahl>((fertig) => {
          offen = { modus, ueberschrift, vorschlag, fertig: (w) => { offen = null; setPicker(null); fertig(w); } };
          setPicker(offen);
        }),
      drucken: (titel, zeilen, text) => drucken(titel, zeilen, { text }),
      senden: (name, detail) => window.dispatchEvent(new CustomEvent(name, { detail })),
      einstellungenOeffnen: (a) => oeffnen.current(a),
    };
    // Every request of one hand-out is done in order: the queue marked them
    // all as waiting for the user, and none may be left without an outcome.
    const erledigen = async (liste: Auftrag[]) => {
      for (const a of liste) {
        const ergebnis = await auftragAusfuehren(a, umgebung);
        await api.desktopComplete(a.id, ergebnis).catch(() => {});
        if (weg) return;
      }
    };
    const takt = async () => {
      if (weg || belegt) return;
      belegt = true;
      try {
        const roh: unknown = await api.desktopRequests();
        const liste = Array.isArray(roh) ? roh.map(auftragLesen).filter((a): a is Auftrag => a !== null) : [];
        if (!weg && liste.length) await erledigen(liste);
      } catch {
        // the next tick asks again
      } finally {
        belegt = false;
      }
    };
    void takt();
    const uhr = window.setInterval(takt, TAKT_MS);
    return () => {
      weg = true;
      window.clearInterval(uhr);
      (offen as Picker | null)?.fertig(null);
    };
  }, []);

  if (!picker) return null;
  const zu = () => picker.fertig(null);
  return (
    <Dateiwaehler offen modus={picker.modus} heading={picker.ueberschrift} vorschlag={picker.vorschlag} showNative={false}
      onSchliessen={zu}
      onGewaehlt={(pfade) => picker.fertig({ pfade })}
      onFolderChosen={(ordner) => picker.fertig({ ordner })}
      onSpeichern={(ordner, name) => picker.fertig({ ordner, name })} />
  );
}
