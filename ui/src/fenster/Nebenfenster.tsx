// Secondary windows that show one piece of work: the mail window, the
// compose window and the shell they share with the notes and editor windows.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { api, fehlerText } from '../api/client';
import { anhangBearbeiten, anhangOeffnen } from '../api/oeffnen';
import type { Mail } from '../api/hilfen';
import { Icon } from '../komponenten/Icon';
import { Linkbereich } from '../komponenten/Linkpruefung';
import { Dokumentbetrachter } from '../dokumente/Dokumentbetrachter';
import type { Quelle } from '../dokumente/betrachter';
import { Lesebereich } from '../mail/Lesebereich';
import { mailAusAntwort } from '../mail/speicher';
import { Verfassen } from '../mail/Verfassen';
import { MODI, startrecordLesen, type Modus, type Startrecord } from '../mail/verfassen';

export const STAND_MS = 1_000;
export const WEG = 'Diese Nachricht gibt es nicht mehr.';
export const ZWISCHENSTAND_WEG = 'Der Zwischenstand dieses Fensters ist nicht mehr da — bitte im Hauptfenster neu beginnen.';

/** One column filling the window. */
export function Fensterhuelle({ art, children }: { art: string; children: ReactNode }) {
  return (
    <div className="fensterhuelle" data-fenster={art} style={{ display: 'flex', flexDirection: 'column', height: '100vh', fontSize: 14, letterSpacing: '-0.005em' }}>
      {children}
    </div>
  );
}

function Platzhalter({ text, laedt }: { text: string; laedt?: boolean }) {
  return (
    <div className="leerzustand" role={laedt ? 'status' : 'alert'}>
      <Icon name={laedt ? 'circle-notch' : 'plugs'} groesse={28} />
      <div>{text}</div>
    </div>
  );
}

// Answers of `mcp_fensterinhalt` are kept for the life of the page, so a
// redraw does not ask again.
const mcpAntworten = new Map<string, Promise<Startrecord | null>>();

export function mcpRecord(token: string): Promise<Startrecord | null> {
  let p = mcpAntworten.get(token);
  if (!p) {
    p = api.mcpFensterinhalt(token).then(
      (r: unknown) => (r && typeof r === 'object' ? (r as Startrecord) : null),
      () => null,
    );
    mcpAntworten.set(token, p);
  }
  return p;
}

/** The record handed to this window; the stored key is removed when read. */
export function uebergabeLesen(token: string): Startrecord | null {
  const schluessel = `kp.fensterdraft.${token}`;
  let text: string | null = null;
  try {
    text = localStorage.getItem(schluessel);
    localStorage.removeItem(schluessel);
  } catch {
    text = null;
  }
  return startrecordLesen(text);
}

export function Verfassenfenster({ token }: { token: string }) {
  const mcp = token.startsWith('mcp-');
  const [record, setRecord] = useState<Startrecord | null | undefined>(() => (mcp ? undefined : uebergabeLesen(token)));
  useEffect(() => {
    if (!mcp) return;
    let weg = false;
    mcpRecord(token).then((r) => !weg && setRecord(r));
    return () => {
      weg = true;
    };
  }, [mcp, token]);

  if (record === undefined) return <Fensterhuelle art="verfassen"><Platzhalter text="Vorbereitete Nachricht wird geladen …" laedt /></Fensterhuelle>;
  if (record === null) return <Fensterhuelle art="verfassen"><Platzhalter text={ZWISCHENSTAND_WEG} /></Fensterhuelle>;
  const modus: Modus = MODI.includes(record.modus as Modus) ? (record.modus as Modus) : 'antwort';
  return (
    <Fensterhuelle art="verfassen">
      <Verfassen eigenesFenster start={record} mailId={record.mailId ?? ''} konto={record.konto ?? ''} modus={modus}
        onSchliessen={() => { api.fensterSchliessen().catch(() => {}); }} />
    </Fensterhuelle>
  );
}

interface Aufruf {
  modus: Modus;
  an?: string;
  mailId: string;
}

export function Mailfenster({ id, konto }: { id: string; konto: string | null }) {
  const [neu, setNeu] = useState(0);
  const [mail, setMail] = useState<Mail | null>(null);
  const [text, setText] = useState<string | null>(null);
  const [eigene, setEigene] = useState('');
  const [verfassen, setVerfassen] = useState<Aufruf | null>(null);
  const [betrachtet, setBetrachtet] = useState<Quelle | null>(null);
  const zuletzt = useRef<unknown>(undefined);

  // A changed stamp (the first answer counts as one) loads the message again.
  useEffect(() => {
    const fragen = () =>
      api.syncStand().then((s: unknown) => {
        if (zuletzt.current === undefined || JSON.stringify(s) !== JSON.stringify(zuletzt.current)) {
          zuletzt.current = s ?? null;
          setNeu((n) => n + 1);
        }
      }, () => {});
    fragen();
    const uhr = window.setInterval(fragen, STAND_MS);
    return () => window.clearInterval(uhr);
  }, []);

  useEffect(() => {
    if (neu === 0) return;
    let weg = false;
    Promise.all([api.kontoAktuell().catch(() => ''), api.message(id, konto)]).then(
      ([ich, m]: [unknown, any]) => {
        if (weg) return;
        setEigene(typeof ich === 'string' ? ich : '');
        if (!m) {
          setMail(null);
          setText(WEG);
          return;
        }
        setMail(mailAusAntwort(m));
        setText(null);
        if (!m.isRead) api.gelesen(id, konto, true).catch(() => {});
      },
      (g: unknown) => {
        if (weg) return;
        setMail(null);
        setText(fehlerText(g));
      },
    );
    return () => {
      weg = true;
    };
  }, [neu, id, konto]);

  if (verfassen) {
    return (
      <Fensterhuelle art="mail">
        <Verfassen eigenesFenster mailId={verfassen.mailId} konto={konto ?? ''} modus={verfassen.modus} an={verfassen.an} onSchliessen={() => setVerfassen(null)} />
      </Fensterhuelle>
    );
  }
  if (!mail) return <Fensterhuelle art="mail"><Platzhalter text={text ?? 'Wird geladen …'} laedt={text === null} /></Fensterhuelle>;
  return (
    <Fensterhuelle art="mail">
      <Linkbereich schluessel={id}>
        <div style={{ flex: 1, overflow: 'auto' }}>
          <Lesebereich mail={mail} konto={konto} eigene={eigene || null}
            onAntworten={(modus) => setVerfassen({ modus: MODI.includes(modus as Modus) ? (modus as Modus) : 'antwort', mailId: id })}
            onMailAn={(adresse) => setVerfassen({ modus: 'antwort', an: adresse, mailId: '' })}
            onAnhangOeffnen={(a) => anhangOeffnen(id, konto, a.id, a.name)}
            onAnhangBearbeiten={(a) => anhangBearbeiten(id, konto, a.id, a.name)}
            onAnhangAnsehen={(a) => setBetrachtet({ art: 'anhang', id, konto, anhang: a.id, name: a.name })}
            onAnhangAblegen={(a, ordner, name, ueber) => api.anhangAblegen(id, konto, a.id, a.name, ordner, name, ueber)} />
        </div>
        {betrachtet && <Dokumentbetrachter quelle={betrachtet} onSchliessen={() => setBetrachtet(null)} />}
      </Linkbereich>
    </Fensterhuelle>
  );
}
