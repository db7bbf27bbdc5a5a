// The folder list: new mail, favourites across mailboxes, the main mailbox's
// tree, further mailboxes, the outbox; folder creation, emptying, favourites,
// order, collapsing; drop targets for mails dragged from the list.
import { useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from 'react';
import { api, fehlerText } from '../api/client';
import { KONTO_TRENNER, POSTAUSGANG_WAHL, kombinierterSchluessel, zerlegeOrdner } from '../api/hilfen';
import { Icon } from '../komponenten/Icon';
import { useEigenes } from '../komponenten/ladestand';
import { Bestaetigungsdialog } from '../komponenten/Bestaetigungsdialog';
import { beschaeftigt } from '../komponenten/Beschaeftigt';
import { postfachAblegen, postfaecherOrdnen } from '../komponenten/ablage';
import { speicher, useSpeicher } from '../speicher/speicher';
import { postfachreihe } from '../speicher/zeilenstil';
import { MailDragController, ordnerPfad, unterbaum, type Ablageziel } from './bausteine';
import { nachrichtenspeicher, type Geteilt, type Ordner } from './speicher';
import { useNotiz } from './notiz';
import { textlisteLesen, zahl } from './liste';
import { useNaechsterKlickSchliesst } from './naechsterKlick';

const ROLLENSYMBOL: Record<string, string> = {
  inbox: 'tray', drafts: 'note-pencil', sent: 'paper-plane-tilt', trash: 'trash', junk: 'warning-octagon', archive: 'archive',
};

export const ordnerZu = speicher('kp.ordnerZu', textlisteLesen, (w) => JSON.stringify(w));
export const geteiltZu = speicher('kp.geteiltZu', textlisteLesen, (w) => JSON.stringify(w));

export interface Baumzeile {
  ordner: Ordner;
  tiefe: number;
  kinder: boolean;
  /** Unread of the folder plus, when its subtree is collapsed, of every hidden descendant. */
  ungelesen: number;
}

/**
 * The mailboxes shown below the main one: every further own account of any
 * kind and every shared mailbox, in the order `konten` lists them (the order
 * they were added).
 */
export function weitereKonten<K extends { adresse: string; verbunden?: boolean }>(konten: readonly K[]): K[] {
  return konten.filter((k) => !k.verbunden);
}

/** The visible rows of one mailbox's tree: unknown parents count as the top. */
export function baumZeilen(ordner: readonly Ordner[], zuSchluessel: (id: string) => boolean): Baumzeile[] {
  const ids = new Set(ordner.map((o) => o.id));
  const kinder = new Map<string, Ordner[]>();
  const oben: Ordner[] = [];
  for (const o of ordner) {
    if (o.parent && ids.has(o.parent) && o.parent !== o.id) {
      const l = kinder.get(o.parent) ?? [];
      l.push(o);
      kinder.set(o.parent, l);
    } else oben.push(o);
  }
  const summe = (o: Ordner, gesehen: Set<string>): number => {
    if (gesehen.has(o.id)) return 0;
    gesehen.add(o.id);
    return (o.unread ?? 0) + (kinder.get(o.id) ?? []).reduce((s, k) => s + summe(k, gesehen), 0);
  };
  const zeilen: Baumzeile[] = [];
  const gehen = (o: Ordner, tiefe: number, gesehen: Set<string>) => {
    if (gesehen.has(o.id)) return;
    gesehen.add(o.id);
    const zu = zuSchluessel(o.id);
    const k = kinder.get(o.id) ?? [];
    zeilen.push({ ordner: o, tiefe, kinder: k.length > 0, ungelesen: zu ? summe(o, new Set()) : (o.unread ?? 0) });
    if (!zu) k.forEach((c) => gehen(c, tiefe + 1, gesehen));
  };
  // Folders whose parents loop are reachable from no top: they are shown at the top too.
  const erreichbar = new Set<string>();
  const markieren = (o: Ordner) => {
    if (erreichbar.has(o.id)) return;
    erreichbar.add(o.id);
    (kinder.get(o.id) ?? []).forEach(markieren);
  };
  oben.forEach(markieren);
  for (const o of ordner) {
    if (!erreichbar.has(o.id)) {
      oben.push(o);
      markieren(o);
    }
  }
  const gesehen = new Set<string>();
  oben.forEach((o) => gehen(o, 0, gesehen));
  return zeilen;
}

/** Favourite keys in the stored order, those not in it last. */
export function favoritenOrdnen<T extends { schluessel: string }>(favoriten: readonly T[], reihe: readonly string[]): T[] {
  const pos = (k: string) => {
    const i = reihe.indexOf(k);
    return i < 0 ? Number.MAX_SAFE_INTEGER : i;
  };
  return [...favoriten].map((f, i) => ({ f, i })).sort((a, b) => pos(a.f.schluessel) - pos(b.f.schluessel) || a.i - b.i).map((x) => x.f);
}

/** The favourites' order after dropping `ziehen` on `ziel` (after it when its lower half was hovered). */
export function favoritAblegen(schluessel: readonly string[], ziehen: string, ziel: string, unten: boolean): string[] {
  if (ziehen === ziel) return [...schluessel];
  const neu = schluessel.filter((k) => k !== ziehen);
  const i = neu.indexOf(ziel);
  if (i < 0) return [...schluessel];
  neu.splice(unten ? i + 1 : i, 0, ziehen);
  return neu;
}

const FAVORIT_TYP = 'application/x-kelvo-favorit';
const POSTFACH_TYP = 'application/x-kelvo-postfach';

export function MailDropTarget({ controller, ziel, onHover, children }: { controller: MailDragController; ziel: Ablageziel; onHover?: () => void; children: ReactNode }) {
  const [schwebt, setSchwebt] = useState(false);
  const uhr = useRef<number | undefined>(undefined);
  const traegt = (e: React.DragEvent) => Array.from(e.dataTransfer?.types ?? []).includes('application/x-kelvo-mail-move');
  const verlassen = () => {
    setSchwebt(false);
    window.clearTimeout(uhr.current);
    uhr.current = undefined;
  };
  const ueber = (e: React.DragEvent) => {
    if (!traegt(e)) return;
    e.preventDefault();
    const ok = controller.accepts(ziel);
    e.dataTransfer.dropEffect = ok ? 'move' : 'none';
    if (!schwebt) setSchwebt(true);
    if (onHover && uhr.current === undefined && controller.canBrowse(ziel)) uhr.current = window.setTimeout(() => onHover(), 700);
  };
  const erlaubt = controller.accepts(ziel);
  return (
    <div onDragEnter={ueber} onDragOver={ueber}
      onDragLeave={(e) => {
        if (!e.currentTarget.contains(e.relatedTarget as Node | null)) verlassen();
      }}
      onDrop={(e) => {
        if (!traegt(e)) return;
        e.preventDefault();
        verlassen();
        controller.drop(e, ziel);
      }}
      data-mail-drop={schwebt ? ziel.id : undefined}
      data-mail-drop-state={schwebt ? (erlaubt ? 'allowed' : 'blocked') : undefined}
      style={schwebt ? { outline: `2px solid var(${erlaubt ? '--ac' : '--bad'})`, cursor: erlaubt ? 'copy' : 'not-allowed' } : undefined}>
      {children}
    </div>
  );
}

export function FolderActions({ ordner, konto, onFertig, onZurueck }: { ordner: Ordner; konto: string | null; onFertig: (aktion: string, id: string) => void; onZurueck: () => void }) {
  const [stand, setStand] = useState<{ kann: boolean; ordner: Ordner[]; konto: string } | null>(null);
  const [fehler, setFehler] = useState('');
  const [aktion, setAktion] = useState<'move' | 'rename' | 'delete' | null>(null);
  const [name, setName] = useState(ordner.name);
  const [ziel, setZiel] = useState('');
  const [laeuft, setLaeuft] = useState(false);
  const [warnung, setWarnung] = useState<{ text: string; id: string } | null>(null);
  useEffect(() => {
    let weg = false;
    (async () => {
      try {
        const k = konto ?? String((await api.status())?.account ?? '');
        const [kann, liste] = await Promise.all([api.mailFolderCapability(k), api.folders(k)]);
        if (!weg) setStand({ kann: !!kann, ordner: liste as Ordner[], konto: k });
      } catch (g) {
        if (!weg) setFehler(`Ordneraktionen konnten nicht geladen werden. ${fehlerText(g)}`);
      }
    })();
    return () => {
      weg = true;
    };
  }, [ordner.id, konto]);
  if (ordner.role !== 'other' && ordner.role !== '') return null;
  if (fehler) return <div className="kp-rot">{fehler}</div>;
  if (!stand?.kann) return null;
  const ausfuehren = async () => {
    setLaeuft(true);
    setFehler('');
    try {
      const r = await api.manageMailFolder(stand.konto, ordner.id, aktion, aktion === 'rename' ? name.trim() : null, aktion === 'move' ? ziel || null : null);
      if (!r?.applied) setFehler('Die Ordneränderung wurde nicht bestätigt.');
      else if (r.warning) setWarnung({ text: String(r.warning), id: String(r.folderId ?? ordner.id) });
      else onFertig(aktion!, String(r.folderId ?? ordner.id));
    } catch (g) {
      setFehler(fehlerText(g));
    } finally {
      setLaeuft(false);
    }
  };
  if (warnung) return <div className="kp-ordneraktion"><p>{warnung.text}</p><button onClick={() => onFertig(aktion!, warnung.id)}>Schließen</button></div>;
  if (!aktion) {
    return (
      <>
        <button role="menuitem" onClick={() => setAktion('move')}>Ordner verschieben …</button>
        <button role="menuitem" onClick={() => setAktion('rename')}>Ordner umbenennen …</button>
        <button role="menuitem" onClick={() => setAktion('delete')}>Ordner löschen …</button>
      </>
    );
  }
  const ausgeschlossen = unterbaum(stand.ordner, ordner.id);
  return (
    <div className="kp-ordneraktion" onClick={(e) => e.stopPropagation()}>
      <div className="kp-menuetitel">{ordner.name} · {stand.konto}</div>
      {aktion === 'move' && (
        <label>Zielordner
          <select className="feld" value={ziel} onChange={(e) => setZiel(e.target.value)}>
            <option value="">Direkt im Postfach</option>
            {stand.ordner.filter((o) => !ausgeschlossen.has(o.id)).map((o) => <option key={o.id} value={o.id}>{ordnerPfad(stand.ordner, o.id)}</option>)}
          </select>
        </label>
      )}
      {aktion === 'rename' && <label>Neuer Ordnername<input className="feld" maxLength={256} value={name} onChange={(e) => setName(e.target.value)} /></label>}
      {aktion === 'delete' && <p>Nur dieser leere Ordner wird entfernt. Enthält er Nachrichten oder Unterordner, wird die Änderung abgelehnt.</p>}
      {fehler && <div className="kp-rot">{fehler}</div>}
      <div className="kp-knopfreihe">
        <button className="knopf" onClick={() => { setAktion(null); onZurueck(); }}>Zurück</button>
        <button className="knopf primaer" disabled={laeuft || (aktion === 'rename' && !name.trim())} onClick={() => void ausfuehren()}>
          {laeuft ? 'Wird bearbeitet …' : { move: 'Verschieben', rename: 'Umbenennen', delete: 'Löschen' }[aktion]}
        </button>
      </div>
    </div>
  );
}

export interface OrdnerleisteProps {
  aktiv: string | null;
  waehlen: (schluessel: string | null) => void;
  neueNachricht: () => void;
  breite: number;
  zaehler: number;
  hervorheben: boolean;
  controller: MailDragController;
}

interface Favorit {
  schluessel: string;
  ordner: Ordner;
  konto: string;
}

export function Ordnerleiste(p: OrdnerleisteProps) {
  // A folder chosen by a click: the keys go on in the list it opened, not on the page's body.
  const geklickt = (schluessel: string) => {
    p.waehlen(schluessel);
    window.requestAnimationFrame(() => document.querySelector<HTMLElement>('.kp-listenkoerper')?.focus({ preventScroll: true }));
  };
  const cache = nachrichtenspeicher();
  useSyncExternalStore(cache.abonnieren, cache.version);
  const zu = useSpeicher(ordnerZu);
  const gZu = useSpeicher(geteiltZu);
  const reihe = useSpeicher(postfachreihe);
  const [postausgang, setPostausgang] = useState<{ haengt?: boolean }[]>([]);
  const [eingeklappt, setEingeklappt] = useState(false);
  const [notiz, setNotiz, notizLoeschen] = useNotiz();
  const [favReihe, setFavReihe] = useState<string[]>([]);
  const [menue, setMenue] = useState<{ x: number; y: number; ordner: Ordner; konto: string | null } | null>(null);
  const [neu, setNeu] = useState<{ x: number; y: number; eltern: Ordner | null; konto: string | null } | null>(null);
  const [leeren, setLeeren] = useState<{ ordner: Ordner; konto: string | null } | null>(null);
  const [nachLaden, setNachLaden] = useState(0);
  const [zieht, setZieht] = useState(0);
  const [favZug, setFavZug] = useState<{ von: string; linie: { ziel: string; unten: boolean } | null } | null>(null);
  const ladeNr = useRef(0);
  // A reload begun before the user's fold or reordering was stored would undo it on screen.
  const eigenes = useEigenes<'klapp' | 'reihe'>();
  const aktiv = useRef(p.aktiv);
  aktiv.current = p.aktiv;

  useEffect(() => p.controller.abonnieren(() => setZieht(p.controller.count)), [p.controller]);

  useEffect(() => {
    const nr = ++ladeNr.current;
    const marke = eigenes.marke();
    (async () => {
      api.postausgang().then((l: { background?: boolean; haengt?: boolean }[]) => nr === ladeNr.current && setPostausgang((l ?? []).filter((e) => !e.background)), () => setPostausgang([]));
      try {
        const [ordner, konto, klapp] = await Promise.all([api.folders(null), api.kontoAktuell().catch(() => null), api.eingeklappt().catch(() => false)]);
        if (nr !== ladeNr.current) return;
        const hauptVorher = cache.ordnerGeholt ? cache.konto : undefined;
        cache.ordnerSetzen(konto ? String(konto) : null, (ordner ?? []) as Ordner[]);
        if (!eigenes.seit(marke, 'klapp')) setEingeklappt(!!klapp);
        notizLoeschen('ladefehler');
        const liste = cache.ordner;
        // A bare key names a folder of the main account: after an account change it may name
        // another account's folder or none, so the new main account's inbox opens instead.
        const bar = aktiv.current && aktiv.current !== POSTAUSGANG_WAHL && !zerlegeOrdner(aktiv.current).konto ? aktiv.current : null;
        const verwaist = bar !== null && ((hauptVorher !== undefined && hauptVorher !== cache.konto) || !liste.some((o) => o.id === bar));
        if ((!aktiv.current || verwaist) && liste.length > 0) p.waehlen((liste.find((o) => o.role === 'inbox') ?? liste[0]).id);
        else if (verwaist) p.waehlen(null);
      } catch (g) {
        if (nr !== ladeNr.current) return;
        cache.ordnerSetzen(cache.konto, []);
        setNotiz(`Die Ordner liessen sich nicht laden. ${fehlerText(g)}`, 'ladefehler');
        return;
      }
      api.favoritenReihe().then((r: unknown) => Array.isArray(r) && !eigenes.seit(marke, 'reihe') && setFavReihe(r.map(String)), () => {});
      try {
        const konten = ((await api.konten()) ?? []) as { adresse: string; verbunden?: boolean; protokoll?: string }[];
        const weitere = weitereKonten(konten);
        const geteilte: Geteilt[] = await Promise.all(weitere.map(async (k) => ({ konto: k.adresse, protokoll: String(k.protokoll), ordner: ((await api.folders(k.adresse)) ?? []) as Ordner[] })));
        if (nr !== ladeNr.current) return;
        cache.geteilte = geteilte;
        cache.melden();
        const { konto } = zerlegeOrdner(aktiv.current ?? '');
        if (konto && !geteilte.some((g) => g.konto === konto)) {
          const inbox = cache.ordner.find((o) => o.role === 'inbox') ?? cache.ordner[0];
          p.waehlen(inbox ? inbox.id : null);
        }
      } catch {
        cache.geteilte = [];
        cache.melden();
      }
    })();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [p.zaehler, nachLaden]);

  useNaechsterKlickSchliesst(menue !== null, () => setMenue(null));

  const neuLaden = () => setNachLaden((n) => n + 1);
  const haupt = cache.konto;
  const geteilte = useMemo(() => {
    const ordnung = postfaecherOrdnen(cache.geteilte.map((g) => g.konto), reihe);
    return ordnung.map((k) => cache.geteilte.find((g) => g.konto === k)!);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [cache.geteilte, reihe, cache.version()]);
  const favoriten = favoritenOrdnen<Favorit>([
    ...cache.ordner.filter((o) => o.favorit).map((o) => ({ schluessel: o.id, ordner: o, konto: haupt ?? '' })),
    ...geteilte.flatMap((g) => g.ordner.filter((o) => o.favorit).map((o) => ({ schluessel: kombinierterSchluessel(g.konto, o.id), ordner: o, konto: g.konto }))),
  ], favReihe);

  const kontextmenue = (e: React.MouseEvent, ordner: Ordner, konto: string | null) => {
    e.preventDefault();
    e.stopPropagation();
    setMenue({ x: Math.max(8, Math.min(e.clientX, window.innerWidth - 350)), y: Math.max(8, Math.min(e.clientY, window.innerHeight - 400)), ordner, konto });
  };

  const zeile = (z: Baumzeile, konto: string | null, mitZiehen: boolean) => {
    const o = z.ordner;
    const schluessel = konto ? kombinierterSchluessel(konto, o.id) : o.id;
    const klappSchluessel = schluessel;
    const istZu = zu.includes(klappSchluessel);
    const ziel: Ablageziel = { account: konto ?? haupt ?? '', id: o.id, name: o.name };
    return (
      <MailDropTarget key={schluessel} controller={p.controller} ziel={ziel}
        onHover={z.kinder && istZu ? () => ordnerZu.setzen(ordnerZu.lesen().filter((k) => k !== klappSchluessel)) : undefined}>
        <div className={`kp-ordner${p.hervorheben && p.aktiv === schluessel ? ' aktiv' : ''}`} role="treeitem" aria-selected={p.hervorheben && p.aktiv === schluessel}
          style={{ paddingLeft: 8 + 14 * z.tiefe }} onClick={() => geklickt(schluessel)} onContextMenu={(e) => kontextmenue(e, o, konto)}
          draggable={mitZiehen}
          onDragStart={(e) => { if (!mitZiehen) return; e.dataTransfer.setData('text/plain', o.id); e.dataTransfer.effectAllowed = 'move'; }}
          onDragOver={(e) => { if (mitZiehen && e.dataTransfer.types.includes('text/plain')) e.preventDefault(); }}
          onDrop={(e) => {
            const von = e.dataTransfer.getData('text/plain');
            if (!mitZiehen || !von || von === o.id || !cache.ordner.some((x) => x.id === von)) return;
            e.preventDefault();
            const ids = cache.ordner.map((x) => x.id).filter((id) => id !== von);
            ids.splice(ids.indexOf(o.id), 0, von);
            api.folderReihenfolge(ids).then(neuLaden, (g: unknown) => setNotiz(fehlerText(g)));
          }}>
          {z.kinder ? (
            <button className="kp-klein" aria-label={istZu ? 'Aufklappen' : 'Zuklappen'} onClick={(e) => {
              e.stopPropagation();
              ordnerZu.setzen(istZu ? zu.filter((k) => k !== klappSchluessel) : [...zu, klappSchluessel]);
            }}><Icon name={istZu ? 'caret-right' : 'caret-down'} /></button>
          ) : <span className="kp-klein" />}
          <Icon name={ROLLENSYMBOL[o.role] ?? 'folder'} />
          <span className="kp-ordnername">{o.name}</span>
          {z.ungelesen > 0 && <span className="kp-zahl">{zahl(z.ungelesen)}</span>}
        </div>
      </MailDropTarget>
    );
  };

  const hauptZeilen = baumZeilen(cache.ordner, (id) => zu.includes(id));
  const postausgangHaengt = postausgang.some((e) => e.haengt);

  return (
    <nav className="kp-ordnerleiste" style={{ width: p.breite }} aria-label="Ordner" onContextMenu={(e) => e.preventDefault()}>
      <button className="knopf primaer kp-neu" onClick={p.neueNachricht}><Icon name="pencil-simple-line" /> Neue Nachricht</button>
      {notiz && <div className="kp-notiz" role="status">{notiz}</div>}
      {favoriten.length > 0 && (
        <section aria-label="Favoriten">
          <div className="kp-abschnitt">Favoriten</div>
          {favoriten.map((f) => {
            const linie = favZug?.linie?.ziel === f.schluessel ? favZug.linie : null;
            return (
              <MailDropTarget key={f.schluessel} controller={p.controller} ziel={{ account: f.konto, id: f.ordner.id, name: f.ordner.name }}>
                <div className={`kp-favorit${p.hervorheben && p.aktiv === f.schluessel ? ' aktiv' : ''}`} onClick={() => geklickt(f.schluessel)}
                  draggable
                  style={{ opacity: favZug?.von === f.schluessel ? 0.4 : 1, boxShadow: linie ? `inset 0 ${linie.unten ? -2 : 2}px 0 var(--ac)` : undefined }}
                  onDragStart={(e) => { e.dataTransfer.setData(FAVORIT_TYP, f.schluessel); e.dataTransfer.effectAllowed = 'move'; setFavZug({ von: f.schluessel, linie: null }); }}
                  onDragEnd={() => setFavZug(null)}
                  onDragOver={(e) => {
                    if (!favZug || !e.dataTransfer.types.includes(FAVORIT_TYP)) return;
                    e.preventDefault();
                    const r = e.currentTarget.getBoundingClientRect();
                    const unten = e.clientY > r.top + r.height / 2;
                    if (linie?.unten !== unten) setFavZug({ ...favZug, linie: { ziel: f.schluessel, unten } });
                  }}
                  onDrop={(e) => {
                    const von = e.dataTransfer.getData(FAVORIT_TYP);
                    if (!von) return;
                    e.preventDefault();
                    e.stopPropagation();
                    const neu = favoritAblegen(favoriten.map((x) => x.schluessel), von, f.schluessel, favZug?.linie?.unten ?? false);
                    setFavZug(null);
                    eigenes.merken('reihe');
                    setFavReihe(neu);
                    api.favoritenReiheSetzen(neu).catch((g: unknown) => setNotiz(fehlerText(g))).finally(() => eigenes.merken('reihe'));
                  }}
                  onContextMenu={(e) => kontextmenue(e, f.ordner, f.schluessel.includes(KONTO_TRENNER) ? f.konto : null)}>
                  <Icon name={ROLLENSYMBOL[f.ordner.role] ?? 'folder'} />
                  <span><strong>{f.ordner.name}</strong><small>{f.konto}</small></span>
                  {(f.ordner.unread ?? 0) > 0 && <span className="kp-zahl">{zahl(f.ordner.unread!)}</span>}
                </div>
              </MailDropTarget>
            );
          })}
        </section>
      )}
      <section aria-label="Postfach">
        <button className="kp-postfachkopf" onClick={() => { const neu = !eingeklappt; eigenes.merken('klapp'); setEingeklappt(neu); api.setEingeklappt(neu).catch(() => {}).finally(() => eigenes.merken('klapp')); }}
          onContextMenu={(e) => { if (haupt) { e.preventDefault(); setNeu({ x: e.clientX, y: e.clientY, eltern: null, konto: null }); } }}>
          <Icon name={eingeklappt ? 'caret-right' : 'caret-down'} />
          <span className="kp-punkt" style={{ background: haupt ? 'var(--good)' : 'var(--fg3)' }} />
          {haupt ?? (cache.ordnerGeholt ? 'Kein Postfach' : 'Wird geladen …')}
        </button>
        {!eingeklappt && (
          cache.ordner.length > 0 ? <div role="tree">{hauptZeilen.map((z) => zeile(z, null, true))}</div>
            : <div className="kp-leerhinweis">{!cache.ordnerGeholt ? 'Die Ordner werden geholt …' : haupt ? 'Noch keine Ordner geholt. Der erste Abgleich läuft.' : 'Verbinde ein Postfach in den Einstellungen.'}</div>
        )}
      </section>
      {geteilte.map((g) => {
        const istZu = gZu.includes(g.konto);
        const geteilt = g.protokoll.endsWith('-geteilt');
        return (
          <section key={g.konto} aria-label={g.konto}>
            <button className="kp-postfachkopf" data-tip={geteilt ? 'Freigegebenes Postfach — zum Umsortieren ziehen.' : 'Eigenes Konto — zum Umsortieren ziehen.'}
              onClick={() => geteiltZu.setzen(istZu ? gZu.filter((k) => k !== g.konto) : [...gZu, g.konto])}
              onContextMenu={(e) => { e.preventDefault(); setNeu({ x: e.clientX, y: e.clientY, eltern: null, konto: g.konto }); }}
              draggable onDragStart={(e) => { e.dataTransfer.setData(POSTFACH_TYP, g.konto); e.dataTransfer.effectAllowed = 'move'; }}
              onDragOver={(e) => { if (e.dataTransfer.types.includes(POSTFACH_TYP)) e.preventDefault(); }}
              onDrop={(e) => {
                const von = e.dataTransfer.getData(POSTFACH_TYP);
                if (!von) return;
                e.preventDefault();
                const r = e.currentTarget.getBoundingClientRect();
                postfachreihe.setzen(postfachAblegen(geteilte.map((x) => x.konto), reihe, von, g.konto, e.clientY > r.top + r.height / 2));
              }}>
              <Icon name={istZu ? 'caret-right' : 'caret-down'} /> <Icon name={geteilt ? 'users' : 'envelope'} /> {g.konto}
            </button>
            {!istZu && (g.ordner.length === 0 ? <div className="kp-leerhinweis">Der erste Abgleich läuft …</div>
              : baumZeilen(g.ordner, (id) => zu.includes(kombinierterSchluessel(g.konto, id))).map((z) => zeile(z, g.konto, false)))}
          </section>
        );
      })}
      {postausgang.length > 0 && (
        <div className={`kp-ordner${postausgangHaengt ? ' warnung' : ''}${p.aktiv === POSTAUSGANG_WAHL ? ' aktiv' : ''}`} onClick={() => geklickt(POSTAUSGANG_WAHL)}>
          <Icon name="tray-arrow-up" /> <span className="kp-ordnername">Postausgang</span>
          <span className={`kp-zahl${postausgangHaengt ? ' warnung' : ''}`}>{postausgang.length}</span>
        </div>
      )}
      {zieht > 0 && <div className="kp-ziehhinweis">{zieht === 1 ? 'Eine E-Mail' : `${zieht} E-Mails`} auf einen Ordner im selben Postfach ziehen.</div>}
      {menue && (
        <div className="kp-menue" role="menu" style={{ position: 'fixed', left: menue.x, top: menue.y, minWidth: 190 }} onClick={(e) => e.stopPropagation()}>
          <button role="menuitem" onClick={() => {
            const m = menue;
            setMenue(null);
            api.folderFavorit(m.ordner.id, !m.ordner.favorit, m.konto).then(neuLaden, (g: unknown) => setNotiz(fehlerText(g)));
          }}>{menue.ordner.favorit ? 'Aus Favoriten entfernen' : 'Zu Favoriten hinzufügen'}</button>
          <button role="menuitem" onClick={() => { setNeu({ x: menue.x, y: menue.y, eltern: menue.ordner, konto: menue.konto }); setMenue(null); }}>Neuer Unterordner</button>
          <FolderActions ordner={menue.ordner} konto={menue.konto} onZurueck={() => {}} onFertig={(aktion, id) => {
            const schluessel = menue.konto ? kombinierterSchluessel(menue.konto, menue.ordner.id) : menue.ordner.id;
            if (p.aktiv === schluessel) {
              const liste = cache.ordnerVon(menue.konto) ?? [];
              const inbox = liste.find((o) => o.role === 'inbox' && o.id !== menue.ordner.id) ?? liste.find((o) => o.id !== menue.ordner.id);
              const neueId = aktion === 'delete' ? inbox?.id : id;
              p.waehlen(neueId ? (menue.konto ? kombinierterSchluessel(menue.konto, neueId) : neueId) : null);
            }
            setMenue(null);
            neuLaden();
          }} />
          {(menue.ordner.role === 'trash' || menue.ordner.role === 'junk') && (
            <>
              <hr />
              <button role="menuitem" className="gefahr" onClick={() => { setLeeren({ ordner: menue.ordner, konto: menue.konto }); setMenue(null); }}>Ordner leeren</button>
            </>
          )}
        </div>
      )}
      {neu && <NeuerOrdner lage={neu} onSchliessen={() => setNeu(null)} onAngelegt={(text) => { setNeu(null); neuLaden(); if (text) setNotiz(text); }} />}
      {leeren && <OrdnerLeeren ziel={leeren} onSchliessen={() => setLeeren(null)} onFertig={(text) => { setLeeren(null); setNotiz(text); neuLaden(); }} />}
    </nav>
  );
}

function NeuerOrdner({ lage, onSchliessen, onAngelegt }: { lage: { x: number; y: number; eltern: Ordner | null; konto: string | null }; onSchliessen: () => void; onAngelegt: (notiz: string) => void }) {
  const [name, setName] = useState('');
  const [laeuft, setLaeuft] = useState(false);
  const [fehler, setFehler] = useState('');
  const ort = lage.eltern ? `unter „${lage.eltern.name}"` : lage.konto ? `oben in „${lage.konto}"` : 'oben im Postfach';
  const anlegen = async () => {
    const n = name.trim();
    if (!n) {
      setFehler('Ein Ordner braucht einen Namen.');
      return;
    }
    setLaeuft(true);
    try {
      const o = await api.ordnerAnlegen(n, lage.eltern?.id ?? null, lage.konto);
      const heisst = String(o?.name ?? n);
      onAngelegt(heisst !== n ? `Der Anbieter hat den Ordner „${heisst}" genannt — „${n}" gab es dort schon.` : '');
    } catch (g) {
      setFehler(fehlerText(g));
      setLaeuft(false);
    }
  };
  return (
    <div className="kp-popup" role="dialog" aria-label="Neuer Ordner" style={{ position: 'fixed', left: Math.min(lage.x, window.innerWidth - 280), top: lage.y, width: 264 }}>
      <div className="kp-menuetitel">Neuer Ordner {ort}</div>
      <input className="feld" autoFocus placeholder="Name des Ordners" value={name} onChange={(e) => setName(e.target.value)}
        onKeyDown={(e) => { if (e.key === 'Enter') void anlegen(); if (e.key === 'Escape') onSchliessen(); }} />
      {fehler && <div className="kp-rot">{fehler}</div>}
      <div className="kp-knopfreihe">
        <button className="knopf" onClick={onSchliessen}>Abbrechen</button>
        <button className="knopf primaer" disabled={laeuft} onClick={() => void anlegen()}>{laeuft ? 'Wird angelegt …' : 'Anlegen'}</button>
      </div>
    </div>
  );
}

function OrdnerLeeren({ ziel, onSchliessen, onFertig }: { ziel: { ordner: Ordner; konto: string | null }; onSchliessen: () => void; onFertig: (text: string) => void }) {
  const [laeuft, setLaeuft] = useState(false);
  const [fehler, setFehler] = useState('');
  const n = ziel.ordner.name;
  const total = ziel.ordner.total ?? 0;
  const leeren = async () => {
    setLaeuft(true);
    setFehler('');
    const los = beschaeftigt(`„${n}" wird geleert …`);
    try {
      const r = await api.ordnerLeeren(ziel.ordner.id, ziel.konto);
      const weg = Number(r?.entfernt ?? r ?? 0);
      onFertig(weg > 0 ? `„${n}" geleert — ${zahl(weg)} Nachrichten entfernt.` : `„${n}" ist leer.`);
    } catch (g) {
      setFehler(fehlerText(g));
      setLaeuft(false);
    } finally {
      los();
    }
  };
  return (
    <Bestaetigungsdialog titel={`„${n}" leeren?`} bestaetigen={laeuft ? 'Wird geleert …' : 'Endgültig leeren'} laeuft={laeuft}
      text={<>Alles darin wird <strong>endgültig</strong> gelöscht, <strong>samt Unterordnern</strong> — kein Papierkorb dahinter, kein Zurückholen. Ein Abgleich bringt nichts wieder.{total > 0 && <> Hier liegen <strong>{zahl(total)}</strong> Nachrichten; auf dem Server können es mehr sein, als bisher geholt wurden. Weg ist dort trotzdem alles.</>}</>}
      hinweis={fehler || undefined} onBestaetigen={() => void leeren()} onAbbruch={onSchliessen} />
  );
}
