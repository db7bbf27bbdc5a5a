// The mail page: folder list, mail list and reading pane side by side. It
// owns the open folder's list, the open mail, the optimistic actions on
// mails with their undo, and the outbox view.
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { api, fehlerText } from '../api/client';
import { anhangBearbeiten, anhangOeffnen } from '../api/oeffnen';
import { KONTO_TRENNER, POSTAUSGANG_WAHL, kombinierterSchluessel, zerlegeOrdner, type Mail } from '../api/hilfen';
import { Bestaetigungsdialog } from '../komponenten/Bestaetigungsdialog';
import { Linkbereich } from '../komponenten/Linkpruefung';
import { Spaltengriff } from '../komponenten/Widgets';
import { fensterPfad } from '../api/fensterart';
import { Assistenzleiste } from '../assistent/Assistenzleiste';
import { assistentAn, gespeicherteBreite, schreiben, useSpeicher } from '../speicher/speicher';
import { MailDragController, type Ziehgut } from './bausteine';
import { Listensuchfeld, useListensuche } from './Listensuche';
import { Lesebereich } from './Lesebereich';
import { sortierung } from './liste';
import { Nachrichtenliste, type Aktionen } from './Nachrichtenliste';
import { useNotiz } from './notiz';
import type { Spamfrage } from '../spam/ablauf';
import type { Aktion } from '../spam/relais';
import { Ordnerleiste } from './Ordnerleiste';
import {
  MINDESTENS, Nachzieher, Rueckgaengig, mailAusAntwort, nachrichtenspeicher, ordnerZaehler, ordnerZaehlerHeben, seitenLaden, zugZuruecknehmen,
  type Ordner,
} from './speicher';
import { Postausgangsansicht } from './Postausgang';
import { Antwortfenster, type Antwortfund } from './Antwortfenster';
import { Dokumentbetrachter } from '../dokumente/Dokumentbetrachter';
import type { Quelle } from '../dokumente/betrachter';
import { useBeitraege } from '../plugins/beitraege';
import './mail.css';

const LADEFEHLER = 'Die Nachrichten liessen sich nicht laden.';
export const ENDGUELTIG_TITEL = 'Endgültig löschen?';
export const ENDGUELTIG_TEXT = 'Fenra Kelvo kennt den Papierkorb dieses Postfachs noch nicht. Die Nachricht wird beim Anbieter endgültig gelöscht.';

export interface NachrichtenansichtProps {
  ordnerKey: string | null;
  setOrdnerKey: (k: string | null) => void;
  mailKey: string | null;
  setMailKey: (k: string | null) => void;
  onCompose: (mailId: string | null, konto: string | null, modus: string, adresse?: string) => void;
  /** Opens a reply to the mail with the given text. */
  onEntwerfen?: (mailId: string, konto: string | null, text: string) => void;
  stand: number;
}


function imEingabefeld(t: EventTarget | null): boolean {
  const el = t as HTMLElement | null;
  return !!el && !!el.tagName && (['INPUT', 'TEXTAREA', 'SELECT'].includes(el.tagName) || el.isContentEditable);
}

export function Nachrichtenansicht(p: NachrichtenansichtProps) {
  const cache = nachrichtenspeicher();
  useSyncExternalStore(cache.abonnieren, cache.version);
  const zaehler = useSpeicher(ordnerZaehler);
  // The rows belong to the folder they were loaded for: in the render after a folder change,
  // before its load begins, the last folder's rows or emptiness must not show as this folder's.
  const [listeStand, setListeStand] = useState<{ key: string | null; mails: Mail[] | undefined }>({ key: null, mails: undefined });
  const liste = listeStand.key === (p.ordnerKey ?? null) ? listeStand.mails : undefined;
  const setListe = useCallback((f: (l: Mail[] | undefined) => Mail[] | undefined) => setListeStand((s) => ({ key: s.key, mails: f(s.mails) })), []);
  const [betrachtet, setBetrachtet] = useState<Quelle | null>(null);
  // The plugins' entries of a mail's context menu.
  const mailBeitraege = useBeitraege('mail-kontext');
  const [total, setTotal] = useState<number | undefined>(undefined);
  const [notiz, setNotiz, notizLoeschen] = useNotiz();
  const [mehrLaeuft, setMehrLaeuft] = useState(false);
  const [offen, setOffen] = useState<Mail | undefined>(undefined);
  const [offenFehler, setOffenFehler] = useState('');
  const [listenRunde, setListenRunde] = useState(0);
  const [farben, setFarben] = useState<{ name: string; farbe: string | null }[]>([]);
  const [eigene, setEigene] = useState<string | null>(null);
  // Whether opening marks read is unknown until its setting answers; a mail
  // opened before that waits for the answer instead of a guess.
  const [klickLiest, setKlickLiest] = useState<boolean | null>(null);
  // The same for the open mail's answer, which may arrive in the same moment.
  const klickLiestJetzt = useRef<boolean | null>(null);
  const wartetAufKlickLiest = useRef<{ key: string; id: string; k: string | null } | null>(null);
  const [einschaetzung, setEinschaetzung] = useState<Set<string>>(new Set());
  const [entwurf, setEntwurf] = useState<Set<string>>(new Set());
  const [seite, setSeite] = useState(() => gespeicherteBreite('sideW', 246, 170, 520));
  const [listW, setListW] = useState(() => gespeicherteBreite('listW', 378, 260, 760));
  const [kiW, setKiW] = useState(() => gespeicherteBreite('kiW', 330, 260, 720));
  const assistent = useSpeicher(assistentAn);
  const [markerRunde, setMarkerRunde] = useState(0);
  const [antwortAuf, setAntwortAuf] = useState<{ id: string; konto: string | null; x: number; y: number } | null>(null);
  const [frage, setFrage] = useState<{ mails: Mail[]; nachbar: string | null; konto: string | null } | null>(null);
  const [sortDatum, setSortDatum] = useState(() => sortierung.lesen().feld === 'datum' && sortierung.lesen().ab);
  const [suchmodus, setSuchmodus] = useState(false);
  const generation = useRef(0);
  const rueck = useRef(new Rueckgaengig());
  const unterwegs = useRef(new Set<string>());
  const listeRef = useRef<Mail[] | undefined>(undefined);

  const { konto: ordnerKonto, id: ordnerId } = zerlegeOrdner(p.ordnerKey ?? '');
  // In search mode the hits are the list's rows, with all its actions.
  const suche = useListensuche(ordnerKonto ?? null, sortDatum, listenRunde);
  const zeilen = suchmodus ? suche.zeilen : liste;
  listeRef.current = zeilen;
  const istPostausgang = p.ordnerKey === POSTAUSGANG_WAHL;
  const ordnerListe = cache.ordnerVon(ordnerKonto);
  const ordner = ordnerListe?.find((o) => o.id === ordnerId);
  const rolle = ordner?.role ?? '';
  const titel = istPostausgang ? 'Postausgang' : !p.ordnerKey ? 'Postfach' : ordner?.name ?? (cache.ordnerGeholt ? 'Ordner' : 'Postfach');
  // A key that names no folder of its fetched account (an account just changed), or no key
  // while folders exist, waits for the folder list to choose one: no "Noch nichts hier" meanwhile.
  const ungewaehlt = !istPostausgang && (p.ordnerKey ? ordnerListe !== undefined && !ordner : cache.ordner.length > 0);

  const nachzieher = useRef(new Nachzieher((o, k) => {
    api.ordnerNachziehen(o, k).catch(() => {});
    setListenRunde((n) => n + 1);
  }));

  // Settings read at start and whenever `stand` changes.
  useEffect(() => {
    api.kategorieFarben().then((l: { name: string; farbe: string | null }[]) => setFarben(Array.isArray(l) ? l : []), () => setFarben([]));
    api.kontoAktuell().then((k: unknown) => setEigene(typeof k === 'string' ? k : null), () => setEigene(null));
    const merken = (an: boolean) => {
      klickLiestJetzt.current = an;
      setKlickLiest(an);
    };
    api.klickLiest().then((an: unknown) => merken(an !== false), () => merken(true));
  }, [p.stand]);

  // Another folder starts without the last one's notice.
  useEffect(() => setNotiz(''), [p.ordnerKey]);

  // The open folder's list. A change in the same folder while a load runs
  // waits for it and then loads once more, so that frequent sync passes
  // neither cancel each other nor a "load further" for ever.
  const laden = useRef<{ key: string; nochmal: boolean } | null>(null);
  const ziel = useRef<{ key: string; zahl: number } | null>(null);
  useEffect(() => {
    const key = istPostausgang ? undefined : p.ordnerKey;
    if (key && laden.current?.key === key) {
      laden.current.nochmal = true;
      return;
    }
    const gen = ++generation.current;
    laden.current = null;
    setMehrLaeuft(false);
    if (istPostausgang) return;
    setListeStand({ key: key ?? null, mails: key ? cache.nachrichten.get(key) : undefined });
    setTotal(key ? cache.messageTotals.get(key) : undefined);
    if (!key) {
      if (cache.ordnerGeholt) setListeStand({ key: null, mails: [] });
      return;
    }
    const gecacht = cache.nachrichten.get(key)?.length ?? 0;
    const gewuenscht = Math.max(gecacht, ziel.current?.key === key ? ziel.current.zahl : 0);
    laden.current = { key, nochmal: false };
    if (gewuenscht > gecacht) setMehrLaeuft(true);
    seitenLaden((f, k, o, l) => api.messagePage(f, k, o, l), ordnerId, ordnerKonto ?? null, gewuenscht, () => gen === generation.current)
      .then((r) => {
        if (!r) return;
        cache.nachrichten.set(key, r.mails);
        cache.messageTotals.set(key, r.total);
        setListeStand({ key, mails: r.mails });
        setTotal(r.total);
        // Clears an earlier load failure; an undo's report stays readable.
        notizLoeschen('ladefehler');
      }, (g) => {
        if (gen !== generation.current) return;
        if (gewuenscht > gecacht) setNotiz(`Weitere Nachrichten konnten nicht geladen werden. ${fehlerText(g)}`);
        else {
          setListeStand({ key, mails: [] });
          setNotiz(`${LADEFEHLER} ${fehlerText(g)}`, 'ladefehler');
        }
      })
      .finally(() => {
        if (gen !== generation.current) return;
        const nochmal = laden.current?.nochmal ?? false;
        laden.current = null;
        // A "load further" asked for during this load comes with the next one.
        if (ziel.current?.key === key && ziel.current.zahl <= gewuenscht) ziel.current = null;
        if (nochmal) setListenRunde((n) => n + 1);
        else setMehrLaeuft(false);
      });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [p.ordnerKey, p.stand, listenRunde, istPostausgang, cache.ordnerGeholt]);

  // Markers of the open folder.
  useEffect(() => {
    if (!p.ordnerKey || istPostausgang) return;
    api.assistVorhanden(ordnerId, ordnerKonto ?? null).then((l: string[]) => setEinschaetzung(new Set(l ?? [])), () => {});
    api.entwuerfeVorhanden(ordnerId, ordnerKonto ?? null).then((l: string[]) => setEntwurf(new Set(l ?? [])), () => {});
  }, [p.ordnerKey, zaehler, istPostausgang, ordnerId, ordnerKonto, markerRunde]);

  const mailTeile = (key: string) => zerlegeOrdner(key);
  const kontoVonMail = (m: Mail): string | null => (m.id.includes(KONTO_TRENNER) ? zerlegeOrdner(m.id).konto! : ordnerKonto ?? null);
  const bareId = (m: Mail) => zerlegeOrdner(m.id).id;
  const schluesselVon = (m: Mail) => (m.id.includes(KONTO_TRENNER) ? m.id : ordnerKonto ? kombinierterSchluessel(ordnerKonto, m.id) : m.id);

  // Opening a mail. Only the opening itself may mark it read: the same mail
  // fetched again after a change keeps what the user set ("Als ungelesen
  // markieren" stands until the mail is opened again).
  const oeffnung = useRef<{ key: string | null; geprueft: boolean }>({ key: null, geprueft: false });
  useEffect(() => {
    setOffenFehler('');
    const key = p.mailKey;
    if (oeffnung.current.key !== key) oeffnung.current = { key, geprueft: false };
    setOffen(key ? cache.details.get(key) : undefined);
    if (!key || istPostausgang) return;
    let weg = false;
    const { konto, id } = mailTeile(key);
    const k = konto ?? ordnerKonto ?? null;
    api.message(id, k).then((m: Record<string, unknown> | null) => {
      if (weg) return;
      if (!m) {
        setOffen(undefined);
        setOffenFehler('Diese Nachricht gibt es nicht mehr.');
        return;
      }
      const mail = mailAusAntwort(m);
      cache.detailSetzen(key, mail);
      setOffen(mail);
      if (oeffnung.current.geprueft) return;
      oeffnung.current.geprueft = true;
      if (mail.unread && klickLiestJetzt.current === null) {
        wartetAufKlickLiest.current = { key, id, k };
      } else if (mail.unread && klickLiestJetzt.current) {
        alsGelesenGeoeffnet(id, k);
        setOffen({ ...mail, unread: false });
      }
    }, (g: unknown) => {
      if (!weg) setOffenFehler(`Die Nachricht liess sich nicht öffnen. ${fehlerText(g)}`);
    });
    return () => {
      weg = true;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [p.mailKey, p.stand]);

  useEffect(() => {
    const w = wartetAufKlickLiest.current;
    if (klickLiest === null || !w) return;
    wartetAufKlickLiest.current = null;
    if (klickLiest && w.key === p.mailKey) alsGelesenGeoeffnet(w.id, w.k);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [klickLiest]);

  function alsGelesenGeoeffnet(id: string, k: string | null) {
    api.gelesen(id, k, true).catch(() => {});
    ungelesenSetzen(id, false);
    ordnerZaehlerHeben();
  }

  const listeAendern = (f: (l: Mail[]) => Mail[]) => {
    const key = p.ordnerKey;
    if (key && cache.nachrichten.has(key)) cache.nachrichten.set(key, f(cache.nachrichten.get(key)!));
    setListe((l) => (l ? f(l) : l));
  };
  const mailAendern = (id: string, aenderung: Partial<Mail>) => {
    listeAendern((l) => l.map((m) => (m.id === id ? { ...m, ...aenderung } : m)));
    setOffen((o) => (o && (o.id === id || bareId(o) === id) ? { ...o, ...aenderung } : o));
    for (const [k, d] of cache.details) if (d.id === id) cache.details.set(k, { ...d, ...aenderung });
  };
  function ungelesenSetzen(id: string, unread: boolean) {
    mailAendern(id, { unread });
  }

  const umschalten = async <T,>(m: Mail, feld: 'unread' | 'starred' | 'kategorien', alt: T, neu: T, senden: (wert: T) => Promise<unknown>, fehler: string, label: string) => {
    const runde = rueck.current.rundeNehmen();
    mailAendern(m.id, { [feld]: neu } as Partial<Mail>);
    if (feld === 'unread') ordnerZaehlerHeben();
    try {
      await senden(neu);
      rueck.current.push(label, runde, async () => {
        mailAendern(m.id, { [feld]: alt } as Partial<Mail>);
        await senden(alt);
        if (feld === 'unread') ordnerZaehlerHeben();
      });
    } catch (g) {
      mailAendern(m.id, { [feld]: alt } as Partial<Mail>);
      setNotiz(`${fehler} ${fehlerText(g)}`);
    }
  };

  const entfernen = (konto: string | null, id: string, ziel: string | null) => {
    const gleich = (k: string) => (zerlegeOrdner(k).konto ?? null)?.toLowerCase() === (konto ?? null)?.toLowerCase() || (!zerlegeOrdner(k).konto && !konto);
    for (const [k, l] of [...cache.nachrichten]) {
      if (!gleich(k)) continue;
      if (ziel !== null && zerlegeOrdner(k).id === ziel) {
        cache.nachrichten.delete(k);
        cache.messageTotals.delete(k);
        continue;
      }
      const rest = l.filter((m) => m.id !== id);
      if (rest.length !== l.length) {
        cache.nachrichten.set(k, rest);
        cache.messageTotals.set(k, Math.max(0, (cache.messageTotals.get(k) ?? 0) - (l.length - rest.length)));
      }
    }
    suche.entfernen([id]);
    setListe((l) => {
      if (!l || !l.some((m) => m.id === id)) return l;
      setTotal((t) => (t === undefined ? t : Math.max(0, t - 1)));
      return l.filter((m) => m.id !== id);
    });
  };

  const verschieben = async (m: Mail, ziel: string) => {
    const konto = kontoVonMail(m);
    const id = bareId(m);
    const flug = `${konto ?? cache.konto ?? ''}${KONTO_TRENNER}${id}`;
    const quelle = m.herkunft || ordnerId;
    if (unterwegs.current.has(flug) || ziel === quelle) return;
    unterwegs.current.add(flug);
    const runde = rueck.current.rundeNehmen();
    try {
      const marke = await api.verschieben(id, konto, ziel);
      entfernen(konto, m.id, ziel);
      if (p.mailKey && (p.mailKey === schluesselVon(m))) p.setMailKey(null);
      ordnerZaehlerHeben();
      const zielName = cache.ordnerVon(konto ?? ordnerKonto)?.find((o) => o.id === ziel)?.name ?? ziel;
      rueck.current.push('Verschieben', runde, () => zugZuruecknehmen(api as never, { marke, konto, quelle, id, ziel: zielName }, (o, k) => nachzieher.current.nachziehen(o, k), () => { setListenRunde((n) => n + 1); ordnerZaehlerHeben(); }));
    } catch (g) {
      setNotiz(`Verschieben ging nicht. ${fehlerText(g)}`);
    } finally {
      unterwegs.current.delete(flug);
    }
  };

  // One mail into the trash with its undo entry; the promise fails with the core's text.
  const einLoeschen = async (m: Mail, nachbar: string | null, label: string, runde: number) => {
    const konto = kontoVonMail(m);
    const id = bareId(m);
    const quelle = m.herkunft || ordnerId;
    const marke: string | null = await api.loeschen(id, konto);
    entfernen(konto, m.id, null);
    if (p.mailKey === schluesselVon(m)) {
      const n = nachbar ? listeRef.current?.find((x) => x.id === nachbar) : undefined;
      p.setMailKey(n ? schluesselVon(n) : null);
    }
    ordnerZaehlerHeben();
    rueck.current.push(label, runde, () => zugZuruecknehmen(api as never, { marke, konto, quelle, id }, (o, k) => nachzieher.current.nachziehen(o, k), () => { setListenRunde((n) => n + 1); ordnerZaehlerHeben(); }));
  };

  const loeschenJetzt = (mails: Mail[], nachbar: string | null, label = 'Löschen') => {
    const runde = rueck.current.rundeNehmen();
    for (const m of mails) einLoeschen(m, nachbar, label, runde).catch((g: unknown) => setNotiz(`Löschen ging nicht. ${fehlerText(g)}`));
  };

  // A relay report: the main window's relay dialog answers the question.
  const spamFragen = (m: Mail, aktion: Aktion, vertrag: number | null) => {
    const konto = kontoVonMail(m);
    const id = bareId(m);
    const detail: Spamfrage = {
      key: JSON.stringify([konto ?? '', id, aktion]), sender: m.email, action: aktion, id, konto, vertrag,
      // Without a known trash a delete would be for good: the report then leaves the mail where it is.
      aufraeumen: () => (cache.kenntPapierkorb(konto)
        ? einLoeschen(m, listeRef.current ? aktionenFuer(konto, ordnerId).nachbar(m.id) : null, 'In den Papierkorb nach Spam-Meldung', rueck.current.rundeNehmen())
        : Promise.reject(new Error('Der Papierkorb dieses Postfachs ist noch nicht bekannt.'))),
      ausfuehren: () => api.smtpMailFeedback(id, aktion, konto),
    };
    window.dispatchEvent(new CustomEvent('tarvex-spam-frage', { detail }));
  };

  // Without a known trash folder a delete is for good: ask first.
  const loeschen = (mails: Mail[], nachbar: string | null) => {
    if (mails.length === 0) return;
    const ohne = mails.find((m) => !cache.kenntPapierkorb(kontoVonMail(m)));
    if (ohne) setFrage({ mails, nachbar, konto: kontoVonMail(ohne) });
    else loeschenJetzt(mails, nachbar);
  };

  const fensterOeffnen = (m: Mail) => {
    const konto = kontoVonMail(m);
    api.fensterOeffnen(fensterPfad('mail', { id: bareId(m), konto }), m.subject, 'mail').catch((g: unknown) => setNotiz(fehlerText(g)));
    if (m.unread) {
      ungelesenSetzen(m.id, false);
      ordnerZaehlerHeben();
    }
  };

  const aktionenFuer = (konto: string | null, hier: string): Aktionen => ({
    pluginKonto: () => konto ?? cache.konto,
    mailBeitraege: () => mailBeitraege,
    nachbar: (id) => {
      const l = listeRef.current ?? [];
      const i = l.findIndex((m) => m.id === id || bareId(m) === id);
      return l[i + 1]?.id ?? l[i - 1]?.id ?? null;
    },
    ordner: () => cache.ordnerVon(konto),
    hierOrdner: () => hier,
    kategorien: () => farben,
    onGelesen: (m, gelesen) => void umschalten(m, 'unread', m.unread, !gelesen, (w) => api.gelesen(bareId(m), kontoVonMail(m), !w),
      gelesen ? 'Als gelesen markieren ging nicht.' : 'Als ungelesen markieren ging nicht.', gelesen ? 'Als gelesen markieren' : 'Als ungelesen markieren'),
    onMarkiert: (m, an) => void umschalten(m, 'starred', m.starred, an, (w) => api.markiert(bareId(m), kontoVonMail(m), w),
      'Das Markieren ging nicht.', an ? 'Markieren' : 'Markierung lösen'),
    onKategorien: (m, l) => void umschalten(m, 'kategorien', m.kategorien, l, (w) => api.kategorienSetzen(bareId(m), kontoVonMail(m), w),
      'Die Kategorien liessen sich nicht setzen.', 'Kategorien setzen'),
    onVerschieben: (m, ziel) => void verschieben(m, ziel),
    onLoeschen: loeschen,
    onRegel: (m, o: Ordner) => {
      const name = `Von ${m.email} nach ${o.name}`;
      api.regelAnlegen(kontoVonMail(m), name, m.email, o.id, null).then(
        () => setNotiz(`Regel angelegt: „${name}“ — sie greift ab jetzt für neue Post, auch in Outlook sichtbar.`),
        (g: unknown) => setNotiz(`Die Regel liess sich nicht anlegen. ${fehlerText(g)}`));
    },
    onAntworten: (m, modus) => p.onCompose(bareId(m), kontoVonMail(m), modus),
    onSpam: spamFragen,
    onFenster: fensterOeffnen,
    onAntwortZeigen: (m, x, y) => setAntwortAuf({ id: bareId(m), konto: kontoVonMail(m), x, y }),
  });
  const aktionen = aktionenFuer(ordnerKonto ?? null, ordnerId);
  const farbTabelle = useMemo(() => Object.fromEntries(farben.map((f) => [f.name, f.farbe])), [farben]);

  // Ctrl+Z outside fields undoes the newest entry.
  useEffect(() => {
    const taste = (e: KeyboardEvent) => {
      if (!(e.ctrlKey || e.metaKey) || e.shiftKey || e.key.toLowerCase() !== 'z' || imEingabefeld(e.target) || imEingabefeld(document.activeElement)) return;
      if (rueck.current.stapel.length === 0) return;
      e.preventDefault();
      void rueck.current.zuruecknehmen(setNotiz);
    };
    window.addEventListener('keydown', taste);
    return () => window.removeEventListener('keydown', taste);
  }, []);

  // Further mails come with the next load of the list, which keeps them over
  // every later reload of the folder.
  const mehrLaden = useCallback(() => {
    const key = p.ordnerKey;
    const l = listeRef.current;
    if (!key || istPostausgang || mehrLaeuft || total === undefined || !l || l.length >= total) return;
    ziel.current = { key, zahl: l.length + MINDESTENS };
    setMehrLaeuft(true);
    setListenRunde((n) => n + 1);
  }, [p.ordnerKey, istPostausgang, mehrLaeuft, total]);

  const controller = useMemo(() => new MailDragController(() => {}), []);
  controller.setMove((items: Ziehgut[], ziel) => {
    for (const it of items) {
      const m = listeRef.current?.find((x) => x.id === it.mail.id);
      if (m) void verschieben(m, ziel.id);
    }
  });

  const waehlen = (k: string | null) => {
    p.setOrdnerKey(k);
    p.setMailKey(null);
  };
  const offenId = p.mailKey ? (ordnerKonto && p.mailKey.includes(KONTO_TRENNER) ? zerlegeOrdner(p.mailKey).id : p.mailKey) : null;
  const empfaenger = rolle === 'sent' || rolle === 'drafts';
  const offenKonto = p.mailKey ? (zerlegeOrdner(p.mailKey).konto ?? ordnerKonto ?? null) : null;

  return (
    <div className="kp-mailansicht">
      <Ordnerleiste aktiv={p.ordnerKey} waehlen={waehlen} neueNachricht={() => p.onCompose(null, null, 'neu')} breite={seite} zaehler={zaehler + p.stand} hervorheben={!suchmodus} controller={controller} />
      <Spaltengriff breite={seite} min={170} max={520} onBreite={(b) => { setSeite(b); schreiben('tarvex.sideW', String(b)); }} />
      {istPostausgang ? (
        <Postausgangsansicht stand={p.stand} breite={listW} />
      ) : (
        <>
          <Nachrichtenliste offenId={offenId} onOeffnen={(m) => p.setMailKey(schluesselVon(m))} mails={zeilen} titel={suchmodus ? 'Suche' : titel} breite={listW}
            laedt={suchmodus ? suche.laeuft : liste === undefined || ungewaehlt} notiz={suchmodus ? suche.fehler || notiz : notiz} empfaenger={empfaenger} aktionen={aktionen}
            sucheAn={suchmodus} onSuche={() => { setSuchmodus((an) => !an); p.setMailKey(null); }}
            kopf={suchmodus ? <Listensuchfeld suche={suche} /> : undefined} zaehlTextVorgabe={suchmodus ? suche.zaehltext : undefined}
            farben={farbTabelle} mitEinschaetzung={einschaetzung} mitEntwurf={entwurf}
            onSortierung={setSortDatum} total={suchmodus ? undefined : total} onMehr={suchmodus ? undefined : mehrLaden} mehrLaeuft={mehrLaeuft}
            onZiehen={(e, mails) => controller.begin(e, mails.map((m) => ({ account: kontoVonMail(m) ?? cache.konto ?? '', folder: m.herkunft || ordnerId, mail: { id: m.id } })))}
            onZiehenEnde={() => controller.end()} />
          <Spaltengriff breite={listW} min={260} max={760} onBreite={(b) => { setListW(b); schreiben('tarvex.listW', String(b)); }} />
          <div className="kp-rechts">
            {offen ? (
              <Linkbereich schluessel={offen.id}>
              <Lesebereich mail={offen} konto={offenKonto} eigene={eigene} entwuerfe={rolle === 'drafts'} aktionen={aktionen}
                onAntworten={(modus) => p.onCompose(bareId(offen), offenKonto, modus)}
                onWeiterschreiben={() => p.onCompose(bareId(offen), offenKonto, 'entwurf')}
                onFenster={() => fensterOeffnen(offen)}
                onMailAn={(adresse) => p.onCompose(null, offenKonto, 'antwort', adresse)}
                onAnhangOeffnen={(a) => anhangOeffnen(bareId(offen), offenKonto, a.id, a.name)}
                onAnhangBearbeiten={(a) => anhangBearbeiten(bareId(offen), offenKonto, a.id, a.name)}
                onAnhangAnsehen={(a) => setBetrachtet({ art: 'anhang', id: bareId(offen), konto: offenKonto, anhang: a.id, name: a.name })}
                onAnhangAblegen={(a, ordner, name, ueber) => api.anhangAblegen(bareId(offen), offenKonto, a.id, a.name, ordner, name, ueber)} />
              {betrachtet && <Dokumentbetrachter quelle={betrachtet} onSchliessen={() => setBetrachtet(null)} />}
              </Linkbereich>
            ) : offenFehler ? (
              <div className="leerzustand" role="alert">{offenFehler}</div>
            ) : p.mailKey ? (
              <div className="leerzustand">Wird geladen …</div>
            ) : (
              <div className="leerzustand">Keine Nachricht ausgewählt.</div>
            )}
          </div>
          {assistent && (
            <>
              <Spaltengriff rechts breite={kiW} min={260} max={720} onBreite={(b) => { setKiW(b); schreiben('tarvex.kiW', String(b)); }} />
              <Assistenzleiste mail={offen ? { id: bareId(offen), email: offen.email } : null} konto={offenKonto} breite={kiW}
                onNeueEinschaetzung={() => setMarkerRunde((n) => n + 1)} onVermerkt={() => setMarkerRunde((n) => n + 1)}
                onEntwerfen={offen && p.onEntwerfen ? (text) => p.onEntwerfen?.(bareId(offen), offenKonto, text) : undefined} />
            </>
          )}
        </>
      )}
      {antwortAuf && (
        <Antwortfenster id={antwortAuf.id} konto={antwortAuf.konto} x={antwortAuf.x} y={antwortAuf.y} onSchliessen={() => setAntwortAuf(null)}
          onSpringen={(t: Antwortfund) => {
            // Another folder of the same mailbox opens first; the mail is then selected there.
            const k = antwortAuf.konto;
            p.setOrdnerKey(k ? kombinierterSchluessel(k, t.folder) : t.folder);
            p.setMailKey(k ? kombinierterSchluessel(k, t.id) : t.id);
          }} />
      )}
      {frage && (
        <Bestaetigungsdialog titel={ENDGUELTIG_TITEL} text={ENDGUELTIG_TEXT} bestaetigen="Endgültig löschen" gefahr
          onBestaetigen={() => { const f = frage; setFrage(null); loeschenJetzt(f.mails, f.nachbar); }}
          onAbbruch={() => setFrage(null)} />
      )}
    </div>
  );
}
