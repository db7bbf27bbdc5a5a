// The mail assistant beside the open mail: its assessment, excluding the
// sender, and sections that ask the model only when opened.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { api, fehlerRoh, fehlerText } from '../api/client';
import { TechnischeDetails } from '../komponenten/TechnischeDetails';
import { NUR_AUF_KLICK } from '../api/hilfen';
import { Icon } from '../komponenten/Icon';
import { Chip } from '../komponenten/Widgets';
import { Arbeitszeile } from '../mail/Kelhinweis';
import { Antwortgespraech } from './Antwortgespraech';
import { tagText, zeitfensterLesen, type Zeitfenster } from './zeitfenster';
import { KONTAKTFELDER, feldLage, gefuellt, kontaktKnopf, kontaktWerte, uebernahme, type Abgleich, type Lage } from './kontakt';
import { aufgabenLabel, hatFrist, speicherErgebnis, speicherKnopf, zuSpeichern, type GefundeneAufgabe } from './aufgaben';
import './assistent.css';

export interface Einschaetzung {
  priority?: string | null;
  bullets?: string[];
  model?: string;
  ausAblage?: boolean;
  uebergangen?: string | null;
}

export interface AssistenzleisteProps {
  mail: { id: string; email: string } | null;
  konto: string | null;
  breite: number;
  /** After an assessment was computed anew. */
  onNeueEinschaetzung?: () => void;
  /** Opens a reply to the open mail with this text. */
  onEntwerfen?: (text: string) => void;
  /** After a draft note was stored: the mail list's markers reload. */
  onVermerkt?: () => void;
}

const LEER = 'Öffne eine Nachricht, und hier stehen Kurzfassung, Antwortentwürfe und Aufgaben dazu.';

const DRINGLICHKEIT: Record<string, [string, string]> = {
  Hoch: ['kp-pille-hoch', 'Eilt: Es steht eine Frist in den nächsten Tagen an, oder etwas bleibt liegen, bis du handelst.'],
  Mittel: ['kp-pille-mittel', 'Eine Antwort wird erwartet, aber ohne Frist — es steht nichts still.'],
  Niedrig: ['kp-pille-niedrig', 'Zur Kenntnis. Du musst nichts tun.'],
};

const ZIELE = ['Deutsch', 'Englisch', 'Französisch'];

/** The exclusion entry for an address: itself, or "@" and its domain. */
export function sperreintrag(adresse: string, ganzeStelle: boolean): string {
  const a = adresse.trim().toLowerCase();
  if (!ganzeStelle) return a;
  const at = a.indexOf('@');
  return at < 0 ? '' : a.slice(at);
}

export function Assistenzleiste(p: AssistenzleisteProps) {
  // Slots entered and contacts taken over while the panel exists, per account and mail.
  const eingetragen = useRef(new Set<string>());
  const kontakte = useRef(new Set<string>());
  const schluessel = p.mail ? `${p.konto ?? ''}\u0000${p.mail.id}` : '';
  return (
    <aside className="kp-assistenz" style={{ width: p.breite }} aria-label="Assistent">
      {p.mail ? <ZuDieserMail key={schluessel} {...p} mail={p.mail} eingetragen={eingetragen.current} kontakte={kontakte.current} /> : <div className="leerzustand">{LEER}</div>}
    </aside>
  );
}

function ZuDieserMail(p: AssistenzleisteProps & { mail: { id: string; email: string }; eingetragen: Set<string>; kontakte: Set<string> }) {
  const [wert, setWert] = useState<Einschaetzung | null>(null);
  const [fehler, setFehler] = useState('');
  const [rechnet, setRechnet] = useState<'' | 'liest' | 'rechnet'>('');
  const [gesperrt, setGesperrt] = useState('');
  const [menue, setMenue] = useState(false);
  // The conversation stays mounted once opened, also behind the overview.
  const [entwerfen, setEntwerfen] = useState(false);
  const [gespraech, setGespraech] = useState(false);
  const lebt = useRef(true);
  useEffect(() => () => void (lebt.current = false), []);

  const einschaetzen = (erzwingen: boolean) => {
    setRechnet(erzwingen ? 'rechnet' : 'liest');
    setFehler('');
    api.assist(p.mail.id, p.konto, erzwingen).then((e: Einschaetzung) => {
      if (!lebt.current) return;
      setWert(e);
      if (!e.ausAblage && !e.uebergangen) p.onNeueEinschaetzung?.();
    }, (g) => lebt.current && setFehler(fehlerRoh(g))).finally(() => lebt.current && setRechnet(''));
  };
  // eslint-disable-next-line react-hooks/exhaustive-deps
  useEffect(() => einschaetzen(false), []);

  const sperren = async (ganzeStelle: boolean) => {
    setMenue(false);
    const eintrag = sperreintrag(p.mail.email, ganzeStelle);
    if (eintrag === '' || eintrag === '@') return;
    try {
      const liste = ((await api.kiGesperrt()) as string[]).filter((e) => e !== eintrag);
      await api.kiGesperrtSetzen([...liste, eintrag]);
      if (lebt.current) setGesperrt(eintrag);
    } catch {
      // A failed write changes nothing.
    }
  };

  const grund = gesperrt ? `${gesperrt} steht auf der Sperrliste` : wert?.uebergangen ?? '';
  const pille = !grund && wert?.priority ? DRINGLICHKEIT[wert.priority] : undefined;
  return (
    <>
      <div className="kp-assistenz-kopf">
        <h2>{entwerfen ? 'Antwort entwerfen' : 'Zu dieser Mail'}</h2>
        {!entwerfen && pille && <span className={`kp-pille ${pille[0]}`} title={pille[1]}>{wert?.priority}</span>}
        <div className="kp-assistenz-sperre">
          <button className="knopf" aria-haspopup="menu" aria-expanded={menue}
            title={gesperrt ? 'Für diesen Absender rechnet der Assistent nicht mehr' : 'Für solche Nachrichten keine KI mehr'}
            onClick={() => setMenue((m) => !m)}>
            <Icon name="prohibit" farbe={gesperrt ? 'var(--bad)' : undefined} />
          </button>
          {menue && <Sperrmenue adresse={p.mail.email} onWahl={(g) => void sperren(g)} onZu={() => setMenue(false)} />}
        </div>
      </div>
      {gespraech && (
        <div hidden={!entwerfen} className="kp-entwerfen">
          <Antwortgespraech mail={p.mail.id} konto={p.konto} onEntwerfen={p.onEntwerfen} onVermerkt={p.onVermerkt} />
          <button className="knopf" onClick={() => setEntwerfen(false)}>Zurück zur Übersicht</button>
        </div>
      )}
      <div hidden={entwerfen} className="kp-uebersicht">
      {rechnet && <p role="status">{rechnet === 'rechnet' ? 'Der Assistent rechnet …' : 'Der Assistent liest die Nachricht …'}</p>}
      {fehler && <div className="farbe-bad" role="alert"><p>{fehlerText(fehler)}</p><TechnischeDetails grund={fehler} /></div>}
      {!rechnet && grund === NUR_AUF_KLICK && (
        <div>
          <p>Für dieses Postfach rechnet der Assistent nur, wenn du es willst.</p>
          <button className="knopf" onClick={() => einschaetzen(true)}>Jetzt einschätzen</button>
        </div>
      )}
      {!rechnet && grund && grund !== NUR_AUF_KLICK && (
        <div>
          <h3>Ohne Assistent</h3>
          <p>{grund}</p>
          <button className="knopf" onClick={() => einschaetzen(true)}>Trotzdem einschätzen</button>
        </div>
      )}
      {!rechnet && !grund && wert && (
        <div>
          <ul className="kp-assistenz-punkte">{(wert.bullets ?? []).map((b, i) => <li key={i}>{b}</li>)}</ul>
          <p className="klein farbe-quiet">{wert.model}{wert.ausAblage ? ' · gemerkt, kostete nichts' : ''}</p>
        </div>
      )}
      <Aufgabenabschnitt mail={p.mail.id} konto={p.konto} />
      <Terminabschnitt mail={p.mail.id} konto={p.konto} eingetragen={p.eingetragen} onEntwerfen={p.onEntwerfen} />
      <Kontaktabschnitt mail={p.mail.id} konto={p.konto} uebernommen={p.kontakte} />
      <Uebersetzung mail={p.mail.id} konto={p.konto} />
      <button className="knopf primaer" onClick={() => { setGespraech(true); setEntwerfen(true); }}>
        <Icon name="pencil-simple-line" /> Antwort entwerfen
      </button>
      </div>
    </>
  );
}

function Sperrmenue({ adresse, onWahl, onZu }: { adresse: string; onWahl: (ganzeStelle: boolean) => void; onZu: () => void }) {
  const erstes = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    erstes.current?.focus();
    const taste = (e: KeyboardEvent) => e.key === 'Escape' && onZu();
    window.addEventListener('keydown', taste);
    return () => window.removeEventListener('keydown', taste);
  }, [onZu]);
  return (
    <div className="kp-menue" role="menu" aria-label="Keine KI mehr für …">
      <div className="klein"><b>Keine KI mehr für …</b></div>
      <button ref={erstes} role="menuitem" onClick={() => onWahl(false)}>
        diesen Absender <span className="klein farbe-quiet">{sperreintrag(adresse, false)}</span>
      </button>
      <button role="menuitem" onClick={() => onWahl(true)}>
        alle von dieser Stelle <span className="klein farbe-quiet">{sperreintrag(adresse, true)}</span>
      </button>
      <div className="klein farbe-quiet">Landet in den Einstellungen unter „Diese Absender übergeht der Assistent“ — dort auch wieder zu lösen.</div>
    </div>
  );
}

function Abschnitt({ icon, titel, zahl, laedt, offen, onUmschalten, children }: {
  icon: string; titel: string; zahl?: number; laedt: boolean; offen: boolean; onUmschalten: () => void; children: ReactNode;
}) {
  return (
    <section className="kp-abschnitt">
      <div className="kp-abschnitt-kopf" role="button" tabIndex={0} aria-expanded={offen} onClick={onUmschalten}
        onKeyDown={(e) => {
          if (e.key === 'Enter' || e.key === ' ') {
            e.preventDefault();
            onUmschalten();
          }
        }}>
        <Icon name={icon} /> <b>{titel}</b>
        {zahl !== undefined && <span className="kp-zahl">{zahl}</span>}
        {laedt && <span className="klein farbe-quiet">rechnet …</span>}
        <Icon name={offen ? 'caret-up' : 'caret-down'} />
      </div>
      {offen && <div className="kp-abschnitt-inhalt">{children}</div>}
    </section>
  );
}

/** One `assist_task` answer per key, asked when wanted, again only after a failure. */
function useAufgabe<T>(frage: (() => Promise<T>) | null, schluessel: string) {
  const [antworten, setAntworten] = useState<Record<string, T>>({});
  const [fehler, setFehler] = useState<Record<string, string>>({});
  const [laeuft, setLaeuft] = useState<Record<string, boolean>>({});
  const lebt = useRef(true);
  useEffect(() => () => void (lebt.current = false), []);
  useEffect(() => {
    if (!frage || schluessel in antworten || laeuft[schluessel]) return;
    setLaeuft((l) => ({ ...l, [schluessel]: true }));
    setFehler((f) => ({ ...f, [schluessel]: '' }));
    frage().then((a) => lebt.current && setAntworten((x) => ({ ...x, [schluessel]: a })),
      (g) => lebt.current && setFehler((f) => ({ ...f, [schluessel]: fehlerRoh(g) })))
      .finally(() => lebt.current && setLaeuft((l) => ({ ...l, [schluessel]: false })));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [frage !== null, schluessel]);
  return { antwort: antworten[schluessel] as T | undefined, fehler: fehler[schluessel] ?? '', laeuft: !!laeuft[schluessel] };
}

function Aufgabenabschnitt({ mail, konto }: { mail: string; konto: string | null }) {
  const [offen, setOffen] = useState(false);
  const [angelegt, setAngelegt] = useState<Set<string> | null>(null);
  const [pruefFehler, setPruefFehler] = useState('');
  const [gewaehlt, setGewaehlt] = useState<string[]>([]);
  const [speichert, setSpeichert] = useState(false);
  const [ergebnis, setErgebnis] = useState<{ text: string; teilweise: boolean } | null>(null);
  const lebt = useRef(true);
  useEffect(() => () => void (lebt.current = false), []);
  useEffect(() => {
    api.aufgabenZuNachricht(mail, konto).then(
      (l: { titel: string }[]) => lebt.current && setAngelegt(new Set((l ?? []).map((a) => a.titel))),
      (g) => {
        if (!lebt.current) return;
        setAngelegt(new Set());
        setPruefFehler(`Bereits angelegte Aufgaben konnten nicht geprüft werden: ${fehlerText(g)}`);
      });
  }, [mail, konto]);
  const { antwort, fehler, laeuft } = useAufgabe<{ kind: string; tasks?: GefundeneAufgabe[] }>(
    offen ? () => api.assistTask(mail, { art: 'tasks' }, konto) : null, 'tasks');
  const gefunden = antwort?.kind === 'tasks' ? antwort.tasks ?? [] : [];
  const schon = angelegt ?? new Set<string>();

  const speichern = async () => {
    const labels = zuSpeichern(gewaehlt, schon);
    setSpeichert(true);
    setErgebnis(null);
    const r = await Promise.allSettled(labels.map((titel) =>
      api.aufgabeMerken(null, titel, null, false, mail, null, konto)));
    // The panel of another mail drops this result.
    if (!lebt.current) return;
    const gut = labels.filter((_, i) => r[i].status === 'fulfilled');
    const schlecht: [string, string][] = labels.flatMap((l, i) => {
      const e = r[i];
      return e.status === 'rejected' ? [[l, fehlerText(e.reason)] as [string, string]] : [];
    });
    setAngelegt(new Set([...schon, ...gut]));
    setGewaehlt((g) => g.filter((l) => !gut.includes(l)));
    setErgebnis({ text: speicherErgebnis(gut.length, schlecht), teilweise: schlecht.length > 0 });
    setSpeichert(false);
  };

  const alleDa = gefunden.length > 0 && gefunden.every((t) => schon.has(aufgabenLabel(t)));
  const anzahl = zuSpeichern(gewaehlt, schon).length;
  const knopf = speicherKnopf({ laeuft: speichert, geprueft: angelegt !== null, teilweise: !!ergebnis?.teilweise && anzahl > 0, gewaehlt: anzahl });
  return (
    <Abschnitt icon="check-square" titel="Aufgaben" zahl={antwort ? gefunden.length : undefined} laedt={laeuft} offen={offen} onUmschalten={() => setOffen((o) => !o)}>
      <Arbeitszeile arbeitet={laeuft} fehler={fehler || null} />
      {pruefFehler && <p className="farbe-bad">{pruefFehler}</p>}
      {antwort && gefunden.length === 0 && <p>Keine Aufgaben erkannt.</p>}
      {gefunden.map((t, i) => {
        const label = aufgabenLabel(t);
        const da = schon.has(label);
        return (
          <label key={`${label}-${i}`} className="kp-aufgabe">
            <input type="checkbox" aria-label={`${t.title} für die Aufgabenliste auswählen`} checked={da || gewaehlt.includes(label)} disabled={da}
              onChange={(e) => setGewaehlt((g) => (e.target.checked ? [...g, label] : g.filter((x) => x !== label)))} />
            <span>{label}</span>
            {da ? <span className="klein farbe-quiet">Bereits angelegt</span> : hatFrist(t) && <span className="klein farbe-quiet">{t.due}</span>}
          </label>
        );
      })}
      {gefunden.length > 0 && (alleDa && !ergebnis
        ? <p>Diese Aufgaben sind bereits in der Aufgabenliste gespeichert.</p>
        : !alleDa && (
          <button className="knopf primaer" disabled={angelegt === null || speichert || anzahl === 0} onClick={() => void speichern()}>{knopf}</button>
        ))}
      {ergebnis && <p className={ergebnis.teilweise ? 'farbe-bad' : 'farbe-good'} role="status">{ergebnis.text}</p>}
      {!ergebnis && gefunden.some(hatFrist) && (
        <p className="klein farbe-quiet">Die Fristangabe kommt in den Titel — ein Datum wird daraus nicht erraten.</p>
      )}
    </Abschnitt>
  );
}

function Uebersetzung({ mail, konto }: { mail: string; konto: string | null }) {
  const [offen, setOffen] = useState(false);
  const [ziel, setZiel] = useState('Englisch');
  const { antwort, fehler, laeuft } = useAufgabe<{ kind: string; text?: string }>(
    offen ? () => api.assistTask(mail, { art: 'translation', target: ziel }, konto) : null, ziel);
  return (
    <Abschnitt icon="translate" titel="Übersetzen" laedt={laeuft} offen={offen} onUmschalten={() => setOffen((o) => !o)}>
      <Arbeitszeile arbeitet={laeuft} fehler={fehler || null} />
      <div className="kp-ziele" role="group" aria-label="Ziel">
        <span className="klein">Ziel</span>
        {ZIELE.map((z) => <Chip key={z} an={z === ziel} onClick={() => setZiel(z)}>{z}</Chip>)}
      </div>
      {antwort?.kind === 'translation' && (
        <>
          <div className="kp-uebersetzung">{antwort.text}</div>
          <p className="klein farbe-quiet">Im Rechenzentrum übersetzt · Original bleibt erhalten</p>
        </>
      )}
    </Abschnitt>
  );
}

const ZONE = (() => {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || 'Ortszeit dieses Rechners';
  } catch {
    return 'Ortszeit dieses Rechners';
  }
})();

const isoTag = (d: Date) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
const ausIso = (t: string) => {
  const [j, m, d] = t.split('-').map(Number);
  return j && m && d ? new Date(j, m - 1, d) : null;
};
const ms = (tag: Date, zeit: string) => new Date(tag.getFullYear(), tag.getMonth(), tag.getDate(), Number(zeit.slice(0, 2)), Number(zeit.slice(3))).getTime();

/** The reply text proposing the chosen slot, or every slot. */
export function vorschlagText(titel: string, notiz: string, slots: string[], gewaehlt: { slot: string; z: Zeitfenster } | null): string {
  const zeilen = [`Vorschlag für „${titel}“:`];
  if (gewaehlt) {
    const { z } = gewaehlt;
    let zeit = '';
    if (z.tag && z.beginn) zeit = z.endeExplizit ? ` (${tagText(z.tag)}, ${z.beginn}–${z.ende} Uhr)` : ` (${tagText(z.tag)}, ${z.beginn} Uhr)`;
    else if (z.tag) zeit = ` (${tagText(z.tag)})`;
    zeilen.push(gewaehlt.slot + zeit);
  } else {
    for (const s of slots) zeilen.push(`- ${s}`);
  }
  if (notiz.trim() !== '') zeilen.push('', notiz);
  return zeilen.join('\n');
}

function Terminabschnitt({ mail, konto, eingetragen, onEntwerfen }: {
  mail: string; konto: string | null; eingetragen: Set<string>; onEntwerfen?: (text: string) => void;
}) {
  const [offen, setOffen] = useState(false);
  const [wahl, setWahl] = useState<{ slot: string; z: Zeitfenster } | null>(null);
  const [tag, setTag] = useState('');
  const [beginn, setBeginn] = useState('');
  const [ende, setEnde] = useState('');
  const [explizit, setExplizit] = useState(false);
  const [grund, setGrund] = useState('');
  const [stand, setStand] = useState<'' | 'laeuft' | 'fehler'>('');
  const [meldung, setMeldung] = useState<{ gut: boolean; text: string } | null>(null);
  const lebt = useRef(true);
  useEffect(() => () => void (lebt.current = false), []);
  const { antwort, fehler, laeuft } = useAufgabe<{ kind: string; title?: string; note?: string; slots?: string[] }>(
    offen ? () => api.assistTask(mail, { art: 'meeting' }, konto) : null, 'meeting');
  const termin = antwort?.kind === 'meeting' ? antwort : null;
  const merk = (slot: string) => `${konto ?? ''}\u0000${mail}\u0000${slot}`;

  const waehlen = (slot: string) => {
    const z = zeitfensterLesen(slot, new Date());
    setWahl({ slot, z });
    setTag(z.tag ? isoTag(z.tag) : '');
    setBeginn(z.beginn ?? '');
    setEnde(z.ende ?? '');
    setExplizit(z.endeExplizit);
    setGrund(z.grund);
    setMeldung(null);
    setStand('');
  };

  const anlegen = async () => {
    const t = ausIso(tag);
    if (!t || !beginn || !ende) return setMeldung({ gut: false, text: 'Datum, Beginn und Ende müssen vollständig dastehen — geraten wird hier nichts.' });
    const von = ms(t, beginn);
    const bis = ms(t, ende);
    if (bis <= von) return setMeldung({ gut: false, text: 'Der Termin endet vor seinem Beginn.' });
    setStand('laeuft');
    setMeldung(null);
    try {
      await api.terminSpeichern(null, termin?.title ?? '', von, bis, false, null, null, null, null, konto);
      if (!lebt.current) return;
      if (wahl) eingetragen.add(merk(wahl.slot));
      setStand('');
      setMeldung({ gut: true, text: `Im Kalender: ${tagText(t)}, ${beginn}–${ende} Uhr (${ZONE})` });
    } catch (g) {
      if (!lebt.current) return;
      setStand('fehler');
      setMeldung({ gut: false, text: `Der Termin liess sich nicht eintragen. ${fehlerText(g)}` });
    }
  };

  const tagDatum = ausIso(tag);
  const schonDa = wahl && eingetragen.has(merk(wahl.slot)) && !meldung?.gut;
  return (
    <Abschnitt icon="calendar-plus" titel="Termin" laedt={laeuft} offen={offen} onUmschalten={() => setOffen((o) => !o)}>
      <Arbeitszeile arbeitet={laeuft} fehler={fehler || null} />
      {antwort && !termin && <p>Kein Termin erkennbar.</p>}
      {termin && (
        <>
          <b>{termin.title}</b>
          {termin.note && <p className="klein">{termin.note}</p>}
          <div className="klein">Vorgeschlagene Zeiten</div>
          <div className="kp-ziele">
            {(termin.slots ?? []).map((s) => <Chip key={s} an={wahl?.slot === s} onClick={() => waehlen(s)}>{s}</Chip>)}
          </div>
          {!wahl && <p className="klein farbe-quiet">Eine Zeit wählen — dann steht hier, auf welchen Tag sie fällt.</p>}
          {wahl && schonDa && <p>Dieses Zeitfenster steht schon im Kalender — in dieser Sitzung eingetragen.</p>}
          {wahl && !schonDa && (
            <div className="kp-terminform">
              <label>Tag <input type="date" className="feld" value={tag} onChange={(e) => { setTag(e.target.value); setGrund(''); }} /></label>
              <label>Zeit <input type="time" className="feld" value={beginn} onChange={(e) => setBeginn(e.target.value)} /></label>
              <label>bis <input type="time" className="feld" value={ende} onChange={(e) => { setEnde(e.target.value); setExplizit(true); }} /></label>
              <p className="klein">
                {tagDatum
                  ? `Wird angelegt am ${tagText(tagDatum)}${grund ? ` — ${grund}` : ''}. Stimmt das nicht, oben ändern.`
                  : wahl.z.vage
                    ? `Aus „${wahl.slot}“ liess sich kein sicherer Tag rechnen: Der Vorschlag nennt ${wahl.z.vage}, und gerechnet wird hier nur der nächste Wochentag — der wäre ein anderer. Bitte selbst eintragen.`
                    : `Aus „${wahl.slot}“ liess sich kein Tag lesen — bitte selbst eintragen. Geraten wird hier nichts.`}
              </p>
              {!explizit && beginn && (
                <p className="klein farbe-quiet">Ein Ende nennt der Vorschlag nicht — die Stunde steht hier, damit der Kalendereintrag eine Dauer hat. In die Antwort an den Absender geht sie nicht mit.</p>
              )}
              <button className="knopf primaer" disabled={stand === 'laeuft'} onClick={() => void anlegen()}>
                {stand === 'laeuft' ? 'wird eingetragen …' : stand === 'fehler' ? 'Noch einmal versuchen' : 'Termin anlegen'}
              </button>
              <p className="klein farbe-quiet">Landet im Standardkalender dieses Postfachs. Ohne Ort — der Vorschlag nennt keinen — und ohne Einladung an andere. Die Uhrzeit gilt in {ZONE}; nennt der Vorschlag eine andere Zone, wird sie nicht umgerechnet.</p>
            </div>
          )}
          {meldung && <p className={meldung.gut ? 'farbe-good' : 'farbe-bad'} role="status">{meldung.text}</p>}
          {onEntwerfen && (
            <>
              <button className="knopf" onClick={() => onEntwerfen(vorschlagText(termin.title ?? '', termin.note ?? '',
                termin.slots ?? [], wahl && tagDatum ? { slot: wahl.slot, z: { ...wahl.z, tag: tagDatum, beginn: beginn || null, ende: ende || null, endeExplizit: explizit } } : wahl))}>
                Antwort mit Terminvorschlag
              </button>
              <p className="klein farbe-quiet">Öffnet das Verfassen mit dem Vorschlag im Text — {wahl ? 'mit der gewählten Zeit' : 'mit allen vorgeschlagenen Zeiten'}. Verschickt wird nichts.</p>
            </>
          )}
        </>
      )}
    </Abschnitt>
  );
}

const GRUPPEN: [Lage, string][] = [['neu', 'Neue Informationen'], ['vorhanden', 'Bereits vorhanden'], ['kein', 'Wofür der Kontakt kein Feld hat']];

interface Uebernahme {
  angelegt: boolean;
  kontakt: { name?: string };
  ergaenzt: string[];
  uebergangen: string[];
}

function Kontaktabschnitt({ mail, konto, uebernommen }: { mail: string; konto: string | null; uebernommen: Set<string> }) {
  const [offen, setOffen] = useState(false);
  const [werte, setWerte] = useState<Record<string, string> | null>(null);
  const [abgleich, setAbgleich] = useState<Abgleich | null>(null);
  const [gewaehlt, setGewaehlt] = useState(new Set<string>());
  // The choice waits for the address book's comparison, whose answer sets it.
  const [geprueft, setGeprueft] = useState(false);
  const pruefung = useRef(0);
  const [leereZeigen, setLeereZeigen] = useState(false);
  const [laeuft, setLaeuft] = useState(false);
  const [ergebnis, setErgebnis] = useState<{ gut: Uebernahme } | { fehler: string } | null>(null);
  const lebt = useRef(true);
  useEffect(() => () => void (lebt.current = false), []);
  const { antwort, fehler, laeuft: rechnet } = useAufgabe<{ kind: string; kontakt?: Record<string, unknown> }>(
    offen ? () => api.assistTask(mail, { art: 'contact' }, konto) : null, 'contact');
  const merk = `${konto ?? ''}\u0000${mail}`;

  // A new answer fills the form and is compared with the address book once.
  useEffect(() => {
    if (antwort?.kind !== 'contact' || !antwort.kontakt) return;
    const w = kontaktWerte(antwort.kontakt);
    setWerte(w);
    const felder = gefuellt(w);
    const nummer = ++pruefung.current;
    if (Object.keys(felder).length === 0) {
      setGeprueft(true);
      return;
    }
    setGeprueft(false);
    const aktuell = () => lebt.current && nummer === pruefung.current;
    api.signaturkontaktAbgleich(felder, mail, konto).then((a: Abgleich) => {
      if (!aktuell()) return;
      setAbgleich(a);
      setGewaehlt(new Set((a?.felder ?? []).filter((f) => f.lage === 'neu').map((f) => f.schluessel)));
      setGeprueft(true);
    }, () => {
      if (!aktuell()) return;
      setGewaehlt(new Set(Object.keys(felder)));
      setGeprueft(true);
    });
  }, [antwort, mail, konto]);

  const uebernehmen = async () => {
    if (!werte) return;
    setLaeuft(true);
    setErgebnis(null);
    try {
      const r: Uebernahme = await api.signaturkontaktUebernehmen(uebernahme(werte, gewaehlt, abgleich), mail, null, konto);
      if (!lebt.current) return;
      uebernommen.add(merk);
      setErgebnis({ gut: r });
    } catch (g) {
      if (lebt.current) setErgebnis({ fehler: `Der Kontakt liess sich nicht übernehmen. ${fehlerText(g)}` });
    } finally {
      if (lebt.current) setLaeuft(false);
    }
  };

  const alleLeer = !!werte && Object.keys(gefuellt(werte)).length === 0;
  const auswahl = werte ? Object.keys(gefuellt(werte, (s) => gewaehlt.has(s) && feldLage(s, werte[s], abgleich) !== 'kein')).length : 0;
  const zeile = (schluessel: string, label: string, lage: Lage) => {
    const wert = werte![schluessel];
    const leer = wert.trim() === '';
    const tip = leer ? 'Leer — es gibt nichts zu übernehmen' : lage === 'kein' ? 'Dafür hat der Kontakt kein Feld' : undefined;
    return (
      <div key={schluessel} className="kp-kontaktzeile">
        <input type="checkbox" aria-label={`${label} übernehmen`} title={tip} disabled={leer || lage === 'kein' || !geprueft}
          checked={!leer && lage !== 'kein' && gewaehlt.has(schluessel)}
          onChange={(e) => setGewaehlt((g) => {
            const n = new Set(g);
            if (e.target.checked) n.add(schluessel);
            else n.delete(schluessel);
            return n;
          })} />
        <label>{label} <input className="feld" value={wert} aria-label={label} onChange={(e) => setWerte((w) => ({ ...w!, [schluessel]: e.target.value }))} /></label>
      </div>
    );
  };
  const zeigeErgebnis = ergebnis && 'gut' in ergebnis ? ergebnis.gut : null;
  return (
    <Abschnitt icon="address-book" titel="Kontakt" laedt={rechnet} offen={offen} onUmschalten={() => setOffen((o) => !o)}>
      <Arbeitszeile arbeitet={rechnet} fehler={fehler || null} />
      {antwort && (antwort.kind !== 'contact' || !antwort.kontakt) && <p>Der Assistent hat zu dieser Nachricht keine Signaturangaben geliefert.</p>}
      {alleLeer && <p>Keine Signatur erkannt — unter dieser Nachricht standen keine Angaben zur Person.</p>}
      {werte && !alleLeer && (
        <>
          {GRUPPEN.map(([lage, titel]) => {
            const felder = KONTAKTFELDER.filter(([s]) => feldLage(s, werte[s], abgleich) === lage && (leereZeigen || werte[s].trim() !== ''));
            return felder.length === 0 ? null : (
              <div key={lage} className="kp-kontaktgruppe" role="group" aria-label={titel}>
                <div className="klein"><b>{titel}</b></div>
                {felder.map(([s, l]) => zeile(s, l, lage))}
              </div>
            );
          })}
          <button className="knopf klein" onClick={() => setLeereZeigen((z) => !z)}>{leereZeigen ? 'Leere Felder ausblenden' : 'Weitere Felder …'}</button>
          <p className="klein farbe-quiet">Erst ändern, dann übernehmen — was hier steht, hat ein Modell aus der Signatur gelesen.</p>
          {uebernommen.has(merk) && !zeigeErgebnis
            ? <p>In dieser Sitzung schon ins Adressbuch übernommen.</p>
            : !zeigeErgebnis && (
              <button className="knopf primaer" disabled={laeuft || auswahl === 0 || !geprueft} title={auswahl === 0 ? 'Nichts ausgewählt — es gäbe nichts zu übernehmen' : undefined}
                onClick={() => void uebernehmen()}>{kontaktKnopf(laeuft, abgleich, werte)}</button>
            )}
          {ergebnis && 'fehler' in ergebnis && <p className="farbe-bad" role="status">{ergebnis.fehler}</p>}
          {zeigeErgebnis && (
            <div role="status">
              <p className="farbe-good">{zeigeErgebnis.angelegt ? 'Neu angelegt' : 'Ergänzt'}: {zeigeErgebnis.kontakt?.name ?? ''}</p>
              {zeigeErgebnis.ergaenzt.length > 0
                ? <><div className="klein"><b>Dazugekommen</b></div><ul>{zeigeErgebnis.ergaenzt.map((e) => <li key={e}>{e}</li>)}</ul></>
                : !zeigeErgebnis.angelegt && <p>Es stand schon alles am Kontakt — nichts kam hinzu.</p>}
              {zeigeErgebnis.uebergangen.length > 0 && (
                <><div className="klein"><b>Nicht übernommen</b></div><ul>{zeigeErgebnis.uebergangen.map((e) => <li key={e}>{e}</li>)}</ul></>
              )}
            </div>
          )}
        </>
      )}
    </Abschnitt>
  );
}
