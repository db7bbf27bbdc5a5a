// The book column of the contacts view: one group per mailbox with its
// address books, drops of contacts and books, pinned books, and the
// address-form categories.
import { useState, type DragEvent } from 'react';
import { Icon } from '../komponenten/Icon';
import { postfachAblegen, postfaecherOrdnen } from '../komponenten/ablage';
import { JetztAbgleichen } from '../rahmen/JetztAbgleichen';
import { useSpeicher } from '../speicher/speicher';
import { postfachreihe } from '../speicher/zeilenstil';
import { zahl } from '../kalender/formate';
import type { KontoDto } from '../kalender/typen';
import { buecherOrdnen, type Buch, type Kategorie } from './kontakte';
import { favoritenSpeicher, zuSpeicher } from './speicher';

export type Zug = { art: 'kontakt'; konto: string; buch: string; id: string } | { art: 'buch'; konto: string; id: string } | { art: 'postfach'; konto: string };

export interface BuchspalteProps {
  breite: number;
  konten: KontoDto[] | null;
  kontenFehler: string | null;
  buecher: Record<string, Buch[]>;
  buecherFehler: Record<string, string>;
  gezeigt: string | null;
  buch: string | null;
  zug: Zug | null;
  setZug: (z: Zug | null) => void;
  kategorie: Kategorie | null;
  zahlen: Record<Kategorie, number>;
  sucht: boolean;
  verschiebeFehler: string;
  verschiebt: boolean;
  onWahl: (konto: string, buch: string | null) => void;
  onNeu: () => void;
  onKategorie: (k: Kategorie | null) => void;
  onAblegen: (ziel: { konto: string; buch: Buch; unten: boolean }) => void;
}

const KATEGORIEN: [Kategorie, string][] = [['du', 'Du'], ['sie', 'Sie'], ['offen', 'Ohne Kategorie']];
const PILLE: Record<Kategorie, string> = { du: 'Du', sie: 'Sie', offen: 'ohne' };

export function Buchspalte(p: BuchspalteProps) {
  const reihe = useSpeicher(postfachreihe);
  const zu = useSpeicher(zuSpeicher);
  const favoriten = useSpeicher(favoritenSpeicher);
  const [linie, setLinie] = useState<{ id: string; unten: boolean } | null>(null);

  const umschalten = (schluessel: string) => zuSpeicher.setzen(zu.includes(schluessel) ? zu.filter((x) => x !== schluessel) : [...zu, schluessel]);
  const anheften = (konto: string, id: string) => {
    const l = favoriten[konto] ?? [];
    favoritenSpeicher.setzen({ ...favoriten, [konto]: l.includes(id) ? l.filter((x) => x !== id) : [...l, id] });
  };

  if (p.konten === null || p.konten.length === 0) {
    return (
      <aside className="ct-seite" aria-label="Adressbücher" style={{ width: p.breite }}>
        <button className="knopf primaer" onClick={p.onNeu}><Icon name="user-plus" /> Neuer Kontakt</button>
        <div className="klein farbe-quiet">
          {p.kontenFehler !== null ? `Die Postfächer liessen sich nicht abrufen. ${p.kontenFehler}` : p.konten === null ? 'wird geladen …' : 'Kein Postfach angebunden.'}
        </div>
      </aside>
    );
  }
  const konten = p.konten;
  const adressen = postfaecherOrdnen(konten.map((k) => k.adresse), reihe);

  const passt = (konto: string, b: Buch): boolean => {
    const z = p.zug;
    if (!z || z.art === 'postfach' || z.konto !== konto) return false;
    return z.art === 'kontakt' ? z.buch !== b.id : z.id !== b.id;
  };
  const tip = (k: KontoDto, b: Buch): string => {
    const z = p.zug;
    if (!z || z.art === 'postfach') return b.standard ? `${b.name} — Standard-Adressbuch` : b.name;
    if (z.konto !== k.adresse) return 'Gehört zu einem anderen Postfach — dorthin verschiebt Fenra Kelvo nichts';
    if (z.art === 'kontakt') return k.protokoll === 'graph' ? 'Hierher verschieben — bei Microsoft 365 wird der Kontakt dabei neu angelegt und bekommt eine neue Kennung' : 'Hierher verschieben';
    return 'Vor oder hinter diese Zeile setzen — die obere Hälfte davor, die untere dahinter';
  };
  const unten = (e: DragEvent) => {
    const r = (e.currentTarget as HTMLElement).getBoundingClientRect();
    return e.clientY > r.top + r.height / 2;
  };

  return (
    <aside className="ct-seite" aria-label="Adressbücher" style={{ width: p.breite }}>
      <button className="knopf primaer" onClick={p.onNeu}><Icon name="user-plus" /> Neuer Kontakt</button>
      {adressen.map((adresse) => {
        const k = konten.find((x) => x.adresse === adresse)!;
        const offen = !zu.includes(adresse);
        const buecher = p.buecher[adresse];
        const fehler = p.buecherFehler[adresse];
        const angeheftet = favoriten[adresse] ?? [];
        const name = (k.name ?? '').trim() || adresse;
        return (
          <section key={adresse} className="ct-postfach" aria-label={name}>
            <button className="ct-postfach-kopf" aria-expanded={offen} draggable data-tip={offen ? 'Zuklappen — zum Umsortieren ziehen' : 'Aufklappen — zum Umsortieren ziehen'}
              onClick={() => umschalten(adresse)}
              onDragStart={(e) => { e.dataTransfer.setData('text/plain', adresse); e.dataTransfer.effectAllowed = 'move'; p.setZug({ art: 'postfach', konto: adresse }); }}
              onDragEnd={() => p.setZug(null)}
              onDragOver={(e) => { if (p.zug?.art === 'postfach') e.preventDefault(); }}
              onDrop={(e) => {
                const z = p.zug;
                if (z?.art !== 'postfach') return;
                e.preventDefault();
                postfachreihe.setzen(postfachAblegen(adressen, reihe, z.konto, adresse, unten(e)));
                p.setZug(null);
              }}>
              <Icon name={offen ? 'caret-down' : 'caret-right'} />
              <span className="name">{name}</span>
              {!offen && buecher && <span className="klein farbe-quiet">{buecher.length}</span>}
            </button>
            {offen && (
              <div className="ct-buecher">
                {buecher === undefined ? (
                  <div className="klein farbe-quiet">{fehler ? 'nicht abgerufen' : 'wird geladen …'}</div>
                ) : buecher.length === 0 ? (
                  <>
                    <button className="ct-buch" aria-pressed={p.gezeigt === adresse && p.buch === null} data-tip="Alle Kontakte dieses Postfachs" onClick={() => p.onWahl(adresse, null)}>
                      <Icon name="address-book" /><span className="name">Kontakte</span>
                    </button>
                    <div className="klein farbe-quiet">Die Adressbücher dieses Postfachs sind noch nicht abgerufen. Ein Abgleich holt sie.</div>
                    <JetztAbgleichen />
                  </>
                ) : (
                  <>
                    <button className="ct-buch" aria-pressed={p.gezeigt === adresse && p.buch === null} onClick={() => p.onWahl(adresse, null)}>
                      <Icon name="books" /><span className="name">Alle Adressbücher</span>
                    </button>
                    {buecherOrdnen(buecher, angeheftet).map((b) => {
                      const fest = angeheftet.includes(b.id);
                      const linieHier = linie?.id === b.id && p.zug?.art === 'buch' && passt(adresse, b);
                      return (
                        <div key={b.id} className={`ct-buch-zeile${p.zug && passt(adresse, b) && p.zug.art === 'kontakt' ? ' ziel' : ''}${linieHier ? (linie!.unten ? ' linie-unten' : ' linie-oben') : ''}`}
                          data-buch={b.id} data-tip={tip(k, b)}
                          onDragOver={(e) => {
                            if (!p.zug || p.zug.art === 'postfach') return;
                            e.preventDefault();
                            e.dataTransfer.dropEffect = passt(adresse, b) ? 'move' : 'none';
                            if (p.zug.art === 'buch') setLinie({ id: b.id, unten: unten(e) });
                          }}
                          onDragLeave={() => setLinie((l) => (l?.id === b.id ? null : l))}
                          onDrop={(e) => {
                            if (!p.zug || p.zug.art === 'postfach') return;
                            e.preventDefault();
                            setLinie(null);
                            p.onAblegen({ konto: adresse, buch: b, unten: unten(e) });
                          }}>
                          <button className="ct-buch" aria-pressed={p.gezeigt === adresse && p.buch === b.id} draggable
                            onDragStart={(e) => { e.dataTransfer.setData('text/plain', b.id); e.dataTransfer.effectAllowed = 'move'; p.setZug({ art: 'buch', konto: adresse, id: b.id }); }}
                            onDragEnd={() => { p.setZug(null); setLinie(null); }}
                            onClick={() => p.onWahl(adresse, b.id)}>
                            <Icon name={b.standard ? 'address-book' : 'book'} /><span className="name">{b.name}</span>
                          </button>
                          <button className="knopf ct-stern" aria-label={fest ? 'Nicht mehr oben anheften' : 'Oben anheften'} data-tip={fest ? 'Nicht mehr oben anheften' : 'Oben anheften'}
                            onClick={() => anheften(adresse, b.id)}>
                            <Icon name="star" fill={fest} />
                          </button>
                        </div>
                      );
                    })}
                    {k.protokoll === 'graph' && buecher.length > 1 && (
                      <div className="klein farbe-quiet">
                        Microsoft 365 kennt für Kontakte kein Verschieben. Fenra Kelvo legt den Kontakt im Ziel <b>neu an</b> und löscht ihn im Ursprung — er bekommt dabei eine neue Kennung. Einen Kontakt mit Bild lehnt Fenra Kelvo dabei ab, statt das Bild unterwegs zu verlieren.
                      </div>
                    )}
                  </>
                )}
                {fehler && <div className="fehlerzeile">Die Adressbücher dieses Postfachs kamen nicht. {fehler}</div>}
              </div>
            )}
          </section>
        );
      })}
      {p.verschiebeFehler && <div className="fehlerzeile" role="alert">{p.verschiebeFehler}</div>}
      {p.verschiebt && <span className="pille">wird verschoben …</span>}
      <section className="ct-kategorien" aria-label="Kategorien">
        <button className="ct-postfach-kopf" aria-expanded={!zu.includes('#kategorien')} onClick={() => umschalten('#kategorien')}>
          <Icon name={zu.includes('#kategorien') ? 'caret-right' : 'caret-down'} />
          <span className="name">Kategorien</span>
          {zu.includes('#kategorien') && p.kategorie && <span className="pille">{PILLE[p.kategorie]}</span>}
        </button>
        {!zu.includes('#kategorien') && (
          <>
            {KATEGORIEN.map(([w, text]) => (
              <button key={w} className="ct-buch" aria-pressed={p.kategorie === w} data-tip={p.kategorie === w ? 'Filter aufheben' : 'Nur Kontakte mit dieser Kategorie zeigen'}
                onClick={() => p.onKategorie(p.kategorie === w ? null : w)}>
                <span className="ct-punkt" style={{ background: w === 'du' ? '#6fbf73' : w === 'sie' ? '#5fa9d9' : 'var(--fg3)' }} />
                <span className="name">{text}</span>
                <span className="klein farbe-quiet">{zahl(p.zahlen[w])}</span>
              </button>
            ))}
            {p.sucht && <div className="klein farbe-quiet">Die Zahlen zählen die Treffer, nicht das ganze Adressbuch — und die Treffer selbst sind bei 200 gekappt.</div>}
          </>
        )}
      </section>
    </aside>
  );
}

