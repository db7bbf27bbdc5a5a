// The compose editor: a new mail, a reply, a reply to all, a forward or a
// continued draft. It floats above the main window or fills a window of its
// own; the core queues what it hands over ("Geht über den Postausgang").
import { useCallback, useEffect, useMemo, useRef, useState, type DragEvent, type KeyboardEvent as TastenEreignis, type PointerEvent } from 'react';
import { api, fehlerText, isLive } from '../api/client';
import { groesseText } from '../api/hilfen';
import { Dateiwaehler } from '../komponenten/Dateiwaehler';
import { htmlBereinigen } from '../komponenten/html';
import './mail.css';
import { Icon } from '../komponenten/Icon';
import { useEigenes } from '../komponenten/ladestand';
import { Linkwerkzeug } from '../komponenten/Linkwerkzeug';
import { adressen, adressenLernen, adressenVorladen } from '../moebel/adressen';
import { Diktierknopf } from '../moebel/Diktierknopf';
import { Empfaengerfeld } from '../moebel/Empfaengerfeld';
import { Formatleiste } from '../moebel/Formatleiste';
import { assistentAn, schalterAnWennAn, speicher, useSpeicher } from '../speicher/speicher';
import { fensterPfad } from '../api/fensterart';
import { absenderRegel, fernbildAusnahmen, hasDisclosureBlock, nachrichtSchluessel } from './bausteine';
import { Antwortvorschlaege, Betreffknopf, Umschreibleiste, useSchreibhilfe } from './Schreibhilfe';
import { anSchreibmarke } from './schreibhilfe';
import { Vorbehalt, useVorbehalt } from './Vorbehalt';
import {
  anhangAbweisung, absenderBeginn, absenderLabel, base64, empfaengerListe, empfaengerMitNamen, endHtml, fensterToken, fernbilderRuhen, fernbilderZurueck,
  antworttextHtml, gelernteAdressen, sendeKonto, standardSignatur, titelFuer, vorbelegen, zaehlung,
  type Bezugsmail, type EigenerAnhang, type Modus, type Signatur, type Startrecord,
} from './verfassen';

export interface VerfassenProps {
  onSchliessen: () => void;
  mailId?: string;
  konto?: string;
  modus?: Modus;
  eigenesFenster?: boolean;
  start?: Startrecord | null;
  an?: string;
  antwortText?: string;
}

interface Hinweis {
  enabled: boolean;
  html: string;
}
interface Lage {
  x: number;
  y: number;
  w: number;
  h: number;
}

export const vollbild = schalterAnWennAn('kp.verfassen.vollbild');
const composeLage = speicher<Lage | null>(
  'kp.composeLage',
  (t) => {
    try {
      const l = JSON.parse(t ?? '');
      return ['x', 'y', 'w', 'h'].every((k) => Number.isFinite(l?.[k])) ? l : null;
    } catch {
      return null;
    }
  },
  (w) => (w ? JSON.stringify(w) : null),
);

const ZITATE = '[data-kp-zitat], blockquote';
const BEISPIEL_AN = 'jonas.keller@beispiel.de, miriam.vogt@beispiel.de';

function schwebeLage(gemerkt: Lage | null): Lage {
  const bw = window.innerWidth;
  const bh = window.innerHeight;
  const grenzen = (w: number, h: number) => ({
    w: Math.min(Math.max(w, 520), bw * 0.96),
    h: Math.min(Math.max(h, 420), bh * 0.94),
  });
  if (gemerkt) return { x: gemerkt.x, y: gemerkt.y, ...grenzen(gemerkt.w, gemerkt.h) };
  const { w, h } = grenzen(Math.min(720, bw * 0.94), Math.min(640, bh * 0.88));
  return { x: bw - w - 20, y: bh - h - 44, w, h };
}

function bezugAus(m: Record<string, any>): Bezugsmail {
  const liste = (l: unknown) => (Array.isArray(l) ? l.filter((a) => a && typeof a.email === 'string') : []);
  return {
    id: String(m.id ?? ''),
    subject: String(m.subject ?? ''),
    fromLabel: String(m.fromLabel ?? ''),
    fromEmail: String(m.fromEmail ?? ''),
    receivedAt: Number(m.receivedAt ?? 0),
    html: typeof m.html === 'string' && m.html ? m.html : null,
    body: Array.isArray(m.body) ? m.body.map(String) : [],
    anListe: liste(m.anListe),
    ccListe: liste(m.ccListe),
  };
}

/** Whether the user's lasting remote-picture choice covers this message or its sender. */
function fernbilderErlaubt(konto: string, mailId: string, absender: string): boolean {
  if (!mailId) return false;
  const a = fernbildAusnahmen.lesen();
  return a.messages.includes(nachrichtSchluessel(konto || null, mailId)) || absenderRegel(a, absender) !== null;
}

/** The editor's text without the quote: whether the user wrote anything. */
function textVorZitat(feld: HTMLElement | null): string {
  if (!feld) return '';
  const kopie = feld.cloneNode(true) as HTMLElement;
  kopie.querySelectorAll(ZITATE).forEach((e) => e.remove());
  return (kopie.textContent ?? '').trim();
}

export function Verfassen({ onSchliessen, mailId = '', konto = '', modus = 'antwort', eigenesFenster = false, start = null, an: anVorgabe = '', antwortText = '' }: VerfassenProps) {
  const feld = useRef<HTMLDivElement>(null);
  const dateiEingabe = useRef<HTMLInputElement>(null);
  const [bezug, setBezug] = useState<Bezugsmail | null>(null);
  const [an, setAn] = useState(anVorgabe);
  const [cc, setCc] = useState('');
  const [bcc, setBcc] = useState('');
  const [ccZeigen, setCcZeigen] = useState(false);
  const [bccZeigen, setBccZeigen] = useState(false);
  const [betreff, setBetreff] = useState('');
  const [haupt, setHaupt] = useState<string | null>(null);
  const [von, setVon] = useState('');
  const [konten, setKonten] = useState<{ adresse: string; verbunden: boolean; protokoll: string }[]>([]);
  const [kelAuthored, setKelAuthored] = useState(false);
  const [hinweis, setHinweis] = useState<Hinweis | null>(null);
  const [hinweisFehler, setHinweisFehler] = useState('');
  const [signaturen, setSignaturen] = useState<Signatur[]>([]);
  const [signaturName, setSignaturName] = useState<string | null>(null);
  const [signaturGewaehlt, setSignaturGewaehlt] = useState(false);
  const [signaturOffen, setSignaturOffen] = useState(false);
  const [anhaenge, setAnhaenge] = useState<EigenerAnhang[]>([]);
  const [sendet, setSendet] = useState(false);
  const [speichert, setSpeichert] = useState(false);
  const [frage, setFrage] = useState(false);
  const [zitatZu, setZitatZu] = useState(false);
  const [hatZitat, setHatZitat] = useState(false);
  const [hatBlock, setHatBlock] = useState(false);
  const [fehler, setFehler] = useState('');
  const [zaehler, setZaehler] = useState(zaehlung(''));
  const [ziehen, setZiehen] = useState(0);
  const [waehler, setWaehler] = useState(false);
  const gross = useSpeicher(vollbild);
  const gemerkt = useSpeicher(composeLage);
  const [lage, setLage] = useState<Lage>(() => schwebeLage(gemerkt));
  const zu = useRef(false);
  const vorbehalt = useVorbehalt(setFehler);
  const assistent = useSpeicher(assistentAn);
  const [modell, setModell] = useState<boolean | null>(null);
  // The editor is typable at once: what the user changed before the start-up
  // answers arrived stays as it was.
  const eigenes = useEigenes<'von' | 'an' | 'cc' | 'bcc' | 'betreff' | 'text' | 'signatur' | 'anhaenge'>();

  const beiEingabe = useCallback(() => {
    const f = feld.current;
    if (!f) return;
    setZaehler(zaehlung(f.innerText ?? f.textContent ?? ''));
    setHatZitat(!!f.querySelector(ZITATE));
    setHatBlock(hasDisclosureBlock(f.innerHTML));
  }, []);
  const getippt = useCallback(() => {
    eigenes.merken('text');
    beiEingabe();
  }, [beiEingabe, eigenes]);
  const vomNutzer = <T,>(was: 'von' | 'an' | 'cc' | 'bcc' | 'betreff', setzen: (w: T) => void) => (w: T) => {
    eigenes.merken(was);
    setzen(w);
  };
  const vonWaehlen = vomNutzer('von', setVon);
  const anTippen = vomNutzer('an', setAn);
  const ccTippen = vomNutzer('cc', setCc);
  const bccTippen = vomNutzer('bcc', setBcc);
  const betreffTippen = vomNutzer('betreff', setBetreff);
  const signaturWaehlen = (name: string | null) => {
    eigenes.merken('signatur');
    setSignaturName(name);
    setSignaturGewaehlt(true);
  };
  const anhaengeAendern = (f: (l: EigenerAnhang[]) => EigenerAnhang[]) => {
    eigenes.merken('anhaenge');
    setAnhaenge(f);
  };

  // Remote pictures of a quoted mail stay inert unless the user lets that mail's pictures load.
  // `dahinter`: the user already wrote, so the prefill joins behind the text. `ohneFokus`: the
  // caret belongs elsewhere (a forward starts in "An").
  const anZeile = useRef<HTMLDivElement>(null);
  const koerperSetzen = useCallback((html: string, absender = '', dahinter = false, ohneFokus = false) => {
    const f = feld.current;
    if (!f) return;
    const rein = htmlBereinigen(html);
    const inhalt = fernbilderErlaubt(konto, mailId, absender) ? rein : fernbilderRuhen(rein);
    if (dahinter) {
      f.insertAdjacentHTML('beforeend', inhalt);
      beiEingabe();
      return;
    }
    f.innerHTML = inhalt;
    beiEingabe();
    if (html.trim() && !ohneFokus) {
      f.focus();
      const r = document.createRange();
      r.setStart(f, 0);
      r.collapse(true);
      const s = window.getSelection();
      s?.removeAllRanges();
      s?.addRange(r);
    }
  }, [beiEingabe, konto, mailId]);

  // Start-up, again whenever the reference mail or the mode changes.
  useEffect(() => {
    let weg = false;
    const marke = eigenes.marke();
    const frei = (was: Parameters<typeof eigenes.merken>[0]) => !eigenes.seit(marke, was);
    (async () => {
      const [aktuell, liste, sig] = await Promise.all([
        api.kontoAktuell().then((k: unknown) => (typeof k === 'string' && k ? k : null), () => null),
        api.konten().then((k: unknown) => (Array.isArray(k) ? k : []), () => []),
        api.signaturen().then((s: unknown) => (Array.isArray(s) ? (s as Signatur[]) : null), () => null),
      ]);
      if (weg) return;
      const kontenListe = liste.map((k: Record<string, unknown>) => ({ adresse: String(k.adresse ?? ''), verbunden: k.verbunden !== false, protokoll: String(k.protokoll ?? '') }));
      setHaupt(aktuell);
      setKonten(kontenListe);
      if (frei('von')) setVon(absenderBeginn(start, konto, kontenListe, aktuell));
      if (sig) setSignaturen(sig);
      if (start) {
        if (frei('an')) setAn(start.an ?? '');
        if (frei('cc')) setCc(start.cc ?? '');
        if (frei('bcc')) setBcc(start.bcc ?? '');
        if (start.cc) setCcZeigen(true);
        if (start.bcc) setBccZeigen(true);
        if (frei('betreff')) setBetreff(start.betreff ?? '');
        const mitgebracht = Array.isArray(start.anhaenge) ? start.anhaenge : [];
        setAnhaenge((l) => (frei('anhaenge') ? mitgebracht : [...mitgebracht, ...l]));
        if (start.kelAuthored) setKelAuthored(true);
        if (start.signatur !== undefined && frei('signatur')) {
          setSignaturName(start.signatur ?? null);
          setSignaturGewaehlt(true);
        }
        koerperSetzen(start.html ?? '', '', !frei('text'));
        if (start.uebernahme) vorbehalt.uebernehmen(start.uebernahme);
      }
      if (!mailId) return;
      let m: unknown;
      try {
        m = await api.message(mailId, konto);
      } catch {
        return; // the fields stay as they are
      }
      if (weg || !m || typeof m !== 'object') return;
      const b = bezugAus(m as Record<string, unknown>);
      setBezug(b);
      // A detached forward's window reserves the attachments anew; a handed-over mark is kept.
      if (modus === 'weiter' && !start?.uebernahme) vorbehalt.vorbereiten(mailId, konto);
      if (start) return;
      const v = vorbelegen(modus, b, aktuell, antwortText);
      if (v.betreff !== undefined && frei('betreff')) setBetreff(v.betreff);
      // A trailing separator shows every prefilled address as a finished entry.
      const fertig = (t: string) => (t ? `${t}, ` : '');
      if (v.an !== undefined && frei('an')) setAn(fertig(v.an));
      if (v.cc !== undefined && frei('cc')) {
        setCc(fertig(v.cc));
        setCcZeigen(true);
      }
      if (v.kelAuthored) setKelAuthored(true);
      if (v.ohneSignatur && frei('signatur')) {
        setSignaturName(null);
        setSignaturGewaehlt(true);
      }
      // A forward has nobody to write to yet: the caret waits in "An".
      const zuerstAn = modus === 'weiter' && !v.an && frei('an');
      if (v.html !== undefined) koerperSetzen(v.html, b.fromEmail, !frei('text'), zuerstAn);
      if (zuerstAn) anZeile.current?.querySelector('input')?.focus();
    })();
    return () => {
      weg = true;
    };
    // The record and the texts are read at start only.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [mailId, modus]);

  useEffect(() => {
    adressenVorladen();
    // A new mail's first field is its recipient: the caret starts in "An", as for a forward.
    if (!mailId && !start && !anVorgabe) anZeile.current?.querySelector('input')?.focus();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Whether a model is set up decides what the writing help offers.
  useEffect(() => {
    if (!assistent) return;
    let weg = false;
    api.hasModel().then((m: unknown) => !weg && setModell(m === true),
      (g: unknown) => !weg && setFehler(`Ob ein Modell eingerichtet ist, liess sich nicht feststellen: ${fehlerText(g)}`));
    return () => {
      weg = true;
    };
  }, [assistent]);
  const mitHilfe = useCallback(() => {
    setKelAuthored(true);
    getippt();
  }, [getippt]);
  const hilfe = useSchreibhilfe({
    feld, betreff, an: empfaengerListe(an).join(', '), konto: sendeKonto(von, haupt), onBetreff: betreffTippen, onGeschrieben: mitHilfe, onFehler: setFehler,
  });
  const vorschlagEinsetzen = (text: string) => {
    const f = feld.current;
    if (!f) return;
    const s = document.getSelection();
    anSchreibmarke(f, s && s.rangeCount > 0 ? s.getRangeAt(0) : null, antworttextHtml(text));
    mitHilfe();
  };

  // The default signature until the user chooses one.
  const antwortArt = !!mailId && modus !== 'entwurf';
  useEffect(() => {
    if (signaturGewaehlt) return;
    setSignaturName(standardSignatur(signaturen, von, antwortArt)?.name ?? null);
  }, [signaturen, von, antwortArt, signaturGewaehlt]);
  const signatur = useMemo(() => signaturen.find((s) => s.name === signaturName) ?? null, [signaturen, signaturName]);

  // The disclosure record of the sending address; older answers are dropped.
  const hinweisLauf = useRef(0);
  useEffect(() => {
    const lesen = () => {
      const nummer = ++hinweisLauf.current;
      api.kelMailDisclosure(von || undefined).then(
        (h: Hinweis) => {
          if (nummer !== hinweisLauf.current) return;
          setHinweis({ enabled: !!h?.enabled, html: String(h?.html ?? '') });
          setHinweisFehler('');
        },
        (g: unknown) => {
          if (nummer === hinweisLauf.current) setHinweisFehler(fehlerText(g));
        },
      );
    };
    lesen();
    window.addEventListener('kel-mail-disclosure-changed', lesen);
    window.addEventListener('focus', lesen);
    return () => {
      window.removeEventListener('kel-mail-disclosure-changed', lesen);
      window.removeEventListener('focus', lesen);
    };
  }, [von]);

  const schliessen = useCallback(() => {
    if (zu.current) return;
    zu.current = true;
    vorbehalt.freigeben();
    onSchliessen();
  }, [onSchliessen, vorbehalt]);

  const etwasDrin = () => !!(textVorZitat(feld.current) || an.trim() || cc.trim() || bcc.trim() || betreff.trim() || anhaenge.length);

  const abgeben = async (art: 'senden' | 'entwurf') => {
    if (sendet || speichert) return;
    if (kelAuthored && !hinweis) {
      setFehler(hinweisFehler || `Der Kel-Hinweis wird noch geladen. Bitte gleich noch einmal ${art === 'senden' ? 'senden' : 'speichern'}.`);
      return;
    }
    const d = kelAuthored && hinweis?.enabled ? hinweis.html : null;
    const html = endHtml(fernbilderZurueck(feld.current?.innerHTML ?? ''), d, signatur?.html ?? null);
    // A reply or reply to all threads under the answered mail; a forward does not. A continued
    // draft names itself: the core keeps the thread lines it was saved with.
    const antwortAuf = (modus === 'antwort' || modus === 'allen' || modus === 'entwurf') && mailId ? { id: mailId, konto } : null;
    const bekannt = adressen();
    const entwurf = { an: empfaengerMitNamen(an, bekannt), cc: empfaengerMitNamen(cc, bekannt), bcc: empfaengerListe(bcc), betreff, html, anhaenge, antwortAuf };
    const setzen = art === 'senden' ? setSendet : setSpeichert;
    setzen(true);
    setFehler('');
    try {
      const k = sendeKonto(von, haupt);
      const marke = vorbehalt.marke() ?? undefined;
      if (art === 'senden') await api.senden(entwurf, k, marke);
      else await api.entwurfSpeichern(entwurf, k, marke);
    } catch (g) {
      setzen(false);
      // The core names its store step ("Ablage: …"); the editor says only what is wrong.
      setFehler(fehlerText(g).replace(/^Ablage: /, ''));
      return;
    }
    if (art === 'senden') adressenLernen(gelernteAdressen(an, cc, bcc).map((email) => ({ email, name: '' })));
    if (modus === 'entwurf' && mailId) await api.loeschen(mailId, konto).catch(() => {});
    else if (art === 'senden' && bezug) {
      await api.beantwortet(mailId, konto, modus === 'weiter' ? 'weitergeleitet' : modus === 'allen' ? 'allen' : 'geantwortet').catch(() => {});
    }
    setzen(false);
    schliessen();
  };

  // Escape: close the question, ask, or close.
  const escape = useRef<(e: KeyboardEvent) => void>(() => {});
  escape.current = (e: KeyboardEvent) => {
    if (e.key !== 'Escape' || e.defaultPrevented || sendet || speichert) return;
    e.preventDefault();
    if (frage) setFrage(false);
    else if (etwasDrin()) setFrage(true);
    else schliessen();
  };
  useEffect(() => {
    const h = (e: KeyboardEvent) => escape.current(e);
    window.addEventListener('keydown', h);
    return () => window.removeEventListener('keydown', h);
  }, []);

  // The attachments travel in one call to the core, which takes 25 MB of them in all.
  const schonAngehaengt = () => anhaenge.reduce((n, a) => n + a.groesse, 0);
  const dateienNehmen = async (dateien: FileList | File[]) => {
    let schon = schonAngehaengt();
    for (const datei of Array.from(dateien)) {
      const abweisung = anhangAbweisung(datei.name, datei.size, schon);
      if (abweisung) {
        setFehler(abweisung);
        continue;
      }
      try {
        const daten = base64(new Uint8Array(await datei.arrayBuffer()));
        anhaengeAendern((a) => [...a, { name: datei.name, art: datei.type || 'application/octet-stream', daten, groesse: datei.size }]);
        schon += datei.size;
      } catch (g) {
        setFehler(`„${datei.name}“ liess sich nicht anhängen. ${fehlerText(g)}`);
      }
    }
  };
  const vonPlatte = async (pfade: string[]) => {
    setWaehler(false);
    let schon = schonAngehaengt();
    for (const pfad of pfade) {
      try {
        const a = await api.anhangVonPlatte(pfad);
        const abweisung = anhangAbweisung(String(a.name), Number(a.groesse), schon);
        if (abweisung) {
          setFehler(abweisung);
          continue;
        }
        anhaengeAendern((l) => [...l, { name: String(a.name), art: String(a.art), daten: String(a.daten), groesse: Number(a.groesse) }]);
        schon += Number(a.groesse);
      } catch (g) {
        setFehler(fehlerText(g));
      }
    }
  };
  const mitDateien = (e: DragEvent) => [...(e.dataTransfer?.types ?? [])].includes('Files');

  const abtrennen = async () => {
    const token = fensterToken();
    const rec: Startrecord = {
      mailId, konto, modus, an, cc, bcc, betreff, html: fernbilderZurueck(feld.current?.innerHTML ?? ''), von,
      signatur: signaturName, kelAuthored, anhaenge,
    };
    try {
      localStorage.setItem(`kp.fensterdraft.${token}`, JSON.stringify(rec));
    } catch {
      setFehler('Der Zwischenstand ist zu gross fürs Abtrennen — grosse Anhänge besser erst im neuen Fenster anhängen.');
      return;
    }
    try {
      await api.fensterOeffnen(fensterPfad('verfassen', { token }), betreff || 'Neue Nachricht', 'verfassen');
      schliessen();
    } catch (g) {
      localStorage.removeItem(`kp.fensterdraft.${token}`);
      setFehler(fehlerText(g));
    }
  };

  const ziehenBeginn = (e: PointerEvent<HTMLElement>) => {
    if (eigenesFenster || gross || (e.target as HTMLElement).closest('button')) return;
    const dx = e.clientX - lage.x;
    const dy = e.clientY - lage.y;
    const bewegen = (m: globalThis.PointerEvent) =>
      setLage((l) => ({ ...l, x: Math.min(Math.max(0, m.clientX - dx), window.innerWidth - 120), y: Math.min(Math.max(0, m.clientY - dy), window.innerHeight - 60) }));
    const ende = () => {
      window.removeEventListener('pointermove', bewegen);
      window.removeEventListener('pointerup', ende);
      setLage((l) => {
        composeLage.setzen(l);
        return l;
      });
    };
    window.addEventListener('pointermove', bewegen);
    window.addEventListener('pointerup', ende);
  };

  const betreffTaste = (e: TastenEreignis<HTMLInputElement>) => {
    if (e.key === 'Tab' && !e.shiftKey) {
      e.preventDefault();
      feld.current?.focus();
    }
  };

  const beschaeftigt = sendet || speichert;
  const gesperrt = beschaeftigt || !haupt;
  const stil = eigenesFenster
    ? { position: 'relative' as const, inset: 0, width: '100%', height: '100%' }
    : gross
      ? { position: 'fixed' as const, inset: 12 }
      : { position: 'fixed' as const, left: lage.x, top: lage.y, width: lage.w, height: lage.h, resize: 'both' as const, overflow: 'hidden' };
  const zeigeHinweis = kelAuthored && hinweis?.enabled && !hatBlock;

  return (
    <div
      className="verfassen"
      data-mail-composer=""
      role="dialog"
      aria-label={titelFuer(modus, bezug)}
      style={{ ...stil, display: 'flex', flexDirection: 'column', zIndex: 'var(--z-panel)' }}
      onDragEnter={(e) => mitDateien(e) && setZiehen((z) => z + 1)}
      onDragLeave={(e) => mitDateien(e) && setZiehen((z) => Math.max(0, z - 1))}
      onDragOver={(e) => mitDateien(e) && e.preventDefault()}
      onDrop={(e) => {
        if (!mitDateien(e)) return;
        e.preventDefault();
        setZiehen(0);
        dateienNehmen(e.dataTransfer.files);
      }}
      onMouseUp={(e) => {
        if (eigenesFenster || gross) return;
        const r = (e.currentTarget as HTMLElement).getBoundingClientRect();
        if (Math.abs(r.width - lage.w) > 1 || Math.abs(r.height - lage.h) > 1) {
          const neu = { ...lage, w: r.width, h: r.height };
          setLage(neu);
          composeLage.setzen(neu);
        }
      }}
    >
      <header className="verfassen-kopf" onPointerDown={ziehenBeginn}>
        <Icon name={modus === 'weiter' ? 'arrow-bend-up-right' : bezug ? 'arrow-bend-up-left' : 'pencil-simple'} />
        <div className="verfassen-titel">
          <b>{titelFuer(modus, bezug)}</b>
          <span className="klein">Geht über den Postausgang</span>
        </div>
        <div className="knopfgruppe">
          {!eigenesFenster && (
            <button className="knopf" data-tip={gross ? 'Auf die alte Grösse zurück' : 'Vollbild'} aria-label={gross ? 'Auf die alte Grösse zurück' : 'Vollbild'} onClick={() => vollbild.setzen(!gross)}>
              <Icon name={gross ? 'arrows-in' : 'arrows-out'} />
            </button>
          )}
          {!eigenesFenster && !gross && isLive && (
            <button className="knopf" data-tip="Als eigenes Fenster — für den zweiten Bildschirm" aria-label="Als eigenes Fenster — für den zweiten Bildschirm" onClick={abtrennen}>
              <Icon name="arrow-square-out" />
            </button>
          )}
          <button className="knopf" data-tip="Schließen" aria-label="Schließen" onClick={schliessen}>
            <Icon name="x" />
          </button>
        </div>
      </header>

      <div className="verfassen-felder">
        <label className="verfassen-zeile">
          <span>Von</span>
          {konten.length > 1 ? (
            <select className="feld" title="Als welches Postfach gesendet wird" value={von} onChange={(e) => vonWaehlen(e.target.value)}>
              {konten.map((k) => (
                <option key={k.adresse} value={k.adresse}>{absenderLabel(k)}</option>
              ))}
            </select>
          ) : (
            <span>{haupt || 'Kein Postfach verbunden'}</span>
          )}
        </label>
        <div className="verfassen-zeile" ref={anZeile}>
          <span>An</span>
          <Empfaengerfeld label="An" wert={an} onWert={anTippen} placeholder={BEISPIEL_AN} />
          {!ccZeigen && !cc && <button className="knopf klein" onClick={() => setCcZeigen(true)}>Cc</button>}
          {!bccZeigen && !bcc && <button className="knopf klein" onClick={() => setBccZeigen(true)}>Bcc</button>}
        </div>
        {(ccZeigen || cc) && (
          <div className="verfassen-zeile">
            <span>Cc</span>
            <Empfaengerfeld label="Cc" wert={cc} onWert={ccTippen} placeholder="lena.schubert@beispiel.de" />
          </div>
        )}
        {(bccZeigen || bcc) && (
          <div className="verfassen-zeile">
            <span>Bcc</span>
            <Empfaengerfeld label="Bcc" wert={bcc} onWert={bccTippen} placeholder="stille Kopie — die anderen sehen sie nicht" />
          </div>
        )}
        <label className="verfassen-zeile">
          <span>Betreff</span>
          <input className="feld" aria-label="Betreff" placeholder="Worum geht es?" value={betreff} onChange={(e) => betreffTippen(e.target.value)} onKeyDown={betreffTaste} />
          {assistent && modell && <Betreffknopf hilfe={hilfe} />}
        </label>
      </div>

      <div className="verfassen-werkzeuge">
        <Formatleiste bereich={feld} kompakt />
        <Linkwerkzeug bereich={feld} onFehler={setFehler} />
        <select className="feld" aria-label="Signatur wählen" title="Signatur wählen" value={signaturName ?? ''}
          onChange={(e) => signaturWaehlen(e.target.value || null)}>
          <option value="">Ohne Signatur</option>
          {signaturen.filter((s) => !s.konto || s.konto.toLowerCase() === von.toLowerCase()).map((s) => (
            <option key={s.name} value={s.name}>{s.name}{s.standardAntwort ? ' · Antwort' : s.standard ? ' · Neu' : ''}</option>
          ))}
        </select>
        <Diktierknopf bereich={feld} />
        <button className="knopf" data-tip="Datei anhängen" onClick={() => (isLive ? setWaehler(true) : dateiEingabe.current?.click())}>
          <Icon name="paperclip" /> Anhang
        </button>
        <input ref={dateiEingabe} type="file" multiple hidden onChange={(e) => {
          if (e.target.files) dateienNehmen(e.target.files);
          e.target.value = '';
        }} />
      </div>

      <div className="verfassen-koerper" style={{ flex: 1, overflow: 'auto', position: 'relative' }}>
        <div ref={feld} className="verfassen-text" contentEditable suppressContentEditableWarning role="textbox" aria-multiline="true" aria-label="Nachricht"
          data-zitat-zu={zitatZu ? '' : undefined} onInput={getippt} />
        {ziehen > 0 && <div className="verfassen-ablegen">Dateien hier ablegen und anhängen</div>}
      </div>

      {(anhaenge.length > 0 || vorbehalt.stand) && (
        <ul className="verfassen-anhaenge" aria-label="Anhänge">
          {anhaenge.map((a, i) => (
            <li key={`${a.name}-${i}`}>
              <Icon name="paperclip" /> {a.name} <span className="klein">{groesseText(a.groesse)}</span>
              <button className="knopf klein" aria-label={`${a.name} entfernen`} onClick={() => anhaengeAendern((l) => l.filter((_, j) => j !== i))}>
                <Icon name="x" />
              </button>
            </li>
          ))}
          <Vorbehalt v={vorbehalt} />
        </ul>
      )}

      {zeigeHinweis && (
        <details className="verfassen-leiste">
          <summary>Kel-Hinweis · wird vor der Signatur eingefügt</summary>
          <div className="verfassen-vorschau" dangerouslySetInnerHTML={{ __html: htmlBereinigen(hinweis!.html) }} />
        </details>
      )}
      {kelAuthored && hinweisFehler && <div className="fehlerzeile">Kel-Hinweis konnte nicht geladen werden: {hinweisFehler}</div>}
      {signatur && (
        <div className="verfassen-leiste">
          <button className="knopf klein" aria-expanded={signaturOffen} onClick={() => setSignaturOffen((o) => !o)}>
            Signatur <b>{signatur.name}</b> <span className="klein">{antwortArt ? 'Antwort' : 'Neu'}</span>
          </button>
          <button className="knopf klein" data-tip="Ohne Signatur senden" aria-label="Ohne Signatur senden" onClick={() => signaturWaehlen(null)}>
            <Icon name="x" />
          </button>
          {signaturOffen && <div className="verfassen-vorschau" dangerouslySetInnerHTML={{ __html: htmlBereinigen(signatur.html) }} />}
        </div>
      )}
      {hatZitat && (
        <div className="verfassen-leiste">
          <button className="knopf klein" aria-expanded={!zitatZu} onClick={() => setZitatZu((z) => !z)}>
            Vorherige Nachricht
          </button>
          <span className="klein">{zitatZu ? 'eingeklappt — wird trotzdem mitgeschickt' : 'wird mitgeschickt'}</span>
        </div>
      )}

      {assistent && !!mailId && (modus === 'antwort' || modus === 'allen') && (
        <Antwortvorschlaege mailId={mailId} konto={konto || null} onEinsetzen={vorschlagEinsetzen} onFehler={setFehler} />
      )}
      {assistent && <Umschreibleiste hilfe={hilfe} modell={modell} />}
      {fehler && <div role="alert" className="fehlerzeile">{fehler}</div>}
      <footer className="verfassen-fuss">
        <button className="knopf primaer" disabled={gesperrt} onClick={() => abgeben('senden')}>{sendet ? 'Wird eingereiht …' : 'Senden'}</button>
        <button className="knopf" disabled={gesperrt} onClick={() => abgeben('entwurf')}>{speichert ? 'Wird abgelegt …' : 'Entwurf speichern'}</button>
        <span className="klein" style={{ marginLeft: 'auto' }}>{zaehler}</span>
      </footer>

      {frage && <Entwurfsfrage onSpeichern={() => { setFrage(false); abgeben('entwurf'); }} onVerwerfen={schliessen} onWeiter={() => setFrage(false)} />}
      {waehler && <Dateiwaehler offen modus="oeffnen" showNative onSchliessen={() => setWaehler(false)} onGewaehlt={vonPlatte} onWindows={() => { setWaehler(false); dateiEingabe.current?.click(); }} />}
    </div>
  );
}

function Entwurfsfrage({ onSpeichern, onVerwerfen, onWeiter }: { onSpeichern: () => void; onVerwerfen: () => void; onWeiter: () => void }) {
  const kasten = useRef<HTMLDivElement>(null);
  const erster = useRef<HTMLButtonElement>(null);
  useEffect(() => erster.current?.focus(), []);
  const tab = (e: TastenEreignis) => {
    if (e.key !== 'Tab' || !kasten.current) return;
    const knoepfe = [...kasten.current.querySelectorAll('button')];
    const i = knoepfe.indexOf(document.activeElement as HTMLButtonElement);
    e.preventDefault();
    knoepfe[(i + (e.shiftKey ? knoepfe.length - 1 : 1)) % knoepfe.length].focus();
  };
  return (
    <div className="schicht" style={{ position: 'absolute', zIndex: 10 }}>
      <div ref={kasten} className="dialog" role="alertdialog" aria-label="Entwurf behalten?" onKeyDown={tab}>
        <h2>Entwurf behalten?</h2>
        <div>Was hier steht, ist noch nirgends abgelegt.</div>
        <div className="fuss">
          <button ref={erster} className="knopf primaer" onClick={onSpeichern}>Speichern</button>
          <button className="knopf gefahr" onClick={onVerwerfen}>Verwerfen</button>
          <button className="knopf" onClick={onWeiter}>Weiterschreiben</button>
        </div>
      </div>
    </div>
  );
}
