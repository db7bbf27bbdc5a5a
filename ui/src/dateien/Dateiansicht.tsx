// The file browser of the main window: the places the core names, one folder as a list or as
// tiles with thumbnails, filtered and sorted; viewable files open in the document viewer. It
// only reads: nothing is started, moved or deleted; editable office files open in the editor
// window.
import { useEffect, useMemo, useRef, useState, type ReactNode, type RefObject } from 'react';
import { flushSync } from 'react-dom';
import { api, bearbeitbar, fehlerText } from '../api/client';
import { editorOeffnen } from '../api/oeffnen';
import { Icon } from '../komponenten/Icon';
import { nachDemMalen } from '../komponenten/nachDemMalen';
import { Dokumentbetrachter } from '../dokumente/Dokumentbetrachter';
import { base64Bytes, type Quelle } from '../dokumente/betrachter';
import { erstesSeitenbild } from '../dokumente/pdf';
import { useNaechsterKlickSchliesst } from '../mail/naechsterKlick';
import { schreiben } from '../speicher/speicher';
import {
  anzahlText, brotkrumen, eintraegeZeigen, eintragSymbol, ersteEintraege, groessenText, letzterTeil, ORDNUNGEN, startort, VORSCHAU_GRENZE,
  vorschauArt, zeitText, type Eintrag, type Ordnerinhalt, type Ordnung, type Ort,
} from './ordner';
import './dateien.css';

const KACHEL_PX = 96;
const K_ORDNER = 'tarvex.dateien.ordner';
const K_ORDNUNG = 'tarvex.dateien.ordnung';
const K_KACHELN = 'tarvex.dateien.kacheln';
export const FUSS_TEXT = 'Fenra Kelvo liest hier nur — es startet, verschiebt und löscht nichts.';
export const GEKUERZT_TEXT = 'Der Ordner hat mehr Einträge, als hier stehen — die Liste wurde gekürzt. Eine stillschweigend gekürzte Liste wäre eine falsche.';

function gelesen(schluessel: string): string | null {
  try {
    return localStorage.getItem(schluessel);
  } catch {
    return null;
  }
}

const ZEILE_PX = 34;
const VORRAT = 20;

// What the window's height held besides the list when the last list measured itself: a new
// folder's list starts with the rows that fit it, not a whole window's height of them.
let listenrand = 0;

/** The list's height before it has measured itself: the window's less what surrounded the last. */
function geschaetzteHoehe(): number {
  const fenster = window.innerHeight || 800;
  return Math.max(ZEILE_PX, fenster - listenrand);
}

/** The rows a first paint shows, before the rest of the folder is sorted. */
function ersteZeilen(): number {
  return Math.ceil(geschaetzteHoehe() / ZEILE_PX) + 1;
}

/**
 * Runs `messen` whenever the element's size changes (once where nothing observes sizes). The
 * observer reports the first size after the browser's own layout of the new content: measuring
 * then forces no layout of its own before the first paint.
 */
function useGroesseVerfolgen(feld: RefObject<HTMLDivElement | null>, messen: () => void) {
  const aktuell = useRef(messen);
  aktuell.current = messen;
  useEffect(() => {
    const el = feld.current;
    if (!el) return;
    if (typeof ResizeObserver === 'undefined') {
      aktuell.current();
      return;
    }
    const b = new ResizeObserver(() => aktuell.current());
    b.observe(el);
    return () => b.disconnect();
  }, [feld]);
}

/**
 * The list rows near the visible area only: a folder holds up to 5,000 entries. `anzahl` rows
 * make its height; until the whole order is there `eintraege` may hold only the first of them.
 */
function Liste({ eintraege, anzahl, zeile }: { eintraege: Eintrag[]; anzahl: number; zeile: (e: Eintrag) => ReactNode }) {
  const feld = useRef<HTMLDivElement>(null);
  const [sicht, setSicht] = useState({ oben: 0, hoehe: 0, gemessen: false });
  useGroesseVerfolgen(feld, () => {
    const el = feld.current;
    if (!el) return;
    if (el.clientHeight > 0 && window.innerHeight > 0) listenrand = Math.max(0, window.innerHeight - el.clientHeight);
    setSicht({ oben: el.scrollTop, hoehe: el.clientHeight, gemessen: true });
  });
  // Before the first measurement the rows that fit the last list stand in, one more for a notice
  // above the last list that this one lacks, without the rows kept in store for scrolling:
  // laying those out would only delay the first painted list.
  const hoehe = sicht.hoehe || geschaetzteHoehe();
  const vorrat = sicht.gemessen ? VORRAT : 1;
  const von = Math.max(0, Math.floor(sicht.oben / ZEILE_PX) - vorrat);
  const bis = Math.min(anzahl, Math.ceil((sicht.oben + hoehe) / ZEILE_PX) + vorrat);
  const da = Math.min(bis, eintraege.length);
  return (
    <div ref={feld} className="fv-list" role="list"
      onScroll={(e) => setSicht({ oben: e.currentTarget.scrollTop, hoehe: e.currentTarget.clientHeight, gemessen: true })}>
      {von > 0 && <div className="fv-luecke" style={{ height: von * ZEILE_PX }} />}
      {eintraege.slice(von, da).map(zeile)}
      {da < anzahl && <div className="fv-luecke" style={{ height: (anzahl - Math.max(von, da)) * ZEILE_PX }} />}
    </div>
  );
}

// The tiles' grid as dateien.css draws it: columns of at least 120 px, 10 px apart, 12 px in.
const KACHEL_SPALTE = 120;
const KACHEL_LUECKE = 10;
const RASTER_RAND = 12;
// A tile's height before one is drawn: a file's with its line of size and time, a folder's without.
const KACHEL_HOCH = { datei: 151, ordner: 133 };
const VORRAT_REIHEN = 3;

/**
 * The tiles near the visible area only, in whole rows: a folder holds up to 5,000 entries.
 * Folders come first in every order and their tiles are shorter, so the rows of folders alone
 * have a height of their own; both are measured from drawn tiles.
 */
function Kachelraster({ eintraege, kachel }: { eintraege: Eintrag[]; kachel: (e: Eintrag) => ReactNode }) {
  const feld = useRef<HTMLDivElement>(null);
  const [sicht, setSicht] = useState({ oben: 0, hoehe: 0, breite: 0 });
  const [hoch, setHoch] = useState(KACHEL_HOCH);
  const gemessen = useRef({ datei: false, ordner: false });
  // After the browser's layout (the size observer) or a scroll: reading heights forces none.
  const messen = () => {
    const el = feld.current;
    if (!el) return;
    setSicht({ oben: el.scrollTop, hoehe: el.clientHeight, breite: el.clientWidth });
    const m = gemessen.current;
    if (m.datei && m.ordner) return;
    const datei = m.datei ? 0 : el.querySelector<HTMLElement>('.fv-tile:not(.ordner)')?.offsetHeight ?? 0;
    const ordner = m.ordner ? 0 : el.querySelector<HTMLElement>('.fv-tile.ordner')?.offsetHeight ?? 0;
    m.datei ||= datei > 0;
    m.ordner ||= ordner > 0;
    if (datei || ordner) setHoch((h) => ({ datei: datei || h.datei, ordner: ordner || h.ordner }));
  };
  useGroesseVerfolgen(feld, messen);
  // Before the first measurement the window's width stands in: more columns than there are
  // build a few tiles too many, never a gap.
  const breite = sicht.breite || window.innerWidth || 1200;
  const spalten = Math.max(1, Math.floor((breite - 2 * RASTER_RAND + KACHEL_LUECKE) / (KACHEL_SPALTE + KACHEL_LUECKE)));
  const reihen = Math.ceil(eintraege.length / spalten);
  let ordnerNur = 0;
  while (ordnerNur < eintraege.length && eintraege[ordnerNur].ordner) ordnerNur++;
  const nurOrdner = Math.floor(ordnerNur / spalten);
  const schrittO = hoch.ordner + KACHEL_LUECKE;
  const schrittD = hoch.datei + KACHEL_LUECKE;
  // A row's top within the grid's rows, each with the gap after it.
  const oben = (r: number) => (r <= nurOrdner ? r * schrittO : nurOrdner * schrittO + (r - nurOrdner) * schrittD);
  const reiheBei = (y: number) => (y < nurOrdner * schrittO ? Math.floor(y / schrittO) : nurOrdner + Math.floor((y - nurOrdner * schrittO) / schrittD));
  const hoehe = sicht.hoehe || window.innerHeight || 800;
  const y = Math.max(0, sicht.oben - RASTER_RAND);
  // Scrolled past the end of a list that just got shorter: its last rows.
  const von = Math.max(0, Math.min(reiheBei(y), reihen - 1) - VORRAT_REIHEN);
  const bis = Math.min(reihen, Math.max(von + 1, reiheBei(y + hoehe) + 1) + VORRAT_REIHEN);
  const vorher = oben(von) - KACHEL_LUECKE;
  const nachher = oben(reihen) - oben(bis) - KACHEL_LUECKE;
  return (
    <div ref={feld} className="fv-grid" onScroll={messen}>
      {von > 0 && vorher > 0 && <div className="fv-luecke" style={{ gridColumn: '1 / -1', height: vorher }} />}
      {eintraege.slice(von * spalten, bis * spalten).map(kachel)}
      {bis < reihen && nachher > 0 && <div className="fv-luecke" style={{ gridColumn: '1 / -1', height: nachher }} />}
    </div>
  );
}

/** The tile's picture: made once the tile comes near the visible area, never above 8 MiB. */
function Vorschaubild({ e }: { e: Eintrag }) {
  const art = vorschauArt(e.name);
  const zuGross = (e.groesse ?? 0) > VORSCHAU_GRENZE;
  const [bild, setBild] = useState('');
  const [fehler, setFehler] = useState(false);
  const [nah, setNah] = useState(false);
  const feld = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!art || zuGross) return;
    const el = feld.current;
    if (!el || typeof IntersectionObserver === 'undefined') {
      setNah(true);
      return;
    }
    const beobachter = new IntersectionObserver((eintraege) => {
      if (eintraege.some((x) => x.isIntersecting)) {
        setNah(true);
        beobachter.disconnect();
      }
    }, { rootMargin: '200px' });
    beobachter.observe(el);
    return () => beobachter.disconnect();
  }, [art, zuGross]);

  // A data address: the page policy lets pictures come from data: but not from blob:.
  useEffect(() => {
    if (!nah) return;
    let gilt = true;
    api.anhangVonPlatte(e.pfad).then(
      async (r: { daten?: string; art?: string }) => {
        // A PDF's first page, drawn at twice the tile's edge.
        const adresse = art === 'pdf' ? await erstesSeitenbild(base64Bytes(r.daten ?? ''), 2 * KACHEL_PX) : `data:${r.art ?? ''};base64,${r.daten ?? ''}`;
        if (gilt) setBild(adresse);
      },
    ).catch(() => gilt && setFehler(true));
    return () => {
      gilt = false;
    };
  }, [nah, e.pfad, art]);

  const tip = art && zuGross ? 'Zu gross für ein Vorschaubild' : fehler ? 'Aus dieser Datei liess sich kein Vorschaubild machen' : undefined;
  return (
    <div ref={feld} className={`fv-thumb${bild ? ' bild' : ''}`} data-tip={tip}>
      {bild ? <img src={bild} alt="" onError={() => { setBild(''); setFehler(true); }} /> : <Icon name={eintragSymbol(e)} groesse={40} />}
    </div>
  );
}

export function Dateiansicht() {
  const [orte, setOrte] = useState<Ort[] | null>(null);
  const [pfad, setPfad] = useState<string | null>(() => gelesen(K_ORDNER));
  const [inhalt, setInhalt] = useState<Ordnerinhalt | null>(null);
  const [liest, setLiest] = useState(false);
  const [fehler, setFehler] = useState('');
  const [filter, setFilter] = useState('');
  const [gewaehlt, setGewaehlt] = useState<string | null>(null);
  const [ordnung, setOrdnung] = useState<Ordnung>(() => (['az', 'za', 'neu'].includes(gelesen(K_ORDNUNG) ?? '') ? (gelesen(K_ORDNUNG) as Ordnung) : 'az'));
  const [kacheln, setKacheln] = useState(() => gelesen(K_KACHELN) === 'an');
  const [menue, setMenue] = useState(false);
  const [betrachtet, setBetrachtet] = useState<Quelle | null>(null);
  const anfrage = useRef(0);
  useNaechsterKlickSchliesst(menue, () => setMenue(false));

  useEffect(() => {
    api.dateiorte().then(
      (o: Ort[]) => {
        setOrte(o);
        setPfad((p) => p ?? startort(o)?.pfad ?? null);
      },
      (g: unknown) => setFehler(fehlerText(g)),
    );
  }, []);

  // The request leaves before the page renders the click; the answer renders at once, not
  // one scheduler task later.
  const lesen = (ziel: string) => {
    const nummer = ++anfrage.current;
    api.ordnerLesen(ziel).then(
      (r: Ordnerinhalt) => {
        if (nummer !== anfrage.current) return;
        flushSync(() => {
          setInhalt(r);
          setFehler('');
          setLiest(false);
        });
      },
      (g: unknown) => {
        if (nummer !== anfrage.current) return;
        setInhalt(null);
        setFehler(fehlerText(g));
        setLiest(false);
      },
    );
    setLiest(true);
  };
  // A folder the user opens is asked for from the click itself, before the page renders it;
  // the stored or first place when the view starts.
  const geoeffnet = useRef<string | null>(null);
  useEffect(() => {
    if (pfad !== null && pfad !== geoeffnet.current) lesen(pfad);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [pfad]);

  const oeffnen = (neu: string) => {
    geoeffnet.current = neu;
    lesen(neu);
    schreiben(K_ORDNER, neu);
    setGewaehlt(null);
    setFilter('');
    setPfad(neu);
  };
  const ordnungSetzen = (o: Ordnung) => {
    setOrdnung(o);
    schreiben(K_ORDNUNG, o);
    setMenue(false);
  };
  const aktivieren = (e: Eintrag) => {
    if (e.ordner) oeffnen(e.pfad);
    else if (e.zeigbar) setBetrachtet({ art: 'pfad', pfad: e.pfad });
    else setGewaehlt(e.pfad);
  };
  const bearbeiten = async (e: Eintrag) => {
    try {
      await editorOeffnen(await api.bearbeitungDatei(e.pfad));
    } catch (g) {
      setFehler(fehlerText(g));
    }
  };
  const zeigen = () => {
    if (inhalt) api.ordnerZeigen(inhalt.pfad).catch((g: unknown) => setFehler(fehlerText(g)));
  };

  // Sorting 5,000 names by German collation takes milliseconds: once per listing, not per scroll.
  // The list paints the rows of its first view from one pass and sorts the rest after that paint;
  // the tiles draw every entry at once and take the whole order.
  const ansicht = useMemo(() => {
    if (!inhalt) return { liste: [], anzahl: 0, ganz: true };
    if (kacheln) {
      const liste = eintraegeZeigen(inhalt.eintraege, filter, ordnung);
      return { liste, anzahl: liste.length, ganz: true };
    }
    const { erste, anzahl } = ersteEintraege(inhalt.eintraege, filter, ordnung, ersteZeilen());
    return { liste: erste, anzahl, ganz: erste.length === anzahl };
  }, [inhalt, filter, ordnung, kacheln]);
  const [sortiert, setSortiert] = useState<{ zu: typeof ansicht; liste: Eintrag[] } | null>(null);
  useEffect(() => {
    if (ansicht.ganz || !inhalt) return;
    return nachDemMalen(() => setSortiert({ zu: ansicht, liste: eintraegeZeigen(inhalt.eintraege, filter, ordnung) }));
  }, [ansicht, inhalt, filter, ordnung]);
  const gezeigt = sortiert?.zu === ansicht ? sortiert.liste : ansicht.liste;
  const tip = (e: Eintrag) => (e.ordner ? 'Öffnen' : e.zeigbar ? 'In Fenra Kelvo ansehen' : 'Keine Vorschau verfügbar');
  const krumen = inhalt ? brotkrumen(inhalt.pfad) : pfad ? brotkrumen(pfad) : [];

  return (
    <div className="fv">
      <nav className="fv-places" aria-label="Orte">
        <h2>ORTE</h2>
        {orte === null ? <div className="fv-laedt">wird geladen …</div> : orte.map((o) => (
          <button key={o.pfad} className={`fv-place${inhalt?.pfad === o.pfad ? ' an' : ''}`} onClick={() => oeffnen(o.pfad)}>
            <Icon name={o.laufwerk ? 'hard-drives' : 'folder-simple'} /> {o.name}
          </button>
        ))}
      </nav>
      <section className="fv-main">
        <header className="fv-head">
          <div className="fv-crumbs">
            {krumen.map((k, i) => (
              <span key={k.pfad}>
                {i > 0 && <span className="fv-crumb-pfeil">›</span>}
                <button className={`fv-crumb${i === krumen.length - 1 ? ' an' : ''}`} onClick={() => oeffnen(k.pfad)}>{k.name}</button>
              </span>
            ))}
          </div>
          <div className="fv-tools">
            <input className="fv-filter" placeholder="Im Ordner filtern" aria-label="Im Ordner filtern" value={filter} onChange={(e) => setFilter(e.target.value)} />
            <button className="knopf" aria-label="Ordner neu lesen" data-tip="Ordner neu lesen" disabled={pfad === null} onClick={() => pfad && oeffnen(pfad)}>
              <span className={liest ? 'fv-dreht' : undefined}><Icon name="arrow-clockwise" /></span>
            </button>
            <button className="knopf" aria-label="Eine Ebene höher" data-tip="Eine Ebene höher" disabled={!inhalt?.aufwaerts} onClick={() => inhalt?.aufwaerts && oeffnen(inhalt.aufwaerts)}>
              <Icon name="arrow-up" />
            </button>
            <span className="fv-menue">
              <button className="knopf" aria-label="Sortierung" data-tip="Sortierung" aria-expanded={menue} onClick={() => setMenue(!menue)}><Icon name="sort-ascending" /></button>
              {menue && (
                <div className="fv-sortiermenue" role="menu" onKeyDown={(e) => { if (e.key === 'Escape') { e.stopPropagation(); setMenue(false); } }}>
                  <div className="fv-sortiermenue-kopf">Sortierung</div>
                  {ORDNUNGEN.map(([o, text]) => (
                    <button key={o} role="menuitemradio" aria-checked={ordnung === o} onClick={() => ordnungSetzen(o)}>
                      {ordnung === o ? <Icon name="check" /> : <span className="fv-leer" />} {text}
                    </button>
                  ))}
                  <div className="fv-sortiermenue-fuss">Ordner stehen in jeder Ordnung oben.</div>
                </div>
              )}
            </span>
            <button className="knopf" aria-label={kacheln ? 'Als Liste zeigen' : 'Als Kacheln mit Vorschaubild zeigen'}
              data-tip={kacheln ? 'Als Liste zeigen' : 'Als Kacheln mit Vorschaubild zeigen'}
              onClick={() => { setKacheln(!kacheln); schreiben(K_KACHELN, kacheln ? 'aus' : 'an'); }}>
              <Icon name={kacheln ? 'list' : 'squares-four'} />
            </button>
            <button className="knopf" data-tip="Diesen Ordner im Dateimanager öffnen" disabled={!inhalt} onClick={zeigen}>Im Dateimanager</button>
          </div>
        </header>
        {fehler && <div className="kp-warnung" role="alert">{fehler}</div>}
        {inhalt?.gekuerzt && <div className="fv-hinweis">{GEKUERZT_TEXT}</div>}
        {!inhalt && liest && <div className="fv-laedt">wird gelesen …</div>}
        {inhalt && ansicht.anzahl === 0 && (
          <div className="leerzustand">
            <b>{filter.trim() ? 'Kein Treffer' : letzterTeil(inhalt.pfad) || 'Leer'}</b>
            <span>{filter.trim() ? `Nichts, das „${filter.trim()}“ enthält.` : 'Dieser Ordner ist leer.'}</span>
          </div>
        )}
        {inhalt && ansicht.anzahl > 0 && (kacheln ? (
          <Kachelraster key={inhalt.pfad} eintraege={gezeigt} kachel={(e) => (
            <button key={e.pfad} className={`fv-tile${e.ordner ? ' ordner' : ''}${gewaehlt === e.pfad ? ' an' : ''}`} data-tip={e.ordner ? 'Öffnen' : e.zeigbar ? 'In Fenra Kelvo ansehen' : e.name} onClick={() => aktivieren(e)}>
              {e.ordner ? <div className="fv-thumb"><Icon name="folder-simple" groesse={40} /></div> : <Vorschaubild e={e} />}
              <span className="fv-tile-name">{e.name}</span>
              {!e.ordner && <span className="fv-tile-meta">{[groessenText(e.groesse), zeitText(e.geaendert)].filter(Boolean).join(' · ')}</span>}
            </button>
          )} />
        ) : (
          <Liste key={inhalt.pfad} eintraege={gezeigt} anzahl={ansicht.anzahl} zeile={(e) => (
            <div key={e.pfad} role="listitem" tabIndex={0} data-tip={tip(e)} onClick={() => aktivieren(e)}
              onKeyDown={(k) => { if (k.key === 'Enter') aktivieren(e); }}
              className={`fv-row${gewaehlt === e.pfad ? ' an' : ''}${!e.ordner && !e.zeigbar ? ' matt' : ''}`}>
              <Icon name={eintragSymbol(e)} />
              <span className={`fv-row-name${e.ordner ? ' ordner' : ''}`}>{e.name}</span>
              {e.zeigbar && !e.ordner && <Icon name="eye" />}
              {!e.ordner && bearbeitbar(e.name) && (
                <button className="knopf" aria-label="In Fenra Kelvo bearbeiten" data-tip="In Fenra Kelvo bearbeiten"
                  onClick={(k) => { k.stopPropagation(); void bearbeiten(e); }}>
                  <Icon name="pencil-simple" />
                </button>
              )}
              <span className="fv-row-meta groesse">{e.ordner ? '' : groessenText(e.groesse)}</span>
              <span className="fv-row-meta zeit">{zeitText(e.geaendert)}</span>
              <Icon name="caret-right" />
            </div>
          )} />
        ))}
        <footer className="fv-foot">
          <span>{anzahlText(ansicht.anzahl)}</span>
          <span>{FUSS_TEXT}</span>
        </footer>
      </section>
      {betrachtet && <Dokumentbetrachter quelle={betrachtet} onSchliessen={() => setBetrachtet(null)} />}
    </div>
  );
}
