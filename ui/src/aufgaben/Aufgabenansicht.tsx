// The tasks view: one mailbox's tasks grouped by urgency, filtered by view
// and folder; creating in one line, ticking, renaming, dating, moving and
// deleting, each shown at once and taken back when the core refuses it.
import { useEffect, useMemo, useRef, useState } from 'react';
import { api, fehlerText, isLive } from '../api/client';
import { Auswahlmenue } from '../komponenten/Auswahlmenue';
import { Bestaetigungsdialog } from '../komponenten/Bestaetigungsdialog';
import { Modaldialog } from '../komponenten/Modaldialog';
import { Icon } from '../komponenten/Icon';
import { useEigenes } from '../komponenten/ladestand';
import { useAussenKlickSchliesst } from '../komponenten/menue';
import {
  ANSICHTEN, GRUPPENTITEL, LEER_TEXT, aufgabeAus, bisNachMitternacht, fristWahlen, gruppen, imOrdner, relativ, zaehlen, eimer,
  type Ansicht, type AufgabeDto, type Aufgabenordner,
} from './aufgaben';
import './aufgaben.css';

/** Re-renders one second after each local midnight, so buckets and labels move on. */
export function useMitternacht(): number {
  const [jetzt, setJetzt] = useState(() => Date.now());
  useEffect(() => {
    const uhr = window.setTimeout(() => setJetzt(Date.now()), bisNachMitternacht(Date.now()));
    return () => window.clearTimeout(uhr);
  }, [jetzt]);
  return jetzt;
}

type Meldung = { text: string; gut: boolean } | null;
type Menueziel = { art: 'aufgabe'; t: AufgabeDto } | { art: 'ordner'; o: Aufgabenordner };
type Menue = Menueziel & { x: number; y: number };

export interface AufgabenansichtProps {
  abgleichStand: number;
  onMailOeffnen: (id: string) => void;
  konto?: string | null;
}

export function Aufgabenansicht({ abgleichStand, onMailOeffnen, konto = null }: AufgabenansichtProps) {
  const tag = useMitternacht();
  const jetzt = Math.max(tag, Date.now());
  const [liste, setListe] = useState<AufgabeDto[] | null>(null);
  const [ladeFehler, setLadeFehler] = useState<string | null>(null);
  const [laedt, setLaedt] = useState(false);
  const [ordnerListe, setOrdnerListe] = useState<Aufgabenordner[]>([]);
  const [ordner, setOrdner] = useState<string | null>(null);
  const [ansicht, setAnsichtRoh] = useState<Ansicht>('offen');
  const [beruehrt, setBeruehrt] = useState<Set<string>>(new Set());
  const [neu, setNeu] = useState(0);
  const [titel, setTitel] = useState('');
  const [frist, setFrist] = useState<string>('');
  const [meldung, setMeldung] = useState<Meldung>(null);
  const [umbenennen, setUmbenennen] = useState<string | null>(null);
  const [menue, setMenue] = useState<Menue | null>(null);
  const [loeschen, setLoeschen] = useState<AufgabeDto | null>(null);
  const [loeschend, setLoeschend] = useState<Set<string>>(new Set());
  // Tasks whose change is on its way: the answer may bring another id, so a
  // second change waits for it instead of going to the old one.
  const [speichernd, setSpeichernd] = useState<Set<string>>(new Set());
  const inArbeit = useRef(new Set<string>());
  const [wohin, setWohin] = useState<AufgabeDto | null>(null);
  const [ordnerFeld, setOrdnerFeld] = useState<string | null>(null);
  const [ordnerWeg, setOrdnerWeg] = useState<Aufgabenordner | null>(null);
  const eingabe = useRef<HTMLInputElement>(null);
  const vorlaeufig = useRef(0);
  const anfrage = useRef(0);
  // A list that answers while a change is on its way, or was asked for
  // before one was stored, shows the old state: it is asked for again once
  // the changes are in.
  const eigenes = useEigenes<'liste'>();
  const schreibend = useRef(0);
  const nachholen = useRef(false);
  const gemerkt = <T,>(schreiben: Promise<T>): Promise<T> => {
    eigenes.merken('liste');
    schreibend.current += 1;
    return schreiben.finally(() => {
      eigenes.merken('liste');
      schreibend.current -= 1;
      if (schreibend.current === 0 && nachholen.current) {
        nachholen.current = false;
        setNeu((n) => n + 1);
      }
    });
  };

  const setAnsicht = (a: Ansicht) => {
    setAnsichtRoh(a);
    setBeruehrt(new Set());
  };
  const beruehren = (id: string) => setBeruehrt((s) => new Set(s).add(id));

  // IMAP and JMAP accounts keep their tasks on this computer only; Exchange and Microsoft 365
  // bring theirs with the sync. Unknown until the accounts answer: the server's texts.
  const [nurLokal, setNurLokal] = useState(false);
  // Whose tasks these are: the head names the mailbox, so a new task lands where the user sees it.
  const [postfach, setPostfach] = useState<string | null>(konto);
  useEffect(() => {
    let weg = false;
    void Promise.all([api.konten(), konto ?? api.kontoAktuell()]).then(([liste, adresse]) => {
      if (!weg && typeof adresse === 'string' && adresse) setPostfach(adresse);
      const k = Array.isArray(liste) ? liste.find((x: { adresse?: unknown }) => x?.adresse === adresse) : null;
      if (!weg && k) setNurLokal(k.protokoll !== 'ews' && k.protokoll !== 'graph');
    }, () => {});
    return () => {
      weg = true;
    };
  }, [konto]);

  const ordnerHolen = () => api.aufgabenordner(konto).then(
    (l: unknown) => setOrdnerListe(Array.isArray(l) ? l.map((o: any) => ({ id: String(o.id), name: String(o.name ?? ''), standard: o.standard === true, anzahl: Number(o.anzahl) || 0 })) : []),
    () => setOrdnerListe([]),
  );
  useEffect(() => {
    const nummer = ++anfrage.current;
    const marke = eigenes.marke();
    setLaedt(true);
    api.aufgaben(false, konto).then(
      (l: unknown) => {
        if (nummer !== anfrage.current) return;
        if (schreibend.current > 0 || eigenes.seit(marke, 'liste')) {
          if (schreibend.current > 0) nachholen.current = true;
          else setNeu((n) => n + 1);
          return;
        }
        setListe(Array.isArray(l) ? l.map(aufgabeAus) : []);
        setLadeFehler(null);
        setBeruehrt(new Set());
        setLaedt(false);
      },
      (g: unknown) => {
        if (nummer !== anfrage.current) return;
        setLadeFehler(fehlerText(g));
        setLaedt(false);
      },
    );
    void ordnerHolen();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [abgleichStand, neu, konto]);

  useAussenKlickSchliesst(menue !== null, '.tasks-menue', () => setMenue(null));

  const imFilter = useMemo(() => (liste ?? []).filter((t) => imOrdner(t, ordner, ordnerListe)), [liste, ordner, ordnerListe]);
  const zahlen = useMemo(() => zaehlen(imFilter, jetzt), [imFilter, jetzt]);
  const gezeigt = useMemo(() => gruppen(imFilter, ansicht, beruehrt, jetzt), [imFilter, ansicht, beruehrt, jetzt]);
  const wahlen = fristWahlen(jetzt);

  const ersetzen = (id: string, t: AufgabeDto) => setListe((l) => l && l.map((x) => (x.id === id ? t : x)));

  const anlegen = async () => {
    const text = titel.trim();
    if (!text || liste === null) return;
    const id = `vorlaeufig-${++vorlaeufig.current}`;
    const w = wahlen.find((x) => String(x.wert ?? '') === frist);
    const faellig = w?.wert ?? null;
    const ord = ordner ?? '';
    const t: AufgabeDto = { id, titel: text, faelligMs: faellig, erledigt: false, quelle: null, ordner: ord, nurHier: false, vorlaeufig: true };
    setListe((l) => [...(l ?? []), t]);
    beruehren(id);
    setTitel('');
    setMeldung(null);
    if (ansicht === 'erledigt') setAnsichtRoh('offen');
    try {
      const neueId = String(await gemerkt(api.aufgabeMerken(null, text, faellig, false, null, ord, konto)));
      setListe((l) => l && l.map((x) => (x.id === id ? { ...t, id: neueId, vorlaeufig: false } : x)));
      setBeruehrt((s) => { const n = new Set(s); n.delete(id); n.add(neueId); return n; });
    } catch (g) {
      setListe((l) => l && l.filter((x) => x.id !== id));
      setTitel((jetzigerTitel) => (jetzigerTitel === '' ? text : jetzigerTitel));
      setMeldung({ text: `„${text}" wurde nicht angelegt: ${fehlerText(g)}`, gut: false });
    }
  };

  // A change answered with another id (an Exchange update may) takes that id.
  const aendern = async (t: AufgabeDto, teil: Partial<AufgabeDto>, fehler: (g: string) => string) => {
    if (t.vorlaeufig || inArbeit.current.has(t.id)) return;
    inArbeit.current.add(t.id);
    setSpeichernd(new Set(inArbeit.current));
    const neu = { ...t, ...teil };
    ersetzen(t.id, neu);
    beruehren(t.id);
    setMeldung(null);
    try {
      const antwort = await gemerkt(api.aufgabeMerken(t.id, neu.titel, neu.faelligMs, neu.erledigt, neu.quelle, null, konto));
      const neueId = typeof antwort === 'string' && antwort ? antwort : t.id;
      if (neueId !== t.id) {
        setListe((l) => l && l.map((x) => (x.id === t.id ? { ...x, id: neueId } : x)));
        beruehren(neueId);
      }
    } catch (g) {
      setListe((l) => l && l.map((x) => (x.id === t.id ? t : x)));
      setMeldung({ text: fehler(fehlerText(g)), gut: false });
    } finally {
      inArbeit.current.delete(t.id);
      setSpeichernd(new Set(inArbeit.current));
    }
  };
  const abhaken = (t: AufgabeDto) => void aendern(t, { erledigt: !t.erledigt },
    (f) => (t.erledigt ? `„${t.titel}" liess sich nicht wieder öffnen: ${f}` : `„${t.titel}" wurde nicht abgehakt: ${f}`));
  const fristSetzen = (t: AufgabeDto, wert: number | null) => void aendern(t, { faelligMs: wert }, (f) => `Die Frist von „${t.titel}" blieb, wie sie war: ${f}`);
  const umbenannt = (t: AufgabeDto, text: string) => {
    setUmbenennen(null);
    const neu = text.trim();
    if (!neu || neu === t.titel) return;
    void aendern(t, { titel: neu }, (f) => `„${t.titel}" behielt seinen Namen: ${f}`);
  };

  const loeschenBestaetigt = async (t: AufgabeDto) => {
    setLoeschen(null);
    if (t.vorlaeufig) return;
    setLoeschend((s) => new Set(s).add(t.id));
    try {
      const weg = await gemerkt(api.aufgabeLoeschen(t.id, konto));
      if (weg === true) {
        setListe((l) => l && l.filter((x) => x.id !== t.id));
        setMeldung({ text: `„${t.titel}" gelöscht.`, gut: true });
      } else {
        setMeldung({ text: `„${t.titel}" wurde nicht gelöscht — der Kern kennt die Aufgabe nicht. Aktualisieren zeigt den echten Stand.`, gut: false });
      }
    } catch (g) {
      setMeldung({ text: `„${t.titel}" wurde nicht gelöscht: ${fehlerText(g)}`, gut: false });
    } finally {
      setLoeschend((s) => { const n = new Set(s); n.delete(t.id); return n; });
    }
  };

  const verschieben = async (t: AufgabeDto, o: Aufgabenordner) => {
    setWohin(null);
    const eigener = t.ordner || ordnerListe.find((x) => x.standard)?.id || '';
    if (t.vorlaeufig || o.id === eigener) return;
    try {
      const neueId = String(await gemerkt(api.aufgabeAblegen(t.id, o.id, konto)));
      setListe((l) => l && l.map((x) => (x.id === t.id ? { ...x, id: neueId, ordner: o.id } : x)));
      beruehren(neueId);
      void ordnerHolen();
      setMeldung({ text: `„${t.titel}" liegt jetzt in „${o.name}".`, gut: true });
    } catch (g) {
      setMeldung({ text: `„${t.titel}" wurde nicht verschoben: ${fehlerText(g)}`, gut: false });
    }
  };

  const ordnerAnlegen = async (eingabeText: string) => {
    setOrdnerFeld(null);
    const name = eingabeText.trim();
    if (!name) return;
    try {
      const r: any = await api.aufgabenordnerAnlegen(name, konto);
      const o = { id: String(r.id), name: String(r.name ?? name), standard: r.standard === true, anzahl: Number(r.anzahl) || 0 };
      setOrdnerListe((l) => [...l, o]);
      setOrdner(o.id);
      setMeldung(o.name !== name ? { text: `Der Ordner heisst „${o.name}" — „${name}" gab es schon.`, gut: true } : null);
    } catch (g) {
      setMeldung({ text: `Der Ordner wurde nicht angelegt: ${fehlerText(g)}`, gut: false });
    }
  };
  const ordnerEntfernen = async (o: Aufgabenordner) => {
    setOrdnerWeg(null);
    try {
      await api.aufgabenordnerEntfernen(o.id, konto);
      setOrdnerListe((l) => l.filter((x) => x.id !== o.id));
      setOrdner((x) => (x === o.id ? null : x));
      setMeldung({ text: `„${o.name}" ist weg.`, gut: true });
    } catch (g) {
      setMeldung({ text: `„${o.name}" wurde nicht entfernt: ${fehlerText(g)}`, gut: false });
    }
  };

  const menueOeffnen = (e: React.MouseEvent, m: Menueziel, rechts: number, unten: number) => {
    e.preventDefault();
    const x = Math.max(8, Math.min(e.clientX, window.innerWidth - rechts));
    const y = Math.max(8, Math.min(e.clientY, window.innerHeight - unten));
    setMenue({ ...m, x, y });
  };

  const offen = liste?.filter((t) => !t.erledigt).length ?? 0;
  const ueberfaellig = liste?.filter((t) => !t.erledigt && eimer(t.faelligMs, jetzt) === 'ueberfaellig').length ?? 0;
  const platzhalter = liste !== null ? 'Neue Aufgabe — tippen, Eingabe, fertig' : ladeFehler !== null ? 'Erst muss der Kern antworten' : 'Aufgaben werden geladen …';

  const fristPille = (t: AufgabeDto, kopf: string) => {
    if (t.faelligMs === null) return null;
    const text = relativ(t.faelligMs, jetzt);
    if (t.erledigt) return <span className="pille farbe-quiet">{text}</span>;
    if (text === kopf) return null;
    const e = eimer(t.faelligMs, jetzt);
    if (e === 'ueberfaellig') return <span className="pille farbe-bad"><Icon name="warning" /> {text}</span>;
    return <span className={`pille ${e === 'heute' ? 'farbe-ac' : 'farbe-quiet'}`}>{text}</span>;
  };

  const zeile = (t: AufgabeDto, kopf: string) => (
    <div key={t.id} className={`tasks-row${t.erledigt ? ' erledigt' : ''}${t.vorlaeufig ? ' vorlaeufig' : ''}${beruehrt.has(t.id) ? ' bearbeitet' : ''}`}
      data-aufgabe={t.id} style={loeschend.has(t.id) ? { opacity: 0.45 } : undefined}
      onContextMenu={(e) => { if (!t.vorlaeufig) menueOeffnen(e, { art: 'aufgabe', t }, 236, 336); }}>
      <button className="tasks-check" role="checkbox" aria-checked={t.erledigt} disabled={t.vorlaeufig || speichernd.has(t.id)}
        aria-label={t.vorlaeufig ? 'Wird angelegt …' : t.erledigt ? 'Wieder öffnen' : 'Abhaken'} data-tip={t.vorlaeufig ? 'Wird angelegt …' : t.erledigt ? 'Wieder öffnen' : 'Abhaken'}
        onClick={() => abhaken(t)}>
        {t.erledigt && <Icon name="check" />}
      </button>
      <div style={{ flex: 1, minWidth: 0 }}>
        {umbenennen === t.id ? (
          <input className="feld" autoFocus defaultValue={t.titel} aria-label="Neuer Titel"
            onBlur={(e) => umbenannt(t, e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') (e.target as HTMLInputElement).blur();
              else if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); setUmbenennen(null); }
            }} />
        ) : (
          <div className="tasks-title" onDoubleClick={() => { if (!t.vorlaeufig) setUmbenennen(t.id); }}>{t.titel}</div>
        )}
        {(t.faelligMs !== null || t.quelle || t.vorlaeufig) && (
          <div className="tasks-unter">
            {fristPille(t, kopf)}
            {t.quelle && <button className="tasks-source" data-tip="Zur Nachricht, aus der die Aufgabe stammt" onClick={() => onMailOeffnen(t.quelle!)}><Icon name="envelope-simple" /> zur Mail</button>}
            {t.vorlaeufig && <span className="klein farbe-quiet">wird angelegt …</span>}
          </div>
        )}
      </div>
    </div>
  );

  const leer = () => {
    if ((liste ?? []).length === 0 || imFilter.length === 0) {
      return (
        <div className="tasks-leer">
          <b>Noch keine Aufgabe</b>
          <div>{isLive ? 'Noch keine Aufgabe. Schreib oben eine hin — oder lass den Assistenten eine aus einer Mail holen: in der Mail-Ansicht rechts unter „Aufgaben".'
            : 'Die Oberfläche läuft ohne den Kern — im Browser statt in der Fenra Kelvo-Hülle. Hier steht deshalb nie etwas.'}</div>
          {isLive && <button className="knopf" onClick={() => { if (ansicht === 'erledigt') setAnsicht('offen'); eingabe.current?.focus(); }}>Erste Aufgabe anlegen</button>}
        </div>
      );
    }
    const [t, x] = ansicht === 'erledigt' ? ['Noch nichts abgehakt', 'Noch nichts abgehakt.'] : ansicht === 'ueberfaellig' ? ['Nichts überfällig', 'Nichts ist überfällig.'] : ['Alles im Lot', LEER_TEXT[ansicht]];
    return <div className="tasks-leer"><b>{t}</b><div>{x}</div></div>;
  };

  const menueTask = menue?.art === 'aufgabe' ? (liste ?? []).find((x) => x.id === menue.t.id) ?? menue.t : null;

  return (
    <div className="tasks">
      <aside className="tasks-seite">
        <h3>Ansichten</h3>
        {ANSICHTEN.map(([w, text]) => (
          <button key={w} className="tasks-view-row" aria-pressed={ansicht === w} onClick={() => setAnsicht(w)}>
            <span className="name">{text}</span>
            {liste !== null && <span className={w === 'ueberfaellig' && zahlen[w] > 0 ? 'farbe-bad' : 'farbe-quiet'}>{zahlen[w]}</span>}
          </button>
        ))}
        <h3 className="tasks-ordnerkopf">Ordner
          <button className="knopf" aria-label="Neuen Aufgabenordner im Postfach anlegen" data-tip="Neuen Aufgabenordner im Postfach anlegen" onClick={() => setOrdnerFeld('')}><Icon name="plus" /></button>
        </h3>
        <button className="tasks-view-row" aria-pressed={ordner === null} onClick={() => setOrdner(null)}><span className="name">Alle Ordner</span></button>
        {ordnerListe.map((o) => (
          <button key={o.id} className="tasks-view-row" aria-pressed={ordner === o.id} onClick={() => setOrdner(o.id)}
            onContextMenu={(e) => menueOeffnen(e, { art: 'ordner', o }, 220, 0)}>
            <Icon name={o.standard ? 'tray' : 'folder'} /><span className="name">{o.name}</span><span className="farbe-quiet">{o.anzahl}</span>
          </button>
        ))}
        {ordnerFeld !== null && (
          <input className="feld" autoFocus placeholder="Name des Ordners" aria-label="Name des Ordners" defaultValue={ordnerFeld}
            onBlur={(e) => void ordnerAnlegen(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') (e.target as HTMLInputElement).blur();
              else if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); setOrdnerFeld(null); }
            }} />
        )}
        {ordnerListe.length === 0 && <div className="klein farbe-quiet">{!isLive ? 'Ohne den Kern gibt es hier keine Ordner.' : nurLokal ? 'Aufgaben dieses Kontos liegen nur auf diesem Rechner.' : 'Noch keine Ordner geholt — ein Abgleich bringt sie.'}</div>}
        <div className="klein farbe-quiet tasks-fusszeile">Aufgaben aus Mails legt der Assistent an — in der Mail-Ansicht rechts unter „Aufgaben".{nurLokal ? '' : ' Die Ordner sind dieselben wie in Outlook.'}</div>
      </aside>
      <section className="tasks-haupt">
        <header className="tasks-kopf">
          <h1>Aufgaben <span className="farbe-quiet">{liste !== null ? offen : ''}</span></h1>
          {postfach && <div className="tasks-postfach klein farbe-quiet" aria-label="Postfach">{postfach}</div>}
          <div className="klein" data-testid="aufgabenstand">
            {liste === null ? (ladeFehler !== null ? 'Der Kern hat nicht geantwortet' : 'Aufgaben werden geladen …') : offen === 1 ? '1 offene Aufgabe' : `${offen} offene Aufgaben`}
            {liste !== null && ueberfaellig > 0 && <span className="farbe-bad"> · {ueberfaellig} überfällig</span>}
            {laedt && liste !== null && ' · frischt auf …'}
          </div>
          <button className="knopf rechts" aria-label="Aufgaben neu vom Kern holen" data-tip="Aufgaben neu vom Kern holen" onClick={() => setNeu((n) => n + 1)}>
            <Icon name="arrow-clockwise" />
          </button>
        </header>
        <div className="tasks-inhalt">
          <div className="tasks-neu">
            <input ref={eingabe} className="feld" placeholder={platzhalter} aria-label="Neue Aufgabe" value={titel} disabled={liste === null}
              onChange={(e) => setTitel(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter') void anlegen();
                else if (e.key === 'Escape') { e.preventDefault(); setTitel(''); }
              }} />
            <span data-tip="Frist der neuen Aufgabe" style={{ width: 156 }}>
              <Auswahlmenue label="Frist der neuen Aufgabe" wert={frist} onWahl={setFrist} optionen={wahlen.map((w) => ({ wert: String(w.wert ?? ''), text: w.text }))} />
            </span>
            <button className="knopf primaer" disabled={liste === null || !titel.trim()} onClick={() => void anlegen()}>Anlegen</button>
          </div>
          {meldung && (
            <div className={`tasks-meldung ${meldung.gut ? 'farbe-good' : 'farbe-bad'}`} role={meldung.gut ? 'status' : 'alert'} data-testid="aufgabenmeldung">
              <span>{meldung.text}</span>
              <button className="knopf" aria-label="Meldung schliessen" data-tip="Meldung schliessen" onClick={() => setMeldung(null)}><Icon name="x" /></button>
            </div>
          )}
          {ladeFehler !== null && (
            <div className="tasks-meldung farbe-bad" role="alert">
              <span>Die Aufgaben liessen sich nicht holen: {ladeFehler}{liste !== null ? ' Was unten steht, ist der Stand von vorhin.' : ''}</span>
              <button className="knopf" onClick={() => setNeu((n) => n + 1)}>Noch einmal</button>
            </div>
          )}
          {liste === null ? (
            ladeFehler === null && <div className="tasks-leer" role="status">Aufgaben werden geladen …</div>
          ) : gezeigt.length === 0 ? leer() : gezeigt.map((g) => {
            const kopf = GRUPPENTITEL[g.eimer];
            return (
              <section key={g.eimer} className="tasks-gruppe" aria-label={kopf}>
                <div className={`tasks-group-head g-${g.eimer}`}>
                  <span>{kopf}</span>
                  <span className={g.eimer === 'ueberfaellig' ? 'farbe-bad' : 'farbe-quiet'}>{g.aufgaben.length}</span>
                </div>
                {g.aufgaben.map((t) => zeile(t, kopf))}
              </section>
            );
          })}
          <div className="klein farbe-quiet tasks-fusszeile">Doppelklick benennt um · Rechtsklick öffnet Frist und Löschen</div>
        </div>
      </section>
      {menue?.art === 'aufgabe' && menueTask && (
        <div className="popover tasks-menue" role="menu" style={{ position: 'fixed', left: menue.x, top: menue.y, width: 228, padding: 6 }}>
          <div className="tasks-menue-titel">{menueTask.titel}</div>
          <button role="menuitem" onClick={() => { setMenue(null); abhaken(menueTask); }}>{menueTask.erledigt ? 'Wieder öffnen' : 'Abhaken'}</button>
          <button role="menuitem" onClick={() => { setMenue(null); setUmbenennen(menueTask.id); }}>Umbenennen</button>
          {menueTask.quelle && <button role="menuitem" onClick={() => { setMenue(null); onMailOeffnen(menueTask.quelle!); }}>Zur Mail</button>}
          <h3>Frist</h3>
          {fristWahlen(jetzt, menueTask.faelligMs).map((w) => (
            <button key={String(w.wert)} role="menuitemradio" aria-checked={w.wert === menueTask.faelligMs}
              onClick={() => { setMenue(null); if (w.wert !== menueTask.faelligMs) fristSetzen(menueTask, w.wert); }}>
              <span style={{ width: 14, display: 'inline-block' }}>{w.wert === menueTask.faelligMs ? '✓' : ''}</span>{w.text}
            </button>
          ))}
          {ordnerListe.length > 1 && <button role="menuitem" onClick={() => { setMenue(null); setWohin(menueTask); }}>Verschieben …</button>}
          <button role="menuitem" className="farbe-bad" onClick={() => { setMenue(null); setLoeschen(menueTask); }}>Löschen</button>
        </div>
      )}
      {menue?.art === 'ordner' && (
        <div className="popover tasks-menue" role="menu" style={{ position: 'fixed', left: menue.x, top: menue.y, width: 212, padding: 6 }}>
          <div className="tasks-menue-titel">{menue.o.name}</div>
          <button role="menuitem" onClick={() => { setMenue(null); setOrdnerFeld(''); }}>Neuer Ordner</button>
          {!menue.o.standard && <button role="menuitem" onClick={() => { const o = menue.o; setMenue(null); setOrdnerWeg(o); }}>Ordner wegnehmen</button>}
          <div className="klein farbe-quiet">Die Ordner liegen im Postfach — was hier geschieht, geschieht auch in Outlook.</div>
        </div>
      )}
      {wohin && (
        <Modaldialog label="Wohin?" onSchliessen={() => setWohin(null)}>
            <h2>Wohin?</h2>
            <div className="klein">{wohin.titel}</div>
            {ordnerListe.map((o) => {
              const hier = (wohin.ordner || ordnerListe.find((x) => x.standard)?.id) === o.id;
              return (
                <button key={o.id} className="tasks-view-row" onClick={() => void verschieben(wohin, o)}>
                  <span style={{ width: 14 }}>{hier ? '✓' : ''}</span><span className="name">{o.name}</span><span className="farbe-quiet">{o.anzahl}</span>
                </button>
              );
            })}
        </Modaldialog>
      )}
      {loeschen && (
        <Bestaetigungsdialog titel={`„${loeschen.titel}" löschen?`} text="Die Aufgabe wird beim Anbieter gelöscht, nicht nur hier."
          hinweis="Es gibt keinen Papierkorb für Aufgaben. Kein Abgleich holt sie zurück." onBestaetigen={() => void loeschenBestaetigt(loeschen)} onAbbruch={() => setLoeschen(null)} />
      )}
      {ordnerWeg && (
        <Bestaetigungsdialog titel={`Ordner „${ordnerWeg.name}" wegnehmen?`} text="Der Ordner wird im Postfach gelöscht — er verschwindet damit auch aus Outlook."
          hinweis="Nur ein leerer geht weg. Liegt noch etwas darin, sagt Fenra Kelvo es und lässt ihn stehen." bestaetigen="Wegnehmen"
          onBestaetigen={() => void ordnerEntfernen(ordnerWeg)} onAbbruch={() => setOrdnerWeg(null)} />
      )}
    </div>
  );
}
