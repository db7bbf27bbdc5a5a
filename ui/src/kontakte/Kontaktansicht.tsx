// The contacts view: one mailbox's contacts in letter sections, filtered by
// address book and address-form category, with search, sort, the jump
// index, one contact's card, and the contact form. Every fact comes from
// the core; the view only filters, sorts and places.
import { useEffect, useMemo, useRef, useState } from 'react';
import { api, fehlerText, isLive } from '../api/client';
import { linkOeffnen } from '../api/oeffnen';
import { JetztAbgleichen } from '../rahmen/JetztAbgleichen';
import { Icon } from '../komponenten/Icon';
import { Spaltengriff } from '../komponenten/Widgets';
import { useZeilenfenster, type Fensterart } from '../komponenten/zeilenfenster';
import { zahl } from '../kalender/formate';
import type { KontoDto } from '../kalender/typen';
import { gespeicherteBreite, schreiben, useSpeicher } from '../speicher/speicher';
import { Buchspalte, type Zug } from './Buchspalte';
import { Kontaktformular } from './Kontaktformular';
import { Anredemarke, Kontaktkarte, Kringel } from './Kontaktkarte';
import {
  ORDNUNGEN, SPRUNGMARKEN, TREFFER_GRENZE, buchReihe, buchVon, faecher, gezeigterName, imBuch, kategorie, kontaktAus, sortieren,
  standardBuch, telLink, zweiteZeile, type Buch, type Kategorie, type KontaktDto,
} from './kontakte';
import { ordnungSpeicher } from './speicher';
import './kontakte.css';

export const ZEILE = 56;
const FENSTER: Fensterart = { zeilenhoehe: ZEILE, kopfklasse: 'ct-fach', zeilenattribut: 'data-kontakt' };
const SUCHE_MS = 140;


export interface KontaktansichtProps {
  abgleichStand: number;
  onCompose: (an: string, konto: string | null) => void;
  konto?: string | null;
}

export function Kontaktansicht({ abgleichStand, onCompose, konto = null }: KontaktansichtProps) {
  const [konten, setKonten] = useState<KontoDto[] | null>(null);
  const [kontenFehler, setKontenFehler] = useState<string | null>(null);
  const [buecher, setBuecher] = useState<Record<string, Buch[]>>({});
  const [buecherFehler, setBuecherFehler] = useState<Record<string, string>>({});
  const [buecherNeu, setBuecherNeu] = useState(0);
  const [gewaehlt, setGewaehlt] = useState<string | null>(null);
  const [buch, setBuch] = useState<string | null>(null);
  const [kontakte, setKontakte] = useState<KontaktDto[] | null>(null);
  const [ladeFehler, setLadeFehler] = useState<string | null>(null);
  const [laedt, setLaedt] = useState(false);
  const [neu, setNeu] = useState(0);
  const [suche, setSuche] = useState('');
  const [sucheOffen, setSucheOffen] = useState(false);
  const [bereich, setBereich] = useState<'buch' | 'postfach'>('postfach');
  const [kat, setKat] = useState<Kategorie | null>(null);
  const [auswahl, setAuswahl] = useState<KontaktDto | null>(null);
  const [laufend, setLaufend] = useState<Set<string>>(new Set());
  const [kartenFehler, setKartenFehler] = useState<{ id: string; text: string } | null>(null);
  const [verschiebeFehler, setVerschiebeFehler] = useState('');
  const [verschiebt, setVerschiebt] = useState(false);
  const [zug, setZug] = useState<Zug | null>(null);
  const [waehlt, setWaehlt] = useState(false);
  const [sortMenue, setSortMenue] = useState(false);
  const [formular, setFormular] = useState<{ kontakt: KontaktDto | null; nummer: number } | null>(null);
  const [seite, setSeite] = useState(() => gespeicherteBreite('kontakteSide', 246, 170, 520));
  const [liste, setListe] = useState(() => gespeicherteBreite('kontakteListe', 320, 236, 700));
  const ordnung = useSpeicher(ordnungSpeicher);
  const auswaehlen = useRef<string | null>(null);
  const anfrage = useRef(0);
  const suchfeld = useRef<HTMLInputElement>(null);

  useEffect(() => {
    api.telefonWaehlt().then((w: unknown) => setWaehlt(w === true), () => setWaehlt(false));
  }, []);

  useEffect(() => {
    let weg = false;
    api.konten().then(
      (l: unknown) => { if (!weg) { setKonten(Array.isArray(l) ? (l as KontoDto[]) : []); setKontenFehler(null); } },
      (g: unknown) => { if (!weg) { setKontenFehler(fehlerText(g)); setKonten((k) => k ?? []); } },
    );
    return () => { weg = true; };
  }, [abgleichStand]);

  const adressenSchluessel = (konten ?? []).map((k) => k.adresse).join('\n');
  useEffect(() => {
    let weg = false;
    for (const k of konten ?? []) {
      api.kontaktordner(k.adresse).then(
        (l: unknown) => {
          if (weg) return;
          const liste = Array.isArray(l) ? l.map((b: any) => ({ id: String(b.id), name: String(b.name ?? ''), standard: b.standard === true })) : [];
          setBuecher((alt) => ({ ...alt, [k.adresse]: liste }));
          setBuecherFehler(({ [k.adresse]: _, ...rest }) => rest);
        },
        // A failed load keeps the books last loaded.
        (g: unknown) => { if (!weg) setBuecherFehler((alt) => ({ ...alt, [k.adresse]: fehlerText(g) })); },
      );
    }
    return () => { weg = true; };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [adressenSchluessel, abgleichStand, buecherNeu]);

  const gezeigt = gewaehlt ?? konten?.find((k) => k.verbunden)?.adresse ?? konto ?? null;
  const buecherHier = (gezeigt && buecher[gezeigt]) || [];
  const text = suche.trim();

  // The shown mailbox is known once the accounts are: asking before would ask twice.
  const kontenDa = konten !== null;
  useEffect(() => {
    if (!kontenDa) return;
    const nummer = ++anfrage.current;
    const fertig = (l: unknown) => {
      if (nummer !== anfrage.current) return;
      const frisch = Array.isArray(l) ? l.map(kontaktAus) : [];
      setKontakte(frisch);
      setLadeFehler(null);
      setLaedt(false);
      if (auswaehlen.current !== null) {
        const id = auswaehlen.current;
        auswaehlen.current = null;
        setAuswahl(id ? frisch.find((k) => k.id === id) ?? null : null);
      } else {
        // A search keeps the selected contact as it was.
        setAuswahl((a) => (a ? frisch.find((k) => k.id === a.id) ?? (text ? a : null) : null));
      }
    };
    const fehlt = (g: unknown) => {
      if (nummer !== anfrage.current) return;
      setKontakte([]);
      setLadeFehler(fehlerText(g));
      setLaedt(false);
    };
    setLaedt(true);
    if (!text) {
      api.kontakte(gezeigt, null).then(fertig, fehlt);
      return;
    }
    const uhr = window.setTimeout(() => api.kontakteSuchen(text, bereich === 'buch' ? buch : null, gezeigt).then(fertig, fehlt), SUCHE_MS);
    return () => window.clearTimeout(uhr);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [text, gezeigt, buch, neu, abgleichStand, bereich, kontenDa]);

  const imGewaehltenBuch = useMemo(() => (kontakte ?? []).filter((k) => (text && bereich === 'postfach') || imBuch(k, buch, buecherHier)),
    [kontakte, text, bereich, buch, buecherHier]);
  const zahlen = useMemo(() => {
    const z: Record<Kategorie, number> = { du: 0, sie: 0, offen: 0 };
    for (const k of imGewaehltenBuch) z[kategorie(k)] += 1;
    return z;
  }, [imGewaehltenBuch]);
  const gefiltert = useMemo(() => (kat ? imGewaehltenBuch.filter((k) => kategorie(k) === kat) : imGewaehltenBuch), [imGewaehltenBuch, kat]);
  const fach = useMemo(() => faecher(sortieren(gefiltert, ordnung), ordnung), [gefiltert, ordnung]);
  const gruppen = useMemo(() => fach.map((f) => ({ name: f.buchstabe, mails: f.kontakte })), [fach]);
  const fenster = useZeilenfenster(gruppen, [], FENSTER);

  const waehlen = (adresse: string, b: string | null) => {
    setGewaehlt(adresse);
    setBuch(b);
    setAuswahl(null);
    setVerschiebeFehler('');
  };
  const auffrischen = (id?: string) => {
    if (id !== undefined) auswaehlen.current = id;
    setNeu((n) => n + 1);
    setBuecherNeu((n) => n + 1);
  };
  const sucheZu = () => {
    setSuche('');
    setSucheOffen(false);
  };
  const aendern = (id: string, teil: Partial<KontaktDto>) => {
    setKontakte((l) => l && l.map((k) => (k.id === id ? { ...k, ...teil } : k)));
    setAuswahl((a) => (a && a.id === id ? { ...a, ...teil } : a));
  };
  const mitLauf = async (k: KontaktDto, arbeit: () => Promise<void>) => {
    setLaufend((s) => new Set(s).add(k.id));
    setKartenFehler(null);
    try {
      await arbeit();
    } finally {
      setLaufend((s) => { const n = new Set(s); n.delete(k.id); return n; });
    }
  };

  const binIch = (k: KontaktDto) => {
    if (!k.adressen.length || laufend.has(k.id)) return;
    const wert = !k.binIch;
    void mitLauf(k, async () => {
      try {
        await api.binIchSetzen(k.adressen, wert);
        aendern(k.id, { binIch: wert });
        setNeu((n) => n + 1);
      } catch (g) {
        setKartenFehler({ id: k.id, text: `„Das bin ich" liess sich nicht ${wert ? 'setzen' : 'zurücknehmen'}. ${fehlerText(g)}` });
      }
    });
  };

  const anrede = (k: KontaktDto, a: 'du' | 'sie') => {
    if (!k.adressen.length || laufend.has(k.id)) return;
    const zurueck = k.anrede === a && k.anredeGesetzt;
    void mitLauf(k, async () => {
      try {
        if (zurueck) await Promise.all(k.adressen.map((ad) => api.anredeVergessen(ad, gezeigt)));
        else await Promise.all(k.adressen.map((ad) => api.anredeSetzen(ad, a, gezeigt)));
        aendern(k.id, zurueck ? { anrede: '', anredeGesetzt: false } : { anrede: a, anredeGesetzt: true });
      } catch (g) {
        setKartenFehler({ id: k.id, text: `Die Anrede liess sich nicht ${zurueck ? 'zurücknehmen' : 'festlegen'}. ${fehlerText(g)}` });
      }
      setNeu((n) => n + 1);
    });
  };

  const ablegen = async ({ konto: ziel, buch: b, unten }: { konto: string; buch: Buch; unten: boolean }) => {
    const z = zug;
    setZug(null);
    if (!z || z.art === 'postfach') return;
    if (z.konto !== ziel) {
      setVerschiebeFehler(`Zwischen zwei Postfächern verschiebt Fenra Kelvo keine Kontakte — „${b.name}" gehört zu einem anderen.`);
      return;
    }
    setVerschiebeFehler('');
    if (z.art === 'kontakt') {
      if (z.buch === b.id) return;
      setVerschiebt(true);
      try {
        const id = await api.kontaktVerschieben(z.id, b.id, z.konto);
        auffrischen(String(id ?? z.id));
      } catch (g) {
        setVerschiebeFehler(`Der Kontakt liess sich nicht nach „${b.name}" verschieben. ${fehlerText(g)}`);
      } finally {
        setVerschiebt(false);
      }
      return;
    }
    if (z.id === b.id) return;
    const alt = (buecher[ziel] ?? []).map((x) => x.id);
    const reihe = buchReihe(alt, z.id, b.id, unten);
    setBuecher((l) => ({ ...l, [ziel]: reihe.map((id) => l[ziel].find((x) => x.id === id)!).filter(Boolean) }));
    try {
      await api.kontaktordnerRang(reihe, ziel);
    } catch (g) {
      setVerschiebeFehler(`Die Reihenfolge liess sich nicht merken. ${fehlerText(g)}`);
    }
    setBuecherNeu((n) => n + 1);
  };

  const nummerWaehlen = async (n: string): Promise<string | null> => {
    try {
      await linkOeffnen(telLink(n));
      return null;
    } catch (g) {
      return fehlerText(g);
    }
  };
  const kopieren = async (t: string) => {
    try {
      await navigator.clipboard.writeText(t);
      return true;
    } catch {
      return false;
    }
  };

  const kontoEintrag = konten?.find((k) => k.adresse === gezeigt);
  const postfachName = (kontoEintrag?.name ?? '').trim() || gezeigt || 'Kein Postfach';
  const std = standardBuch(buecherHier);
  const anzahlText = (n: number) => `${zahl(n)} ${n === 1 ? 'Kontakt' : 'Kontakte'}`;
  const kopfzahl = kat ? `${zahl(gefiltert.length)} von ${zahl(imGewaehltenBuch.length)}` : anzahlText(gefiltert.length);

  const leer = () => {
    if (imGewaehltenBuch.length === 0) {
      if (!isLive) return ['Nur in der Hülle', 'Im Browser gibt es keine Kontakte. Sie kommen aus dem Postfach, und das hängt an der Fenra Kelvo-Hülle.'];
      if (buch !== null && buch !== std?.id) {
        return ['Hier steht nichts', `Fenra Kelvo holt bisher nur die Kontakte des Standard-Adressbuchs — was in diesem liegt, ist noch nicht abgerufen.${text ? ' Die Suche hätte darin also ohnehin nichts finden können.' : ''} Ein hier angelegter Kontakt landet trotzdem richtig.`];
      }
      if (text) return ['Nichts gefunden', 'Gesucht wird in Name und Firma — nach einer E-Mail-Adresse sucht dieses Feld nicht.'];
      return ['Noch keine Kontakte', 'Fenra Kelvo holt sie beim Abgleich aus dem Postfach — solange keines verbunden ist oder der Abgleich sie nicht mitbrachte, bleibt hier nichts stehen.'];
    }
    return ['Niemand in dieser Kategorie', 'In dieser Kategorie ist niemand.'];
  };

  const zeile = (k: KontaktDto) => (
    <button key={k.id} className="ct-zeile" data-kontakt={k.id} aria-pressed={auswahl?.id === k.id} draggable
      data-tip="Zum Umhängen auf ein Adressbuch links ziehen" style={{ height: ZEILE }}
      onClick={() => { setAuswahl(k); setKartenFehler(null); }}
      onDragStart={(e) => { e.dataTransfer.setData('text/plain', k.id); e.dataTransfer.effectAllowed = 'move'; setZug({ art: 'kontakt', konto: k.konto || gezeigt || '', buch: buchVon(k, buecherHier), id: k.id }); }}
      onDragEnd={() => setZug(null)}>
      <Kringel k={k} />
      <span className="ct-zeile-text">
        <span className="ct-zeile-name">{gezeigterName(k)}</span>
        <span className="ct-zeile-unter">{zweiteZeile(k)}</span>
      </span>
      <Anredemarke k={k} />
    </button>
  );

  const [leerTitel, leerText] = gefiltert.length === 0 ? leer() : ['', ''];
  const ersteFach = (b: string) => fach.findIndex((f) => f.buchstabe === b);

  return (
    <div className="ct">
      <Buchspalte breite={seite} konten={konten} kontenFehler={kontenFehler} buecher={buecher} buecherFehler={buecherFehler} gezeigt={gezeigt} buch={buch}
        zug={zug} setZug={setZug} kategorie={kat} zahlen={zahlen} sucht={!!text} verschiebeFehler={verschiebeFehler} verschiebt={verschiebt}
        onWahl={waehlen} onNeu={() => setFormular((f) => ({ kontakt: null, nummer: (f?.nummer ?? 0) + 1 }))} onKategorie={setKat}
        onAblegen={(z) => void ablegen(z)} />
      <Spaltengriff breite={seite} min={170} max={520} onBreite={(b) => { setSeite(b); schreiben('tarvex.kontakteSide', String(b)); }} />
      <section className="ct-liste" style={{ width: liste }} aria-label="Kontakte">
        <header className="ct-listenkopf">
          <h2>Kontakte</h2>
          <span className="klein farbe-quiet" data-testid="kontaktzahl">{kontakte === null ? '' : kopfzahl}{laedt ? (text ? ' · sucht …' : ' · lädt …') : ''}</span>
          {kat && <button className="pille" onClick={() => setKat(null)}>gefiltert</button>}
          <span className="rechts" />
          <button className="knopf" aria-label="Noch einmal beim Kern nachfragen" data-tip="Noch einmal beim Kern nachfragen" onClick={() => auffrischen()}><Icon name="arrow-clockwise" /></button>
          <button className="knopf" aria-pressed={sucheOffen} aria-label={sucheOffen ? 'Suche schliessen' : 'In den Kontakten suchen'} data-tip={sucheOffen ? 'Suche schliessen' : 'In den Kontakten suchen'}
            onClick={() => (sucheOffen ? sucheZu() : (setSucheOffen(true), window.setTimeout(() => suchfeld.current?.focus(), 0)))}>
            <Icon name="magnifying-glass" />
          </button>
          <span style={{ position: 'relative' }}>
            <button className="knopf" aria-label="Sortieren nach" data-tip="Sortieren nach" aria-expanded={sortMenue} style={ordnung !== 'name' ? { color: 'var(--ac)', background: 'var(--acS)' } : undefined}
              onClick={() => setSortMenue((o) => !o)}>
              <Icon name="sort-ascending" />
            </button>
            {sortMenue && (
              <div className="popover ct-sortmenue" role="menu" onMouseLeave={() => setSortMenue(false)}>
                <h3>Sortieren nach</h3>
                {ORDNUNGEN.map(([w, t]) => (
                  <button key={w} role="menuitemradio" aria-checked={ordnung === w} className="ct-buch" onClick={() => { ordnungSpeicher.setzen(w); setSortMenue(false); }}>
                    <span style={{ width: 14 }}>{ordnung === w ? '✓' : ''}</span><span className="name">{t}</span>
                  </button>
                ))}
                <div className="klein farbe-quiet">Die Buchstabenfächer richten sich mit — bei „Firma“ stehen dort die Anfangsbuchstaben der Firmen.</div>
              </div>
            )}
          </span>
        </header>
        {sucheOffen && (
          <div className="ct-suche">
            <input ref={suchfeld} className="feld" placeholder="Name oder Firma" aria-label="Name oder Firma" value={suche} onChange={(e) => setSuche(e.target.value)}
              onKeyDown={(e) => { if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); sucheZu(); } }} />
            {text && (
              <div className="segmente" role="group" aria-label="Suchbereich">
                {(['buch', 'postfach'] as const).map((w) => (
                  <button key={w} aria-pressed={bereich === w} onClick={() => setBereich(w)}>{w === 'buch' ? 'Dieses Adressbuch' : 'Dieses Postfach'}</button>
                ))}
              </div>
            )}
          </div>
        )}
        {text && (kontakte?.length ?? 0) >= TREFFER_GRENZE && (
          <div className="klein farbe-warn ct-hinweis">Der Kern gibt höchstens 200 Treffer zurück. Es können mehr sein — enger suchen zeigt sie.</div>
        )}
        <div className="ct-listenrumpf">
          <div className="ct-koerper" ref={fenster.koerper} onScroll={fenster.beimScrollen} role="list">
            {kontakte === null ? (
              <div className="leerzustand" role="status">Kontakte werden geladen …</div>
            ) : ladeFehler !== null ? (
              <div className="leerzustand" role="alert">
                <div>Die Kontakte kamen nicht. {ladeFehler}</div>
                <button className="knopf" onClick={() => auffrischen()}>Erneut versuchen</button>
              </div>
            ) : gefiltert.length === 0 ? (
              <div className="leerzustand" data-testid="kontakteleer"><b>{leerTitel}</b><div>{leerText}</div>{leerTitel === 'Noch keine Kontakte' && isLive && <JetztAbgleichen />}</div>
            ) : (
              <div ref={fenster.huelle}>
                {fach.map((f, i) => (
                  <div key={`${f.buchstabe}-${i}`} role="group" aria-label={f.buchstabe}>
                    <div className="ct-fach"><span>{f.buchstabe}</span><span className="klein farbe-quiet">{zahl(f.kontakte.length)}</span></div>
                    {fenster.inhalt(i, zeile)}
                  </div>
                ))}
              </div>
            )}
          </div>
          <nav className="ct-sprung" aria-label="Sprungleiste">
            {SPRUNGMARKEN.map((b) => {
              const i = ersteFach(b);
              return (
                <button key={b} className={`ct-sprung-fach${b === '123' ? ' klein' : ''}`} disabled={i < 0} onClick={() => fenster.gruppeZeigen(i)}>{b}</button>
              );
            })}
          </nav>
        </div>
      </section>
      <Spaltengriff breite={liste} min={236} max={700} onBreite={(b) => { setListe(b); schreiben('tarvex.kontakteListe', String(b)); }} />
      <section className="ct-karte" aria-label="Kontakt">
        {auswahl ? (
          <Kontaktkarte kontakt={auswahl} waehlt={waehlt} laeuft={laufend.has(auswahl.id)} fehler={kartenFehler?.id === auswahl.id ? kartenFehler.text : ''}
            onMail={(an) => onCompose(an, auswahl.konto || gezeigt)} onBearbeiten={() => setFormular((f) => ({ kontakt: auswahl, nummer: (f?.nummer ?? 0) + 1 }))}
            onAnrede={(a) => anrede(auswahl, a)} onBinIch={() => binIch(auswahl)} onNummer={nummerWaehlen} onKopieren={kopieren} />
        ) : (
          <div className="leerzustand"><b>Kein Kontakt gewählt</b><div>Ein Name links zeigt hier Adressen, Rufnummern und Kategorien.</div></div>
        )}
      </section>
      {formular && (
        <Kontaktformular key={formular.nummer} kontakt={formular.kontakt} buecher={buecherHier} vorgabe={buch ?? std?.id ?? null} konto={gezeigt}
          postfachName={postfachName} onSchliessen={() => setFormular(null)} onGespeichert={(id) => auffrischen(id)} />
      )}
    </div>
  );
}
