// The outbox view: waiting entries as a read-only list, the chosen entry
// with its reason and the two decisions.
import { useEffect, useState } from 'react';
import { api, fehlerText } from '../api/client';
import { toMail, type Mail } from '../api/hilfen';
import { Bestaetigungsdialog } from '../komponenten/Bestaetigungsdialog';
import { Nachrichtenliste } from './Nachrichtenliste';

/** What the user confirms before an order whose outcome at the provider is in doubt goes. */
export const VERWERFEN_TROTZ_UNKLARHEIT =
  'Kann bereits versendet sein – ob der Anbieter den Auftrag ausgeführt hat, ist nicht bestätigt. '
  + 'Bitte im Ordner „Gesendet“ oder beim Empfänger nachsehen. Verworfen wird er weder erneut gesendet noch weiter nachgeprüft.';

interface Eintrag {
  marke: string;
  account: string;
  an: string;
  betreff: string;
  text: string;
  eingereihtMs: number;
  haengt: boolean;
  versuche: number;
  fehler: string | null;
  background?: boolean;
  unklar?: boolean;
  /** Carried out right now: its claim says nothing of the outcome yet. */
  laeuft?: boolean;
}

/** An outbox entry as a list item. */
export function eintragZuMail(e: Eintrag): Mail {
  const m = toMail({
    id: e.marke, fromLabel: [e.account, e.an ? `an ${e.an}` : 'Auftrag'].filter(Boolean).join(' · '), subject: e.betreff,
    preview: String(e.text ?? '').slice(0, 90), receivedAt: e.eingereihtMs, isRead: !e.haengt,
  });
  m.initials = '↑';
  return m;
}

export function Postausgangsansicht({ stand, breite }: { stand: number; breite: number }) {
  const [eintraege, setEintraege] = useState<Eintrag[] | undefined>(undefined);
  const [gewaehlt, setGewaehlt] = useState<string | null>(null);
  const [zeile, setZeile] = useState('');
  const [runde, setRunde] = useState(0);
  const [rueckfrage, setRueckfrage] = useState<{ marke: string; laeuft: boolean } | null>(null);
  useEffect(() => {
    api.postausgang().then((l: Eintrag[]) => setEintraege((l ?? []).filter((e) => !e.background)), () => setEintraege([]));
  }, [stand, runde]);
  const e = eintraege?.find((x) => x.marke === gewaehlt);
  const verwerfen = (marke: string, trotzdem: boolean) =>
    api.postausgangVerwerfen(marke, trotzdem || undefined).then(
      () => { setGewaehlt(null); setRunde((n) => n + 1); },
      (g: unknown) => setZeile(fehlerText(g)),
    );
  const trotzdemVerwerfen = (marke: string) => {
    setRueckfrage({ marke, laeuft: true });
    void verwerfen(marke, true).finally(() => setRueckfrage(null));
  };
  return (
    <>
      <Nachrichtenliste offenId={gewaehlt} onOeffnen={(m) => { setGewaehlt(m.id); setZeile(''); }} mails={eintraege?.map(eintragZuMail)}
        titel="Postausgang" breite={breite} laedt={eintraege === undefined} notiz="" empfaenger={false} farben={{}} />
      <div className="kp-rechts">
        {!e ? (
          <div className="leerzustand">Ein Eintrag links zeigt hier Nachricht, Grund und die zwei Entscheidungen.</div>
        ) : (
          <article className="kp-lesebereich" aria-label="Auftrag">
            <h2>{e.betreff || '(ohne Betreff)'}</h2>
            <div>Von: {e.account}</div>
            {e.an && <div>an {e.an}</div>}
            <span className="kp-pille">{e.versuche} {e.versuche === 1 ? 'Versuch' : 'Versuche'}</span>
            <span className="kp-pille">{e.laeuft ? 'wird gerade ausgeführt' : e.haengt ? 'wartet auf dich' : 'geht mit dem nächsten Abgleich hinaus'}</span>
            {e.fehler && !e.laeuft && <div className={e.haengt ? 'kp-warnung' : 'kp-info'}>{e.fehler}</div>}
            <div className="kp-knopfreihe">
              <button className="knopf primaer" disabled={e.laeuft} onClick={() => api.postausgangErneut(e.marke).then(() => { setZeile('Wird erneut versucht — das Ergebnis zeigt der nächste Abgleich.'); setRunde((n) => n + 1); }, (g: unknown) => setZeile(fehlerText(g)))}>Erneut versuchen</button>
              <button className="knopf" disabled={e.laeuft} data-tip="Entfernt den Auftrag endgültig. Die Nachricht wird nicht gesendet." onClick={() => (e.unklar ? setRueckfrage({ marke: e.marke, laeuft: false }) : void verwerfen(e.marke, false))}>Verwerfen</button>
            </div>
            {zeile && <div role="status">{zeile}</div>}
            <div className="kp-klartext">{e.text ? e.text.split('\n').map((z, i) => <p key={i}>{z}</p>) : 'Dieser Auftrag trägt keinen Nachrichtentext.'}</div>
          </article>
        )}
      </div>
      {rueckfrage && (
        <Bestaetigungsdialog titel="Auftrag mit unklarem Ausgang verwerfen?" text={VERWERFEN_TROTZ_UNKLARHEIT}
          bestaetigen="Trotzdem verwerfen" laeuft={rueckfrage.laeuft}
          onAbbruch={() => setRueckfrage(null)} onBestaetigen={() => trotzdemVerwerfen(rueckfrage.marke)} />
      )}
    </>
  );
}
