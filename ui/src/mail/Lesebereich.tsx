// The reading pane: toolbar, header with address-form chips, attachments,
// meeting card, remote-image banner, the body in the script-free frame and
// the answer buttons. It changes only the address form and the meeting
// answer itself; everything else goes through its host.
import { useEffect, useRef, useState } from 'react';
import { api, bearbeitbar, dokumentZeigbar, fehlerText } from '../api/client';
import type { Mail } from '../api/hilfen';
import { Icon } from '../komponenten/Icon';
import { Nachrichtenrahmen } from '../komponenten/Nachrichtenrahmen';
import { SpeichernUnter } from '../komponenten/SpeichernUnter';
import { drucken, rahmenDrucken } from '../komponenten/drucken';
import { Schalter } from '../komponenten/Widgets';
import { nachrichtSchluessel } from './bausteine';
import { RemoteImagesBanner, useFernbildwahl } from './Fernbilder';
import { anlassText, archivOrdner } from './liste';
import { useNaechsterKlickSchliesst } from './naechsterKlick';
import type { Aktionen } from './Nachrichtenliste';

type Anhang = Mail['attach'][number];
interface Adresse {
  name?: string | null;
  email?: string;
  adresse?: string;
}

export interface LesebereichProps {
  mail: Mail;
  konto: string | null;
  eigene: string | null;
  entwuerfe?: boolean;
  aktionen?: Aktionen;
  onAntworten?: (modus: string) => void;
  onAnhangOeffnen?: (a: Anhang) => Promise<void>;
  /** Shows the attachment in the host's document viewer. */
  onAnhangAnsehen?: (a: Anhang) => void;
  /** Begins an edit session of the attachment and opens its editor window. */
  onAnhangBearbeiten?: (a: Anhang) => Promise<void>;
  onAnhangAblegen?: (a: Anhang, ordner: string, name: string, ueberschreiben: boolean) => Promise<string>;
  onWeiterschreiben?: () => void;
  onFenster?: () => void;
  onMailAn?: (adresse: string) => void;
}

function adresseVon(a: Adresse | string): { name: string; email: string } {
  if (typeof a === 'string') return { name: '', email: a };
  return { name: String(a.name ?? ''), email: String(a.email ?? a.adresse ?? '') };
}

/** One recipient as the header shows it. */
export function empfaengerText(a: Adresse | string, eigene: string | null): string {
  const { name, email } = adresseVon(a);
  if (eigene && email.toLowerCase() === eigene.toLowerCase()) return `dich (${email})`;
  if (name && name !== email) return `${name} (${email})`;
  return email;
}

function druckAdresse(a: Adresse | string): string {
  const { name, email } = adresseVon(a);
  return name ? `${name} <${email}>` : email;
}

const EINLADUNG_TITEL: Record<string, string> = {
  absage: 'Besprechung abgesagt', antwort: 'Antwort auf eine Besprechung', aktualisierung: 'Besprechung geändert',
};
const ZUSAGE_TEXT: Record<string, string> = {
  zugesagt: 'Du hast zugesagt.', vorbehalt: 'Du hast unter Vorbehalt zugesagt.', abgesagt: 'Du hast abgesagt.',
  organisator: 'Deine eigene Einladung — der Organisator sagt sich nicht zu.',
};
const KNOEPFE: [string, string, string][] = [['zusagen', 'zugesagt', 'Zusagen'], ['vorbehalt', 'vorbehalt', 'Mit Vorbehalt'], ['absagen', 'abgesagt', 'Absagen']];

export function Besprechungskarte({ mail, konto }: { mail: Mail; konto: string | null }) {
  const a = mail.anlass!;
  const art = String(a.einladung);
  const [antwort, setAntwort] = useState<string | null>(null);
  const [senden, setSenden] = useState(true);
  const [kommentar, setKommentar] = useState('');
  const [laeuft, setLaeuft] = useState<string | null>(null);
  const [fehler, setFehler] = useState('');
  useEffect(() => {
    setAntwort(null);
    setSenden(true);
    setKommentar('');
    setFehler('');
  }, [mail.id]);
  const jetzt = antwort ?? (typeof a.zusage === 'string' ? a.zusage : 'offen');
  let text = '';
  if (art === 'absage') text = 'Der Termin ist beim Organisator gestrichen. Hier gibt es nichts mehr zuzusagen.';
  else if (art === 'antwort') text = 'Ein Teilnehmer hat geantwortet. Deine eigene Zusage steht an der Einladung.';
  else if (jetzt !== 'offen' && ZUSAGE_TEXT[jetzt]) text = ZUSAGE_TEXT[jetzt] + (a.beantwortbar ? ' Umentscheiden geht — wähle einfach neu.' : '');
  const beantworten = async (wert: string, ergebnis: string) => {
    setLaeuft(wert);
    setFehler('');
    try {
      await api.einladungBeantworten(mail.id, wert, senden, senden ? kommentar : null, konto);
      setAntwort(ergebnis);
    } catch (g) {
      setFehler(`Die Antwort ging nicht hinaus: ${fehlerText(g)}`);
    } finally {
      setLaeuft(null);
    }
  };
  return (
    <div className={`kp-besprechung${art === 'absage' ? ' abgesagt' : ''}`} aria-label="Besprechung">
      <div className="kp-besprechung-kopf">
        <Icon name={art === 'absage' ? 'calendar-x' : 'calendar-check'} />
        <strong>{EINLADUNG_TITEL[art] ?? 'Besprechungsanfrage'}</strong>
        <span>{anlassText(a)}</span>
      </div>
      {text && <p>{text}</p>}
      {a.beantwortbar && (
        <>
          <div className="kp-knopfreihe">
            {KNOEPFE.map(([wert, ergebnis, label]) => (
              <button key={wert} className={jetzt === ergebnis ? 'knopf primaer' : 'knopf'} disabled={laeuft !== null} onClick={() => void beantworten(wert, ergebnis)}>
                {laeuft === wert && <span className="kp-kreis" />}{label}
              </button>
            ))}
          </div>
          <Schalter label="Antwort senden" an={senden} onWechsel={setSenden}
            tip={senden ? 'Der Organisator bekommt deine Antwort per Mail' : 'Nur der eigene Kalender wird nachgetragen — der Organisator erfährt nichts'} />
          {senden && <input className="feld" placeholder="Ein Wort dazu (freiwillig)" value={kommentar} onChange={(e) => setKommentar(e.target.value)} />}
        </>
      )}
      {fehler && <div className="kp-rot" role="alert">{fehler}</div>}
    </div>
  );
}

export function Anredechips({ adresse, konto }: { adresse: string; konto: string | null }) {
  const [anrede, setAnrede] = useState<{ anrede: string; gesetzt: boolean } | null | undefined>(undefined);
  // An answer for the previous mail's sender must not land on this one's chips.
  const fuer = `${konto ?? ''}\n${adresse}`;
  const jetzt = useRef(fuer);
  jetzt.current = fuer;
  const zeigen = (von: string, wert: { anrede: string; gesetzt: boolean } | null) => {
    if (jetzt.current === von) setAnrede(wert);
  };
  const lesen = () => {
    const von = fuer;
    return api.anrede(adresse, konto).then((r: { anrede?: string; gesetzt?: boolean } | null) => zeigen(von, r?.anrede ? { anrede: r.anrede, gesetzt: !!r.gesetzt } : null), () => zeigen(von, null));
  };
  useEffect(() => {
    setAnrede(undefined);
    void lesen();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [adresse, konto]);
  if (anrede === undefined || !adresse) return null;
  const chip = (wert: 'du' | 'sie') => {
    const aktuell = anrede?.anrede === wert;
    const tip = aktuell
      ? anrede!.gesetzt ? 'Von dir festgelegt — noch einmal klicken, um es zurückzunehmen' : 'Aus dem Schriftverkehr erschlossen — klicken, um es festzulegen'
      : wert === 'du' ? 'Festlegen, dass mit dieser Person geduzt wird' : 'Festlegen, dass mit dieser Person gesiezt wird';
    const klick = async () => {
      try {
        if (aktuell && anrede!.gesetzt) {
          await api.anredeVergessen(adresse, konto);
          await lesen();
        } else {
          const von = fuer;
          await api.anredeSetzen(adresse, wert, konto);
          zeigen(von, { anrede: wert, gesetzt: true });
        }
      } catch {
        // failures change nothing
      }
    };
    return (
      <button key={wert} className={`kp-anrede${aktuell ? (anrede!.gesetzt ? ' fest' : ' erschlossen') : ''}`} data-tip={tip} aria-label={tip} aria-pressed={aktuell} onClick={() => void klick()}>
        {wert.toUpperCase()}
      </button>
    );
  };
  return <span className="kp-anreden">{chip('du')}{chip('sie')}</span>;
}

function vorformatiert(absaetze: string[]): boolean {
  return absaetze.some((z) => z.split('\n').some((l) => /\S(  +|\t+)\S/.test(l) || /-{4,}|={4,}/.test(l)));
}

export function Lesebereich(p: LesebereichProps) {
  const m = p.mail;
  const [warnung, setWarnung] = useState('');
  const [erfolg, setErfolg] = useState('');
  const [oeffnet, setOeffnet] = useState<string | null>(null);
  const [speichern, setSpeichern] = useState<Anhang | null>(null);
  const [menue, setMenue] = useState<'verschieben' | 'kategorie' | 'mehr' | 'regel' | null>(null);
  const [druckfehler, setDruckfehler] = useState('');
  const koerper = useRef<HTMLDivElement>(null);
  const schluessel = nachrichtSchluessel(p.konto, m.id);
  const wahl = useFernbildwahl(m.html, schluessel, m.email);

  useEffect(() => {
    setWarnung('');
    setErfolg('');
    setOeffnet(null);
    setSpeichern(null);
    setMenue(null);
    setDruckfehler('');
  }, [m.id]);
  useNaechsterKlickSchliesst(menue !== null, () => setMenue(null));

  const an: (Adresse | string)[] = Array.isArray(m.anListe) && m.anListe.length ? (m.anListe as Adresse[]) : [];
  const cc = Array.isArray(m.ccListe) ? (m.ccListe as Adresse[]) : [];

  const druck = () => {
    const zeilen = [`Von: ${m.name && m.name !== m.email ? `${m.name} <${m.email}>` : m.email}`];
    zeilen.push(`An: ${an.length ? an.map(druckAdresse).join(', ') : m.an || (m.to === 'dir' ? '' : m.to) || '—'}`);
    if (cc.length) zeilen.push(`Kopie: ${cc.map(druckAdresse).join(', ')}`);
    zeilen.push(`Datum: ${m.date || m.time}`);
    if (m.kategorien.length) zeilen.push(`Kategorien: ${m.kategorien.join(', ')}`);
    const titel = m.subject || '(ohne Betreff)';
    const fehler = m.html
      ? rahmenDrucken(koerper.current?.querySelector('iframe') ?? null, titel, zeilen)
      : drucken(titel, zeilen, { text: m.body.join('\n\n') });
    setDruckfehler(fehler ?? '');
  };

  // Opening with the default program and editing run one at a time: a click while another
  // attachment opens waits its turn instead of being dropped; the same request twice runs once.
  const warteschlange = useRef<Promise<void>>(Promise.resolve());
  const angefragt = useRef(new Set<string>());
  const oeffnen = (a: Anhang, wie = p.onAnhangOeffnen) => {
    if (!wie) return Promise.resolve();
    const schluessel = `${wie === p.onAnhangOeffnen ? 'o' : 'b'}:${a.id}`;
    if (angefragt.current.has(schluessel)) return warteschlange.current;
    angefragt.current.add(schluessel);
    warteschlange.current = warteschlange.current.then(async () => {
      setOeffnet(a.id);
      try {
        await wie(a);
      } catch (g) {
        setWarnung(`${a.name}: ${fehlerText(g)}`);
      } finally {
        angefragt.current.delete(schluessel);
        setOeffnet(null);
      }
    });
    return warteschlange.current;
  };

  const herausziehen = async (e: React.DragEvent, a: Anhang) => {
    if (!e.dataTransfer) return;
    // The program's own drag carries the file; the page's would run beside it.
    e.preventDefault();
    try {
      const pfad = await api.anhangBereitstellen(m.id, p.konto, a.id, a.name);
      await api.anhangZiehen(pfad);
    } catch (g) {
      setWarnung(`${a.name}: ${fehlerText(g)}`);
    }
  };

  const a = p.aktionen;
  const ordner = a?.ordner();
  const hier = m.herkunft || a?.hierOrdner() || '';
  const archiv = ordner ? archivOrdner(ordner) : undefined;
  const andere = ordner?.filter((o) => o.id !== hier);
  const ordnerMenue = (wahl: (id: string) => void) =>
    !ordner ? <div className="kp-menuehinweis">Die Ordner dieses Postfachs stehen noch nicht bereit.</div>
      : andere!.length === 0 ? <div className="kp-menuehinweis">Keine anderen Ordner.</div>
        : andere!.map((o) => <button key={o.id} role="menuitem" onClick={() => { wahl(o.id); setMenue(null); }}>{o.name}</button>);
  const menueKnopf = (name: typeof menue, label: string, icon: string) => (
    <button className="knopf" aria-label={label} data-tip={label} aria-expanded={menue === name}
      onClick={(e) => { e.stopPropagation(); setMenue(menue === name ? null : name); }}>
      <Icon name={icon} />
    </button>
  );

  return (
    <article className="kp-lesebereich" aria-label="Nachricht">
      {(a || p.onFenster) && (
        <div className="kp-werkzeuge" role="toolbar">
          <button className="knopf" aria-label="Drucken" data-tip="Drucken" onClick={druck}><Icon name="printer" /></button>
          {a && (
            <>
              <button className="knopf" disabled={!archiv || archiv.id === hier} aria-label={archiv ? `Archivieren — nach ${archiv.name}` : 'Archivieren'}
                data-tip={!ordner ? 'Archivieren · die Ordner dieses Postfachs stehen noch nicht bereit' : !archiv ? 'Archivieren · in diesem Postfach gibt es keinen Archiv-Ordner' : archiv.id === hier ? `Archivieren · liegt schon hier — ${archiv.name}` : `Archivieren — nach ${archiv.name}`}
                onClick={() => archiv && a.onVerschieben(m, archiv.id)}><Icon name="archive" /></button>
              <button className="knopf" aria-label="Löschen" data-tip="Löschen" onClick={() => a.onLoeschen([m], a.nachbar(m.id))}><Icon name="trash" /></button>
              <span className="kp-menueanker">
                {menueKnopf('verschieben', 'Verschieben', 'folder-simple-dashed')}
                {menue === 'verschieben' && <div className="kp-menue" role="menu" onClick={(e) => e.stopPropagation()}>{ordnerMenue((id) => a.onVerschieben(m, id))}</div>}
              </span>
              <span className="kp-menueanker">
                {menueKnopf('kategorie', 'Kategorie', 'tag')}
                {menue === 'kategorie' && (
                  <div className="kp-menue" role="menu" onClick={(e) => e.stopPropagation()}>
                    {a.kategorien().length === 0 ? <div className="kp-menuehinweis">Noch keine Kategorien — anlegen unter Einstellungen → Kategorien.</div>
                      : a.kategorien().map((k) => {
                        const hat = m.kategorien.includes(k.name);
                        return (
                          <button key={k.name} role="menuitemcheckbox" aria-checked={hat}
                            onClick={() => { a.onKategorien(m, hat ? m.kategorien.filter((x) => x !== k.name) : [...m.kategorien, k.name]); setMenue(null); }}>
                            <span className="kp-punkt" style={{ background: k.farbe ?? '#9aa3ad' }} /> {k.name}
                          </button>
                        );
                      })}
                  </div>
                )}
              </span>
              <span className="kp-menueanker">
                {menueKnopf('mehr', 'Mehr', 'dots-three')}
                {(menue === 'mehr' || menue === 'regel') && (
                  <div className="kp-menue" role="menu" onClick={(e) => e.stopPropagation()}>
                    <button role="menuitem" onClick={() => { a.onGelesen(m, m.unread); setMenue(null); }}>{m.unread ? 'Als gelesen markieren' : 'Als ungelesen markieren'}</button>
                    <button role="menuitem" onClick={() => { a.onFenster(m); setMenue(null); }}>Im eigenen Fenster öffnen</button>
                    <button role="menuitem" aria-haspopup="menu" onClick={() => setMenue(menue === 'regel' ? 'mehr' : 'regel')}>Regel anlegen</button>
                    {menue === 'regel' && (
                      <div className="kp-untermenue" style={{ width: 264 }}>
                        <div className="kp-menuetitel">Von {m.email} immer verschieben nach:</div>
                        {ordnerMenue((id) => { const o = ordner?.find((x) => x.id === id); if (o) a.onRegel(m, o); })}
                        <hr />
                        <div className="kp-menuehinweis">Die Regel liegt beim Server — sie greift auch, wenn Fenra Kelvo aus ist.</div>
                      </div>
                    )}
                  </div>
                )}
              </span>
            </>
          )}
          {p.onFenster && (
            <button className="knopf kp-rechts" aria-label="Im eigenen Fenster öffnen — für den zweiten Bildschirm" data-tip="Im eigenen Fenster öffnen — für den zweiten Bildschirm" onClick={p.onFenster}>
              <Icon name="arrow-square-out" />
            </button>
          )}
        </div>
      )}
      {druckfehler && (
        <div className="kp-rot" role="alert">
          <Icon name="printer" /> {druckfehler}
          <button className="knopf" aria-label="Meldung schliessen" onClick={() => setDruckfehler('')}><Icon name="x" /></button>
        </div>
      )}
      <header className="kp-lesekopf">
        <h2>{m.subject || '(ohne Betreff)'}</h2>
        <span className="kp-pille">{m.date}</span>
        <div className="kp-absenderzeile">
          <span className="kp-initialen" style={{ background: m.accent }}>{m.initials}</span>
          <div>
            <div><strong>{m.name}</strong> <span className="kp-adresse">{m.email}</span> <Anredechips adresse={m.email} konto={p.konto} /></div>
            <div className="kp-empfaenger">an {an.length ? an.map((x) => empfaengerText(x, p.eigene)).join(', ') : m.an || ''}</div>
            {cc.length > 0 && <div className="kp-empfaenger">Cc {cc.map((x) => empfaengerText(x, p.eigene)).join(', ')}</div>}
          </div>
        </div>
      </header>
      {warnung && <div className="kp-warnung" role="alert">{warnung}</div>}
      {erfolg && <div className="kp-erfolg" role="status">{erfolg}</div>}
      {m.attach.length > 0 && (
        <div className="kp-anhaenge">
          {m.attach.map((x) => (
            <div key={x.id} className="kp-anhang" draggable onDragStart={(e) => void herausziehen(e, x)}>
              {p.onAnhangAnsehen && dokumentZeigbar(x.name) ? (
                <>
                  <button className="kp-anhang-haupt" data-tip="In Fenra Kelvo ansehen" onClick={() => p.onAnhangAnsehen!(x)}>
                    <Icon name="eye" /> <span>{x.name}</span> <small>{x.size}</small>
                  </button>
                  <button className="knopf" aria-label="Stattdessen im Standardprogramm öffnen" data-tip="Stattdessen im Standardprogramm öffnen" onClick={() => void oeffnen(x)}>
                    {oeffnet === x.id ? <span className="kp-kreis" /> : <Icon name="arrow-square-out" />}
                  </button>
                </>
              ) : (
                <button className="kp-anhang-haupt" data-tip="Im Standardprogramm öffnen" onClick={() => void oeffnen(x)}>
                  {oeffnet === x.id ? <span className="kp-kreis" /> : <Icon name="paperclip" />} <span>{x.name}</span> <small>{x.size}</small>
                </button>
              )}
              {p.onAnhangBearbeiten && bearbeitbar(x.name) && (
                <button className="knopf" aria-label="In Fenra Kelvo bearbeiten" data-tip="In Fenra Kelvo bearbeiten" onClick={() => void oeffnen(x, p.onAnhangBearbeiten)}>
                  <Icon name="pencil-simple" />
                </button>
              )}
              {p.onAnhangAblegen && (
                <button className="knopf" aria-label={`${x.name} speichern unter …`} data-tip={`${x.name} speichern unter …`} onClick={() => setSpeichern(x)}>
                  <Icon name="floppy-disk" />
                </button>
              )}
            </div>
          ))}
        </div>
      )}
      {m.anlass?.art === 'termin' && m.anlass.einladung !== undefined && <Besprechungskarte mail={m} konto={p.konto} />}
      <RemoteImagesBanner wahl={wahl} schluessel={schluessel} absender={m.email} />
      <div className="kp-lesekoerper" ref={koerper}>
        {m.html ? (
          <Nachrichtenrahmen html={m.html} fernbilder={wahl.load} onMail={p.onMailAn} />
        ) : (
          <div className="kp-klartext" style={vorformatiert(m.body) ? { whiteSpace: 'pre-wrap', fontFamily: 'var(--mono)' } : { maxWidth: '66ch' }}>
            {m.body.map((z, i) => <p key={i}>{z}</p>)}
          </div>
        )}
      </div>
      <footer className="kp-antworten">
        {p.entwuerfe ? (
          p.onWeiterschreiben && <button className="knopf primaer" onClick={p.onWeiterschreiben}>Weiterschreiben</button>
        ) : p.onAntworten && (
          <>
            <button className="knopf" onClick={() => p.onAntworten!('antwort')}><Icon name="arrow-bend-up-left" /> Antworten</button>
            <button className="knopf" onClick={() => p.onAntworten!('allen')}><Icon name="arrow-bend-double-up-left" /> Allen</button>
            <button className="knopf" onClick={() => p.onAntworten!('weiter')}><Icon name="arrow-bend-up-right" /> Weiterleiten</button>
          </>
        )}
      </footer>
      {p.onAnhangAblegen && (
        <SpeichernUnter<string> offen={speichern !== null} vorschlag={speichern?.name}
          ablegen={(ordner, name, ueber) => (speichern ? p.onAnhangAblegen!(speichern, ordner, name, ueber) : Promise.reject('Kein Anhang ausgewählt.'))}
          onFertig={(pfad) => setErfolg(`Gespeichert: ${pfad}`)}
          onFehler={(t) => setWarnung(t)}
          onSchliessen={() => setSpeichern(null)} />
      )}
    </article>
  );
}

