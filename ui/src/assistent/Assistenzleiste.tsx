// The mail assistant beside the open mail: its assessment, excluding the
// sender, and sections that ask the model only when opened.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { api, fehlerText } from '../api/client';
import { NUR_AUF_KLICK } from '../api/hilfen';
import { Icon } from '../komponenten/Icon';
import { Chip } from '../komponenten/Widgets';
import { Arbeitszeile } from '../mail/Kelhinweis';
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
  const schluessel = p.mail ? `${p.konto ?? ''}\u0000${p.mail.id}` : '';
  return (
    <aside className="kp-assistenz" style={{ width: p.breite }} aria-label="Assistent">
      {p.mail ? <ZuDieserMail key={schluessel} {...p} mail={p.mail} /> : <div className="leerzustand">{LEER}</div>}
    </aside>
  );
}

function ZuDieserMail(p: AssistenzleisteProps & { mail: { id: string; email: string } }) {
  const [wert, setWert] = useState<Einschaetzung | null>(null);
  const [fehler, setFehler] = useState('');
  const [rechnet, setRechnet] = useState<'' | 'liest' | 'rechnet'>('');
  const [gesperrt, setGesperrt] = useState('');
  const [menue, setMenue] = useState(false);
  const lebt = useRef(true);
  useEffect(() => () => void (lebt.current = false), []);

  const einschaetzen = (erzwingen: boolean) => {
    setRechnet(erzwingen ? 'rechnet' : 'liest');
    setFehler('');
    api.assist(p.mail.id, p.konto, erzwingen).then((e: Einschaetzung) => {
      if (!lebt.current) return;
      setWert(e);
      if (!e.ausAblage && !e.uebergangen) p.onNeueEinschaetzung?.();
    }, (g) => lebt.current && setFehler(fehlerText(g))).finally(() => lebt.current && setRechnet(''));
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
        <h2>Zu dieser Mail</h2>
        {pille && <span className={`kp-pille ${pille[0]}`} title={pille[1]}>{wert?.priority}</span>}
        <div className="kp-assistenz-sperre">
          <button className="knopf" aria-haspopup="menu" aria-expanded={menue}
            title={gesperrt ? 'Für diesen Absender rechnet der Assistent nicht mehr' : 'Für solche Nachrichten keine KI mehr'}
            onClick={() => setMenue((m) => !m)}>
            <Icon name="prohibit" farbe={gesperrt ? 'var(--bad)' : undefined} />
          </button>
          {menue && <Sperrmenue adresse={p.mail.email} onWahl={(g) => void sperren(g)} onZu={() => setMenue(false)} />}
        </div>
      </div>
      {rechnet && <p role="status">{rechnet === 'rechnet' ? 'Der Assistent rechnet …' : 'Der Assistent liest die Nachricht …'}</p>}
      {fehler && <p className="farbe-bad" role="alert">{fehler}</p>}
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
      <Uebersetzung mail={p.mail.id} konto={p.konto} />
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
      (g) => lebt.current && setFehler((f) => ({ ...f, [schluessel]: fehlerText(g) })))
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
