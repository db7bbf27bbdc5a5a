// The folder column of the notes view: pinned folders, one group per
// mailbox with its folders, the folder menu (new, pin, rename, delete on
// Exchange mailboxes), reordering by drag, and drops of notes.
import { useState, type DragEvent } from 'react';
import { api, fehlerText } from '../api/client';
import { Icon } from '../komponenten/Icon';
import { useAussenKlickSchliesst } from '../komponenten/menue';
import { postfachAblegen, postfaecherOrdnen } from '../komponenten/ablage';
import { Modaldialog } from '../komponenten/Modaldialog';
import type { KontoDto } from '../kalender/typen';
import { useSpeicher } from '../speicher/speicher';
import { postfachreihe } from '../speicher/zeilenstil';
import { exchange, ordnerReihen, type Notizordner } from './notizen';
import { favoritenSpeicher, reiheSpeicher, zuSpeicher } from './speicher';

export interface OrdnerspalteProps {
  breite: number;
  konten: KontoDto[];
  ordnerJe: Record<string, Notizordner[]>;
  gewaehlt: string | null;
  aktuell: string | null;
  ordner: string | null;
  anzahlGezeigt: number;
  onNeueNotiz: () => void;
  onWahl: (konto: string, ordner: string | null) => void;
  /** A note row dropped on a folder of the chosen mailbox. */
  onNotizAblegen: (ordner: Notizordner) => void;
  onOrdnerNeu: (konto: string, o: Notizordner) => void;
  onOrdnerGeaendert: (konto: string, o: Notizordner, weg: boolean) => void;
  onFehler: (text: string) => void;
}

type Menue = { konto: string; o: Notizordner | null; x: number; y: number; form: '' | 'umbenennen' | 'loeschen' };

export function Notizordnerspalte(p: OrdnerspalteProps) {
  const reihe = useSpeicher(postfachreihe);
  const zu = useSpeicher(zuSpeicher);
  const favoriten = useSpeicher(favoritenSpeicher);
  const ordnerReihe = useSpeicher(reiheSpeicher);
  const [menue, setMenue] = useState<Menue | null>(null);
  const [neuIn, setNeuIn] = useState<string | null>(null);
  const [name, setName] = useState('');
  const [laeuft, setLaeuft] = useState(false);
  const [menueFehler, setMenueFehler] = useState('');
  const [warnung, setWarnung] = useState('');
  const [zug, setZug] = useState<{ konto: string; id: string } | null>(null);
  const [linie, setLinie] = useState<{ id: string; unten: boolean } | null>(null);

  useAussenKlickSchliesst(menue !== null, '.notes-menue', () => setMenue(null));

  const konten = p.konten;
  const adressen = postfaecherOrdnen(konten.map((k) => k.adresse), reihe);
  const fest = p.aktuell ? favoriten[p.aktuell] ?? [] : [];
  const geordnet = (konto: string) => ordnerReihen(p.ordnerJe[konto] ?? [], ordnerReihe[konto] ?? []);
  const anheften = (konto: string, id: string) => {
    const l = favoriten[konto] ?? [];
    favoritenSpeicher.setzen({ ...favoriten, [konto]: l.includes(id) ? l.filter((x) => x !== id) : [...l, id] });
  };
  const menueAuf = (e: React.MouseEvent, konto: string, o: Notizordner | null) => {
    e.preventDefault();
    const x = Math.max(8, Math.min(e.clientX, window.innerWidth - 306));
    const y = Math.max(8, Math.min(e.clientY, window.innerHeight - 360));
    setMenue({ konto, o, x, y, form: '' });
    setMenueFehler('');
    setName(o?.name ?? '');
  };
  const unten = (e: DragEvent) => {
    const r = (e.currentTarget as HTMLElement).getBoundingClientRect();
    return e.clientY > r.top + r.height / 2;
  };

  const anlegen = async (konto: string, text: string) => {
    setNeuIn(null);
    const n = text.trim();
    if (!n) return;
    try {
      const r: any = await api.notizordnerAnlegen(n, konto);
      p.onOrdnerNeu(konto, { id: String(r.id), name: String(r.name ?? n), standard: r.standard === true, anzahl: Number(r.anzahl) || 0 });
    } catch (g) {
      p.onFehler(`Der Ordner liess sich nicht anlegen. ${fehlerText(g)}`);
    }
  };
  const umbenennen = async (m: Menue) => {
    if (!m.o) return;
    setLaeuft(true);
    setMenueFehler('');
    try {
      const r: any = await api.renameNoteFolder(m.konto, m.o.id, name.trim());
      if (r?.applied === false) {
        setMenueFehler('Der Ordner wurde nicht umbenannt.');
        return;
      }
      p.onOrdnerGeaendert(m.konto, { ...m.o, name: name.trim() }, false);
      if (typeof r?.warning === 'string' && r.warning) setWarnung(r.warning);
      setMenue(null);
    } catch (g) {
      setMenueFehler(fehlerText(g));
    } finally {
      setLaeuft(false);
    }
  };
  const loeschen = async (m: Menue) => {
    if (!m.o) return;
    setLaeuft(true);
    setMenueFehler('');
    try {
      await api.notizordnerEntfernen(m.o.id, m.konto);
      const l = favoriten[m.konto] ?? [];
      if (l.includes(m.o.id)) favoritenSpeicher.setzen({ ...favoriten, [m.konto]: l.filter((x) => x !== m.o!.id) });
      p.onOrdnerGeaendert(m.konto, m.o, true);
      setMenue(null);
    } catch (g) {
      setMenueFehler(fehlerText(g));
    } finally {
      setLaeuft(false);
    }
  };

  const zeile = (konto: string, o: Notizordner, mitStern: boolean) => {
    const hier = konto === p.aktuell;
    const gepinnt = (favoriten[konto] ?? []).includes(o.id);
    const linieHier = linie?.id === o.id && zug?.konto === konto && zug.id !== o.id;
    return (
      <div key={`${konto}-${o.id}`} className={`notes-ordner${linieHier ? (linie!.unten ? ' linie-unten' : ' linie-oben') : ''}`} data-notizordner={o.id}
        onContextMenu={(e) => menueAuf(e, konto, o)}
        onDragOver={(e) => {
          const notiz = e.dataTransfer.types.includes('application/x-kelvo-notiz');
          if (notiz && konto === p.gewaehlt) { e.preventDefault(); return; }
          if (zug && zug.konto === konto) { e.preventDefault(); setLinie({ id: o.id, unten: unten(e) }); }
        }}
        onDragLeave={() => setLinie((l) => (l?.id === o.id ? null : l))}
        onDrop={(e) => {
          e.preventDefault();
          setLinie(null);
          if (e.dataTransfer.types.includes('application/x-kelvo-notiz')) {
            if (konto === p.gewaehlt) p.onNotizAblegen(o);
            return;
          }
          const z = zug;
          setZug(null);
          if (!z || z.konto !== konto || z.id === o.id) return;
          const ids = geordnet(konto).map((x) => x.id);
          const neu = postfachAblegen(ids, ids, z.id, o.id, unten(e));
          reiheSpeicher.setzen({ ...ordnerReihe, [konto]: neu });
          api.notizordnerRang(neu, konto).catch(() => {});
        }}>
        <button className="notes-ordner-knopf" aria-pressed={p.gewaehlt === konto && p.ordner === o.id} draggable={hier}
          onDragStart={(e) => { e.dataTransfer.setData('text/plain', o.id); setZug({ konto, id: o.id }); }} onDragEnd={() => { setZug(null); setLinie(null); }}
          onClick={() => p.onWahl(konto, o.id)}>
          <Icon name={o.standard ? 'notebook' : 'folder'} /><span className="name">{o.name}</span><span className="farbe-quiet klein">{o.anzahl}</span>
        </button>
        {mitStern && hier && (
          <button className={`knopf notes-folder-star${gepinnt ? ' an' : ''}`} aria-label={gepinnt ? 'Nicht mehr oben anheften' : 'Oben anheften'}
            data-tip={gepinnt ? 'Nicht mehr oben anheften' : 'Oben anheften'} onClick={() => anheften(konto, o.id)}>
            <Icon name="star" fill={gepinnt} />
          </button>
        )}
      </div>
    );
  };

  const favListe = p.aktuell ? geordnet(p.aktuell).filter((o) => fest.includes(o.id)) : [];
  const aktuellerEx = exchange(konten.find((k) => k.adresse === p.aktuell)?.protokoll);
  const m = menue;
  const mEx = m ? exchange(konten.find((k) => k.adresse === m.konto)?.protokoll) : false;

  return (
    <aside className="notes-seite" style={{ width: p.breite }} aria-label="Notizordner">
      <button className="knopf primaer" onClick={p.onNeueNotiz}><Icon name="note-pencil" /> Neue Notiz</button>
      {favListe.length > 0 && (
        <section aria-label="Favoriten">
          <h3>Favoriten</h3>
          {favListe.map((o) => zeile(p.aktuell!, o, true))}
        </section>
      )}
      {adressen.map((adresse) => {
        const k = konten.find((x) => x.adresse === adresse)!;
        const offen = !zu.includes(adresse);
        const liste = geordnet(adresse);
        const gezeigt = adresse === p.gewaehlt || (p.gewaehlt === null && k.verbunden === true);
        const summe = adresse === p.gewaehlt || (p.gewaehlt === null && adresse === p.aktuell) ? p.anzahlGezeigt : liste.reduce((s, o) => s + o.anzahl, 0);
        const name = (k.name ?? '').trim() || adresse;
        return (
          <section key={adresse} className="notes-postfach" aria-label={name}>
            <button className="notes-postfach-kopf" aria-expanded={offen} draggable
              data-tip={offen ? 'Zuklappen — Rechtsklick legt einen Ordner an' : 'Aufklappen — Rechtsklick legt einen Ordner an'}
              onClick={() => zuSpeicher.setzen(offen ? [...zu, adresse] : zu.filter((x) => x !== adresse))}
              onContextMenu={(e) => menueAuf(e, adresse, null)}
              onDragStart={(e) => { e.dataTransfer.setData('application/x-kelvo-postfach', adresse); }}
              onDragOver={(e) => { if (e.dataTransfer.types.includes('application/x-kelvo-postfach')) e.preventDefault(); }}
              onDrop={(e) => {
                const von = e.dataTransfer.getData('application/x-kelvo-postfach');
                if (!von) return;
                e.preventDefault();
                postfachreihe.setzen(postfachAblegen(adressen, reihe, von, adresse, unten(e)));
              }}>
              <span className="notes-punkt" style={{ background: gezeigt ? 'var(--good)' : 'var(--fg3)' }} />
              <span className="name">{name}</span>
              {!offen && <span className="klein farbe-quiet">{liste.length}</span>}
            </button>
            {offen && (
              <div className="notes-ordnerliste">
                <button className="notes-ordner-knopf" aria-pressed={p.gewaehlt === adresse && p.ordner === null} onClick={() => p.onWahl(adresse, null)}>
                  <Icon name="notepad" /><span className="name">Alle Notizen</span><span className="farbe-quiet klein">{summe}</span>
                </button>
                {liste.filter((o) => adresse !== p.aktuell || !fest.includes(o.id)).map((o) => zeile(adresse, o, true))}
                {neuIn === adresse && (
                  <input className="feld" autoFocus placeholder="Name des Ordners" aria-label="Name des Ordners" defaultValue=""
                    onBlur={(e) => void anlegen(adresse, e.target.value)}
                    onKeyDown={(e) => {
                      if (e.key === 'Enter') (e.target as HTMLInputElement).blur();
                      else if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); setNeuIn(null); }
                    }} />
                )}
              </div>
            )}
          </section>
        );
      })}
      <div className="klein farbe-quiet notes-seitenfuss">{aktuellerEx ? 'Dieselben Ordner wie in Outlook' : 'Diese Anbindung unterstützt keine zusätzlichen Notizordner'}</div>
      {m && (
        <div className="popover notes-menue" role="menu" style={{ position: 'fixed', left: m.x, top: m.y, width: 298, padding: 6 }}>
          {m.form === '' && (
            <>
              {mEx && <button role="menuitem" onClick={() => { setMenue(null); if (zu.includes(m.konto)) zuSpeicher.setzen(zu.filter((x) => x !== m.konto)); p.onWahl(m.konto, p.gewaehlt === m.konto ? p.ordner : null); setNeuIn(m.konto); }}>Neuer Ordner</button>}
              {m.o && m.konto === p.aktuell && (
                <button role="menuitem" onClick={() => { anheften(m.konto, m.o!.id); setMenue(null); }}>{fest.includes(m.o.id) ? 'Nicht mehr oben anheften' : 'Oben anheften'}</button>
              )}
              {m.o && mEx && !m.o.standard && (
                <>
                  <button role="menuitem" onClick={() => setMenue({ ...m, form: 'umbenennen' })}>Ordner umbenennen …</button>
                  <button role="menuitem" className="farbe-bad" onClick={() => setMenue({ ...m, form: 'loeschen' })}>Ordner löschen …</button>
                </>
              )}
              <div className="klein farbe-quiet">{mEx ? 'Die Ordner liegen im Postfach — angelegt, umbenannt oder gelöscht sind sie auch in Outlook.' : 'Diese Anbindung unterstützt keine zusätzlichen Notizordner.'}</div>
            </>
          )}
          {m.form === 'umbenennen' && m.o && (
            <div className="notes-menue-form">
              <b>{m.o.name}</b>
              <span className="klein farbe-quiet">{m.konto}</span>
              <input className="feld" autoFocus aria-label="Neuer Ordnername" placeholder="Neuer Ordnername" maxLength={256} value={name} disabled={laeuft}
                onChange={(e) => setName(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === 'Enter' && name.trim()) void umbenennen(m);
                  else if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); setMenue(null); }
                }} />
              {menueFehler && <div className="fehlerzeile">{menueFehler}</div>}
              <div className="notes-menue-fuss">
                <button className="knopf" disabled={laeuft} onClick={() => setMenue(null)}>Abbrechen</button>
                <button className="knopf primaer" disabled={laeuft || !name.trim()} onClick={() => void umbenennen(m)}>{laeuft ? 'Wird bearbeitet …' : 'Umbenennen'}</button>
              </div>
            </div>
          )}
          {m.form === 'loeschen' && m.o && (
            <div className="notes-menue-form">
              <div>Der Ordner wird auch in Outlook gelöscht. Er muss leer sein; der Server prüft das vor dem Löschen.</div>
              {menueFehler && <div className="fehlerzeile">{menueFehler}</div>}
              <div className="notes-menue-fuss">
                <button className="knopf" disabled={laeuft} onClick={() => setMenue(null)}>Abbrechen</button>
                <button className="knopf gefahr" disabled={laeuft} onClick={() => void loeschen(m)}>{laeuft ? 'Wird bearbeitet …' : 'Löschen'}</button>
              </div>
            </div>
          )}
        </div>
      )}
      {warnung && (
        <Modaldialog label="Hinweis" rolle="alertdialog" onSchliessen={() => setWarnung('')}>
          <div>{warnung}</div>
          <div className="fuss"><button className="knopf" autoFocus onClick={() => setWarnung('')}>Schließen</button></div>
        </Modaldialog>
      )}
    </aside>
  );
}
