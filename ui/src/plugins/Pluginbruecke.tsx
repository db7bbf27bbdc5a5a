// The main window's side of the plugin bridge: starts it and asks the user,
// one question at a time in arrival order, before a plugin tool call that
// needs approval.
import { useEffect } from 'react';
import { Bestaetigungsdialog } from '../komponenten/Bestaetigungsdialog';
import { gedaechtnis, useSpeicher } from '../speicher/speicher';
import { pluginBrueckeStarten, type Pluginfrage } from './bruecke';
import { kalenderName, terminOrt, terminTitel, zeitpunktText, type Terminstand } from './verschiebung';

interface Wartend {
  nummer: number;
  frage: Pluginfrage;
  antworten: (ja: boolean) => void;
}

const schlange = gedaechtnis<Wartend[]>([]);
let gezaehlt = 0;

export function zustimmungFragen(frage: Pluginfrage): Promise<boolean> {
  return new Promise((antworten) => schlange.setzen([...schlange.lesen(), { nummer: ++gezaehlt, frage, antworten }]));
}

function Karte({ titel, t }: { titel: string; t: Terminstand }) {
  return (
    <section className="karte" aria-label={titel} style={{ flex: 1, minWidth: 0, padding: 12 }}>
      <h3>{titel}</h3>
      <div className="klein">{kalenderName(t)}</div>
      <div><strong>{terminTitel(t)}</strong></div>
      <dl>
        <dt>Ort</dt>
        <dd>{terminOrt(t)}</dd>
        <dt>Zeitpunkt</dt>
        <dd>{zeitpunktText(t)}</dd>
      </dl>
    </section>
  );
}

export function Verschiebungsvorschau({ zug }: { zug: { before?: Terminstand; after?: Terminstand; notifiesAttendees?: unknown } }) {
  return (
    <div style={{ overflow: 'auto', maxHeight: 'calc(90vh - 160px)' }}>
      <div style={{ display: 'flex', gap: 12 }}>
        <Karte titel="Alt" t={zug.before ?? {}} />
        <Karte titel="Neu" t={zug.after ?? {}} />
      </div>
      {zug.notifiesAttendees === true && <p>Teilnehmer erhalten eine Terminaktualisierung.</p>}
    </div>
  );
}

export function Pluginzustimmung() {
  const liste = useSpeicher(schlange);
  const erste = liste[0];
  if (!erste) return null;
  const { frage } = erste;
  const zug = frage.planningMove && typeof frage.planningMove === 'object' ? (frage.planningMove as Record<string, never>) : null;
  const antworten = (ja: boolean) => {
    schlange.setzen(schlange.lesen().filter((w) => w !== erste));
    erste.antworten(ja);
  };
  return (
    <Bestaetigungsdialog key={erste.nummer} icon="hand" gefahr={false} breite={zug ? 640 : 480}
      titel={zug ? 'Termin verschieben' : 'Das braucht deine Zustimmung'} bestaetigen="Zulassen" abbrechen="Ablehnen"
      onBestaetigen={() => antworten(true)} onAbbruch={() => antworten(false)}>
      <div className="klein">{`${frage.pluginName} · ${frage.werkzeug}`}</div>
      {zug ? <Verschiebungsvorschau zug={zug} /> : <p style={{ whiteSpace: 'pre-line' }}>{frage.text}</p>}
    </Bestaetigungsdialog>
  );
}

/** Mounted once in the main window. */
export function Pluginbruecke() {
  useEffect(() => pluginBrueckeStarten(zustimmungFragen), []);
  return <Pluginzustimmung />;
}
