// The chat with Kel: one conversation at a time, its messages with their
// approval cards and job cards, and a composer with slash commands, a mail
// reference and pasted text files. Everything shown comes from
// `agent_stand`; every change goes through a command.

import { type ClipboardEvent, type KeyboardEvent, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { api, fehlerText } from '../api/client';
import { Linkbereich } from '../komponenten/Linkpruefung';
import { mailAusAntwort } from '../mail/speicher';
import { LivestandKontext } from './Antwortinhalt';
import { Auftragskarte } from './Auftragskarte';
import { Chatkopf } from './Chatkopf';
import { useChatzustand } from './chatzustand';
import {
  ALS_DATEI,
  arbeitetGerade,
  arbeitsstimmung,
  auftragDerNachricht,
  auftragskarteZeigen,
  begruessung,
  gelesenLaden,
  gelesenSpeichern,
  gespraechslaenge,
  LAYOUT_SCHLUESSEL,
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
import { Gespraechsliste } from './Gespraechsliste';
import { type KelServerstand, Laufkarte, Serverbanner, Taetigkeitsanzeige, useServerlauf } from './Laufkarte';
import type { Taetigkeit } from './lauf';
import { livetafel } from './Livetafeln';
import { chatstand, meldungstext, neuestesElement, type Plannotiz, type Signale } from './signale';
import { Komponist } from './Komponist';
import { Mailbezugkarte } from './Mailbezugkarte';
import { Nachrichtenzeile, type Zeilenlage } from './Nachrichtenzeile';
import { type Auftrag, liste, type Themenkarte, zahl } from './stand';
import { alsDateiEinfuegen, type Textdatei, textdateiMachen } from './tafeln';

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

  const { stand, laden, beschleunigen, zuruecksetzen } = useChatzustand(gespraechRef, gespraech, offen, setFehler);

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
    zuruecksetzen();
    setErsteLetzte(null);
    setBezug(uebergabe);
    setHinweis('');
    void laden();
  }, [laden, zuruecksetzen]);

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
  const zeilen: Zeilenlage = {
    s, gespraech, nachrichten, aktionen, ersteLetzte, letzteZusammenfassung, neuesteKel, auftragVon, letzteAuftragsnachricht,
    themenmail, arbeitet, freigabeWartet, bedienbar, antwortweg, laden, festSenden, wechseln,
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
      <Chatkopf s={s} zeile={zeile} titel={titel} karten={karten} laenge={laenge} listeOffen={listeOffen} setListeOffen={setListeOffen}
        menue={menue} setMenue={setMenue} beschaeftigt={beschaeftigt} detached={detached} layout={layout} angeheftet={angeheftet}
        festSenden={festSenden} neuesGespraech={neuesGespraech} verlaufKopieren={verlaufKopieren} layoutWechseln={layoutWechseln}
        anheften={anheften} abgeben={abgeben} schliessen={schliessen} />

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
              {nachrichten.map((n) => <Nachrichtenzeile key={n.id} n={n} z={zeilen} />)}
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

      <Komponist komponist={komponist} s={s} gespraech={gespraech} text={text} setText={setText} bezug={bezug} setBezug={setBezug}
        themenmail={themenmail} auswahl={auswahl} dateien={dateien} setDateienJe={setDateienJe} befehle={befehle} markiert={markiert}
        menue={menue} setMenue={setMenue} setImportAnfrage={setImportAnfrage} wartend={wartend} modell={modell} archiviert={archiviert}
        kannSenden={kannSenden} abbruchknopf={abbruchknopf} abbrechend={abbrechend} einsetzen={einsetzen} absenden={absenden}
        abbrechen={abbrechen} mailEinbeziehen={mailEinbeziehen} alsThema={alsThema} tasten={tasten} einfuegen={einfuegen} />
    </section>
  );
}

