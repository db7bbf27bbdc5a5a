// The search palette: searches mail as the user types, in the open folder,
// the current mailbox or all mailboxes, with filters; a hit opens the mail.
// The program's commands whose name holds the typed text stand above the hits.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { api, fehlerText } from '../api/client';
import { ausschnittTeile } from '../api/hilfen';
import { Chip } from '../komponenten/Widgets';
import { useDialogtasten } from '../komponenten/dialogtasten';
import './mail.css';
import { Icon } from '../komponenten/Icon';
import { hervorheben, kurzdatum, suchhinweise, suchwoerter, type Suchantwort, type Suchtreffer, type Textteil } from './bausteine';

export const WARTEN_MS = 120;
export const GRENZE = 60;
const MONATE = ['Januar', 'Februar', 'März', 'April', 'Mai', 'Juni', 'Juli', 'August', 'September', 'Oktober', 'November', 'Dezember'];

export type Bereich = 'ordner' | 'postfach' | 'alles';

/** From and to (end excluded) of a year, or of a month in it; none without a year. */
export function zeitraum(jahr: number | null, monat: number | null): { vonMs: number; bisMs: number } | null {
  if (jahr === null) return null;
  if (monat === null) return { vonMs: new Date(jahr, 0, 1).getTime(), bisMs: new Date(jahr + 1, 0, 1).getTime() };
  return { vonMs: new Date(jahr, monat - 1, 1).getTime(), bisMs: new Date(jahr, monat, 1).getTime() };
}

/** The hit count pill: "über 60 Treffer" once the full-text hits reach the limit. */
export function trefferzahl(a: Suchantwort): string {
  const volltext = a.treffer.filter((t) => t.quelle !== 'bedeutung').length;
  return volltext >= GRENZE ? `über ${GRENZE} Treffer` : `${a.treffer.length} Treffer`;
}

function Teile({ teile }: { teile: Textteil[] }) {
  return <>{teile.map((t, i) => (t.treffer ? <mark key={i}>{t.text}</mark> : <span key={i}>{t.text}</span>))}</>;
}

interface Absender {
  adresse: string;
  name: string;
}

export interface Palettenbefehl {
  titel: string;
  ausfuehren: () => void;
}

/** The commands whose name holds the typed text, letter case aside; all of them for no text. */
export function passendeBefehle(befehle: readonly Palettenbefehl[], frage: string): Palettenbefehl[] {
  const q = frage.trim().toLocaleLowerCase('de');
  return befehle.filter((b) => b.titel.toLocaleLowerCase('de').includes(q));
}

export interface SuchpaletteProps {
  ordner: string | null;
  konto: string | null;
  onOeffnen: (id: string, konto: string | null) => void;
  onSchliessen: () => void;
  befehle?: readonly Palettenbefehl[];
}

export function Suchpalette({ ordner, konto, onOeffnen, onSchliessen, befehle = [] }: SuchpaletteProps) {
  const [frage, setFrage] = useState('');
  const [bereich, setBereich] = useState<Bereich>(ordner ? 'ordner' : 'postfach');
  const [jahr, setJahr] = useState<number | null>(null);
  const [monat, setMonat] = useState<number | null>(null);
  const [von, setVon] = useState('');
  const [nurAnhang, setNurAnhang] = useState(false);
  const [nurBetreff, setNurBetreff] = useState(false);
  const [antwort, setAntwort] = useState<Suchantwort | null>(null);
  const [fehler, setFehler] = useState('');
  const [ordnerName, setOrdnerName] = useState('');
  const [absender, setAbsender] = useState<Absender[]>([]);
  const lauf = useRef(0);
  const wurzel = useRef<HTMLDivElement>(null);
  const feld = useRef<HTMLInputElement>(null);
  const liste = useRef<HTMLDivElement>(null);
  useDialogtasten(wurzel, onSchliessen, true);
  // Only years that hold mail in the scope searched; a failure offers none.
  const [jahre, setJahre] = useState<number[]>([]);
  useEffect(() => {
    let gilt = true;
    api.suchjahre(bereich, konto, bereich === 'ordner' ? ordner : null).then(
      (l: unknown) => gilt && setJahre(Array.isArray(l) ? l.filter((j): j is number => Number.isInteger(j)) : []),
      () => gilt && setJahre([]),
    );
    return () => { gilt = false; };
  }, [bereich, konto, ordner]);

  useEffect(() => {
    if (!ordner) return;
    api.folders(konto).then(
      (l: { id: string; name: string }[]) => setOrdnerName(l.find((o) => o.id === ordner)?.name ?? ''),
      () => {},
    );
  }, [ordner, konto]);

  useEffect(() => {
    api.kontakte(konto).then(
      (l: { name?: string; adressen?: string[] }[]) => {
        const alle = (Array.isArray(l) ? l : []).flatMap((k) => (k.adressen ?? []).map((adresse) => ({ adresse, name: k.name ?? '' })));
        alle.sort((a, b) => (a.name || a.adresse).localeCompare(b.name || b.adresse, 'de'));
        setAbsender(alle);
      },
      () => {},
    );
  }, [konto]);

  useEffect(() => {
    const nummer = ++lauf.current;
    const q = frage.trim();
    if (!q) {
      setAntwort(null);
      setFehler('');
      return;
    }
    const uhr = window.setTimeout(() => {
      const z = zeitraum(jahr, monat);
      api.suche(q, bereich, konto, bereich === 'ordner' ? ordner : null, z?.vonMs ?? null, z?.bisMs ?? null, nurAnhang, von || null, nurBetreff).then(
        (a: Suchantwort) => {
          if (nummer !== lauf.current) return;
          setAntwort({ ...a, treffer: Array.isArray(a?.treffer) ? a.treffer : [] });
          setFehler('');
        },
        (g: unknown) => {
          if (nummer !== lauf.current) return;
          setAntwort(null);
          setFehler(fehlerText(g));
        },
      );
    }, WARTEN_MS);
    return () => window.clearTimeout(uhr);
  }, [frage, bereich, ordner, konto, jahr, monat, von, nurAnhang, nurBetreff]);

  const filter = [jahr !== null, monat !== null, !!von, nurAnhang, nurBetreff].filter(Boolean).length;
  const aufheben = () => {
    setJahr(null);
    setMonat(null);
    setVon('');
    setNurAnhang(false);
    setNurBetreff(false);
  };
  const woerter = suchwoerter(frage);

  // The arrows go from the field through the hits (commands first) and back; Enter in the field
  // opens the first hit, on a hit that hit.
  const treffer = () => [...(liste.current?.querySelectorAll<HTMLButtonElement>('.suchtreffer') ?? [])];
  const pfeile = (e: KeyboardEvent) => {
    const alle = treffer();
    const i = alle.indexOf(document.activeElement as HTMLButtonElement);
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      // A filter's list keeps its own arrows.
      if (!alle.length || (i < 0 && e.target !== feld.current)) return;
      e.preventDefault();
      const naechster = e.key === 'ArrowDown' ? Math.min(i + 1, alle.length - 1) : i - 1;
      if (naechster < 0) feld.current?.focus();
      else {
        alle[naechster].focus();
        alle[naechster].scrollIntoView?.({ block: 'nearest' });
      }
    } else if (e.key === 'Enter' && e.target === feld.current && alle.length && !e.nativeEvent.isComposing) {
      e.preventDefault();
      alle[0].click();
    } else if (i >= 0 && e.key.length === 1 && !e.ctrlKey && !e.metaKey && !e.altKey) {
      // Typing on a hit goes on in the field.
      feld.current?.focus();
    }
  };

  return (
    <div className="schicht suchschicht" onMouseDown={(e) => e.target === e.currentTarget && onSchliessen()}>
      <div ref={wurzel} className="palette suchpalette" role="dialog" aria-modal="true" aria-label="Suche" onKeyDown={pfeile}
        style={{ position: 'relative', top: 0, left: 0, transform: 'none' }}>
        <input ref={feld} className="feld" autoFocus placeholder="Betreff, Person, Text …" aria-label="Suchbegriff" value={frage} onChange={(e) => setFrage(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Escape') {
              e.preventDefault();
              e.stopPropagation();
              onSchliessen();
            }
          }} />
        <div className="suchfilter" style={{ display: 'flex', flexWrap: 'wrap', gap: 6, marginTop: 8, alignItems: 'center' }}>
          <label>
            Suchen in{' '}
            <select className="feld" style={{ width: 'auto' }} value={bereich} onChange={(e) => setBereich(e.target.value as Bereich)}>
              {ordner && <option value="ordner">{ordnerName ? `Ordner: ${ordnerName}` : 'Ordner'}</option>}
              <option value="postfach">Aktuelles Postfach</option>
              <option value="alles">Alle Postfächer</option>
            </select>
          </label>
          {!ordner && <span className="pille" data-tip="Der Ordnerbereich braucht einen geöffneten Ordner.">kein Ordner offen</span>}
          <select className="feld" style={{ width: 'auto' }} aria-label="Jahr" value={jahr ?? ''} onChange={(e) => {
            const j = e.target.value ? Number(e.target.value) : null;
            setJahr(j);
            if (j === null) setMonat(null);
          }}>
            <option value="">Jedes Jahr</option>
            {jahre.map((j) => <option key={j} value={j}>{j}</option>)}
          </select>
          <select className="feld" style={{ width: 'auto' }} aria-label="Monat" disabled={jahr === null} title={jahr === null ? 'Erst ein Jahr wählen' : undefined}
            value={monat ?? ''} onChange={(e) => setMonat(e.target.value ? Number(e.target.value) : null)}>
            <option value="">Ganzes Jahr</option>
            {MONATE.map((m, i) => <option key={m} value={i + 1}>{m}</option>)}
          </select>
          <select className="feld" style={{ width: 'auto' }} aria-label="Absender" value={von} onChange={(e) => setVon(e.target.value)}>
            <option value="">Von jedem</option>
            {absender.map((a) => <option key={a.adresse} value={a.adresse}>{a.name || a.adresse}</option>)}
          </select>
          <Chip an={nurAnhang} onClick={() => setNurAnhang((x) => !x)}>Nur mit Anhang</Chip>
          <Chip an={nurBetreff} onClick={() => setNurBetreff((x) => !x)}>Nur Betreff</Chip>
          {filter > 0 && <button className="knopf klein" onClick={aufheben}>{filter === 1 ? 'Filter aufheben' : `${filter} Filter aufheben`}</button>}
          {antwort && antwort.treffer.length > 0 && <span className="pille" data-testid="trefferzahl">{trefferzahl(antwort)}</span>}
        </div>
        <div ref={liste} className="suchergebnis" style={{ maxHeight: '55vh', overflow: 'auto', marginTop: 8 }}>
          {passendeBefehle(befehle, frage).length > 0 && (
            <section aria-label="Befehle">
              <div className="klein">Befehle</div>
              {passendeBefehle(befehle, frage).map((b) => (
                <button key={b.titel} className="suchtreffer" style={{ display: 'block', width: '100%', textAlign: 'left' }}
                  onClick={() => {
                    b.ausfuehren();
                    onSchliessen();
                  }}>
                  <Icon name="arrow-right" /> <b>{b.titel}</b>
                </button>
              ))}
            </section>
          )}
          {fehler ? (
            <div role="alert" className="fehlerzeile">{fehler}</div>
          ) : !frage.trim() ? (
            <div className="leerzustand">
              <b>Volltextsuche über Betreff, Person und Text</b>
              <div className="klein">Ein Treffer im Betreff wiegt am schwersten, dann die Person, dann der Text.</div>
            </div>
          ) : antwort && antwort.treffer.length === 0 ? (
            <div className="leerzustand">Nichts gefunden</div>
          ) : antwort ? (
            <section aria-label="Nachrichten">
              <div className="klein">Nachrichten</div>
              {antwort.treffer.map((t: Suchtreffer) => (
                <button key={`${t.konto ?? ''}\u0001${t.id}`} className="suchtreffer" style={{ display: 'block', width: '100%', textAlign: 'left' }}
                  onClick={() => {
                    onOeffnen(String(t.id), t.konto ?? null);
                    onSchliessen();
                  }}>
                  <Icon name={t.gelesen ? 'envelope-open' : 'envelope-simple'} fill={!t.gelesen} farbe={t.quelle === 'bedeutung' ? 'var(--ai)' : undefined} />{' '}
                  <b><Teile teile={hervorheben(t.subject || '(ohne Betreff)', woerter)} /></b>
                  <div className="klein">
                    <Teile teile={hervorheben(t.fromLabel, woerter)} /> · {t.ordnerName} · {kurzdatum(t.receivedAt)}
                  </div>
                  <div className="klein">
                    {ausschnittTeile(t.ausschnitt ?? '').map((teil, i) => (teil.treffer ? <mark key={i}>{teil.text}</mark> : <span key={i}>{teil.text}</span>))}
                  </div>
                  <span className="pille">{t.quelle === 'bedeutung' ? 'Vektor' : 'Volltext'}</span>
                </button>
              ))}
            </section>
          ) : null}
          {antwort && !fehler && (
            <div className="suchhinweise" aria-label="Suchhinweise">
              {suchhinweise(antwort).map((h, i) => (
                <div key={i} className="klein" style={{ color: h.art === 'ai' ? 'var(--ai)' : 'var(--warn)', animationDelay: `${i * 0.05}s` }}>
                  <Icon name={h.art === 'ai' ? 'sparkle' : 'warning'} /> {h.text}
                </div>
              ))}
            </div>
          )}
        </div>
      </div>
    </div>
  );
}
