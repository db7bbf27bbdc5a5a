// The editor window: the editor package's page in a frame of its own origin with the session's
// key. It saves and prints through the page, attaches or stores the saved copy, lets the
// assistant write inside the document, and carries the co-worker's office requests.
import { useEffect, useRef, useState } from 'react';
import { api, fehlerText } from '../api/client';
import { Icon } from '../komponenten/Icon';
import { SpeichernUnter } from '../komponenten/SpeichernUnter';
import { Umschreibchips, verworfenerFehler, type Hilfe, type Hilfeantwort } from '../komponenten/Umschreibchips';
import { pdfDrucken, pdfOeffnen } from '../dokumente/pdf';
import { fensterToken } from '../mail/verfassen';
import { fensterPfad } from '../api/fensterart';
import { assistentAn, useSpeicher } from '../speicher/speicher';
import { OfficeBruecke, type Brueckenbericht } from './officeBruecke';
import './bearbeiten.css';

export const KI_FRIST_MS = 30_000;
export const BEREIT = 'Bereit. „Speichern“ legt die bearbeitete Fassung hier ab; anhängen kannst du sie danach.';
export const KEL_GEAENDERT = 'Kel hat die Arbeitsfassung bearbeitet. Die Änderung kann im Editor zurückgenommen werden.';
export const KEL_GESPEICHERT = 'Die aktuelle Arbeitsfassung wurde gespeichert und in Kels Themenarchiv übernommen.';
export const NICHT_ERREICHBAR = 'Der Editor ist nicht erreichbar.';
const EINGESETZT = 'Strg+Z im Editor nimmt es zurück; „Speichern" schreibt es fest.';

interface Paket { da: boolean; klage: string; kann?: string[]; einstieg: string; ursprung: string }
interface Stand { name: string; nachricht?: string | null; konto?: string | null }

/** A message of the editor page (quelle "tarvex-editor") or its office bridge (source "kel-office"). */
interface Meldung {
  quelle?: string;
  source?: string;
  art?: string;
  type?: string;
  groesse?: number;
  wo?: string;
  text?: string;
  woher?: string;
  bytes?: ArrayLike<number>;
  error?: string;
}

type KiAntwort = { woher?: string; text?: string };

export function gespeichertText(groesse: number): string {
  return `Gespeichert (${Math.round((Number(groesse) || 0) / 1024)} KB).`;
}

function endungVon(name: string): string {
  const i = name.lastIndexOf('.');
  return i < 0 ? '' : name.slice(i).toLowerCase();
}

/** The writing-help bar's note for documents the assistant does not rework. */
export function nurTextUndFolien(name: string): string {
  const satz = 'Der Assistent überarbeitet bisher nur Textdokumente und Folien.';
  return endungVon(name) === '.xlsx' ? `${satz} In Tabellen liest der Editor den markierten Zellbereich gar nicht heraus.` : satz;
}

function woherText(woher: string | undefined, wer: string): string {
  if (woher === 'dokument') return `${wer} am ganzen Dokument …`;
  if (woher === 'textfeld') return `${wer} am Textfeld …`;
  return `${wer} am markierten Stück …`;
}

export function Editorfenster({ schluessel }: { schluessel: string }) {
  const rahmen = useRef<HTMLIFrameElement>(null);
  const [paket, setPaket] = useState<Paket | null>(null);
  const [stand, setStand] = useState<Stand | null>(null);
  const [status, setStatus] = useState('Der Editor wird geladen …');
  const [fehler, setFehler] = useState('');
  const [speichert, setSpeichert] = useState(false);
  const [gespeichert, setGespeichert] = useState(false);
  const [aktion, setAktion] = useState<string | null>(null);
  const [zahlen, setZahlen] = useState<string[]>([]);
  const [anweisung, setAnweisung] = useState('');
  const [modell, setModell] = useState(false);
  const [ablegen, setAblegen] = useState(false);
  const assistent = useSpeicher(assistentAn);
  const ki = useRef<{ nr: number; ende: (a: KiAntwort) => void; fehl: (t: string) => void } | null>(null);
  const kiNummer = useRef(0);
  const druckt = useRef(false);

  useEffect(() => {
    let vorbei = false;
    Promise.all([api.pluginEditor(), api.bearbeitungStand(schluessel)]).then(
      ([p, s]: [Paket, Stand]) => {
        if (vorbei) return;
        setStand(s);
        document.title = `${s.name} – Fenra Kelvo`;
        if (!p.da) setFehler(`Der eingebaute Editor steht nicht bereit: ${p.klage}`);
        else setPaket(p);
      },
      (g: unknown) => !vorbei && setFehler(fehlerText(g)),
    );
    api.hasModel().then((m: unknown) => !vorbei && setModell(!!m), () => undefined);
    return () => {
      vorbei = true;
    };
  }, [schluessel]);

  const ursprung = paket?.ursprung ?? '';
  const adresse = paket && stand
    ? `${paket.einstieg}?${new URLSearchParams({ schluessel, name: stand.name })}`
    : '';

  const posten = (daten: unknown): boolean => {
    const seite = rahmen.current?.contentWindow;
    if (!seite || !ursprung) return false;
    seite.postMessage(daten, ursprung);
    return true;
  };

  /** One assistant request to the page; answered by the next matching message. */
  const kiFragen = (nachricht: unknown, schritt: string): Promise<KiAntwort> =>
    new Promise((fertig, fehlt) => {
      if (!posten(nachricht)) {
        fehlt(new Error(NICHT_ERREICHBAR));
        return;
      }
      const nr = ++kiNummer.current;
      const uhr = window.setTimeout(() => ki.current?.nr === nr && ki.current.fehl(`Der Editor hat auf „${schritt}“ nicht geantwortet.`), KI_FRIST_MS);
      const weg = () => {
        window.clearTimeout(uhr);
        if (ki.current?.nr === nr) ki.current = null;
      };
      ki.current = { nr, ende: (a) => { weg(); fertig(a); }, fehl: (t) => { weg(); fehlt(new Error(t)); } };
    });

  const pdfAusgeben = async (bytes: ArrayLike<number>) => {
    if (druckt.current) return;
    druckt.current = true;
    try {
      const dok = await pdfOeffnen(Uint8Array.from(bytes));
      try {
        const f = await pdfDrucken(dok, { klasse: 'office-print-page', titel: '', zeilen: [] });
        if (f) setFehler(`Kel: ${f}`);
      } finally {
        void dok.destroy();
      }
    } catch (g) {
      setFehler(`Kel: ${fehlerText(g)}`);
    } finally {
      druckt.current = false;
    }
  };

  const berichten = (b: Brueckenbericht) => {
    if (b.error) setFehler(`Kel: ${b.error}`);
    if (b.unsaved) {
      setGespeichert(false);
      setStatus(KEL_GEAENDERT);
    }
    if (b.editorSaved) {
      setGespeichert(true);
      setStatus(KEL_GESPEICHERT);
    }
  };
  const aktuell = useRef({ berichten, pdfAusgeben, posten });
  aktuell.current = { berichten, pdfAusgeben, posten };

  useEffect(() => {
    if (!ursprung) return;
    const bruecke = new OfficeBruecke(schluessel, api, (d) => aktuell.current.posten(d), (b) => aktuell.current.berichten(b));
    const empfangen = (e: MessageEvent) => {
      if (e.origin !== ursprung || !rahmen.current || e.source !== rahmen.current.contentWindow) return;
      const d = e.data as Meldung | null;
      if (!d || typeof d !== 'object') return;
      if (d.source === 'kel-office') {
        if (d.type === 'print' && d.bytes) void aktuell.current.pdfAusgeben(d.bytes);
        else if (d.type === 'print-error') setFehler(`Kel: ${d.error ?? ''}`);
        else bruecke.empfangen(d as Parameters<OfficeBruecke['empfangen']>[0]);
        return;
      }
      if (d.quelle !== 'tarvex-editor') return;
      switch (d.art) {
        case 'offen':
          setStatus(BEREIT);
          break;
        case 'gespeichert':
          setSpeichert(false);
          setGespeichert(true);
          setStatus(gespeichertText(Number(d.groesse)));
          break;
        case 'fehler':
          if (d.wo === 'ki') {
            if (ki.current) ki.current.fehl(d.text || 'Der Editor nannte keinen Grund.');
            else setFehler(`Assistent: ${d.text || 'unbekannter Fehler'}`);
          } else {
            setSpeichert(false);
            setFehler(`${d.wo || 'Editor'}: ${d.text || 'unbekannter Fehler'}`);
          }
          break;
        case 'warnung':
          setStatus(`Hinweis aus dem Editor: ${d.text ?? ''}`);
          break;
        case 'ki-text':
        case 'ki-ersetzt':
          ki.current?.ende({ woher: d.woher, text: d.text });
          break;
      }
    };
    // Ctrl+P prints the document through the editor, never this window.
    const taste = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && !e.altKey && e.key.toLowerCase() === 'p') {
        e.preventDefault();
        e.stopPropagation();
        aktuell.current.posten({ type: 'kel-office-print' });
      }
    };
    const ende = () => bruecke.beenden();
    window.addEventListener('message', empfangen);
    window.addEventListener('keydown', taste, true);
    window.addEventListener('pagehide', ende);
    bruecke.starten();
    return () => {
      window.removeEventListener('message', empfangen);
      window.removeEventListener('keydown', taste, true);
      window.removeEventListener('pagehide', ende);
      ki.current?.fehl(NICHT_ERREICHBAR);
      bruecke.beenden();
    };
  }, [ursprung, schluessel]);

  const speichern = () => {
    setFehler('');
    setSpeichert(true);
    setStatus('Wird gespeichert …');
    if (!posten({ art: 'speichern' })) {
      setSpeichert(false);
      setFehler(NICHT_ERREICHBAR);
    }
  };

  const anhaengen = async (antwort: boolean) => {
    if (!stand) return;
    setFehler('');
    const token = fensterToken();
    try {
      const uebernahme = await api.bearbeitungAbschliessen(schluessel);
      const start = {
        an: '', cc: '', bcc: '', betreff: '', html: '', uebernahme,
        mailId: antwort ? stand.nachricht ?? '' : '', konto: stand.konto ?? '', modus: 'antwort',
      };
      localStorage.setItem(`kp.fensterdraft.${token}`, JSON.stringify(start));
      await api.fensterOeffnen(fensterPfad('verfassen', { token }), 'Verfassen – Fenra Kelvo', 'verfassen');
      api.fensterSchliessen().catch(() => undefined);
    } catch (g) {
      setFehler(fehlerText(g));
    }
  };

  const name = stand?.name ?? '';
  const endung = endungVon(name);
  const textart = endung === '.docx' || endung === '.pptx';
  const kann = paket?.kann ?? [];
  const ueberarbeitet = assistent && kann.includes('ueberarbeiten');
  const schreibt = ueberarbeitet && kann.includes('auftrag') && textart && modell;

  const schreiben = async () => {
    const a = anweisung.trim();
    if (aktion || !a) return;
    setAktion('Schreiben');
    setFehler('');
    setZahlen([]);
    try {
      const gelesen = await kiFragen({ art: 'ki-lesen', auchLeer: true }, 'Lesen');
      setStatus(gelesen.woher === 'leer' ? 'Der Assistent schreibt …' : woherText(gelesen.woher, 'Der Assistent arbeitet'));
      const r: { text: string; ungedeckteZahlen?: string[] } = await api.schreibwunsch(a, gelesen.text ?? '', stand?.konto ?? null);
      await kiFragen({ art: 'ki-ersetzen', text: r.text ?? '' }, 'Einsetzen');
      setGespeichert(false);
      const offen = r.ungedeckteZahlen ?? [];
      setZahlen(offen);
      setStatus(offen.length ? 'Eingesetzt — bitte die Zahlen unten nachsehen. Strg+Z nimmt es zurück.' : `Eingesetzt. ${EINGESETZT}`);
    } catch (g) {
      setFehler(`Der Auftrag ging nicht durch. ${fehlerText(g)}`);
    } finally {
      setAktion(null);
    }
  };

  const umschreiben = async (chip: string, hilfe: Hilfe) => {
    if (aktion) return;
    setAktion(chip);
    setFehler('');
    try {
      const gelesen = await kiFragen({ art: 'ki-lesen' }, 'Lesen');
      setStatus(woherText(gelesen.woher, `${chip}:`));
      const r: Hilfeantwort = await api.schreibhilfe(hilfe, gelesen.text ?? '', name, null, stand?.konto ?? null);
      const verworfen = verworfenerFehler(r);
      if (verworfen !== null) throw new Error(verworfen);
      if (r.kind !== 'text') throw new Error('Zurück kam eine Betreffzeile statt eines Textes. Der Auftrag kam nicht durch.');
      await kiFragen({ art: 'ki-ersetzen', text: r.text ?? '' }, 'Einsetzen');
      setGespeichert(false);
      setStatus(`${chip}: eingesetzt. ${EINGESETZT}`);
    } catch (g) {
      setFehler(`${chip} ging nicht. ${fehlerText(g)}`);
    } finally {
      setAktion(null);
    }
  };

  return (
    <div className="editorfenster">
      <div className="ef-kopf">
        <Icon name="pencil-simple" groesse={18} farbe="var(--ac)" />
        <b className="ef-name">{name || '…'}</b>
        <span className={fehler ? 'ef-zeile fehler' : 'ef-zeile'} role={fehler ? 'alert' : 'status'}>{fehler || status}</span>
        <button className="knopf" disabled={!stand || speichert} onClick={speichern}><Icon name="floppy-disk" /> Speichern</button>
        <button className="knopf" data-tip="Drucken (Strg+P)" disabled={!stand || !paket || speichert}
          onClick={() => posten({ type: 'kel-office-print' })}><Icon name="printer" /> Drucken</button>
        <button className="knopf" data-tip="Die bearbeitete Fassung an eine Antwort auf die Nachricht hängen, aus der sie kam"
          disabled={!gespeichert || !stand?.nachricht} onClick={() => void anhaengen(true)}>Als Antwort anhängen</button>
        <button className="knopf" disabled={!gespeichert} onClick={() => void anhaengen(false)}>An neue Nachricht anhängen</button>
        <button className="knopf" data-tip="Die bearbeitete Fassung in einem Ordner auf diesem Rechner ablegen"
          disabled={!gespeichert} onClick={() => setAblegen(true)}>Speichern unter …</button>
      </div>
      {schreibt && (
        <div className="ef-leiste">
          <input className="feld" value={anweisung} disabled={!!aktion} aria-label="Auftrag an den Assistenten"
            placeholder="„Schreib eine kurze Einleitung zum Angebot“"
            onChange={(e) => setAnweisung(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' && !e.shiftKey) {
                e.preventDefault();
                void schreiben();
              }
            }} />
          <button className="knopf klein" style={{ borderRadius: 99 }} disabled={(!!aktion && aktion !== 'Schreiben') || !anweisung.trim()}
            aria-busy={aktion === 'Schreiben' || undefined}
            data-tip="Fragt das Modell — das kostet Token und geschieht nur auf Klick. Was dabei entsteht, ersetzt das Markierte; auf leerem Blatt entsteht es neu."
            onClick={() => void schreiben()}>Schreiben</button>
        </div>
      )}
      {zahlen.length > 0 && (
        <div className="kp-warnung ef-zahlen" role="alert">
          Diese Zahlen hast du nicht genannt — der Assistent hat sie geschrieben: <b>{zahlen.join(', ')}</b>. Sieh sie nach, bevor der Text hinausgeht. (Aufzählungsziffern stehen hier mit drin.)
          <button className="knopf" aria-label="Hinweis wegnehmen" data-tip="Hinweis wegnehmen" onClick={() => setZahlen([])}><Icon name="x" /></button>
        </div>
      )}
      {ueberarbeitet && stand && (
        <div className="ef-leiste ef-hilfe">
          {textart ? (
            <>
              <span>{endung === '.pptx' ? 'Am markierten Text' : 'Am markierten Stück, sonst am ganzen Dokument'}</span>
              {modell
                ? <Umschreibchips laeuft={aktion} laenge="mittel" onChip={(n, h) => void umschreiben(n, h)} />
                : <span>Kürzen, Ausformulieren, Rechtschreibung und Ton rechnen erst, wenn in den Einstellungen unter „Assistent“ ein Endpunkt und ein Modell stehen.</span>}
            </>
          ) : <span>{nurTextUndFolien(name)}</span>}
        </div>
      )}
      {stand && (
        <SpeichernUnter<string> offen={ablegen} vorschlag={name}
          ablegen={(ordner, datei, ueber) => api.bearbeitungAblegen(schluessel, ordner, datei, ueber)}
          onFertig={(r) => setStatus(`Abgelegt: ${r}`)}
          onFehler={(t) => setFehler(t)}
          onSchliessen={() => setAblegen(false)} />
      )}
      {adresse
        ? <iframe ref={rahmen} title={name || 'Editor'} src={adresse} className="ef-rahmen" />
        : <div className="leerzustand">{fehler || 'Wird geladen …'}</div>}
    </div>
  );
}
