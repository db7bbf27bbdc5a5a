// The live panels an answer may hold: routines, background work and the
// work plan, drawn from the current co-worker state.

import { vorschlagSenden } from './Antwortinhalt';
import { Arbeitsplankarte } from './Arbeitsplankarte';
import type { Aktion } from './freigabe';
import { type Chatstand, liste, zahl, type Wissen } from './stand';
import { aktionsstatus, kurzzeit, mehrzahl } from './tafeln';

export function Routinen({ stand, senden = vorschlagSenden }: { stand: Chatstand; senden?: (t: string) => void }) {
  const wissen = liste<Wissen>(stand.wissen);
  const regeln = wissen.filter((w) => w.art === 'regel');
  const erinnerungen = wissen.filter((w) => w.art === 'erinnerung');
  const eintrag = (w: Wissen) => (
    <li key={w.id}>
      <span>{w.text}</span>
      <small>{[w.quelle, typeof w.zeit === 'number' ? kurzzeit(w.zeit) : ''].filter(Boolean).join(' · ')}</small>
      <button type="button" className="ma-chip" onClick={() => senden(`Vergiss bitte: „${w.text}“`)}>Vergessen</button>
    </li>
  );
  const persoenlichkeit = stand.einstellungen?.persoenlichkeit?.trim();
  return (
    <section className="ma-livetafel" aria-label="Meine Routinen">
      <h4>Meine Routinen</h4>
      <small>{`${mehrzahl(regeln.length, 'Routine', 'Routinen')} · ${mehrzahl(erinnerungen.length, 'Erinnerung', 'Erinnerungen')}`}</small>
      <h5>Routinen</h5>
      {regeln.length ? <ul>{regeln.map(eintrag)}</ul> : <p>Noch keine. Sag mir z. B. „Melde mir Versandbestätigungen“.</p>}
      <h5>Was ich mir gemerkt habe</h5>
      {erinnerungen.length ? <ul>{erinnerungen.map(eintrag)}</ul> : <p>Noch nichts gemerkt.</p>}
      {persoenlichkeit && (
        <>
          <h5>Meine Arbeitsweise</h5>
          <p>{persoenlichkeit}</p>
        </>
      )}
    </section>
  );
}

/** How full today's model budget is, 0 to 1, and whether it counts as full. */
export function budgetStand(aufrufe: number, limit: number): { anteil: number; voll: boolean } {
  const anteil = limit > 0 ? Math.min(1, Math.max(0, aufrufe / limit)) : 0;
  return { anteil, voll: anteil >= 0.9 };
}

export function Hintergrund({ stand, werkzeugName, senden = vorschlagSenden }: { stand: Chatstand; werkzeugName: (w: string) => string; senden?: (t: string) => void }) {
  const wartend = zahl(stand.wartend);
  const verbunden = stand.kelServer?.connected === true;
  const aktiv = stand.einstellungen?.aktiv === true;
  const aufrufe = zahl(stand.aufrufe);
  const limit = zahl(stand.einstellungen?.tageslimit);
  const budget = budgetStand(aufrufe, limit);
  const zuletzt = [...liste<Aktion>(stand.aktionen)].sort((a, b) => zahl(b.zeit) - zahl(a.zeit)).slice(0, 5);
  return (
    <section className="ma-livetafel" aria-label="Hintergrundarbeit">
      <h4>Hintergrundarbeit</h4>
      <p>
        {`${stand.status ?? ''} · ${wartend > 0 ? `${wartend} ${wartend === 1 ? 'Auftrag offen' : 'Aufträge offen'}` : 'Gerade nichts zu tun'}`}
        <span className="ma-chip">{verbunden ? 'ruht' : aktiv ? 'aktiv' : 'pausiert'}</span>
      </p>
      {verbunden && (
        <p>
          Mit dem Kel-Server arbeite ich dort; die Hintergrundarbeit auf diesem Rechner ruht: keine Prüfung neuer Mail, keine
          Routinen, Wiedervorlagen oder Briefings von hier. Aufträge, die du im Chat gibst oder freigibst, laufen weiter.
        </p>
      )}
      <h5>KI-Aufrufe heute</h5>
      <div className={`ma-balken-anzeige${budget.voll ? ' voll' : ''}`} role="meter" aria-valuemin={0} aria-valuemax={limit} aria-valuenow={aufrufe} aria-label="KI-Aufrufe heute">
        <div style={{ width: `${budget.anteil * 100}%` }} />
      </div>
      <small>{`${aufrufe} von ${limit}`}</small>
      <p>
        {stand.einstellungen?.proaktiv ? 'Zusätzliche Vorschläge eingeschaltet.' : 'Zusätzliche Vorschläge ausgeschaltet.'}
        {' Beauftragte Briefings und Wiedervorlagen folgen dem Hintergrundstatus.'}
      </p>
      <h5>Zuletzt</h5>
      {zuletzt.length ? (
        <ul>
          {zuletzt.map((a) => (
            <li key={a.id}>
              <span>{werkzeugName(a.werkzeug)}</span>
              <small>{`${kurzzeit(zahl(a.zeit))} · ${aktionsstatus(a.status)}`}</small>
            </li>
          ))}
        </ul>
      ) : (
        <p>Noch keine Arbeiten.</p>
      )}
      <div className="ma-chips">
        <button type="button" className="ma-chip" onClick={() => senden(aktiv ? 'Pausiere bitte deine Hintergrundarbeit.' : 'Setze deine Hintergrundarbeit bitte fort.')}>
          {aktiv ? 'Pausieren' : 'Fortsetzen'}
        </button>
        <button type="button" className="ma-chip" onClick={() => senden('Welche Routinen hast du dir gemerkt?')}>Meine Routinen</button>
        <button type="button" className="ma-chip" onClick={() => senden('Zeige meine Nachfragewünsche. Zu welchen Einstellungen fragst du später, gelegentlich oder nie wieder?')}>
          Gelegentliche Rückfragen
        </button>
      </div>
    </section>
  );
}

/** The panels for `LivestandKontext`: what an answer block of that name shows. */
export function livetafel(art: 'regeln' | 'hintergrund' | 'arbeitsplan', roh: unknown, werkzeugName: (w: string) => string) {
  const stand = roh as Chatstand;
  if (art === 'regeln') return <Routinen stand={stand} />;
  if (art === 'hintergrund') return <Hintergrund stand={stand} werkzeugName={werkzeugName} />;
  const archiviert = liste<{ id: number; archiviert?: boolean }>(stand.gespraeche).find((g) => g.id === stand.gespraech)?.archiviert === true;
  return <Arbeitsplankarte stand={stand} bedienbar={!!stand.modell && !archiviert} />;
}
