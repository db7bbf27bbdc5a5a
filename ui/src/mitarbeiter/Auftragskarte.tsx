// One job of the conversation: state, stage progress, what comes next,
// and a retry when the core offers one.

import { useState } from 'react';
import { api } from '../api/client';
import { Icon } from '../komponenten/Icon';
import { vorschlagSenden } from './Antwortinhalt';
import { Mailbezugkarte } from './Mailbezugkarte';
import { type Auftrag, liste, text, zahl } from './stand';
import { auftragsstatus, auftragston, mehrzahl, schrittname } from './tafeln';

const GESTARTET = new Intl.DateTimeFormat('de-DE', { dateStyle: 'short', timeStyle: 'short' });
const WEITER = 'Ja, mach mit der nächsten Etappe weiter.';

export function Auftragskarte({ auftrag: j, gespraech, aktualisieren, jetzt = Date.now() }: { auftrag: Auftrag; gespraech: number; aktualisieren: () => void; jetzt?: number }) {
  const [laeuft, setLaeuft] = useState(false);
  const [fehler, setFehler] = useState('');
  const etappe = j.stage && typeof j.stage === 'object' ? j.stage : null;
  const erledigtePunkte = liste<string>(etappe?.completed);
  const offenePunkte = liste<string>(etappe?.remaining);
  const gesamt = erledigtePunkte.length + offenePunkte.length;
  const bestaetigt = zahl(j.completedActions);
  const schritte = liste<string>(j.steps);
  const weiter = text(etappe ? etappe.next : j.next);
  const icon = j.status === 'fehler' ? 'warning' : j.status === 'erledigt' ? 'check-circle' : j.status === 'stage_wait' || j.status === 'freigabe' ? 'hand' : 'clipboard-text';
  const abgeschlossen = j.status === 'erledigt' || j.status === 'abgebrochen';

  const erneut = async () => {
    setLaeuft(true);
    setFehler('');
    try {
      await api.agentRetryJob(j.id, gespraech);
      aktualisieren();
    } catch (e) {
      setFehler(String(e));
    } finally {
      setLaeuft(false);
    }
  };
  const naechsteEtappe = (
    <button type="button" className="ma-chip" onClick={() => vorschlagSenden(WEITER)}>Nächste Etappe starten</button>
  );

  return (
    <article id={`kelvo-job-${j.id}`} aria-label={`Arbeitsauftrag: ${j.title}`} className={`ma-auftrag ton-${auftragston(j.status)}`}>
      <header>
        <Icon name={icon} />
        <div>
          <b>{j.title}</b>
          <small>{(bestaetigt > 0 ? mehrzahl(bestaetigt, 'Änderung bestätigt', 'Änderungen bestätigt') : 'Noch keine bestätigte Änderung') + (etappe ? ` · Etappe ${zahl(etappe.number)}` : '')}</small>
        </div>
        <span className="ma-statuslabel">{auftragsstatus(j.status)}</span>
      </header>
      {(gesamt > 0 || (!etappe && j.status === 'erledigt')) && (() => {
        const erledigt = etappe ? erledigtePunkte.length : 1;
        const von = etappe ? gesamt : 1;
        return (
          <div className="ma-fortschritt" role="progressbar" aria-valuemin={0} aria-valuemax={von} aria-valuenow={erledigt} aria-label={`${erledigt} von ${von} Punkten erledigt`}>
            <div style={{ width: `${(erledigt / von) * 100}%` }} />
            <small>{`${erledigt} von ${von}`}</small>
          </div>
        );
      })()}
      {etappe ? (
        <>
          <h5>Bereits bearbeitet</h5>
          {erledigtePunkte.length ? <ul>{erledigtePunkte.map((p, i) => <li key={i}>{p}</li>)}</ul> : <p>Noch kein bestätigtes Teilergebnis.</p>}
          {!abgeschlossen && (
            <>
              {offenePunkte.length > 0 && (
                <>
                  <h5>Noch offen</h5>
                  <ul>{offenePunkte.map((p, i) => <li key={i}>{p}</li>)}</ul>
                </>
              )}
              {weiter && (
                <>
                  <h5>So geht es weiter</h5>
                  <p>{weiter}</p>
                </>
              )}
              {j.status === 'stage_wait' && (
                <>
                  <p>Der Stand bleibt gespeichert. Sag im Chat, ob ich weitermachen soll.</p>
                  {naechsteEtappe}
                </>
              )}
            </>
          )}
          {liste<string>(etappe.issues).length > 0 && (
            <>
              <h5>Zu klären</h5>
              <ul>{liste<string>(etappe.issues).map((p, i) => <li key={i}>{p}</li>)}</ul>
            </>
          )}
        </>
      ) : (
        weiter && j.status !== 'fehler' && !weiter.startsWith('Den ursprünglichen Auftrag anhand') && <p>{weiter}</p>
      )}
      {j.status === 'fehler' && text(j.error) && <p className="farbe-bad">{text(j.error)}</p>}
      {zahl(j.uncertainActions) > 0 && (
        <p>Eine Aktion wartet noch auf Bestätigung oder ihr Ergebnis muss geprüft werden. Sie wird nicht automatisch erneut ausgeführt.</p>
      )}
      {j.status === 'wartet' && zahl(j.retryAt) > jetzt && <p>Kel wartet kurz und versucht den nächsten Schritt automatisch erneut.</p>}
      <div className="ma-chips">
        {j.status === 'stage_wait' && !etappe && naechsteEtappe}
        {j.retryable && (
          <button type="button" className="ma-chip" disabled={laeuft} onClick={erneut}>{laeuft ? 'Wird fortgesetzt …' : 'Erneut versuchen'}</button>
        )}
      </div>
      {fehler && <p role="alert" className="farbe-bad">{fehler}</p>}
      <details>
        <summary>Auftragsdetails</summary>
        {j.context && <Mailbezugkarte bezug={j.context} />}
        <p>
          {bestaetigt === 0
            ? 'Bisher keine abgeschlossene Änderung protokolliert.'
            : bestaetigt === 1
              ? '1 Aktion ist als abgeschlossen protokolliert.'
              : `${bestaetigt} Aktionen sind als abgeschlossen protokolliert.`}
        </p>
        <p>{schritte.length ? `${schritte.length} Werkzeugschritte angefragt.` : 'Noch kein Werkzeugschritt angefragt.'}</p>
        {schritte.length > 0 && <ol>{schritte.map((s, i) => <li key={i}>{schrittname(s)}</li>)}</ol>}
        <small>
          {`Gestartet: ${typeof j.createdAt === 'number' ? GESTARTET.format(new Date(j.createdAt)) : '—'} · Referenz ${j.id}`}
          {etappe ? ` · ${zahl(etappe.stepsUsed)} von ${zahl(etappe.stepLimit)} Schritten genutzt` : ''}
        </small>
      </details>
    </article>
  );
}
