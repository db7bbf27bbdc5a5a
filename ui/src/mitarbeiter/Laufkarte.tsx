// What Kel is doing right now: the activity line for local work and for a
// Kel-Server run, the run card with its answer so far and the server's
// approvals, and the banner when the server cannot be used.

import { useCallback, useEffect, useRef, useState } from 'react';
import { api, fehlerText } from '../api/client';
import { Icon } from '../komponenten/Icon';
import { Antwortinhalt } from './Antwortinhalt';
import { Zeilen } from './Freigabekarte';
import {
  abgerufenEinmischen,
  argumentname,
  AUFGABENSTATUS,
  dahinterText,
  ereignisEinmischen,
  geheim,
  gezeigterLauf,
  type Lauf,
  type Laufereignis,
  phasenicon,
  POSTENNAME,
  type Serverfreigabe,
  serverfreigabeKopf,
  serverfreigabeNotiz,
  serverHost,
  type Taetigkeit,
  taetigkeitstext,
  Ticker,
  wartetext,
} from './lauf';

/** The ticker's current entry for a key and a trail, stepping every 700 ms at most. */
export function useTaetigkeit(schluessel: string, spur: Taetigkeit[]): Taetigkeit | null {
  const ticker = useRef(new Ticker());
  const spurRef = useRef(spur);
  spurRef.current = spur;
  const [, neu] = useState(0);
  // A new state brings a new array; only a new key or a newer last entry counts.
  const letzte = spur.length ? spur[spur.length - 1].seq : null;
  useEffect(() => {
    let uhr = 0;
    const schritt = (warten: number | null) => {
      neu((n) => n + 1);
      if (warten !== null) uhr = window.setTimeout(() => schritt(ticker.current.weiter(Date.now())), warten);
    };
    schritt(ticker.current.aufnehmen(schluessel, spurRef.current, Date.now()));
    return () => window.clearTimeout(uhr);
  }, [schluessel, letzte]);
  return ticker.current.anzeige(spur);
}

export function Taetigkeitszeile({ eintrag }: { eintrag: Taetigkeit }) {
  const t = taetigkeitstext(eintrag.text);
  return (
    <div className="ma-taetigkeit" role="status" aria-label={t.text} data-phase={eintrag.phase} data-running={t.laeuft || undefined}>
      <Icon name={phasenicon(eintrag.phase)} /> {t.text}
      {t.laeuft && <span className="ma-laeuft">{'\u00a0…'}</span>}
    </div>
  );
}

export function Taetigkeitsanzeige({ schluessel, spur }: { schluessel: string; spur: Taetigkeit[] }) {
  const e = useTaetigkeit(schluessel, spur);
  return e ? <Taetigkeitszeile eintrag={e} /> : null;
}

// ---------------------------------------------------------- following a run

/** The run to show for the conversation, followed live through the stream (or polling). */
export function useServerlauf(gespraech: number, ausStand: Lauf | null | undefined, beiWeg: () => void): Lauf | null {
  const [live, setLive] = useState<Lauf | null>(null);
  const liveRef = useRef<Lauf | null>(null);
  const wegGemeldet = useRef(new Set<Lauf['run']>());
  const laufId = ausStand?.run ?? null;

  const setzen = useCallback((l: Lauf | null) => {
    liveRef.current = l;
    setLive(l);
  }, []);

  useEffect(() => {
    if (laufId === null) {
      setzen(null);
      return;
    }
    let vorbei = false;
    let holend = false;
    let nochmal = false;
    let uhr = 0;
    let abmelden: (() => Promise<void>) | null = null;
    const weg = () => {
      const id = liveRef.current?.run ?? laufId;
      if (wegGemeldet.current.has(id)) return;
      wegGemeldet.current.add(id);
      beiWeg();
    };
    const holen = async () => {
      if (holend) {
        nochmal = true;
        return;
      }
      holend = true;
      try {
        do {
          nochmal = false;
          try {
            const r = (await api.kelServerLive(gespraech)) as { run?: Lauf } | null;
            if (vorbei) return;
            const neu = abgerufenEinmischen(liveRef.current, r?.run ?? null);
            if (!neu) weg();
            else setzen(neu);
          } catch {
            // the state's run stays shown
          }
        } while (nochmal && !vorbei);
      } finally {
        holend = false;
      }
    };
    api.kelServerSubscribe(gespraech, (roh: unknown) => {
      if (vorbei) return;
      const m = ereignisEinmischen(liveRef.current, roh as Laufereignis);
      if (m.weg) return weg();
      setzen(m.lauf);
      if (m.holen) void holen();
    }).then(
      (ab) => {
        if (vorbei) void ab().catch(() => {});
        else abmelden = ab;
      },
      () => {
        const takt = () => {
          if (vorbei) return;
          if (!document.hidden) void holen();
          uhr = window.setTimeout(takt, 120);
        };
        takt();
      },
    );
    return () => {
      vorbei = true;
      window.clearTimeout(uhr);
      if (abmelden) void abmelden().catch(() => {});
    };
  }, [gespraech, laufId, beiWeg, setzen]);

  return gezeigterLauf(live, ausStand);
}

// ---------------------------------------------------------- cards

const WOCHENTAG_DATUM = new Intl.DateTimeFormat('de-DE', { weekday: 'short', day: '2-digit', month: '2-digit', year: 'numeric', hour: '2-digit', minute: '2-digit' });

function argumentwert(k: string, v: unknown): string {
  if ((k === 'start' || k === 'end' || k === 'due') && typeof v === 'string') {
    const d = new Date(v);
    if (!Number.isNaN(d.getTime())) return WOCHENTAG_DATUM.format(d);
  }
  if (k === 'status' && typeof v === 'string' && Object.hasOwn(AUFGABENSTATUS, v)) return AUFGABENSTATUS[v];
  if (typeof v === 'string') return v;
  if (Array.isArray(v)) return v.map((x) => (typeof x === 'string' ? x : JSON.stringify(x))).join(', ');
  if (typeof v === 'boolean') return v ? 'Ja' : 'Nein';
  return JSON.stringify(v) ?? '';
}

function leer(v: unknown): boolean {
  return v === undefined || v === null || (typeof v === 'string' && v.trim() === '') || (Array.isArray(v) && v.length === 0);
}

function Felder({ eintraege }: { eintraege: [string, unknown][] }) {
  return eintraege.length ? <Zeilen zeilen={eintraege.map(([k, v]) => [argumentname(k), argumentwert(k, v)])} /> : null;
}

export function Serverfreigabekarte({ freigabe: f, canDecide, busy, onDecide, children }: {
  freigabe: Serverfreigabe;
  canDecide: boolean;
  busy: boolean;
  onDecide: (ja: boolean) => void;
  children?: React.ReactNode;
}) {
  const args = Object.fromEntries(Object.entries(f.args ?? {}).filter(([k]) => !geheim(k)));
  const kopf = serverfreigabeKopf(f);
  const p = kopf.posten;
  const darf = f.canDecide ?? canDecide;
  const s = (k: string) => (typeof args[k] === 'string' ? (args[k] as string).trim() : '');
  const postfach = p && p.art !== 'mail' && s('mailbox') ? ` · ${s('mailbox')}` : '';
  let koerper: React.ReactNode;
  if (p && (p.handlung === 'move' || p.handlung === 'delete')) {
    const was = p.handlung === 'move' ? 'wird in einen anderen Ordner verschoben.' : p.art === 'calendar' ? 'wird abgesagt und in den Papierkorb gelegt.' : 'wird in den Papierkorb gelegt. Endgültig gelöscht wird nichts.';
    koerper = <p>{`${POSTENNAME[p.art]} „${s('item_subject')}“ ${was}`}</p>;
  } else if (p && p.art === 'mail') {
    const zeilen: [string, string][] = [['Von', s('mailbox') || 'Dein Standardpostfach']];
    if (!leer(args.to)) zeilen.push(['An', argumentwert('to', args.to)]);
    if (!leer(args.cc)) zeilen.push(['Kopie', argumentwert('cc', args.cc)]);
    if (s('item_subject')) zeilen.push([p.handlung === 'reply' ? 'Antwort auf' : 'Betrifft', s('item_subject')]);
    if (s('subject')) zeilen.push(['Betreff', s('subject')]);
    koerper = (
      <>
        <Zeilen zeilen={zeilen} />
        {s('body') && <p style={{ whiteSpace: 'pre-wrap' }}>{s('body')}</p>}
      </>
    );
  } else if (p) {
    const titel = s('subject') || s('display_name') || s('item_subject');
    const bisher = p.handlung === 'update' && s('item_subject') && s('item_subject') !== titel ? ` · bisher „${s('item_subject')}“` : '';
    const rest = Object.entries(args).filter(([k, v]) => !['subject', 'display_name', 'item_subject', 'body', 'mailbox'].includes(k) && !leer(v));
    koerper = (
      <>
        {titel && <b>{titel}{bisher}</b>}
        <Felder eintraege={rest} />
        {s('body') && <p style={{ whiteSpace: 'pre-wrap' }}>{s('body')}</p>}
      </>
    );
  } else {
    koerper = <Felder eintraege={Object.entries(args).slice(0, 12)} />;
  }
  const notiz = serverfreigabeNotiz(p, args);
  const senden = p?.art === 'mail' && (p.handlung === 'send' || p.handlung === 'reply');
  return (
    <article aria-label={`Freigabe am Kel-Server: ${kopf.titel}`} className={`ma-freigabe familie-${kopf.familie} ton-frage`}>
      <header>
        <Icon name={kopf.icon} />
        <div>
          <b>{kopf.titel}</b>
          <small>Freigabe am Kel-Server{postfach}</small>
        </div>
        <span className="ma-statuslabel">{darf ? 'Freigeben oder ablehnen' : 'Wartet am Server'}</span>
      </header>
      {koerper}
      {notiz && <p className="ma-ausfuehrung">{notiz}</p>}
      {darf ? (
        <div className="ma-knopfzeile">
          <button type="button" className="knopf primaer" disabled={busy} onClick={() => onDecide(true)}>{senden ? 'Freigeben und senden' : 'Freigeben'}</button>
          <button type="button" className="knopf" disabled={busy} onClick={() => onDecide(false)}>Ablehnen</button>
        </div>
      ) : (
        <p>Entscheiden kann das ein Operator oder Administrator des Kel-Servers. Der Auftrag wartet dort.</p>
      )}
      {children}
    </article>
  );
}

export function Laufkarte({ lauf, canDecide, onDecided }: { lauf: Lauf; canDecide: boolean; onDecided: () => void }) {
  const [busy, setBusy] = useState(false);
  const [fehler, setFehler] = useState('');
  const spur = Array.isArray(lauf.trail) ? lauf.trail : [];
  const eintrag = useTaetigkeit(`run-${lauf.run}`, spur);
  const freigaben = Array.isArray(lauf.approvals) ? lauf.approvals : [];
  const warten = wartetext(lauf.waiting);
  const dahinter = dahinterText(lauf.behind ?? 0, lauf.status === 'waiting_approval');
  const etwas = !!lauf.text || !!warten || !!lauf.notice || freigaben.length > 0 || lauf.status === 'waiting_approval' || !!dahinter || !!fehler;
  const entscheiden = async (f: Serverfreigabe, ja: boolean) => {
    setBusy(true);
    setFehler('');
    try {
      await api.kelServerDecide(f.id, ja);
      onDecided();
    } catch (e) {
      setFehler(fehlerText(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="ma-zeile kel">
      {eintrag && <Taetigkeitszeile eintrag={eintrag} />}
      {etwas && (
        <article className="ma-laufkarte" aria-busy="true">
          <small>Kel · auf dem Kel-Server</small>
          {lauf.text && <Antwortinhalt text={lauf.text} pending vorschlaege={false} />}
          {warten && <p role={warten.alarm ? 'alert' : undefined}>{warten.text}</p>}
          {lauf.notice && <p>{lauf.notice}</p>}
          {freigaben.map((f) => (
            <Serverfreigabekarte key={String(f.id)} freigabe={f} canDecide={canDecide} busy={busy} onDecide={(ja) => void entscheiden(f, ja)} />
          ))}
          {lauf.status === 'waiting_approval' && !freigaben.length && <p>Der Auftrag wartet auf eine Freigabe am Kel-Server.</p>}
          {dahinter && <p>{dahinter}</p>}
          {fehler && <p role="alert" className="farbe-bad">{fehler}</p>}
        </article>
      )}
    </div>
  );
}

export interface KelServerstand {
  connected?: boolean;
  reachable?: boolean;
  keyRejected?: boolean;
  problem?: string;
  canDecide?: boolean;
  name?: string;
  server?: string;
  run?: Lauf | null;
}

export function Serverbanner({ k }: { k: KelServerstand }) {
  if (!k.connected || (!k.keyRejected && k.reachable !== false)) return null;
  return (
    <div className="ma-serverbanner" role="note">
      <b>Kel arbeitet auf dem Kel-Server</b>
      <small>{`${k.name ?? ''} · ${serverHost(k.server ?? '')} · ohne Zugriff auf Postfach, Kalender und Dateien dieses Rechners`}</small>
      <span className="ma-chip">{k.keyRejected ? 'Zugang abgelehnt' : 'Nicht erreichbar'}</span>
    </div>
  );
}
