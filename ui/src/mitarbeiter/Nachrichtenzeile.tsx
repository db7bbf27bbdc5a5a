// One row of the conversation: a message, a job card, a stored briefing, a summary's divider,
// sources or an approval card, as the chat panel shows it.

import { type ComponentProps } from 'react';
import { Antwortinhalt, Quellenblock } from './Antwortinhalt';
import { GespeicherterHinweis } from './Arbeitsplankarte';
import { Auftragskarte } from './Auftragskarte';
import { auftragDerNachricht, auftragskarteZeigen, bezugGleich, freigabeAusNachricht, type Nachricht, nachrichtSichtbar } from './chat';
import type { Chatzustand } from './chatzustand';
import { type Aktion, type Mailbezug } from './freigabe';
import { Freigabekarte } from './Freigabekarte';
import { Mailbezugkarte } from './Mailbezugkarte';
import { type Auftrag, liste } from './stand';

/** What every row of one conversation shares. */
export interface Zeilenlage {
  s: Chatzustand | null;
  gespraech: number;
  nachrichten: Nachricht[];
  aktionen: Aktion[];
  ersteLetzte: number | null;
  letzteZusammenfassung: number | null;
  neuesteKel: number | undefined;
  auftragVon: Map<number, Auftrag>;
  letzteAuftragsnachricht: Map<number, number>;
  themenmail: Mailbezug | null;
  arbeitet: boolean;
  freigabeWartet: boolean;
  bedienbar: boolean;
  antwortweg: ComponentProps<typeof Freigabekarte>['respond'];
  laden: () => Promise<void>;
  festSenden: (t: string) => void;
  wechseln: (neu: number) => void;
}

const zeit = (ms?: number) => (typeof ms === 'number' ? new Date(ms).toLocaleTimeString('de-DE', { hour: '2-digit', minute: '2-digit' }) : '');

export function Nachrichtenzeile({ n, z }: { n: Nachricht; z: Zeilenlage }) {
  const { s, gespraech, nachrichten, aktionen, ersteLetzte, letzteZusammenfassung, neuesteKel, auftragVon, letzteAuftragsnachricht,
    themenmail, arbeitet, freigabeWartet, bedienbar, antwortweg, laden, festSenden, wechseln } = z;
  if (!nachrichtSichtbar(n)) return null;
  const klasse = `ma-zeile${ersteLetzte !== null && n.id > ersteLetzte ? ' neu' : ''}${letzteZusammenfassung !== null && n.id < letzteZusammenfassung ? ' kelvo-alt' : ''}`;
  const jobId = n.rolle === 'job' ? auftragDerNachricht(n) : null;
  if (jobId !== null) {
    const j = auftragVon.get(jobId);
    if (!j) return <div key={n.id} className={klasse}>Der Arbeitsauftrag ist in diesem Verlauf nicht mehr verfügbar.</div>;
    if (letzteAuftragsnachricht.get(jobId) !== n.id || !auftragskarteZeigen(j)) return null;
    return <div key={n.id} className={klasse}><Auftragskarte auftrag={j} gespraech={gespraech} aktualisieren={() => void laden()} /></div>;
  }
  if (n.rolle === 'briefing' || n.rolle === 'wiedervorlagen') {
    return (
      <div key={n.id} className={klasse}>
        <small>Kel · {zeit(n.zeit)}</small>
        <GespeicherterHinweis rolle={n.rolle} inhalt={n.text} stand={s!} bedienbar={bedienbar} senden={festSenden} />
      </div>
    );
  }
  if (n.rolle === 'zusammenfassung') {
    const letzte = n.id === letzteZusammenfassung;
    return (
      <div key={n.id} className={klasse}>
        <div className="ma-trenner">{' Ab hier mit Zusammenfassung'}{letzte ? ` · ${nachrichten.filter((m) => m.id < n.id).length} ältere Nachrichten zusammengefasst` : ''}</div>
        <details>
          <summary>Was ich mir aus dem bisherigen Gespräch merke</summary>
          <Antwortinhalt text={n.text} vorschlaege={false} />
        </details>
      </div>
    );
  }
  if (n.rolle === 'quellen') return <div key={n.id} className={klasse}><Quellenblock text={n.text} /></div>;
  if (n.rolle === 'freigabe') {
    const gespeichert = freigabeAusNachricht(n.text);
    if (gespeichert) {
      const a = aktionen.find((x) => x.id === gespeichert.id) ?? { ...gespeichert, status: 'historisch' };
      const teil = String(a.werkzeug ?? '').split('.')[1];
      const verbindung = liste<{ kennung: string; name: string }>(s?.anbindungen).find((v) => v.kennung === teil)?.name;
      return <div key={n.id} className={klasse}><Freigabekarte a={a} verbindungName={verbindung} respond={antwortweg} /></div>;
    }
  }
  const du = n.rolle === 'nutzer';
  const weitere = liste<Mailbezug>(n.references).filter((r) => !bezugGleich(r, themenmail) && !bezugGleich(r, n.context));
  return (
    <div key={n.id} className={`${klasse} ${du ? 'du' : 'kel'}`}>
      <small>{du ? 'Du' : 'Kel'} · {zeit(n.zeit)}</small>
      {n.context && !bezugGleich(n.context, themenmail) && <Mailbezugkarte bezug={n.context} kompakt />}
      {weitere.map((r, i) => <Mailbezugkarte key={i} bezug={r} kompakt />)}
      <Antwortinhalt text={n.text} vorschlaege={!du && n.id === neuesteKel && !arbeitet} freigabeWartet={freigabeWartet} />
      {!du && liste<string>(n.journal).length > 0 && (
        <section className="ma-journal" aria-label="Laut Aktionsjournal">
          <small>Laut Aktionsjournal</small>
          <ul>{liste<string>(n.journal).map((z, i) => <li key={i}>{z}</li>)}</ul>
        </section>
      )}
      {liste<{ conversationId: number; title: string; account?: string; question?: string }>(n.topicLinks).map((l, i) => (
        <button key={i} type="button" className="ma-themenlink" onClick={() => wechseln(l.conversationId)}>
          <b>{l.title}</b> {l.account && <small>{l.account}</small>} {l.question && <small>{l.question}</small>}
        </button>
      ))}
    </div>
  );
}
