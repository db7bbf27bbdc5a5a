// The chat with Kel: one conversation at a time, its messages with their
// approval cards and job cards, and a composer with slash commands, a mail
// reference and pasted text files. Everything shown comes from
// `agent_stand`; every change goes through a command.

import { type ClipboardEvent, type KeyboardEvent, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { api, fehlerText } from '../api/client';
import { Icon } from '../komponenten/Icon';
import { Linkbereich } from '../komponenten/Linkpruefung';
import { mailAusAntwort } from '../mail/speicher';
import { Antwortinhalt, LivestandKontext, Quellenblock } from './Antwortinhalt';
import { GespeicherterHinweis } from './Arbeitsplankarte';
import { Auftragskarte } from './Auftragskarte';
import {
  ALS_DATEI,
  arbeitetGerade,
  arbeitsstimmung,
  auftragDerNachricht,
  auftragskarteZeigen,
  begruessung,
  bezugGleich,
  freigabeAusNachricht,
  gelesenLaden,
  gelesenSpeichern,
  gespraechslaenge,
  KOMPONIST_GRENZE,
  EILIG_MS,
  LAYOUT_SCHLUESSEL,
  ladeabstand,
  type Nachricht,
  nachrichtSichtbar,
  passendeBefehle,
  sendung,
  STARTKARTEN,
  verlaufText,
  WEITERGELEITET,
  ZUSAMMENFASSEN,
  zustandszeile,
} from './chat';
import { type Aktion, kartenFingerabdruck, type Mailbezug, werkzeugName } from './freigabe';
import { type Arbeitsdokument, type Arbeitsplan, Dokumentliste } from './Dokumentliste';
import { Figur, type Figurstimmung } from './Figur';
import { Freigabekarte } from './Freigabekarte';
import { Gespraechsliste } from './Gespraechsliste';
import { type KelServerstand, Laufkarte, Serverbanner, Taetigkeitsanzeige, useServerlauf } from './Laufkarte';
import type { Taetigkeit } from './lauf';
import { livetafel } from './Livetafeln';
import { chatstand, meldungstext, neuestesElement, type Plannotiz, type Signale } from './signale';
import { Mailbezugkarte } from './Mailbezugkarte';
import { type Auftrag, type Chatstand, liste, type Themenkarte, zahl } from './stand';
import { alsDateiEinfuegen, groesseKb, type Textdatei, textdateiMachen } from './tafeln';

export interface Chatzustand extends Chatstand {
  nachrichten?: Nachricht[];
  activeJobId?: number | null;
  entstehend?: { text?: string } | null;
  kontext?: unknown;
  topicContext?: { source?: Mailbezug | null } | null;
  arbeitsplanHinweise?: { id: number; gespraech: number; rolle: string; titel: string }[];
  anbindungen?: { kennung: string; name: string }[];
  doing?: Taetigkeit[] | null;
  dokumente?: Arbeitsdokument[];
  ablaeufe?: Arbeitsplan[];
  kelServer?: KelServerstand;
}

export interface ChatfensterProps {
  /** The mail selected in the main window (docked panel only). */
  auswahl?: Mailbezug | null;
  /** In the persona window. */
  detached?: boolean;
  /** Open from the start (tests; the docked panel starts closed). */
  anfangsOffen?: boolean;
  /** The office edition is active. */
  office?: boolean;
}

/** What one window hands the other when the conversation moves. */
export interface Uebergabe {
  conversationId: number;
  draft: string;
  drafts: Record<string, string>;
  textFiles: Record<string, Textdatei[]>;
  context: Mailbezug | null;
}

const KOPFGRUPPEN: [string, [string, string][]][] = [
  ['Kel fragen', [
    ['Tagesbriefing und Wiedervorlagen', 'Zeige meinen Arbeitsplan mit Tagesbriefing und offenen Wiedervorlagen und Zusagen.'],
    ['Was machst du im Hintergrund?', 'Was machst du gerade im Hintergrund?'],
    ['Meine Routinen', 'Welche Routinen hast du dir gemerkt?'],
  ]],
];

function breitGenug(): boolean {
  return typeof window !== 'undefined' && window.innerWidth >= 1101;
}

export function Chatfenster({ auswahl = null, detached = false, anfangsOffen, office = false }: ChatfensterProps) {
  const [offen, setOffen] = useState(anfangsOffen ?? detached);
  // The persona window waits for its first hand-over (inside the application).
  const [bereit, setBereit] = useState(!detached || !api.live);
  const [angeheftet, setAngeheftet] = useState(false);
  const [layout, setLayout] = useState<'compact' | 'workspace'>(() => (localStorage.getItem(LAYOUT_SCHLUESSEL) === 'compact' ? 'compact' : 'workspace'));
  const [gespraech, setGespraech] = useState(1);
  const [stand, setStand] = useState<Chatzustand | null>(null);
  const [text, setText] = useState('');
  const [dateienJe, setDateienJe] = useState<Map<number, Textdatei[]>>(new Map());
  const [bezug, setBezug] = useState<Mailbezug | null>(null);
  const [hinweis, setHinweis] = useState('');
  const [fehler, setFehler] = useState('');
  const [beschaeftigt, setBeschaeftigt] = useState(false);
  const [abbrechend, setAbbrechend] = useState(false);
  const [menue, setMenue] = useState<'kopf' | 'plus' | null>(null);
  const [markiert, setMarkiert] = useState(0);
  const [listeOffen, setListeOffen] = useState(breitGenug);
  const [ersteLetzte, setErsteLetzte] = useState<number | null>(null);
  const [importAnfrage, setImportAnfrage] = useState(0);
  const escapeRef = useRef<(e: KeyboardEvent<HTMLElement>) => void>(() => {});

  const gespraechRef = useRef(1);
  // The cards as the panel shows them, for the fingerprint an approval answer brings along.
  const aktionenRef = useRef<Aktion[]>([]);
  const textJe = useRef(new Map<number, string>());
  const standText = useRef('');
  const laeuft = useRef(false);
  const nochmal = useRef(false);
  const komponist = useRef<HTMLTextAreaElement>(null);
  const ende = useRef<HTMLDivElement>(null);
  const themenBezugGesetzt = useRef(new Set<number>());
  const gesuchterAuftrag = useRef<number | null>(null);
  const letzteUebergabe = useRef<number | null>(null);
  const zuletztGesehen = useRef<number | null>(null);
  const [sprechstimmung, setSprechstimmung] = useState<Figurstimmung>('ruhe');
  // The newest Kel message seen in this conversation; undefined until its first state.
  const letzteKel = useRef<number | undefined>(undefined);

  const dateien = dateienJe.get(gespraech) ?? [];

  // ---------------------------------------------------------- state

  const laden = useCallback(async () => {
    if (laeuft.current) {
      nochmal.current = true;
      return;
    }
    laeuft.current = true;
    try {
      do {
        nochmal.current = false;
        const fuer = gespraechRef.current;
        try {
          const s = (await api.agentStand(fuer, true)) as Chatzustand;
          if (fuer !== gespraechRef.current) {
            nochmal.current = true;
            continue;
          }
          const neu = JSON.stringify(s);
          if (neu !== standText.current) {
            standText.current = neu;
            setStand(s);
          }
        } catch (e) {
          if (fuer === gespraechRef.current) setFehler(fehlerText(e));
        }
      } while (nochmal.current);
    } finally {
      laeuft.current = false;
    }
  }, []);

  // After the user's own send or answer the state is loaded every 200 ms
  // while a job waits, for at most 30 s; `beschleunigen` restarts the clock.
  const eiligBis = useRef(0);
  const beschleunigen = useRef<() => void>(() => {});
  useEffect(() => {
    let uhr = 0;
    let vorbei = false;
    const runde = async () => {
      if (typeof document === 'undefined' || !document.hidden) await laden();
      if (vorbei) return;
      const w = JSON.parse(standText.current || '{}') as Chatzustand;
      window.clearTimeout(uhr);
      uhr = window.setTimeout(runde, ladeabstand(zahl(w.wartend), offen, Date.now() < eiligBis.current));
    };
    beschleunigen.current = () => {
      eiligBis.current = Date.now() + EILIG_MS;
      window.clearTimeout(uhr);
      uhr = window.setTimeout(runde, ladeabstand(1, offen, true));
    };
    void runde();
    return () => {
      vorbei = true;
      window.clearTimeout(uhr);
      beschleunigen.current = () => {};
    };
  }, [laden, offen, gespraech]);

  // The first state of a conversation: mark what was there, take a topic's mail once.
  useEffect(() => {
    if (!stand || stand.gespraech !== gespraech) return;
    const n = liste<Nachricht>(stand.nachrichten);
    if (ersteLetzte === null) setErsteLetzte(n.length ? n[n.length - 1].id : 0);
    const quelle = stand.topicContext?.source;
    if (quelle && !themenBezugGesetzt.current.has(gespraech)) {
      themenBezugGesetzt.current.add(gespraech);
      setBezug((b) => b ?? quelle);
    }
    if (gesuchterAuftrag.current !== null) {
      document.getElementById(`kelvo-job-${gesuchterAuftrag.current}`)?.scrollIntoView?.({ block: 'nearest' });
      gesuchterAuftrag.current = null;
    }
  }, [stand, gespraech, ersteLetzte]);

  const wechseln = useCallback((neu: number, uebergabe: Mailbezug | null = null) => {
    const alt = gespraechRef.current;
    setText((t) => {
      textJe.current.set(alt, t);
      const gemerkt = textJe.current.get(neu) ?? '';
      textJe.current.delete(neu);
      return gemerkt;
    });
    gespraechRef.current = neu;
    setGespraech(neu);
    setFehler('');
    setStand(null);
    standText.current = '';
    setErsteLetzte(null);
    setBezug(uebergabe);
    setHinweis('');
    void laden();
  }, [laden]);

  const uebernehmen = (p: Uebergabe) => {
    const ziel = typeof p.conversationId === 'number' ? p.conversationId : 1;
    themenBezugGesetzt.current.add(ziel);
    const dateienNeu = new Map<number, Textdatei[]>();
    for (const [k, v] of Object.entries(p.textFiles ?? {})) if (Array.isArray(v)) dateienNeu.set(Number(k), v);
    if (ziel !== gespraechRef.current) wechseln(ziel, p.context ?? null);
    else setBezug(p.context ?? null);
    // Runs after the switch has stored the old composer text, so the handed-over texts win.
    setText(() => {
      for (const [k, v] of Object.entries(p.drafts ?? {})) if (typeof v === 'string') textJe.current.set(Number(k), v);
      textJe.current.delete(ziel);
      return typeof p.draft === 'string' ? p.draft : '';
    });
    setDateienJe(dateienNeu);
    setBereit(true);
    setFehler('');
    setOffen(true);
  };

  const schliessen = useCallback(() => {
    if (detached) void api.fensterSchliessen().catch((e: unknown) => setFehler(fehlerText(e)));
    else setOffen(false);
  }, [detached]);

  const aktion = useCallback(async (f: () => Promise<unknown>) => {
    setBeschaeftigt(true);
    setFehler('');
    try {
      await f();
    } catch (e) {
      setFehler(fehlerText(e));
    } finally {
      await laden();
      setBeschaeftigt(false);
      beschleunigen.current();
    }
  }, [laden]);

  // ---------------------------------------------------------- sending

  const festSenden = useCallback((t: string) => {
    const fuer = gespraechRef.current;
    const karte = kartenFingerabdruck(t, aktionenRef.current);
    void aktion(async () => {
      const s = sendung(t, fuer, null, []);
      const r = (await api.agentSenden(s.text, s.gespraech, s.kontext, undefined, karte)) as { conversationId?: number } | null;
      if (r && typeof r.conversationId === 'number' && r.conversationId !== fuer) wechseln(r.conversationId);
    });
  }, [aktion, wechseln]);

  const absenden = () => {
    const gesendet = text;
    const fuer = gespraech;
    const mit = dateien;
    if ((!gesendet.trim() && !mit.length) || beschaeftigt) return;
    // A typed "Freigabe N: Ja" answers the card the panel shows for N now.
    const karte = kartenFingerabdruck(gesendet, aktionenRef.current);
    void aktion(async () => {
      const s = sendung(gesendet, fuer, bezug, mit);
      const r = (await api.agentSenden(s.text, s.gespraech, s.kontext, s.textFiles, karte)) as { conversationId?: number } | null;
      setDateienJe((m) => new Map(m).set(fuer, (m.get(fuer) ?? []).filter((d) => !mit.includes(d))));
      textJe.current.delete(fuer);
      setText((t) => (t === gesendet ? '' : t));
      setHinweis('');
      if (r && typeof r.conversationId === 'number' && r.conversationId !== fuer) {
        wechseln(r.conversationId);
        setHinweis(WEITERGELEITET);
      }
    });
  };

  const einsetzen = useCallback((t: string) => {
    setText(t);
    setMenue(null);
    requestAnimationFrame(() => {
      const k = komponist.current;
      if (!k) return;
      k.focus();
      k.setSelectionRange(t.length, t.length);
    });
  }, []);

  // Answer buttons, approval cards and the work plan talk through window events.
  useEffect(() => {
    const vorschlag = (e: Event) => {
      const t = (e as CustomEvent).detail?.text;
      if (typeof t === 'string' && t.trim()) festSenden(t);
    };
    const eingabe = (e: Event) => {
      const t = (e as CustomEvent).detail?.text;
      if (typeof t === 'string') einsetzen(t);
    };
    const selbst = (d: { gespraech?: unknown; job?: unknown; entwurf?: unknown }) => {
      setOffen(true);
      if (typeof d.gespraech === 'number' && d.gespraech !== gespraechRef.current) wechseln(d.gespraech);
      if (typeof d.job === 'number') gesuchterAuftrag.current = d.job;
      if (typeof d.entwurf === 'string') einsetzen(d.entwurf);
    };
    // With a persona window open, the conversation shows there.
    const oeffnen = (e: Event) => {
      const d = (e as CustomEvent).detail ?? {};
      if (detached || !api.live) return selbst(d);
      const ziel = typeof d.gespraech === 'number' && Number.isInteger(d.gespraech) && d.gespraech > 0 ? d.gespraech : null;
      api.kelWindowFocus(ziel).then(
        (dort: unknown) => { if (dort !== true) selbst(d); },
        (g: unknown) => { setFehler(fehlerText(g)); setOffen(true); },
      );
    };
    const zu = () => setOffen(false);
    const weiterreichen = (e: Event) => {
      void api.kelWindowRelay({ name: e.type, detail: (e as CustomEvent).detail ?? null }).catch((g: unknown) => setFehler(fehlerText(g)));
    };
    window.addEventListener('kelvo-vorschlag', vorschlag);
    window.addEventListener('kelvo-eingabe', eingabe);
    window.addEventListener('kelvo-chat-oeffnen', oeffnen);
    const ereignisse = detached ? ['kelvo-oeffnen', 'kelvo-entwurf-oeffnen'] : ['kelvo-oeffnen', 'kelvo-entwurf-oeffnen', 'kelvo-host-view-open'];
    for (const n of ereignisse) window.addEventListener(n, detached ? weiterreichen : zu);
    return () => {
      window.removeEventListener('kelvo-vorschlag', vorschlag);
      window.removeEventListener('kelvo-eingabe', eingabe);
      window.removeEventListener('kelvo-chat-oeffnen', oeffnen);
      for (const n of ereignisse) window.removeEventListener(n, detached ? weiterreichen : zu);
    };
  }, [festSenden, einsetzen, wechseln, detached]);

  // Hand-overs and relayed events, every 500 ms inside the application.
  useEffect(() => {
    if (!api.live) return;
    let laufend = false;
    const durchgang = async () => {
      if (laufend) return;
      laufend = true;
      try {
        const ereignisse = (await api.kelWindowEvents()) as { name?: unknown; detail?: unknown }[] | null;
        for (const e of liste<{ name?: unknown; detail?: unknown }>(ereignisse)) {
          if (typeof e.name === 'string') window.dispatchEvent(new CustomEvent(e.name, { detail: e.detail }));
        }
        const t = (await api.kelWindowTransfer(null)) as { id?: unknown; payload?: Uebergabe } | null;
        if (t && typeof t.id === 'number' && t.payload) {
          if (t.id !== letzteUebergabe.current) {
            letzteUebergabe.current = t.id;
            uebernehmen(t.payload);
          }
          await api.kelWindowTransfer(t.id);
        }
      } catch (e) {
        setFehler(fehlerText(e));
      } finally {
        laufend = false;
      }
    };
    const uhr = window.setInterval(() => void durchgang(), 500);
    void durchgang();
    return () => window.clearInterval(uhr);
    // uebernehmen reads only refs and setters.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const einfuegen = (e: ClipboardEvent<HTMLTextAreaElement>) => {
    const t = e.clipboardData.getData('text/plain');
    const k = e.currentTarget;
    const rest = k.value.length - (k.selectionEnd - k.selectionStart);
    if (!t || !alsDateiEinfuegen(t, rest)) return;
    e.preventDefault();
    const datei = textdateiMachen(t, dateien);
    if (typeof datei === 'string') {
      setFehler(datei);
      return;
    }
    setDateienJe((m) => new Map(m).set(gespraech, [...(m.get(gespraech) ?? []), datei]));
    setText(k.value.slice(0, k.selectionStart) + k.value.slice(k.selectionEnd));
    setHinweis(ALS_DATEI);
    setFehler('');
  };

  const befehle = passendeBefehle(text);
  const tasten = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    e.stopPropagation();
    if (befehle.length) {
      if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
        e.preventDefault();
        setMarkiert((m) => (m + (e.key === 'ArrowDown' ? 1 : befehle.length - 1)) % befehle.length);
        return;
      }
      if ((e.key === 'Enter' || e.key === 'Tab') && !e.shiftKey) {
        e.preventDefault();
        einsetzen(befehle[Math.min(markiert, befehle.length - 1)].satz);
        return;
      }
      if (e.key === 'Escape') {
        e.preventDefault();
        setText('');
        return;
      }
    }
    if (e.key === 'Enter' && !e.shiftKey && !e.nativeEvent.isComposing) {
      e.preventDefault();
      absenden();
    }
    // Keys stop at the composer, so the panel's Escape rule runs here too.
    if (e.key === 'Escape') escapeRef.current(e);
  };

  useEffect(() => setMarkiert(0), [text]);
  useEffect(() => {
    if (offen) komponist.current?.focus();
  }, [offen, gespraech]);
  useEffect(() => {
    const k = komponist.current;
    if (!k) return;
    k.style.height = 'auto';
    k.style.height = `${Math.min(160, Math.max(26, k.scrollHeight))}px`;
  }, [text]);

  // ---------------------------------------------------------- derived

  const s = stand && stand.gespraech === gespraech ? stand : null;
  const nachrichten = liste<Nachricht>(s?.nachrichten);
  const aktionen = liste<Aktion>(s?.aktionen);
  aktionenRef.current = aktionen;
  const auftraege = liste<Auftrag>(s?.jobs);
  const karten = liste<Themenkarte>(s?.topicCards);
  const modell = !!s?.modell;
  const archiviert = liste<{ id: number; archiviert?: boolean }>(s?.gespraeche).find((g) => g.id === gespraech)?.archiviert === true;
  const wartend = zahl(s?.wartend);
  const wartetHier = wartend > 0 || auftraege.some((j) => j.status === 'stage_wait');
  const arbeitet = arbeitetGerade(wartend, s?.status, beschaeftigt);
  const stimmung: Figurstimmung = arbeitet ? arbeitsstimmung(s?.status) : sprechstimmung;
  const freigabeWartet = aktionen.some((a) => a.status === 'freigabe');
  const zeile = zustandszeile({ modell, arbeitet, status: s?.status, freigabeWartet, hintergrundAktiv: s?.einstellungen?.aktiv === true });
  const laenge = gespraechslaenge(s?.kontext, !arbeitet);
  const themenmail = s?.topicContext?.source ?? null;
  const kel: KelServerstand = s?.kelServer && typeof s.kelServer === 'object' ? s.kelServer : {};
  const laufImStand = kel.connected && kel.run && typeof kel.run === 'object' && (kel.run.conversation === undefined || kel.run.conversation === gespraech) ? kel.run : null;
  const neuLaden = useCallback(() => void laden(), [laden]);
  const lauf = useServerlauf(gespraech, laufImStand, neuLaden);
  const spur = liste<Taetigkeit>(s?.doing);
  const titel = gespraech !== 1 ? liste<{ id: number; titel: string }>(s?.gespraeche).find((g) => g.id === gespraech)?.titel : undefined;

  // Reading marks: the newest message seen while the panel is open.
  useEffect(() => {
    if (!offen || !s) return;
    const letzte = [...nachrichten].reverse().find((n) => n.rolle !== 'fortschritt');
    if (letzte) gelesenSpeichern(gespraech, letzte.id);
  }, [offen, s, nachrichten, gespraech]);

  // What the launcher and the rail show.
  const hinweiseAndereRoh = liste<Plannotiz>(s?.arbeitsplanHinweise);
  useEffect(() => {
    if (!s) return;
    const andere = hinweiseAndereRoh.filter((h) => h.gespraech !== gespraech && h.id > gelesenLaden(h.gespraech));
    const gelesen = gelesenLaden(gespraech);
    const ungelesen = nachrichten.filter((n) => n.rolle !== 'nutzer' && n.id > gelesen && nachrichtSichtbar(n)).length + andere.length;
    const offeneFreigaben = aktionen.filter((a) => a.status === 'freigabe').length;
    const teil: Partial<Signale> = {
      hinweise: offen ? 0 : ungelesen + offeneFreigaben,
      auftraege: zahl(s.wartend),
      stimmung,
    };
    const neu = neuestesElement(nachrichten, gespraech, andere);
    if (neu && zuletztGesehen.current !== null && neu.id > zuletztGesehen.current && (!offen || neu.gespraech !== gespraech)) {
      const t = meldungstext(neu.rolle, neu.text);
      if (t) teil.meldung = { id: neu.id, text: t, gespraech: neu.gespraech };
    }
    if (neu) zuletztGesehen.current = Math.max(zuletztGesehen.current ?? 0, neu.id);
    else if (zuletztGesehen.current === null) zuletztGesehen.current = 0;
    chatstand.setzen(teil);
  }, [s, offen, gespraech, arbeitet, stimmung]);
  useEffect(() => {
    if (offen) chatstand.setzen({ meldung: null, hinweise: 0 });
  }, [offen]);

  useEffect(() => {
    ende.current?.scrollIntoView?.({ block: 'nearest' });
  }, [nachrichten.length, aktionen.length, s?.entstehend?.text, gespraech]);

  // A newer answer from Kel: speaking, pleased after 2,400 ms, at rest after 3,800 ms.
  const neuesteKelId = [...nachrichten].reverse().find((n) => n.rolle !== 'nutzer' && n.rolle !== 'fortschritt')?.id ?? null;
  const geladen = s !== null;
  useEffect(() => {
    letzteKel.current = undefined;
  }, [gespraech]);
  useEffect(() => {
    if (!geladen) return;
    const vorher = letzteKel.current;
    letzteKel.current = Math.max(vorher ?? 0, neuesteKelId ?? 0);
    if (vorher === undefined || neuesteKelId === null || neuesteKelId <= vorher) return;
    setSprechstimmung('spricht');
    const a = window.setTimeout(() => setSprechstimmung('freut'), 2400);
    const b = window.setTimeout(() => setSprechstimmung('ruhe'), 3800);
    return () => {
      window.clearTimeout(a);
      window.clearTimeout(b);
    };
  }, [neuesteKelId, geladen]);

  const letzteZusammenfassung = useMemo(() => {
    const z = nachrichten.filter((n) => n.rolle === 'zusammenfassung');
    return z.length ? z[z.length - 1].id : null;
  }, [nachrichten]);
  const neuesteKel = [...nachrichten].reverse().find((n) => n.rolle !== 'nutzer' && nachrichtSichtbar(n))?.id;

  // ---------------------------------------------------------- actions

  const mailEinbeziehen = () => aktion(async () => {
    setMenue(null);
    if (!auswahl) return;
    const fuer = gespraechRef.current;
    const konto = auswahl.konto || ((await api.kontoAktuell()) as string | null) || '';
    if (!konto) throw 'Bitte zuerst ein Postfach verbinden.';
    const roh = (await api.message(auswahl.kennung, konto)) as Record<string, unknown> | null;
    if (!roh || roh.id !== auswahl.kennung) {
      throw 'Die ausgewählte Mail ist nicht mehr verfügbar. Bitte öffne sie erneut; es wurde keine Mail einbezogen.';
    }
    if (fuer !== gespraechRef.current) return;
    const m = mailAusAntwort(roh);
    setBezug({
      art: 'mail',
      kennung: auswahl.kennung,
      konto,
      titel: (m.subject || auswahl.titel || '').trim() || 'Ohne Betreff',
      senderName: m.name || auswahl.senderName,
      senderEmail: m.email || auswahl.senderEmail,
      receivedAt: m.ts || auswahl.receivedAt,
    });
  });

  const alsThema = () => aktion(async () => {
    setMenue(null);
    const mail = bezug ?? auswahl;
    if (!mail) throw 'Bitte zuerst eine Mail auswählen.';
    const konto = mail.konto || ((await api.kontoAktuell()) as string | null) || '';
    if (!konto) throw 'Bitte zuerst ein Postfach verbinden.';
    const r = (await api.agentCreateTopic(gespraechRef.current, { account: konto, messageId: mail.kennung }, null)) as { conversationId?: number };
    if (typeof r?.conversationId === 'number') wechseln(r.conversationId);
  });

  const verlaufKopieren = () => aktion(async () => {
    setMenue(null);
    const r = (await api.agentExport(gespraechRef.current)) as { nachrichten?: unknown } | null;
    await navigator.clipboard.writeText(verlaufText(liste(r?.nachrichten)));
    setHinweis('Der Gesprächsverlauf wurde kopiert.');
  });

  const neuesGespraech = () => aktion(async () => {
    const id = (await api.agentGespraechNeu('Neues Gespräch', null)) as number;
    if (typeof id === 'number') {
      wechseln(id);
      setText('');
    }
  });

  const abbrechen = () => {
    setAbbrechend(true);
    void aktion(() => api.agentAbbrechen(gespraechRef.current)).finally(() => setAbbrechend(false));
  };

  const schmal = () => !breitGenug() || layout === 'compact';

  // Menus close on a press outside their place.
  useEffect(() => {
    if (!menue) return;
    const druck = (e: PointerEvent) => {
      if (!(e.target as Element)?.closest?.('.kelvo-menue-ort')) setMenue(null);
    };
    window.addEventListener('pointerdown', druck);
    return () => window.removeEventListener('pointerdown', druck);
  }, [menue]);

  // ---------------------------------------------------------- rows

  const antwortweg = useMemo(() => ({ send: festSenden, revise: einsetzen }), [festSenden, einsetzen]);
  const bedienbar = !beschaeftigt && modell && !archiviert;
  const auftragVon = new Map(auftraege.map((j) => [j.id, j]));
  const letzteAuftragsnachricht = new Map<number, number>();
  // Only messages of the role "job" speak for a job; replies carry its id too.
  for (const n of nachrichten) {
    const j = n.rolle === 'job' ? auftragDerNachricht(n) : null;
    if (j !== null) letzteAuftragsnachricht.set(j, n.id);
  }
  const zeit = (ms?: number) => (typeof ms === 'number' ? new Date(ms).toLocaleTimeString('de-DE', { hour: '2-digit', minute: '2-digit' }) : '');

  const zeileFuer = (n: Nachricht) => {
    if (!nachrichtSichtbar(n)) return null;
    const klasse = `ma-zeile${ersteLetzte !== null && n.id > ersteLetzte ? ' neu' : ''}${letzteZusammenfassung !== null && n.id < letzteZusammenfassung ? ' kelvo-alt' : ''}`;
    const jobId = n.rolle === 'job' ? auftragDerNachricht(n) : null;
    if (jobId !== null) {
      const j = auftragVon.get(jobId);
      if (!j) return <div key={n.id} className={klasse}>Der Arbeitsauftrag ist in diesem Verlauf nicht mehr verfügbar.</div>;
      if (letzteAuftragsnachricht.get(jobId) !== n.id || !auftragskarteZeigen(j)) return null;
      return <div key={n.id} className={klasse}><Auftragskarte auftrag={j} gespraech={gespraech} aktualisieren={() => void laden()} /></div>;
    }
    if (n.rolle === 'briefing' || n.rolle === 'wiedervorlagen') {
      return (
        <div key={n.id} className={klasse}>
          <small>Kel · {zeit(n.zeit)}</small>
          <GespeicherterHinweis rolle={n.rolle} inhalt={n.text} stand={s!} bedienbar={bedienbar} senden={festSenden} />
        </div>
      );
    }
    if (n.rolle === 'zusammenfassung') {
      const letzte = n.id === letzteZusammenfassung;
      return (
        <div key={n.id} className={klasse}>
          <div className="ma-trenner">{' Ab hier mit Zusammenfassung'}{letzte ? ` · ${nachrichten.filter((m) => m.id < n.id).length} ältere Nachrichten zusammengefasst` : ''}</div>
          <details>
            <summary>Was ich mir aus dem bisherigen Gespräch merke</summary>
            <Antwortinhalt text={n.text} vorschlaege={false} />
          </details>
        </div>
      );
    }
    if (n.rolle === 'quellen') return <div key={n.id} className={klasse}><Quellenblock text={n.text} /></div>;
    if (n.rolle === 'freigabe') {
      const gespeichert = freigabeAusNachricht(n.text);
      if (gespeichert) {
        const a = aktionen.find((x) => x.id === gespeichert.id) ?? { ...gespeichert, status: 'historisch' };
        const teil = String(a.werkzeug ?? '').split('.')[1];
        const verbindung = liste<{ kennung: string; name: string }>(s?.anbindungen).find((v) => v.kennung === teil)?.name;
        return <div key={n.id} className={klasse}><Freigabekarte a={a} verbindungName={verbindung} respond={antwortweg} /></div>;
      }
    }
    const du = n.rolle === 'nutzer';
    const weitere = liste<Mailbezug>(n.references).filter((r) => !bezugGleich(r, themenmail) && !bezugGleich(r, n.context));
    return (
      <div key={n.id} className={`${klasse} ${du ? 'du' : 'kel'}`}>
        <small>{du ? 'Du' : 'Kel'} · {zeit(n.zeit)}</small>
        {n.context && !bezugGleich(n.context, themenmail) && <Mailbezugkarte bezug={n.context} kompakt />}
        {weitere.map((r, i) => <Mailbezugkarte key={i} bezug={r} kompakt />)}
        <Antwortinhalt text={n.text} vorschlaege={!du && n.id === neuesteKel && !arbeitet} freigabeWartet={freigabeWartet} />
        {liste<{ conversationId: number; title: string; account?: string; question?: string }>(n.topicLinks).map((l, i) => (
          <button key={i} type="button" className="ma-themenlink" onClick={() => wechseln(l.conversationId)}>
            <b>{l.title}</b> {l.account && <small>{l.account}</small>} {l.question && <small>{l.question}</small>}
          </button>
        ))}
      </div>
    );
  };

  const gezeigteAuftraege = new Set(letzteAuftragsnachricht.keys());
  const hinweiseAndere = liste<{ id: number; gespraech: number; rolle: string; titel: string }>(s?.arbeitsplanHinweise).filter(
    (h) => h.gespraech !== gespraech && h.id > gelesenLaden(h.gespraech),
  );
  const kannSenden = !beschaeftigt && (text.trim() !== '' || dateien.length > 0) && modell && !archiviert;
  const abbruchknopf = wartetHier && !text.trim() && !dateien.length;
  const livestand = useMemo(() => (s ? { stand: s, werkzeugName, tafel: livetafel } : null), [s]);

  const abgeben = () => aktion(async () => {
    const entwuerfe: Record<string, string> = {};
    for (const [k, v] of textJe.current) if (k !== gespraech && v) entwuerfe[String(k)] = v;
    const dateienAlle: Record<string, Textdatei[]> = {};
    for (const [k, v] of dateienJe) if (v.length) dateienAlle[String(k)] = v;
    const p: Uebergabe = { conversationId: gespraech, draft: text, drafts: entwuerfe, textFiles: dateienAlle, context: bezug };
    if (detached) {
      await api.kelWindowDock(p);
    } else {
      await api.kelWindowOpen(p);
      setOffen(false);
    }
  });

  const anheften = () => aktion(async () => {
    await api.kelWindowPin(!angeheftet);
    setAngeheftet(!angeheftet);
  });

  const layoutWechseln = () => {
    const neu = layout === 'compact' ? 'workspace' : 'compact';
    localStorage.setItem(LAYOUT_SCHLUESSEL, neu);
    setLayout(neu);
    setListeOffen(false);
  };

  const escape = (e: KeyboardEvent<HTMLElement>) => {
    if (e.key !== 'Escape') return;
    e.stopPropagation();
    // The innermost layer only: an open menu, then the list, then the chat.
    if (menue !== null) {
      if (menue === 'kopf') (e.currentTarget.querySelector('[aria-label="Weitere Aktionen"]') as HTMLElement | null)?.focus();
      setMenue(null);
    } else if (listeOffen && schmal()) setListeOffen(false);
    else if (!detached) setOffen(false);
  };

  escapeRef.current = escape;

  if (!bereit) {
    return (
      <section className="ma-chat abgeloest" aria-label="Kel" data-open="true" data-detached="true">
        <p className="ma-uebernahme">Gespräch wird übernommen …</p>
        {fehler && <p role="alert" className="farbe-bad ma-fehler">{fehler}</p>}
      </section>
    );
  }

  return (
    <section className={`ma-chat${detached ? ' abgeloest' : ''}`} aria-label="Kel" data-stimmung={stimmung}
      data-open={String(offen)} data-layout={layout} data-detached={String(detached)} data-office={String(office)} onKeyDown={escape}
      onPointerDown={(e) => { if (listeOffen && schmal() && !(e.target as Element).closest('.ma-gespraechsliste, .ma-listenknopf')) setListeOffen(false); }}>
      <header className="ma-chatkopf" data-status={zeile.zustand}>
        <b>Kel</b>
        {titel && <span className="ma-thema">{titel}</span>}
        <span className="ma-zustand"><span className="ma-punkt" aria-hidden="true" /> {zeile.text}</span>
        <button type="button" className="knopf ma-listenknopf" aria-label={listeOffen ? 'Gespräche ausblenden' : 'Gespräche einblenden'}
          onClick={() => {
            setListeOffen((o) => !o);
            requestAnimationFrame(() => (document.querySelector('.ma-gespraechsliste button') as HTMLElement | null)?.focus());
          }}>
          <Icon name="chats" /> Gespräche {karten.length > 0 && <span className="ma-abzeichen">{karten.length}</span>}
        </button>
        <button type="button" className="knopf" aria-label="Neues Gespräch beginnen" disabled={beschaeftigt} onClick={neuesGespraech}><Icon name="plus-circle" /></button>
        {laenge.ring && <span className={`ma-ring ${laenge.ring}`} role="img" aria-label={laenge.label} data-tip={laenge.tipp}>{laenge.prozent} %</span>}
        <div className="kelvo-menue-ort">
          <button type="button" className="knopf" aria-label="Weitere Aktionen" aria-expanded={menue === 'kopf'} onClick={() => setMenue((m) => (m === 'kopf' ? null : 'kopf'))}><Icon name="dots-three" /></button>
          {menue === 'kopf' && (
            <div role="menu" className="ma-menue">
              {KOPFGRUPPEN.map(([gruppe, eintraege]) => (
                <div key={gruppe} role="group" aria-label={gruppe}>
                  <small>{gruppe}</small>
                  {eintraege.map(([label, satz]) => (
                    <button key={label} type="button" role="menuitem" onClick={() => { setMenue(null); festSenden(satz); }}>{label}</button>
                  ))}
                </div>
              ))}
              <div role="group" aria-label="Dieses Gespräch">
                <small>Dieses Gespräch</small>
                <button type="button" role="menuitem" onClick={() => { setMenue(null); festSenden(ZUSAMMENFASSEN); }}>Gespräch zusammenfassen</button>
                <button type="button" role="menuitem" onClick={verlaufKopieren}>Verlauf kopieren</button>
              </div>
              <div role="group" aria-label="Kel">
                <small>Kel</small>
                {s?.einstellungen?.aktiv === false ? (
                  <button type="button" role="menuitem" onClick={() => { setMenue(null); festSenden('Setze deine Hintergrundarbeit bitte fort.'); }}>Hintergrundarbeit fortsetzen</button>
                ) : (
                  <button type="button" role="menuitem" onClick={() => { setMenue(null); festSenden('Pausiere bitte deine Hintergrundarbeit.'); }}>Hintergrundarbeit pausieren</button>
                )}
              </div>
            </div>
          )}
        </div>
        {!detached && (
          <button type="button" className="knopf" aria-label={layout === 'compact' ? 'Chat vergrößern' : 'Kompakte Ansicht'} onClick={layoutWechseln}>
            <Icon name={layout === 'compact' ? 'arrows-out' : 'arrows-in'} />
          </button>
        )}
        {detached && (
          <button type="button" className="knopf" aria-label="Immer im Vordergrund" aria-pressed={angeheftet} disabled={beschaeftigt} onClick={anheften}>
            <Icon name="push-pin" fill={angeheftet} />
          </button>
        )}
        <button type="button" className="knopf" aria-label={detached ? 'In Kelvo andocken' : 'Kel in eigenem Fenster öffnen'}
          data-tip={detached ? undefined : 'Eigenes Fenster'} disabled={beschaeftigt} onClick={abgeben}>
          <Icon name={detached ? 'arrow-square-in' : 'arrow-square-out'} />
        </button>
        <button type="button" className="knopf" aria-label={detached ? 'Fenster ausblenden' : 'Schließen (Esc)'} onClick={schliessen}><Icon name="x" /></button>
      </header>

      <Serverbanner k={kel} />
      <div className="ma-chatkoerper">
        {listeOffen && (
          <Gespraechsliste karten={karten} aktuell={gespraech} beschaeftigt={beschaeftigt}
            onOeffnen={(ziel) => {
              const karte = karten.find((k) => k.conversationId === ziel);
              void aktion(async () => {
                const r = karte ? ((await api.agentOpenCard(gespraechRef.current, karte.id)) as { conversationId?: number }) : null;
                wechseln(typeof r?.conversationId === 'number' ? r.conversationId : ziel);
              });
              if (schmal()) setListeOffen(false);
            }}
            onHome={() => { wechseln(1); if (schmal()) setListeOffen(false); }}
            onArchivieren={(k) => void aktion(async () => {
              await api.agentGespraechAendern(k.conversationId, k.title, true);
              if (k.conversationId === gespraechRef.current) {
                wechseln(1);
                setText('');
              }
            })}
            onErledigt={(k) => void aktion(() => api.agentCompleteCard(gespraechRef.current, k.id))}
            onSchliessen={() => setListeOffen(false)} />
        )}

        <LivestandKontext.Provider value={livestand}>
          <Linkbereich schluessel={gespraech}>
            <div className="ma-verlauf" role="log" aria-label="Gesprächsverlauf">
              {themenmail && (
                <div role="region" aria-label="Mail zu diesem Thema"><Mailbezugkarte bezug={themenmail} kompakt /></div>
              )}
              {fehler && <p role="alert" className="farbe-bad ma-fehler">{fehler}</p>}
              {kel.problem && <p className="farbe-bad ma-fehler">{kel.problem}</p>}
              {hinweis && <p className="ma-hinweiszeile" role="status">{hinweis}</p>}
              {hinweiseAndere.map((h) => (
                <button key={h.id} type="button" className="ma-chip" onClick={() => wechseln(h.gespraech)}>
                  {`${h.rolle === 'briefing' ? 'Tagesbriefing' : 'Wiedervorlagen'} · ${h.titel}`}
                </button>
              ))}
              {s && nachrichten.length === 0 && (
                <div className="ma-leer">
                  <Figur stimmung={stimmung} zentriert folgen still={office} className="ma-leer-figur" />
                  <h3>{`${begruessung(new Date().getHours())}, ich bin Kel.`}</h3>
                  <p>Woran soll ich mitarbeiten? Sag mir, was ich tun oder mir merken soll – oder tippe <kbd>/</kbd> für Befehle. Bevor etwas nach außen geht, zeige ich dir eine Vorschau und warte auf dein Ja.</p>
                  <div className="ma-startkarten">
                    {STARTKARTEN.map(([satz, tipp]) => (
                      <button key={satz} type="button" disabled={beschaeftigt || !modell} onClick={() => festSenden(satz)}>
                        <b>{satz}</b> <small>{tipp}</small>
                      </button>
                    ))}
                  </div>
                </div>
              )}
              {nachrichten.map(zeileFuer)}
              {lauf ? (
                <Laufkarte lauf={lauf} canDecide={kel.canDecide === true} onDecided={neuLaden} />
              ) : arbeitet && nachrichten.length > 0 ? (
                spur.length ? (
                  <Taetigkeitsanzeige schluessel={`job-${gespraech}-${s?.activeJobId ?? ''}`} spur={spur} />
                ) : (
                  <div className="ma-tippt" aria-label="Kel arbeitet"><span /><span /><span /></div>
                )
              ) : null}
              <Dokumentliste gespraech={gespraech} dokumente={liste<Arbeitsdokument>(s?.dokumente)} ablaeufe={liste<Arbeitsplan>(s?.ablaeufe)}
                modell={modell} neuLaden={neuLaden} senden={festSenden} importAnfrage={importAnfrage} />
              {auftraege.filter((j) => !gezeigteAuftraege.has(j.id) && auftragskarteZeigen(j)).map((j) => (
                <Auftragskarte key={j.id} auftrag={j} gespraech={gespraech} aktualisieren={() => void laden()} />
              ))}
              {laenge.banner && (
                <div className="ma-laengenbanner" role="note">
                  <p>{laenge.banner}</p>
                  <button type="button" className="knopf" onClick={() => festSenden(ZUSAMMENFASSEN)}> Zusammenfassen und weitermachen</button>
                  <button type="button" className="knopf" onClick={neuesGespraech}> Neues Gespräch</button>
                </div>
              )}
              <div ref={ende} />
            </div>
          </Linkbereich>
        </LivestandKontext.Provider>
      </div>

      <form className="ma-komponist" data-multiline={(komponist.current?.offsetHeight ?? 0) > 40 || undefined}
        onSubmit={(e) => { e.preventDefault(); if (abbruchknopf) abbrechen(); else absenden(); }}>
        {bezug && !bezugGleich(bezug, themenmail) && <Mailbezugkarte bezug={bezug} kompakt onEntfernen={() => setBezug(null)} />}
        {dateien.length > 0 && (
          <ul className="ma-dateien">
            {dateien.map((d) => (
              <li key={d.name}>
                <Icon name="file-text" /> {d.name} <small>{groesseKb(d.text)}</small>
                <button type="button" className="knopf" aria-label={`${d.name} entfernen`}
                  onClick={() => setDateienJe((m) => new Map(m).set(gespraech, (m.get(gespraech) ?? []).filter((x) => x !== d)))}><Icon name="x" /></button>
              </li>
            ))}
          </ul>
        )}
        {befehle.length > 0 && (
          <ul role="listbox" aria-label="Befehle" className="ma-befehle">
            {befehle.map((b, i) => (
              <li key={b.befehl} role="option" aria-selected={i === markiert} onMouseDown={(e) => { e.preventDefault(); einsetzen(b.satz); }}>
                <code>{b.befehl}</code> {b.titel}
              </li>
            ))}
          </ul>
        )}
        <div className="ma-eingabezeile">
          <div className="kelvo-menue-ort">
            <button type="button" className="knopf" aria-label="Hinzufügen" aria-expanded={menue === 'plus'} onClick={() => setMenue((m) => (m === 'plus' ? null : 'plus'))}><Icon name="plus" /></button>
            {menue === 'plus' && (
              <div role="menu" className="ma-menue">
                {auswahl && !bezug && <button type="button" role="menuitem" onClick={mailEinbeziehen}>Geöffnete Mail einbeziehen</button>}
                <button type="button" role="menuitem" onClick={alsThema}>Mail als eigenes Thema</button>
                <button type="button" role="menuitem" onClick={() => { setMenue(null); setImportAnfrage((n) => n + 1); }}>Dokument hinzufügen</button>
                <button type="button" role="menuitem" onClick={() => einsetzen('/')}>Befehle anzeigen</button>
              </div>
            )}
          </div>
          <textarea ref={komponist} aria-label="Nachricht an Kel" rows={1} maxLength={KOMPONIST_GRENZE} value={text}
            placeholder={wartend > 0 ? 'Weitere Nachricht einreihen (Enter) …' : 'Frag Kel oder tippe / für Befehle …'}
            onChange={(e) => setText(e.target.value)} onKeyDown={tasten} onPaste={einfuegen} />
          {abbruchknopf ? (
            <button type="submit" className="knopf" data-tip="Laufende Aufträge abbrechen" disabled={abbrechend}>{abbrechend ? 'Wird abgebrochen …' : 'Abbrechen'}</button>
          ) : (
            <button type="submit" className="knopf primaer" data-tip={wartend > 0 ? 'Nachricht einreihen (Enter)' : 'Senden (Enter)'} disabled={!kannSenden}>
              {wartend > 0 ? 'Einreihen' : 'Senden'}
            </button>
          )}
        </div>
        {archiviert ? <small> Dieses Gespräch ist archiviert</small> : s && !modell ? <small> Ohne verbundene KI kann Kel nicht antworten</small> : null}
      </form>
    </section>
  );
}

