// The notes view, in the main window and in the notes window: one
// mailbox's notes with search, sort and folder filter, and a sheet that
// saves itself. Saves, deletions and their follow-ups run one after
// another through one queue; each queued save reads the open note's id
// when it runs, so that an id the core answered meanwhile is the one named.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from 'react';
import { api, fehlerText, isLive } from '../api/client';
import { Bestaetigungsdialog } from '../komponenten/Bestaetigungsdialog';
import { drucken } from '../komponenten/drucken';
import { htmlBereinigen } from '../komponenten/html';
import { Icon } from '../komponenten/Icon';
import { Spaltengriff } from '../komponenten/Widgets';
import { verworfenerFehler } from '../komponenten/Umschreibchips';
import type { KontoDto } from '../kalender/typen';
import { Diktierknopf } from '../moebel/Diktierknopf';
import { Formatleiste } from '../moebel/Formatleiste';
import { fensterPfad } from '../api/fensterart';
import { gespeicherteBreite, schreiben, useSpeicher } from '../speicher/speicher';
import { Notizordnerspalte } from './Notizordnerspalte';
import {
  ORDNUNGEN, Schlange, imOrdner, kopierText, lokaleKennung, notizAus, ordnerAus, sortieren, textAlsHtml, vorschau, zeitKurz, zeitLang,
  type NotizDto, type Notizordner,
} from './notizen';
import { liegengeblieben, ordnungSpeicher, zuletztSetzen, zuletztSpeicher, type OffeneNotiz } from './speicher';
import './notizen.css';

export const LEER_FEHLER = 'Eine Notiz ohne Titel und ohne Text nimmt der Kern nicht an. Schreib etwas hinein — oder lösch sie in der Liste.';
export const OHNE_KERN = 'Ohne die Fenra Kelvo-Hülle gibt es keinen Kern. Hier lässt sich nichts speichern.';
const SUCHE_MS = 180;
const AUTOSAVE_MS = 800;
const HILFEN: [string, string][] = [['ausformulieren', 'Ausformulieren'], ['kuerzen', 'Kürzen'], ['rechtschreibung', 'Rechtschreibung']];

type Ergebnis = 'nichts' | 'fertig' | 'fehler';
let naechsterSchluessel = 1;


function offeneAus(n: NotizDto): OffeneNotiz {
  return { schluessel: naechsterSchluessel++, id: n.id, titel: n.titel, text: n.text, html: n.html, schmutzig: false, erstelltMs: n.erstelltMs,
    geaendertMs: n.geaendertMs, ordner: n.ordner, nurHier: n.nurHier, nurLokal: n.nurHier, version: 0 };
}

export interface NotizansichtProps {
  abgleichStand?: number;
  konto?: string | null;
  eigenesFenster?: boolean;
}

export function Notizansicht({ abgleichStand = 0, konto = null, eigenesFenster = false }: NotizansichtProps) {
  const [konten, setKonten] = useState<KontoDto[]>([]);
  const [kontenDa, setKontenDa] = useState(false);
  const [ordnerJe, setOrdnerJe] = useState<Record<string, Notizordner[]>>({});
  const [gewaehlt, setGewaehlt] = useState<string | null>(konto);
  const [ordner, setOrdner] = useState<string | null>(null);
  const [notizen, setNotizen] = useState<NotizDto[] | null>(null);
  const [listFehler, setListFehler] = useState('');
  const [hinweis, setHinweis] = useState('');
  const [neu, setNeu] = useState(0);
  const [suche, setSuche] = useState('');
  const [sucheOffen, setSucheOffen] = useState(false);
  const [bereich, setBereich] = useState<'ordner' | 'postfach'>('postfach');
  const [offen, setOffenZustand] = useState<OffeneNotiz | null>(null);
  const [status, setStatus] = useState<{ art: 'ruhe' | 'speichert' | 'gespeichert' | 'fehler'; text?: string; zeit?: number }>({ art: 'ruhe' });
  const [loeschen, setLoeschen] = useState<NotizDto | null>(null);
  const [ablageMenue, setAblageMenue] = useState(false);
  const [sortMenue, setSortMenue] = useState(false);
  const [hilfe, setHilfe] = useState('');
  const [kopiert, setKopiert] = useState<'' | 'ja' | 'nein'>('');
  const [spalte, setSpalte] = useState(() => gespeicherteBreite('notizenSpalte', 178, 150, 400));
  const [listeB, setListeB] = useState(() => gespeicherteBreite('notizenListe', 300, 262, 640));
  const ordnung = useSpeicher(ordnungSpeicher);
  const offenRef = useRef<OffeneNotiz | null>(null);
  const schlange = useRef(new Schlange()).current;
  const editor = useRef<HTMLDivElement>(null);
  const titelFeld = useRef<HTMLInputElement>(null);
  const anfrage = useRef(0);
  const ersteAntwort = useRef(true);

  const aktuell = gewaehlt ?? konten.find((k) => k.verbunden)?.adresse ?? konten[0]?.adresse ?? null;
  const lage = useRef({ aktuell, gewaehlt, ordner, ordnerJe });
  lage.current = { aktuell, gewaehlt, ordner, ordnerJe };

  const offenSetzen = (n: OffeneNotiz | null) => {
    offenRef.current = n;
    setOffenZustand(n);
  };

  useEffect(() => {
    api.konten().then((l: unknown) => setKonten(Array.isArray(l) ? (l as KontoDto[]) : []), () => setKonten([])).finally(() => setKontenDa(true));
  }, []);

  const ordnerLaden = (nur?: string) => {
    for (const k of konten) {
      if (nur && k.adresse !== nur) continue;
      api.notizordner(k.adresse).then(
        (l: unknown) => setOrdnerJe((alt) => ({ ...alt, [k.adresse]: Array.isArray(l) ? l.map(ordnerAus) : [] })),
        () => {},
      );
    }
  };
  const kontenSchluessel = konten.map((k) => k.adresse).join('\n');
  // eslint-disable-next-line react-hooks/exhaustive-deps
  useEffect(() => ordnerLaden(), [kontenSchluessel, abgleichStand]);

  const text = suche.trim();
  useEffect(() => {
    const nummer = ++anfrage.current;
    const laden = () => api.notizen(text || null, gewaehlt).then(
      (l: unknown) => {
        if (nummer !== anfrage.current) return;
        const liste = Array.isArray(l) ? l.map(notizAus) : [];
        setNotizen(liste);
        setListFehler('');
        if (gewaehlt) ordnerLaden(gewaehlt);
      },
      (g: unknown) => {
        if (nummer !== anfrage.current) return;
        setNotizen([]);
        setListFehler(`Die Notizen liessen sich nicht laden. ${fehlerText(g)}`);
      },
    );
    if (!text) {
      void laden();
      return;
    }
    const uhr = window.setTimeout(laden, SUCHE_MS);
    return () => window.clearTimeout(uhr);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [text, gewaehlt, neu, abgleichStand]);

  // The first answer opens the mailbox's last note, or a note whose save failed as the view went away;
  // which mailbox that is, the account list tells.
  useEffect(() => {
    if (!ersteAntwort.current || notizen === null || !kontenDa) return;
    ersteAntwort.current = false;
    erstesOeffnen(notizen);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [notizen, kontenDa]);
  const erstesOeffnen = (liste: NotizDto[]) => {
    const wo = lage.current.aktuell ?? '';
    const liegt = liegengeblieben.get(wo);
    // A note begun before this answer is not replaced; the kept one waits for the next return.
    if (liegt && !offenRef.current?.schmutzig) {
      liegengeblieben.delete(wo);
      offenSetzen({ ...liegt.notiz, schluessel: naechsterSchluessel++ });
      setStatus({ art: 'fehler', text: liegt.fehler });
      return;
    }
    if (offenRef.current) return;
    const id = zuletztSpeicher.lesen()[wo];
    const n = id ? liste.find((x) => x.id === id) : undefined;
    if (n) offenSetzen(offeneAus(n));
  };

  // The editable area is rebuilt only when a note is opened or started.
  useEffect(() => {
    const el = editor.current;
    if (!el) return;
    const n = offenRef.current;
    el.innerHTML = !n ? '' : n.html ? htmlBereinigen(n.html) : n.text ? textAlsHtml(n.text) : '';
  }, [offen?.schluessel]);

  const idErsetzen = (alt: string, neuId: string, teil: Partial<NotizDto> = {}) => {
    setNotizen((l) => l && l.map((x) => (x.id === alt ? { ...x, ...teil, id: neuId } : x)));
    const o = offenRef.current;
    if (o && o.id === alt) offenSetzen({ ...o, id: neuId, ordner: teil.ordner ?? o.ordner });
    const wo = lage.current.aktuell;
    if (wo && zuletztSpeicher.lesen()[wo] === alt) zuletztSetzen(wo, neuId);
  };

  // The last save failure, readable after the view went away.
  const letzterFehler = useRef('');
  const fehlerMelden = (text: string) => {
    letzterFehler.current = text;
    setStatus({ art: 'fehler', text });
  };
  const speichernJetzt = async (): Promise<Ergebnis> => {
    const n = offenRef.current;
    if (!n || !n.schmutzig) return 'nichts';
    if (!n.titel.trim() && !n.text.trim()) {
      if (n.id === null) {
        // Where the focus lands after a blur is known only after it.
        await new Promise((r) => window.setTimeout(r, 0));
        const fokus = document.activeElement;
        const imFeld = fokus instanceof HTMLInputElement || (fokus instanceof HTMLElement && fokus.isContentEditable);
        if (!imFeld) offenSetzen(null);
        return 'nichts';
      }
      fehlerMelden(LEER_FEHLER);
      return 'fehler';
    }
    const { aktuell: wo, gewaehlt: kontoJetzt, ordner: ordnerJetzt, ordnerJe: ordnerJetztJe } = lage.current;
    const version = n.version;
    setStatus({ art: 'speichert' });
    let neuId: string;
    try {
      neuId = String(await api.notizMerken(n.id, n.titel.trim(), n.text, n.html, kontoJetzt, n.id === null && n.nurLokal));
    } catch (g) {
      fehlerMelden(`Die Notiz liess sich nicht speichern. ${fehlerText(g)}`);
      return 'fehler';
    }
    const r = Date.now();
    const erstellt = n.erstelltMs || r;
    const nurHier = n.id === null ? lokaleKennung(neuId) : n.nurHier;
    const jetzt = offenRef.current;
    if (jetzt && jetzt.schluessel === n.schluessel) {
      offenSetzen({ ...jetzt, id: neuId, erstelltMs: erstellt, geaendertMs: r, nurHier, schmutzig: jetzt.version !== version });
    }
    const gespeichert: NotizDto = { id: neuId, titel: n.titel.trim(), text: n.text, html: n.html, erstelltMs: erstellt, geaendertMs: r, ordner: n.ordner, nurHier };
    if (n.id === null) {
      const ziel = ordnerJetzt ?? '';
      setNotizen((l) => [{ ...gespeichert, ordner: ziel }, ...(l ?? [])]);
      if (wo) zuletztSetzen(wo, neuId);
      // A new note goes into the chosen folder; the id that filing answers is the one to keep.
      const standard = (ordnerJetztJe[wo ?? ''] ?? []).find((o) => o.standard)?.id;
      if (ordnerJetzt && ordnerJetzt !== standard) {
        try {
          const abgelegt = String(await api.notizAblegen(neuId, ordnerJetzt, kontoJetzt));
          idErsetzen(neuId, abgelegt, { ordner: ordnerJetzt });
        } catch (g) {
          setListFehler(`Die Ablage liess sich nicht ändern. ${fehlerText(g)}`);
        }
        ordnerLaden(wo ?? undefined);
      }
    } else {
      setNotizen((l) => l && l.map((x) => (x.id === n.id ? { ...x, ...gespeichert, ordner: x.ordner } : x)));
    }
    setStatus({ art: 'gespeichert', zeit: r });
    return 'fertig';
  };
  const speichern = () => schlange.einreihen(speichernJetzt);

  // 800 ms after the last change of a changed note.
  useEffect(() => {
    if (!offen?.schmutzig) return;
    const uhr = window.setTimeout(() => void speichern(), AUTOSAVE_MS);
    return () => window.clearTimeout(uhr);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [offen?.version, offen?.schluessel]);

  // Leaving the view saves; a note whose save fails is kept for the mailbox's return.
  useEffect(() => () => {
    const wo = lage.current.aktuell ?? '';
    void speichern().then((r) => {
      const n = offenRef.current;
      if (r === 'fehler' && n?.schmutzig) liegengeblieben.set(wo, { notiz: n, fehler: letzterFehler.current });
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const aendern = (teil: Partial<OffeneNotiz>) => {
    const n = offenRef.current;
    if (!n) return;
    offenSetzen({ ...n, ...teil, schmutzig: true, version: n.version + 1 });
    if (status.art === 'gespeichert') setStatus({ art: 'ruhe' });
  };
  const eingabe = () => {
    const el = editor.current;
    if (!el) return;
    // jsdom has no innerText; the text content stands in there.
    aendern({ text: (el.innerText ?? el.textContent ?? '').replace(/\n$/, ''), html: el.innerHTML });
  };

  // Tab and Enter in the title lead into the text, caret at its start; the
  // format bar is reached from the text with Shift+Tab or the mouse.
  const titelTaste = (e: ReactKeyboardEvent<HTMLInputElement>) => {
    if (e.nativeEvent.isComposing || e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return;
    if (e.key !== 'Tab' && e.key !== 'Enter') return;
    const el = editor.current;
    if (!el) return;
    e.preventDefault();
    el.focus();
    const bereich = document.createRange();
    bereich.setStart(el, 0);
    bereich.collapse(true);
    const wahl = window.getSelection();
    wahl?.removeAllRanges();
    wahl?.addRange(bereich);
  };

  const oeffnen = async (n: NotizDto | null) => {
    if (n && offenRef.current?.id === n.id) return;
    const r = await speichern();
    if (r === 'fehler') return;
    if (r === 'fertig') setNeu((x) => x + 1);
    setStatus({ art: 'ruhe' });
    if (n) {
      offenSetzen(offeneAus(n));
      if (aktuell) zuletztSetzen(aktuell, n.id);
    } else {
      offenSetzen({ schluessel: naechsterSchluessel++, id: null, titel: '', text: '', html: '', schmutzig: false, erstelltMs: 0, geaendertMs: 0,
        ordner: ordner ?? '', nurHier: false, nurLokal: false, version: 0 });
      window.setTimeout(() => titelFeld.current?.focus(), 0);
    }
  };

  const ablegen = async (n: { id: string; ordner: string }, o: Notizordner) => {
    setAblageMenue(false);
    const standard = (ordnerJe[aktuell ?? ''] ?? []).find((x) => x.standard)?.id ?? '';
    if ((n.ordner || standard) === o.id) return;
    await schlange.einreihen(async () => {
      try {
        const neuId = String(await api.notizAblegen(n.id, o.id, gewaehlt));
        idErsetzen(n.id, neuId, { ordner: o.id });
      } catch (g) {
        setListFehler(`Die Ablage liess sich nicht ändern. ${fehlerText(g)}`);
      }
      ordnerLaden(aktuell ?? undefined);
    });
  };

  const loeschenBestaetigt = async (n: NotizDto) => {
    setLoeschen(null);
    if (offenRef.current?.id === n.id) {
      offenSetzen(null);
      setStatus({ art: 'ruhe' });
    }
    if (aktuell && zuletztSpeicher.lesen()[aktuell] === n.id) zuletztSetzen(aktuell, null);
    await schlange.einreihen(async () => {
      try {
        const r: any = await api.notizLoeschen(n.id, gewaehlt);
        setNotizen((l) => l && l.filter((x) => x.id !== n.id));
        setHinweis(r?.weg === false ? 'Diese Notiz lag schon nicht mehr da.' : typeof r?.hinweis === 'string' ? r.hinweis : '');
      } catch (g) {
        setListFehler(`Die Notiz liess sich nicht löschen. ${fehlerText(g)}`);
      }
    });
  };

  const schreibhilfe = async (art: string, name: string) => {
    const n = offenRef.current;
    const el = editor.current;
    if (!n || !el) return;
    if (!n.text.trim()) {
      setStatus({ art: 'fehler', text: 'Erst etwas hinschreiben — der Assistent formt um, was dasteht.' });
      return;
    }
    setHilfe(art);
    try {
      const r: any = await api.schreibhilfe({ art }, n.text, n.titel.trim() || null, null, gewaehlt);
      const verworfen = verworfenerFehler(r);
      if (verworfen !== null) throw new Error(verworfen);
      if (r?.kind !== 'text') {
        setStatus({ art: 'fehler', text: 'Der Assistent hat eine Betreffzeile geliefert — hier gibt es keine.' });
        return;
      }
      el.focus();
      document.getSelection()?.selectAllChildren(el);
      document.execCommand('insertText', false, String(r.text ?? ''));
      eingabe();
    } catch (g) {
      setStatus({ art: 'fehler', text: `${name} ging nicht. ${fehlerText(g)}` });
    } finally {
      setHilfe('');
    }
  };

  const ordnerName = (id: string) => {
    const l = ordnerJe[aktuell ?? ''] ?? [];
    return (id ? l.find((o) => o.id === id) : l.find((o) => o.standard))?.name ?? '';
  };
  const drucke = () => {
    const n = offenRef.current;
    if (!n) return;
    const zeilen = [
      ...(n.erstelltMs && n.erstelltMs !== n.geaendertMs ? [`Angelegt: ${zeitLang(n.erstelltMs)}`] : []),
      `Geändert: ${zeitLang(n.geaendertMs)}`,
      ...(ordnerName(n.ordner) ? [`Ordner: ${ordnerName(n.ordner)}`] : []),
      ...(n.nurHier ? ['Liegt nur auf diesem Rechner'] : []),
    ];
    const f = drucken(n.titel.trim() || 'Notiz', zeilen, n.html ? { html: n.html } : { text: n.text });
    if (f) setListFehler(f);
  };
  const kopieren = async () => {
    const n = offenRef.current;
    if (!n) return;
    try {
      await navigator.clipboard.writeText(kopierText(n.titel, n.text));
      setKopiert('ja');
    } catch {
      setKopiert('nein');
    }
    window.setTimeout(() => setKopiert(''), 1600);
  };
  const fensterAuf = async () => {
    try {
      await api.fensterOeffnen(fensterPfad('notizen', { konto: gewaehlt }), 'Notizen', 'notizen');
    } catch (g) {
      setListFehler(fehlerText(g));
    }
  };

  const jetzt = Date.now();
  const ordnerListe = ordnerJe[aktuell ?? ''] ?? [];
  const gezeigt = useMemo(() => {
    const l = (notizen ?? []).filter((n) => n.id === offen?.id || ordner === null || (text && bereich === 'postfach') || imOrdner(n, ordner, ordnerListe));
    return sortieren(l, ordnung);
  }, [notizen, ordner, text, bereich, ordnerListe, ordnung, offen?.id]);

  const statusZeile = () => {
    if (status.art === 'fehler') return <span className="fehlerzeile" role="alert">{status.text}</span>;
    if (status.art === 'speichert') return <span>wird gespeichert …</span>;
    if (offen?.schmutzig) return <span>nicht gespeichert — wird gleich geschrieben</span>;
    if (status.art === 'gespeichert') return <span className="pille farbe-good">gespeichert {zeitKurz(status.zeit, jetzt)}</span>;
    return <span className="farbe-quiet">Änderungen werden von selbst gespeichert.</span>;
  };

  const zeile = (n: NotizDto) => (
    <div key={n.id} className="notes-row" role="option" aria-selected={offen?.id === n.id} data-notiz={n.id} draggable
      onDragStart={(e) => { e.dataTransfer.setData('application/x-kelvo-notiz', n.id); e.dataTransfer.effectAllowed = 'move'; ziehend.current = n; }}
      onClick={() => void oeffnen(n)}>
      <div className="notes-row-kopf">
        <span className="notes-row-title">{n.titel.trim() || 'Ohne Titel'}</span>
        {n.nurHier && <span className="pille" data-tip="Liegt nur auf diesem Rechner — in keinem Postfach">nur hier</span>}
        {ordner === null && ordnerName(n.ordner) && <span className="klein farbe-quiet notes-row-ordner">{ordnerName(n.ordner)}</span>}
        <span className="klein farbe-quiet rechts" data-tip={`Zuletzt geändert: ${zeitLang(n.geaendertMs)}`}>{zeitKurz(n.geaendertMs, jetzt)}</span>
        <button className="knopf notes-row-trash" aria-label="Löschen" data-tip="Löschen" onClick={(e) => { e.stopPropagation(); setLoeschen(n); }}><Icon name="trash" /></button>
      </div>
      <div className="notes-row-preview">{vorschau(n.text)}</div>
    </div>
  );
  const ziehend = useRef<NotizDto | null>(null);
  const kontoEintrag = konten.find((k) => k.adresse === aktuell);

  return (
    <div className="notes">
      <Notizordnerspalte breite={spalte} konten={konten} ordnerJe={ordnerJe} gewaehlt={gewaehlt} aktuell={aktuell} ordner={ordner} anzahlGezeigt={gezeigt.length}
        onNeueNotiz={() => void oeffnen(null)}
        onWahl={(k, o) => { if (k !== gewaehlt) void speichern(); setGewaehlt(k); setOrdner(o); }}
        onNotizAblegen={(o) => { if (ziehend.current) void ablegen(ziehend.current, o); }}
        onOrdnerNeu={(k, o) => {
          setOrdnerJe((alt) => ({ ...alt, [k]: [...(alt[k] ?? []), o] }));
          setGewaehlt(k);
          setOrdner(o.id);
          const n = offenRef.current;
          if (n?.id) void ablegen({ id: n.id, ordner: n.ordner }, o);
        }}
        onOrdnerGeaendert={(k, o, weg) => {
          setOrdnerJe((alt) => ({ ...alt, [k]: weg ? (alt[k] ?? []).filter((x) => x.id !== o.id) : (alt[k] ?? []).map((x) => (x.id === o.id ? o : x)) }));
          if (weg && ordner === o.id) setOrdner(null);
        }}
        onFehler={setListFehler} />
      <Spaltengriff breite={spalte} min={150} max={400} onBreite={(b) => { setSpalte(b); schreiben('tarvex.notizenSpalte', String(b)); }} />
      <section className="notes-liste" style={{ width: listeB }} aria-label="Notizen">
        <header className="notes-listenkopf">
          <h2>Notizen</h2>
          <span className="klein farbe-quiet" data-tip={text ? `${gezeigt.length} Treffer` : `${gezeigt.length} Notizen`}>{notizen ? gezeigt.length : ''}</span>
          <span className="rechts" />
          {isLive && !eigenesFenster && (
            <button className="knopf" aria-label="Notizen in einem eigenen Fenster öffnen" data-tip="Notizen in einem eigenen Fenster öffnen — für den zweiten Bildschirm" onClick={() => void fensterAuf()}>
              <Icon name="arrow-square-out" />
            </button>
          )}
          <button className="knopf" aria-pressed={sucheOffen} aria-label={sucheOffen ? 'Suche schliessen' : 'In Titel und Text suchen'} data-tip={sucheOffen ? 'Suche schliessen' : 'In Titel und Text suchen'}
            onClick={() => { if (sucheOffen) { setSuche(''); setSucheOffen(false); } else setSucheOffen(true); }}>
            <Icon name="magnifying-glass" />
          </button>
          <span style={{ position: 'relative' }}>
            <button className="knopf" aria-label="Sortieren nach" data-tip="Sortieren nach" aria-expanded={sortMenue} onClick={() => setSortMenue((s) => !s)}><Icon name="sort-ascending" /></button>
            {sortMenue && (
              <div className="popover notes-sortmenue" role="menu" onMouseLeave={() => setSortMenue(false)}>
                <h3>Sortieren nach</h3>
                {ORDNUNGEN.map(([w, t]) => (
                  <button key={w} role="menuitemradio" aria-checked={ordnung === w} onClick={() => { ordnungSpeicher.setzen(w); setSortMenue(false); }}>
                    <span style={{ width: 14, display: 'inline-block' }}>{ordnung === w ? '✓' : ''}</span>{t}
                  </button>
                ))}
              </div>
            )}
          </span>
        </header>
        {sucheOffen && (
          <div className="notes-suche">
            <div className="notes-suchfeld">
              <input className="feld" autoFocus placeholder="In Titel und Text suchen" aria-label="In Titel und Text suchen" value={suche} onChange={(e) => setSuche(e.target.value)}
                onKeyDown={(e) => { if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); setSuche(''); setSucheOffen(false); } }} />
              {suche && <button className="knopf" aria-label="Suche zurücknehmen" data-tip="Suche zurücknehmen" onClick={() => setSuche('')}><Icon name="x" /></button>}
            </div>
            {text && ordner !== null && (
              <div className="segmente" role="group" aria-label="Suchbereich">
                {(['ordner', 'postfach'] as const).map((w) => (
                  <button key={w} aria-pressed={bereich === w} onClick={() => setBereich(w)}>{w === 'ordner' ? 'Dieser Ordner' : 'Dieses Postfach'}</button>
                ))}
              </div>
            )}
          </div>
        )}
        {!isLive && <div className="klein farbe-warn notes-hinweis">{OHNE_KERN}</div>}
        {listFehler && <div className="fehlerzeile notes-hinweis" role="alert">{listFehler}</div>}
        {hinweis && <div className="klein notes-hinweis" role="status">{hinweis}</div>}
        <div className="notes-listenkoerper" role="listbox" aria-label="Notizen">
          <div className="klein farbe-quiet notes-ueberschrift">{text ? 'Treffer' : 'Zuletzt bearbeitet'}</div>
          {offen && offen.id === null && (
            <div className="notes-row" aria-selected="true" role="option">
              <div className="notes-row-kopf"><span className="notes-row-title">{offen.titel.trim() || 'Neue Notiz'}</span><span className="pille">noch nicht gespeichert</span></div>
              <div className="notes-row-preview">{vorschau(offen.text)}</div>
            </div>
          )}
          {notizen === null ? (
            <div className="leerzustand" role="status">Notizen werden geladen …</div>
          ) : gezeigt.length === 0 && !(offen && offen.id === null) ? (
            <div className="leerzustand">
              {text ? <><b>Nichts gefunden</b><div>Keine Notiz enthält „{text}“ — weder im Titel noch im Text.</div></>
                : <><b>Noch keine Notiz</b><div>Lege oben eine neue an oder wähle einen anderen Ordner.</div></>}
            </div>
          ) : gezeigt.map(zeile)}
        </div>
      </section>
      <Spaltengriff breite={listeB} min={262} max={640} onBreite={(b) => { setListeB(b); schreiben('tarvex.notizenListe', String(b)); }} />
      <section className="notes-editor" aria-label="Notiz"
        onKeyDown={(e) => { if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 's') { e.preventDefault(); void speichern(); } }}>
        {!offen ? (
          <div className="leerzustand">
            <b>Keine Notiz gewählt</b>
            <div>Links eine anklicken — oder eine neue anlegen. Was du schreibst, wird von selbst gespeichert.</div>
            <button className="knopf primaer" onClick={() => void oeffnen(null)}>Neue Notiz</button>
          </div>
        ) : (
          <>
            <div className="notes-kopf">
              {offen.id !== null ? (
                <>
                  <span style={{ position: 'relative' }}>
                    <button className="knopf" aria-label="Verschieben" data-tip={ordnerName(offen.ordner) ? `Verschieben — liegt in „${ordnerName(offen.ordner)}"` : 'Verschieben'}
                      onClick={() => setAblageMenue((a) => !a)}>
                      <Icon name="folder-simple" /> {ordnerName(offen.ordner)}
                    </button>
                    {ablageMenue && (
                      <div className="popover notes-menue" role="menu" style={{ top: 34, left: 0, width: 280, padding: 6 }}>
                        <h3>Ablegen in</h3>
                        {ordnerListe.map((o) => {
                          const hier = (offen.ordner || ordnerListe.find((x) => x.standard)?.id) === o.id;
                          return (
                            <button key={o.id} role="menuitemradio" aria-checked={hier} onClick={() => void ablegen({ id: offen.id!, ordner: offen.ordner }, o)}>
                              <span style={{ width: 14, display: 'inline-block' }}>{hier ? '✓' : ''}</span>{o.name}
                            </button>
                          );
                        })}
                        {ordnerListe.length === 0 && (
                          <div className="klein farbe-quiet">{kontoEintrag?.protokoll === 'graph' ? 'Microsoft 365 bietet nur den Standardordner für Notizen.' : 'Noch keine Ordner geholt — ein Abgleich bringt sie.'}</div>
                        )}
                        <div className="klein farbe-quiet">Verschoben wird im Postfach — Outlook zeigt es genauso.</div>
                      </div>
                    )}
                  </span>
                  <button className="knopf" aria-label="Titel und Text in die Zwischenablage" data-tip={kopiert === 'nein' ? 'Die Zwischenablage hat abgelehnt — das Fenster muss dafür im Vordergrund sein' : 'Titel und Text in die Zwischenablage'}
                    onClick={() => void kopieren()}>
                    <Icon name={kopiert === 'ja' ? 'check' : kopiert === 'nein' ? 'warning' : 'copy'} />
                  </button>
                  <button className="knopf" aria-label="Drucken" data-tip="Drucken" onClick={drucke}><Icon name="printer" /></button>
                  <button className="knopf" aria-label="Notiz löschen" data-tip="Löschen" onClick={() => { const n = (notizen ?? []).find((x) => x.id === offen.id); if (n) setLoeschen(n); }}><Icon name="trash" /></button>
                  {offen.nurHier && <span className="pille" data-tip="Diese Notiz liegt nur auf diesem Rechner und ist in Outlook nicht zu finden">nur hier</span>}
                </>
              ) : (
                <label className="schalter" data-tip="Diese Notiz bleibt auf diesem Rechner und geht in kein Postfach">
                  <span>Nur auf diesem Rechner</span>
                  <input type="checkbox" role="switch" checked={offen.nurLokal} onChange={(e) => offenSetzen({ ...offen, nurLokal: e.target.checked })} />
                </label>
              )}
            </div>
            <div className="notes-sheet">
              <input ref={titelFeld} className="notes-title" placeholder="Titel" aria-label="Titel" value={offen.titel}
                onChange={(e) => aendern({ titel: e.target.value })} onBlur={() => void speichern()} onKeyDown={titelTaste} />
              <div className="notes-meta">
                <span className="pille">{offen.id === null ? 'noch nicht gespeichert' : `geändert ${zeitKurz(offen.geaendertMs, jetzt)}`}</span>
                {offen.erstelltMs > 0 && <span className="pille">angelegt {zeitKurz(offen.erstelltMs, jetzt)}</span>}
                {ordnerName(offen.ordner) && <span className="pille">{ordnerName(offen.ordner)}</span>}
              </div>
              <div className="notes-format">
                <Formatleiste bereich={editor} kompakt />
                {HILFEN.map(([art, name]) => (
                  <button key={art} className="knopf" disabled={!!hilfe && hilfe !== art} data-tip={`${name} — der Assistent überarbeitet, was dasteht (Strg+Z nimmt es zurück)`}
                    onMouseDown={(e) => e.preventDefault()} onClick={() => void schreibhilfe(art, name)}>
                    {hilfe === art ? <Icon name="circle-notch" /> : <Icon name="sparkle" />} {name}
                  </button>
                ))}
                <Diktierknopf bereich={editor} />
              </div>
              <div className="notes-editor-frame">
                <div ref={editor} className="notiz-editor" contentEditable suppressContentEditableWarning role="textbox" aria-multiline="true" aria-label="Text"
                  data-leer="Text" onInput={eingabe} onBlur={() => void speichern()} />
              </div>
            </div>
            <div className="notes-foot">
              <span className="notes-foot-status" data-testid="notizstatus">{statusZeile()}</span>
              <button className="knopf rechts" data-tip="Jetzt schreiben (Strg+S)" disabled={status.art === 'speichert' || (!offen.schmutzig && status.art !== 'fehler')}
                onClick={() => void speichern()}>
                {status.art === 'fehler' ? 'Nochmal versuchen' : 'Speichern'}
              </button>
            </div>
          </>
        )}
      </section>
      {loeschen && (
        <Bestaetigungsdialog titel={loeschen.titel.trim() ? `„${loeschen.titel.trim()}“ löschen?` : 'Notiz löschen?'} text="Die Notiz wird endgültig gelöscht."
          hinweis={loeschen.nurHier ? 'Notizen liegen nur auf diesem Rechner. Kein Abgleich holt sie zurück.'
            : 'Die Notiz wird beim Anbieter gelöscht — Outlook und jedes andere Gerät sehen sie danach auch nicht mehr.'}
          onBestaetigen={() => void loeschenBestaetigt(loeschen)} onAbbruch={() => setLoeschen(null)} />
      )}
    </div>
  );
}
