// The file picker: places on the left, one folder at a time, filters, and
// open, save or folder mode. The last folder is remembered.
import { useCallback, useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { api, fehlerText } from '../api/client';
import { textSpeicher, useSpeicher } from '../speicher/speicher';
import { eintraegeZeigen, pickerGroesse, type Eintrag, type Sortierung, type Typfilter } from './dateiliste';
import { Icon } from './Icon';

export const letzterOrdner = textSpeicher('tarvex.anhang.ordner');
const KURZ = new Intl.DateTimeFormat('de-DE', { dateStyle: 'short', timeStyle: 'short' });

export interface DateiwaehlerProps {
  offen: boolean;
  modus?: 'oeffnen' | 'speichern' | 'folder';
  vorschlag?: string;
  heading?: string;
  showNative?: boolean;
  saving?: boolean;
  saveStatus?: string;
  saveError?: string;
  onSchliessen: () => void;
  onGewaehlt?: (pfade: string[]) => void;
  onSpeichern?: (ordner: string, name: string) => void;
  onFolderChosen?: (pfad: string) => void;
  onWindows?: () => void;
}

interface Ort {
  name: string;
  pfad: string;
  laufwerk: boolean;
}
interface Liste {
  pfad: string;
  aufwaerts: string | null;
  eintraege: Eintrag[];
  gekuerzt: boolean;
}

export function Dateiwaehler(p: DateiwaehlerProps) {
  const modus = p.modus ?? 'oeffnen';
  const [orte, setOrte] = useState<Ort[]>([]);
  const [liste, setListe] = useState<Liste | null>(null);
  const [liest, setLiest] = useState(false);
  const [fehler, setFehler] = useState('');
  const [filter, setFilter] = useState('');
  const [typ, setTyp] = useState<Typfilter>('alle');
  const [tage, setTage] = useState<number | null>(null);
  const [nach, setNach] = useState<Sortierung>('name');
  const [ab, setAb] = useState(false);
  const [gewaehlt, setGewaehlt] = useState<string[]>([]);
  const [name, setName] = useState(p.vorschlag ?? '');
  const gemerkt = useSpeicher(letzterOrdner);
  const lauf = useRef(0);

  const lesen = useCallback(async (pfad: string) => {
    const nummer = ++lauf.current;
    setLiest(true);
    setFehler('');
    setGewaehlt([]);
    setFilter('');
    try {
      const l: Liste = await api.ordnerLesen(pfad);
      if (nummer !== lauf.current) return;
      setListe(l);
      letzterOrdner.setzen(l.pfad);
    } catch (g) {
      if (nummer === lauf.current) setFehler(`„${pfad}“ liess sich nicht lesen. ${fehlerText(g)}`);
    } finally {
      if (nummer === lauf.current) setLiest(false);
    }
  }, []);

  useEffect(() => {
    if (!p.offen) return;
    setName(p.vorschlag ?? '');
    api.dateiorte().then(
      (o: Ort[]) => {
        setOrte(o);
        const start = gemerkt || o[0]?.pfad;
        if (start) void lesen(start);
      },
      (g: unknown) => setFehler(fehlerText(g)),
    );
    // Only on opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [p.offen]);

  useEffect(() => {
    if (!p.offen) return;
    const taste = (e: KeyboardEvent) => e.key === 'Escape' && !p.saving && p.onSchliessen();
    window.addEventListener('keydown', taste);
    return () => window.removeEventListener('keydown', taste);
  }, [p.offen, p.saving, p.onSchliessen]);

  if (!p.offen) return null;
  const gezeigt = liste ? eintraegeZeigen(liste.eintraege, { filter, typ, tage, nach, ab, jetzt: Date.now() }) : [];
  const filterAktiv = filter.trim() !== '' || typ !== 'alle' || tage !== null;
  const speichern = () => liste && name.trim() && p.onSpeichern?.(liste.pfad, name.trim());
  const titel = p.heading ?? (modus === 'speichern' ? 'Speichern unter' : 'Datei anhängen');

  return createPortal(
    <div className="schicht" onMouseDown={(e) => e.target === e.currentTarget && !p.saving && p.onSchliessen()}>
      <div className="dialog" role="dialog" aria-label={titel} style={{ width: 'min(900px, 94vw)', height: 'min(640px, 90vh)', display: 'flex', flexDirection: 'column' }}>
        <div style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
          <h2 style={{ flex: 1 }}>{titel}</h2>
          {modus === 'oeffnen' && (p.showNative ?? true) && p.onWindows && (
            <button className="knopf" data-tip="Der Systemdialog kann zuletzt benutzte Dateien, die Systemsuche und Cloud-Platzhalter" onClick={p.onWindows}>Systemdialog</button>
          )}
          <button className="knopf" aria-label={p.saving ? 'Speichern läuft' : 'Schliessen'} data-tip={p.saving ? 'Speichern läuft' : 'Schliessen'} disabled={p.saving} onClick={p.onSchliessen}><Icon name="x" /></button>
        </div>
        <div style={{ display: 'flex', gap: 6, alignItems: 'center' }}>
          <button className="knopf" aria-label="Eine Ebene höher" data-tip="Eine Ebene höher" disabled={!liste?.aufwaerts} style={{ opacity: liste?.aufwaerts ? 1 : 0.4 }} onClick={() => liste?.aufwaerts && lesen(liste.aufwaerts)}><Icon name="arrow-up" /></button>
          <span className="mono klein" style={{ flex: 1 }}>{liste?.pfad}</span>
          <input className="feld" style={{ width: 220 }} placeholder="Im Ordner filtern" value={filter} onChange={(e) => setFilter(e.target.value)} />
        </div>
        <div style={{ display: 'flex', gap: 6, alignItems: 'center', margin: '6px 0' }}>
          <label>Sortieren <select value={nach} onChange={(e) => setNach(e.target.value as Sortierung)}>
            <option value="name">Name</option><option value="datum">Änderungsdatum</option><option value="groesse">Größe</option><option value="typ">Dateityp</option>
          </select></label>
          <button className="knopf" aria-label={ab ? 'Absteigend' : 'Aufsteigend'} data-tip={ab ? 'Absteigend' : 'Aufsteigend'} onClick={() => setAb((x) => !x)}>{ab ? '↓' : '↑'}</button>
          <label>Typ <select value={typ} onChange={(e) => setTyp(e.target.value as Typfilter)}>
            <option value="alle">Alle</option><option value="dateien">Dateien</option><option value="dokumente">Dokumente</option><option value="bilder">Bilder</option><option value="ordner">Ordner</option>
          </select></label>
          <label>Geändert <select value={tage ?? ''} onChange={(e) => setTage(e.target.value ? Number(e.target.value) : null)}>
            <option value="">Jederzeit</option><option value="7">Letzte 7 Tage</option><option value="30">Letzte 30 Tage</option>
          </select></label>
        </div>
        <div style={{ display: 'grid', gridTemplateColumns: '180px 1fr', gap: 8, flex: 1, minHeight: 0 }} inert={p.saving || undefined}>
          <nav aria-label="Orte" style={{ overflow: 'auto' }}>
            {orte.map((o) => (
              <button key={o.pfad} className="knopf" style={{ width: '100%', justifyContent: 'flex-start' }} onClick={() => lesen(o.pfad)}>
                <Icon name={o.laufwerk ? 'hard-drives' : 'folder'} /> {o.name}
              </button>
            ))}
          </nav>
          <div style={{ overflow: 'auto' }}>
            {liest && <div className="farbe-quiet">wird gelesen …</div>}
            {fehler && <div role="alert" className="fehlerzeile">{fehler}</div>}
            <table style={{ width: '100%', borderCollapse: 'collapse' }}>
              <thead><tr><th align="left">Name</th><th align="left">Änderungsdatum</th><th align="right">Größe</th></tr></thead>
              <tbody>
                {gezeigt.map((e) => {
                  const an = gewaehlt.includes(e.pfad);
                  const klick = () => {
                    if (e.ordner) void lesen(e.pfad);
                    else if (modus === 'oeffnen') setGewaehlt((g) => (an ? g.filter((x) => x !== e.pfad) : [...g, e.pfad]));
                    else if (modus === 'speichern') setName(e.name);
                  };
                  return (
                    <tr key={e.pfad} onClick={klick} style={{ cursor: e.ordner || modus !== 'folder' ? 'pointer' : 'default', background: an ? 'var(--sel)' : undefined, opacity: modus === 'folder' && !e.ordner ? 0.6 : 1 }}>
                      <td>{modus === 'oeffnen' && !e.ordner && <input type="checkbox" readOnly checked={an} />} <Icon name={e.ordner ? 'folder' : 'file'} /> {e.name}</td>
                      <td>{e.geaendert ? KURZ.format(e.geaendert) : ''}</td>
                      <td align="right">{e.ordner ? '' : pickerGroesse(e.groesse)}</td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
            {liste && !liest && gezeigt.length === 0 && <div className="farbe-quiet">{filterAktiv ? 'Keine passenden Einträge.' : 'Dieser Ordner ist leer.'}</div>}
            {liste?.gekuerzt && <div className="klein">Die Liste ist gekürzt — dieser Ordner hat mehr Einträge, als hier stehen. Filtere, um das Gesuchte zu finden.</div>}
          </div>
        </div>
        <div className="fuss" style={{ alignItems: 'center' }}>
          {modus === 'oeffnen' && (
            <>
              <span className="klein" style={{ flex: 1 }}>
                {gewaehlt.length === 0 ? 'Ordner öffnen mit einem Klick, Dateien ankreuzen.' : `${gewaehlt.length} ${gewaehlt.length === 1 ? 'Datei' : 'Dateien'} gewählt`}
              </span>
              {gewaehlt.length > 0 && <button className="knopf primaer" onClick={() => { p.onGewaehlt?.(gewaehlt); p.onSchliessen(); }}>Anhängen</button>}
            </>
          )}
          {modus === 'speichern' && (
            <>
              <span className="klein">Ordner öffnen mit einem Klick.</span>
              <label style={{ flex: 1 }}>Name <input className="feld" value={name} onChange={(e) => setName(e.target.value)} onKeyDown={(e) => e.key === 'Enter' && speichern()} /></label>
              {p.saving && <span role="status">{p.saveStatus || 'Speichern läuft …'}</span>}
              {p.saveError && <span role="alert" className="fehlerzeile">Speichern fehlgeschlagen: {p.saveError}</span>}
              <button className="knopf primaer" disabled={p.saving || !name.trim() || !liste} onClick={speichern}>{p.saving ? 'Wird gespeichert …' : 'Hier speichern'}</button>
            </>
          )}
          {modus === 'folder' && (
            <>
              <span className="klein" style={{ flex: 1 }}>Kel kann in diesem Chat diesen Ordner und seine Unterordner lesen. Änderungen brauchen eine konkrete Freigabe.</span>
              <button className="knopf primaer" disabled={liest || !liste} onClick={() => liste && p.onFolderChosen?.(liste.pfad)}>Diesen Ordner verwenden</button>
            </>
          )}
        </div>
      </div>
    </div>,
    document.body,
  );
}
