// The mail list: header with counts, sort and filter, date groups, selection
// by mouse and keyboard, the context menu and dragging mails to folders.
// Every change of a mail goes through the actions object of the mail view.
import { memo, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { zerlegeOrdner, type Mail } from '../api/hilfen';
import { Icon } from '../komponenten/Icon';
import { textAufFarbe } from '../komponenten/Widgets';
import { useSpeicher, vorschauAn } from '../speicher/speicher';
import { zeilenstil } from '../speicher/zeilenstil';
import {
  anlassText, archivOrdner, filtern, gruppenZu, gruppieren, sortEintraege, sortieren, sortierung, sortLabel, zaehlText,
  zeilenzeit, type Filter, type Sortierung,
} from './liste';
import type { Ordner } from './speicher';
import { useNaechsterKlickSchliesst } from './naechsterKlick';
import { ZEILENHOEHE, useZeilenfenster } from '../komponenten/zeilenfenster';
import { Spamfiltermenue } from '../spam/Spamfiltermenue';
import type { Aktion } from '../spam/relais';

export interface Aktionen {
  pluginKonto: () => string | null;
  nachbar: (id: string) => string | null;
  ordner: () => Ordner[] | undefined;
  hierOrdner: () => string;
  kategorien: () => { name: string; farbe: string | null }[];
  onGelesen: (m: Mail, gelesen: boolean) => void;
  onMarkiert: (m: Mail, an: boolean) => void;
  onKategorien: (m: Mail, liste: string[]) => void;
  onVerschieben: (m: Mail, ziel: string) => void;
  /** Deletes the mails (one action); `nachbar` is selected when the open mail goes. */
  onLoeschen: (mails: Mail[], nachbar: string | null) => void;
  onRegel: (m: Mail, ziel: Ordner) => void;
  /** Asks for a relay report; without it the menu offers none. */
  onSpam?: (m: Mail, aktion: Aktion, vertrag: number | null) => void;
  /** The plugin entries of a mail's context menu. */
  mailBeitraege?: () => MailBeitrag[];
  onAntworten: (m: Mail, modus: string) => void;
  onFenster: (m: Mail) => void;
  onAntwortZeigen: (m: Mail, x: number, y: number) => void;
}

/** A plugin's entry in a mail's context menu. */
export interface MailBeitrag {
  plugin: string;
  id: string;
  titel: string;
  icon: string;
  pluginName: string;
}

/** The message a plugin entry was opened on, a combined key taken apart. */
export function mailKontext(m: Mail, konto: string | null): { id: string; konto: string | null } {
  const z = zerlegeOrdner(m.id);
  return { id: z.id, konto: z.konto ?? konto };
}

export interface ListeProps {
  offenId: string | null;
  onOeffnen: (m: Mail) => void;
  mails: Mail[] | undefined;
  titel: string;
  breite: number;
  laedt: boolean;
  notiz: string;
  empfaenger: boolean;
  aktionen?: Aktionen;
  farben: Record<string, string | null>;
  mitEinschaetzung?: ReadonlySet<string>;
  mitEntwurf?: ReadonlySet<string>;
  kopf?: ReactNode;
  zaehlTextVorgabe?: string;
  sucheAn?: boolean;
  onSuche?: () => void;
  onSortierung?: (datumNeuesteZuerst: boolean) => void;
  total?: number;
  onMehr?: () => void;
  mehrLaeuft?: boolean;
  onZiehen?: (e: React.DragEvent, mails: Mail[]) => void;
  onZiehenEnde?: () => void;
  jetzt?: () => Date;
}

const FILTER: Filter[] = ['Alle', 'Ungelesen', 'Markiert'];
const ANTWORT_TIP: Record<string, [string, string]> = {
  geantwortet: ['arrow-bend-up-left', 'Geantwortet — anklicken zeigt die Antwort'],
  allen: ['arrow-bend-double-up-left', 'Allen geantwortet — anklicken zeigt die Antwort'],
  weitergeleitet: ['arrow-bend-up-right', 'Weitergeleitet — anklicken zeigt die Antwort'],
};

function imEingabefeld(e: KeyboardEvent): boolean {
  const t = e.target as HTMLElement | null;
  if (!t || !t.tagName) return false;
  return ['INPUT', 'TEXTAREA', 'SELECT'].includes(t.tagName) || t.isContentEditable;
}
function editorOffen(): boolean {
  return document.querySelector('[data-mail-composer]') !== null;
}

interface ZeilenHandler {
  ziehen: (e: React.DragEvent, m: Mail) => void;
  ziehenEnde: () => void;
  klick: (e: React.MouseEvent, m: Mail) => void;
  doppelklick: (m: Mail) => void;
  kontext: (e: React.MouseEvent, m: Mail) => void;
  lesen: (m: Mail) => void;
  antwortZeigen: (m: Mail, x: number, y: number) => void;
  stern: (m: Mail, an: boolean) => void;
}

interface ZeilenProps {
  m: Mail;
  offen: boolean;
  gewaehlt: boolean;
  stern: boolean;
  nurLesen: boolean;
  ziehbar: boolean;
  empfaenger: boolean;
  einschaetzung: boolean;
  entwurf: boolean;
  farben: Record<string, string | null>;
  vorschau: boolean;
  absenderPt: number;
  betreffPt: number;
  vorschauZeilen: number;
  heute: string;
  h: ZeilenHandler;
}

// One row; it renders again only when its own values change, so that lists of
// many thousand mails stay quick when one mail or the selection changes.
const Zeile = memo(function Zeile({ m, offen, gewaehlt, stern, nurLesen, ziehbar, empfaenger, einschaetzung, entwurf, farben, vorschau, absenderPt, betreffPt, vorschauZeilen, heute, h }: ZeilenProps) {
  const wer = empfaenger && m.an ? `An: ${m.an}` : m.name || m.email;
  const antwort = m.antwort ? ANTWORT_TIP[m.antwort] : undefined;
  const jetzt = new Date(heute);
  return (
    <div className={`kp-zeile${offen ? ' offen' : ''}${gewaehlt ? ' gewaehlt' : ''}${m.unread ? ' ungelesen' : ''}`}
      data-mail-row={m.id} role="option" aria-selected={offen || gewaehlt}
      style={{ contentVisibility: 'auto', containIntrinsicSize: `auto ${ZEILENHOEHE}px` }}
      draggable={ziehbar}
      onDragStart={(e) => h.ziehen(e, m)}
      onDragEnd={() => h.ziehenEnde()}
      onMouseDown={(e) => e.shiftKey && e.preventDefault()}
      onClick={(e) => h.klick(e, m)}
      onDoubleClick={() => h.doppelklick(m)}
      onContextMenu={(e) => h.kontext(e, m)}>
      <button className={nurLesen ? 'kp-lesemarke kp-lesemarke-still' : 'kp-lesemarke'} data-ungelesen={m.unread ? '1' : undefined}
        data-tip={m.unread ? 'Als gelesen markieren' : 'Als ungelesen markieren'} aria-label={m.unread ? 'Als gelesen markieren' : 'Als ungelesen markieren'}
        onClick={(e) => {
          e.stopPropagation();
          if (!nurLesen) h.lesen(m);
        }} />
      <div className="kp-zeile-links">
        <span className="kp-initialen" style={{ background: offen ? 'var(--ac)' : m.accent }}>{m.initials}</span>
        {antwort && (
          <button className="kp-klein" data-tip={antwort[1]} aria-label={antwort[1]}
            onClick={(e) => {
              e.stopPropagation();
              h.antwortZeigen(m, e.clientX, e.clientY);
            }}>
            <Icon name={antwort[0]} />
          </button>
        )}
        {einschaetzung && <span data-tip="Eine Einschätzung liegt schon vor — sie kostet nichts mehr"><Icon name="sparkle" /></span>}
        {entwurf && <span data-tip="Daraus hast du einen Entwurf gemacht"><Icon name="pencil-simple" /></span>}
      </div>
      <div className="kp-zeile-mitte">
        <div className="kp-zeile-oben">
          <span className="kp-absender" style={{ fontWeight: m.unread ? 600 : 400, fontSize: absenderPt ? `${absenderPt}pt` : undefined }}>{wer}</span>
          <span className="kp-zeit">{zeilenzeit(m.ts, jetzt)}</span>
        </div>
        <div className="kp-zeile-oben">
          <span className="kp-betreff" style={{ fontWeight: m.unread ? 600 : 400, fontSize: betreffPt ? `${betreffPt}pt` : undefined }}>{m.subject || '(ohne Betreff)'}</span>
          {(m.anhang || m.attach.length > 0) && <Icon name="paperclip" />}
          <button className="kp-klein" aria-label={stern ? 'Markierung lösen' : 'Markieren'} aria-pressed={stern}
            onClick={(e) => {
              e.stopPropagation();
              h.stern(m, !stern);
            }}>
            <Icon name="star" fill={stern} />
          </button>
        </div>
        {vorschau && m.preview && <div className="kp-vorschau" style={{ WebkitLineClamp: vorschauZeilen }}>{m.preview}</div>}
        {m.anlass && (
          <div className="kp-anlass"><Icon name={m.anlass.art === 'termin' ? 'calendar-blank' : 'check-square'} /> {anlassText(m.anlass)}</div>
        )}
        {m.kategorien.length > 0 && (
          <div className="kp-kategorien">
            {m.kategorien.map((k) => {
              const farbe = farben[k] ?? '#9aa3ad';
              return <span key={k} className="kp-kategorie" style={{ background: farbe, color: textAufFarbe(farbe) }}>{k}</span>;
            })}
          </div>
        )}
      </div>
    </div>
  );
});

export function Nachrichtenliste(p: ListeProps) {
  const [filter, setFilter] = useState<Filter>('Alle');
  const sort = useSpeicher(sortierung);
  const zu = useSpeicher(gruppenZu);
  const vorschau = useSpeicher(vorschauAn);
  const stil = useSpeicher(zeilenstil);
  const [sortOffen, setSortOffen] = useState(false);
  const [sterne, setSterne] = useState(new Map<string, boolean>());
  const [auswahl, setAuswahl] = useState<Set<string>>(new Set());
  const anker = useRef<string | null>(null);
  const bereichEnde = useRef<string | null>(null);
  const [menue, setMenue] = useState<{ x: number; y: number; mail: Mail } | null>(null);
  const [unter, setUnter] = useState<'verschieben' | 'kategorien' | 'regeln' | 'spam' | null>(null);
  const [rot, setRot] = useState('');
  const jetzt = p.jetzt ?? (() => new Date());

  const sichtbar = useMemo(() => {
    const sortiert = sortieren(filtern(p.mails ?? [], filter, p.aktionen ? undefined : sterne), sort, p.empfaenger);
    return sortiert;
  }, [p.mails, filter, sort, p.empfaenger, sterne, p.aktionen]);
  const gruppen = useMemo(
    () => (sort.feld === 'datum' && sort.ab ? gruppieren(sichtbar, jetzt()) : [{ name: null, mails: sichtbar }]),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [sichtbar, sort],
  );
  // The mails that take part in selection and keys: collapsed groups hide theirs.
  const gezeigt = useMemo(() => gruppen.flatMap((g) => (g.name && zu.includes(g.name) ? [] : g.mails)), [gruppen, zu]);
  const fenster = useZeilenfenster(gruppen, zu);

  useEffect(() => {
    setAuswahl(new Set());
    anker.current = null;
  }, [p.titel, filter]);

  useNaechsterKlickSchliesst(menue !== null || sortOffen, () => {
    setMenue(null);
    setUnter(null);
    setSortOffen(false);
  });

  const loeschenTaste = () => {
    if (!p.aktionen) {
      setRot('In dieser Ansicht lässt sich nichts löschen.');
      return;
    }
    if (auswahl.size > 0) {
      const ziele = gezeigt.filter((m) => auswahl.has(m.id));
      setAuswahl(new Set());
      p.aktionen.onLoeschen(ziele, null);
      return;
    }
    const i = gezeigt.findIndex((m) => m.id === p.offenId);
    if (i < 0) return;
    const nachbar = gezeigt[i + 1]?.id ?? gezeigt[i - 1]?.id ?? null;
    p.aktionen.onLoeschen([gezeigt[i]], nachbar);
  };

  const zustand = useRef({ gezeigt, auswahl, p, loeschenTaste, zeigen: fenster.zeigen });
  zustand.current = { gezeigt, auswahl, p, loeschenTaste, zeigen: fenster.zeigen };

  useEffect(() => {
    const taste = (e: KeyboardEvent) => {
      const { gezeigt, p, loeschenTaste, zeigen } = zustand.current;
      if (editorOffen() || imEingabefeld(e)) return;
      const mod = e.ctrlKey || e.metaKey;
      if (mod && !e.shiftKey && e.key.toLowerCase() === 'a') {
        e.preventDefault();
        setAuswahl(new Set(gezeigt.map((m) => m.id)));
        anker.current = gezeigt[0]?.id ?? null;
        return;
      }
      if ((e.key === 'ArrowDown' || e.key === 'ArrowUp') && !e.altKey && !mod) {
        e.preventDefault();
        const schritt = e.key === 'ArrowDown' ? 1 : -1;
        if (!e.shiftKey) {
          const i = gezeigt.findIndex((m) => m.id === p.offenId);
          const ziel = gezeigt[Math.min(gezeigt.length - 1, Math.max(0, i < 0 ? 0 : i + schritt))];
          setAuswahl(new Set());
          if (ziel) {
            anker.current = ziel.id;
            p.onOeffnen(ziel);
            zeigen(ziel.id);
          }
          return;
        }
        const ids = gezeigt.map((m) => m.id);
        const start = anker.current && ids.includes(anker.current) ? anker.current : p.offenId;
        const a = start ? ids.indexOf(start) : -1;
        if (a < 0) return;
        anker.current = ids[a];
        const bisher = bereichEnde.current && ids.includes(bereichEnde.current) ? ids.indexOf(bereichEnde.current) : a;
        const ende = Math.min(ids.length - 1, Math.max(0, bisher + schritt));
        bereichEnde.current = ids[ende];
        setAuswahl(new Set(ids.slice(Math.min(a, ende), Math.max(a, ende) + 1)));
        zeigen(ids[ende]);
        return;
      }
      if (e.key === 'Delete' && !mod) {
        e.preventDefault();
        loeschenTaste();
      }
    };
    window.addEventListener('keydown', taste);
    return () => window.removeEventListener('keydown', taste);
  }, []);

  const klick = (e: React.MouseEvent, m: Mail) => {
    if (e.shiftKey && anker.current && gezeigt.some((x) => x.id === anker.current)) {
      const ids = gezeigt.map((x) => x.id);
      const a = ids.indexOf(anker.current);
      const b = ids.indexOf(m.id);
      setAuswahl((alt) => new Set([...alt, ...ids.slice(Math.min(a, b), Math.max(a, b) + 1)]));
      return;
    }
    if (e.ctrlKey || e.metaKey) {
      setAuswahl((alt) => {
        const neu = new Set(alt);
        if (neu.has(m.id)) neu.delete(m.id);
        else neu.add(m.id);
        return neu;
      });
      anker.current = m.id;
      return;
    }
    setAuswahl(new Set());
    anker.current = m.id;
    bereichEnde.current = null;
    p.onOeffnen(m);
  };

  const ziele = (m: Mail) => (auswahl.has(m.id) && auswahl.size > 1 ? gezeigt.filter((x) => auswahl.has(x.id)) : [m]);
  const gruppeUmschalten = (name: string) => gruppenZu.setzen(zu.includes(name) ? zu.filter((n) => n !== name) : [...zu, name]);
  const ordnerListe = p.aktionen?.ordner();
  const hier = p.aktionen?.hierOrdner() ?? '';
  const gesamt = p.mails?.length ?? 0;
  const zaehl = p.zaehlTextVorgabe ?? (p.mails ? zaehlText(gesamt, p.total, sichtbar.length) : '');
  const mehrMoeglich = !!p.onMehr && p.total !== undefined && gesamt < p.total;

  const sortWaehlen = (s: Sortierung) => {
    sortierung.setzen(s);
    setSortOffen(false);
    p.onSortierung?.(s.feld === 'datum' && s.ab);
  };

  const h = useRef({} as ZeilenHandler).current;
  Object.assign(h, {
    ziehen: (e: React.DragEvent, m: Mail) => {
      setMenue(null);
      p.onZiehen?.(e, auswahl.has(m.id) ? gezeigt.filter((x) => auswahl.has(x.id)) : [m]);
    },
    ziehenEnde: () => p.onZiehenEnde?.(),
    klick,
    doppelklick: (m: Mail) => p.aktionen?.onFenster(m),
    kontext: (e: React.MouseEvent, m: Mail) => {
      if (!p.aktionen) return;
      e.preventDefault();
      e.stopPropagation();
      if (!auswahl.has(m.id)) setAuswahl(new Set());
      setUnter(null);
      setMenue({ x: Math.min(e.clientX, window.innerWidth - 240), y: Math.min(e.clientY, window.innerHeight - 470), mail: m });
    },
    lesen: (m: Mail) => p.aktionen?.onGelesen(m, m.unread),
    antwortZeigen: (m: Mail, x: number, y: number) => p.aktionen?.onAntwortZeigen(m, x, y),
    stern: (m: Mail, an: boolean) => {
      if (p.aktionen) p.aktionen.onMarkiert(m, !m.starred);
      else setSterne((s) => new Map(s).set(m.id, an));
    },
  } satisfies ZeilenHandler);
  const heute = jetzt().toDateString();
  const ziehbar = !!p.aktionen && !!p.onZiehen;
  const zeile = (m: Mail) => (
    <Zeile key={m.id} m={m} offen={m.id === p.offenId} gewaehlt={auswahl.has(m.id)} stern={p.aktionen ? m.starred : (sterne.get(m.id) ?? m.starred)}
      nurLesen={!p.aktionen} ziehbar={ziehbar} empfaenger={p.empfaenger} einschaetzung={!!p.mitEinschaetzung?.has(m.id)} entwurf={!!p.mitEntwurf?.has(m.id)}
      farben={p.farben} vorschau={vorschau} absenderPt={stil.absenderPt} betreffPt={stil.betreffPt} vorschauZeilen={stil.vorschauZeilen} heute={heute} h={h} />
  );

  const menueInhalt = (m: Mail) => {
    const a = p.aktionen!;
    const t = ziele(m);
    const n = t.length > 1 ? ` (${t.length})` : '';
    const anderen = ordnerListe?.filter((o) => o.id !== (m.herkunft || hier));
    const ordnerMenue = (wahl: (o: Ordner) => void) =>
      !ordnerListe ? <div className="kp-menuehinweis">Die Ordner dieses Postfachs stehen noch nicht bereit.</div>
        : anderen!.length === 0 ? <div className="kp-menuehinweis">Keine anderen Ordner.</div>
          : anderen!.map((o) => <button key={o.id} role="menuitem" onClick={() => { wahl(o); setMenue(null); }}>{o.name}</button>);
    const archiv = ordnerListe ? archivOrdner(ordnerListe) : undefined;
    const kats = a.kategorien();
    const beitraege = a.mailBeitraege?.() ?? [];
    return (
      <div className="kp-menue" role="menu" style={{ left: menue!.x, top: menue!.y, minWidth: 210 }} onClick={(e) => e.stopPropagation()}>
        {t.length > 1 && <div className="kp-menuetitel">{t.length} Nachrichten ausgewählt</div>}
        {t.length === 1 && (
          <>
            <button role="menuitem" onClick={() => { a.onFenster(m); setMenue(null); }}>Im eigenen Fenster öffnen</button>
            <hr />
            <button role="menuitem" onClick={() => { a.onAntworten(m, 'antwort'); setMenue(null); }}>Antworten</button>
            <button role="menuitem" onClick={() => { a.onAntworten(m, 'allen'); setMenue(null); }}>Allen antworten</button>
            <button role="menuitem" onClick={() => { a.onAntworten(m, 'weiter'); setMenue(null); }}>Weiterleiten</button>
            <hr />
          </>
        )}
        {t.length > 1 ? (
          <>
            <button role="menuitem" onClick={() => { t.forEach((x) => x.unread && a.onGelesen(x, true)); setAuswahl(new Set()); setMenue(null); }}>Als gelesen markieren{n}</button>
            <button role="menuitem" onClick={() => { t.forEach((x) => !x.unread && a.onGelesen(x, false)); setAuswahl(new Set()); setMenue(null); }}>Als ungelesen markieren{n}</button>
          </>
        ) : (
          <button role="menuitem" onClick={() => { a.onGelesen(m, m.unread); setMenue(null); }}>{m.unread ? 'Als gelesen markieren' : 'Als ungelesen markieren'}</button>
        )}
        <button role="menuitem" aria-haspopup="menu" onClick={() => setUnter(unter === 'verschieben' ? null : 'verschieben')}>Verschieben{n}</button>
        {unter === 'verschieben' && <div className="kp-untermenue">{ordnerMenue((o) => { t.forEach((x) => a.onVerschieben(x, o.id)); setAuswahl(new Set()); })}</div>}
        <button role="menuitem" aria-haspopup="menu" onClick={() => setUnter(unter === 'kategorien' ? null : 'kategorien')}>Kategorien{n}</button>
        {unter === 'kategorien' && (
          <div className="kp-untermenue">
            {kats.length === 0 ? <div className="kp-menuehinweis">Noch keine Kategorien — anlegen unter Einstellungen → Kategorien.</div>
              : kats.map((k) => {
                const hat = m.kategorien.includes(k.name);
                return (
                  <button key={k.name} role="menuitemcheckbox" aria-checked={hat} onClick={() => {
                    for (const x of t) {
                      const drin = x.kategorien.includes(k.name);
                      if (hat && drin) a.onKategorien(x, x.kategorien.filter((c) => c !== k.name));
                      else if (!hat && !drin) a.onKategorien(x, [...x.kategorien, k.name]);
                    }
                    setMenue(null);
                  }}>
                    <span className="kp-punkt" style={{ background: k.farbe ?? '#9aa3ad' }} /> {k.name}
                  </button>
                );
              })}
          </div>
        )}
        {t.length === 1 && (
          <>
            <button role="menuitem" aria-haspopup="menu" onClick={() => setUnter(unter === 'regeln' ? null : 'regeln')}>Regeln</button>
            {unter === 'regeln' && (
              <div className="kp-untermenue" style={{ width: 264 }}>
                <div className="kp-menuetitel">Von {m.email} immer verschieben nach:</div>
                {ordnerMenue((o) => a.onRegel(m, o))}
                <hr />
                <div className="kp-menuehinweis">Die Regel liegt beim Server — sie greift auch, wenn Fenra Kelvo aus ist. Verwalten: Einstellungen → Regeln.</div>
              </div>
            )}
          </>
        )}
        {!ordnerListe ? <button role="menuitem" disabled>Archivieren · die Ordner dieses Postfachs stehen noch nicht bereit</button>
          : !archiv ? <button role="menuitem" disabled>Archivieren · in diesem Postfach gibt es keinen Archiv-Ordner</button>
            : archiv.id === (m.herkunft || hier) ? <button role="menuitem" disabled>Archivieren · liegt schon hier — {archiv.name}</button>
              : <button role="menuitem" onClick={() => { t.forEach((x) => a.onVerschieben(x, archiv.id)); setAuswahl(new Set()); setMenue(null); }}>Archivieren — nach {archiv.name}{n}</button>}
        <button role="menuitem" className="gefahr" onClick={() => {
          const i = gezeigt.findIndex((x) => x.id === m.id);
          a.onLoeschen(t, t.length === 1 ? (gezeigt[i + 1]?.id ?? gezeigt[i - 1]?.id ?? null) : null);
          setAuswahl(new Set());
          setMenue(null);
        }}>Löschen{n}</button>
        {t.length === 1 && (beitraege.length > 0 || a.onSpam) && <hr />}
        {t.length === 1 && beitraege.map((b) => (
          <button key={`${b.plugin}:${b.id}`} role="menuitem" onClick={() => {
            window.dispatchEvent(new CustomEvent('tarvex-plugin-oeffnen', { detail: { plugin: b.plugin, beitrag: b.id, kontext: mailKontext(m, a.pluginKonto()) } }));
            setMenue(null);
          }}>
            <Icon name={b.icon} /> {b.titel} <span className="klein farbe-quiet">{b.pluginName}</span>
          </button>
        ))}
        {t.length === 1 && a.onSpam && (
          <>
            <button role="menuitem" aria-haspopup="menu" onClick={() => setUnter(unter === 'spam' ? null : 'spam')}>Spam-Filter</button>
            {unter === 'spam' && <Spamfiltermenue konto={a.pluginKonto()} onWahl={(aktion, vertrag) => { a.onSpam!(m, aktion, vertrag); setMenue(null); setUnter(null); }} />}
          </>
        )}
      </div>
    );
  };

  return (
    <section className="kp-liste" style={{ width: Math.max(260, p.breite) }} aria-label={p.titel}>
      <header className="kp-listenkopf">
        <div className="kp-listentitel">
          <h2>{p.titel}</h2>
          <span className="kp-zaehler">{zaehl}</span>
          {p.onSuche && (
            <button className="knopf" aria-label={p.sucheAn ? 'Suche schliessen' : 'In den Nachrichten suchen'} data-tip={p.sucheAn ? 'Suche schliessen' : 'In den Nachrichten suchen'} onClick={p.onSuche}>
              <Icon name={p.sucheAn ? 'x' : 'magnifying-glass'} />
            </button>
          )}
          <button className="knopf" aria-label="Sortieren" data-tip={`Sortierung: ${sortLabel(sort, p.empfaenger)}`}
            style={sort.feld !== 'datum' || !sort.ab ? { color: 'var(--ac)' } : undefined} onClick={() => setSortOffen((o) => !o)}>
            <Icon name="sort-descending" />
          </button>
          {sortOffen && (
            <div className="kp-menue kp-sortmenue" role="menu" aria-label="Sortieren nach" onClick={(e) => e.stopPropagation()}>
              <div className="kp-menuetitel">Sortieren nach</div>
              {sortEintraege(p.empfaenger).map(([feld, ab, label]) => (
                <button key={label} role="menuitemradio" aria-checked={sort.feld === feld && sort.ab === ab} onClick={() => sortWaehlen({ feld, ab })}>{label}</button>
              ))}
              <div className="kp-menuehinweis">Nur „Neueste zuerst" hat Datumsfächer — jede andere Ordnung reisst sie auseinander.</div>
            </div>
          )}
        </div>
        {p.kopf}
        <div className="kp-filter" role="tablist">
          {FILTER.map((f) => <button key={f} role="tab" aria-selected={filter === f} onClick={() => setFilter(f)}>{f}</button>)}
        </div>
        {auswahl.size > 0 && (
          <div className="kp-auswahlleiste">
            <span>{auswahl.size} ausgewählt</span>
            {p.aktionen && (
              <>
                <button onClick={() => { gezeigt.filter((m) => auswahl.has(m.id) && m.unread).forEach((m) => p.aktionen!.onGelesen(m, true)); setAuswahl(new Set()); }}>Alle als gelesen markieren</button>
                <button onClick={() => loeschenTaste()}>Auswahl löschen (Entf)</button>
              </>
            )}
            <button onClick={() => setAuswahl(new Set(gezeigt.map((m) => m.id)))}>Alle sichtbaren auswählen</button>
            <button onClick={() => setAuswahl(new Set())}>Auswahl aufheben</button>
          </div>
        )}
        {rot && <div className="kp-rot" role="alert">{rot}</div>}
      </header>
      <div className="kp-listenkoerper" role="listbox" aria-multiselectable aria-label="Nachrichten" tabIndex={-1} ref={fenster.koerper} onScroll={fenster.beimScrollen}>
        {p.laedt ? (
          <div className="kp-laedt"><span className="kp-kreis" /> Nachrichten werden geladen …</div>
        ) : (
          <>
            {p.notiz && <div className="kp-hinweisbox" role="status">{p.notiz}</div>}
            {sichtbar.length === 0 && !p.notiz && (
              gesamt === 0
                ? <div className="kp-leer"><strong>Noch nichts hier</strong><span>Noch keine Nachrichten im Postfach.</span></div>
                : <div className="kp-leer"><strong>Nichts in dieser Ansicht</strong><span>In dieser Ansicht ist nichts.</span></div>
            )}
            <div ref={fenster.huelle}>
              {gruppen.map((g, i) => (
                <div key={`${g.name ?? ''}-${i}`} className="kp-gruppe">
                  {g.name && (
                    <button className="kp-gruppenkopf" aria-expanded={!zu.includes(g.name)} onClick={() => gruppeUmschalten(g.name!)}>
                      <Icon name={zu.includes(g.name) ? 'caret-right' : 'caret-down'} /> {g.name} <span>{g.mails.length}</span>
                    </button>
                  )}
                  {fenster.inhalt(i, zeile)}
                </div>
              ))}
            </div>
            {mehrMoeglich ? (
              <button className="kp-mehr" disabled={p.mehrLaeuft} onClick={p.onMehr}>{p.mehrLaeuft ? 'Nachrichten werden geladen …' : 'Weitere Nachrichten laden'}</button>
            ) : sichtbar.length > 0 && (
              <div className="kp-ende">{p.total !== undefined && gesamt >= p.total ? 'Alle lokal vorhandenen Nachrichten geladen' : 'Geladene Nachrichten'}</div>
            )}
          </>
        )}
      </div>
      {menue && p.aktionen && menueInhalt(menue.mail)}
    </section>
  );
}
