// The document viewer: one floating panel per window that shows an attachment, a file on disk
// or a dropped file read-only, prints it and saves attachments. The core reads the file and
// answers one preview record; this only draws it.
import { useEffect, useRef, useState, type CSSProperties, type DragEvent as Ziehen, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { api, fehlerText } from '../api/client';
import { drucken } from '../komponenten/drucken';
import { Icon } from '../komponenten/Icon';
import { Schwebedialog } from '../komponenten/Schwebedialog';
import { SpeichernUnter } from '../komponenten/SpeichernUnter';
import {
  base64Bytes, KOPFSYMBOL, quellentitel, spaltenName, spaltenzahl, ueberschriftGroesse, vorschauLaden, zellenzahl,
  type Absatz, type Blatt, type Block, type Lauf, type Quelle, type Vorschau, type Warnung,
} from './betrachter';
import { NICHT_BEREIT, pdfVorarbeiterStarten, type PdfVorarbeiter } from './pdf';
import { PdfSeiten, type PdfDrucker } from './PdfSeiten';
import './dokumente.css';

export const NICHTS_ZU_DRUCKEN = 'Hier ist noch nichts zu drucken.';

function Laeufe({ laeufe }: { laeufe: Lauf[] }) {
  return (
    <>
      {laeufe.map((l, i) => {
        const stil: CSSProperties = {};
        if (l.fett) stil.fontWeight = 600;
        if (l.kursiv) stil.fontStyle = 'italic';
        const linien = [l.unterstrichen && 'underline', l.durchgestrichen && 'line-through'].filter(Boolean).join(' ');
        if (linien) stil.textDecoration = linien;
        return <span key={i} style={stil}>{l.text}</span>;
      })}
    </>
  );
}

function AbsatzAnsicht({ a }: { a: Absatz }) {
  if (a.laeufe.length === 0 || a.laeufe.every((l) => l.text === '')) return <div className="kp-dok-luecke" />;
  const s = a.stil;
  if (s.art === 'ueberschrift')
    return <div role="heading" aria-level={Math.min(6, Math.max(1, s.grad))} className="kp-dok-ueberschrift" style={{ fontSize: ueberschriftGroesse(s.grad) }}><Laeufe laeufe={a.laeufe} /></div>;
  if (s.art === 'liste')
    return <div className="kp-dok-liste" style={{ paddingLeft: 8 + 18 * Math.max(0, s.tiefe) }}>· <Laeufe laeufe={a.laeufe} /></div>;
  if (s.art === 'zitat') return <blockquote className="kp-dok-zitat"><Laeufe laeufe={a.laeufe} /></blockquote>;
  return <p className="kp-dok-absatz"><Laeufe laeufe={a.laeufe} /></p>;
}

function BlockAnsicht({ b }: { b: Block }) {
  if (b.art === 'absatz') return <AbsatzAnsicht a={b} />;
  return (
    <table className="kp-dok-tabelle">
      <tbody>
        {b.zeilen.map((z, i) => (
          <tr key={i}>{z.map((zelle, j) => <td key={j}>{zelle.absaetze.map((a, k) => <AbsatzAnsicht key={k} a={a} />)}</td>)}</tr>
        ))}
      </tbody>
    </table>
  );
}

function Warnungen({ liste }: { liste: Warnung[] }) {
  if (!liste.length) return null;
  return (
    <div className="kp-dok-warnungen">
      {liste.map((w, i) => (
        <div key={i} className="kp-dok-warnung"><Icon name={w.art === 'makros' ? 'shield-warning' : 'info'} /> {w.text}</div>
      ))}
    </div>
  );
}

export function BlattAnsicht({ blatt }: { blatt: Blatt }) {
  const n = spaltenzahl(blatt);
  return (
    <div className="kp-mappe">
      <table>
        <thead>
          <tr><th />{Array.from({ length: n }, (_, i) => <th key={i}>{spaltenName(i + 1)}</th>)}</tr>
        </thead>
        <tbody>
          {blatt.zeilen.map((z, i) => (
            <tr key={i}>
              <th>{i + 1}</th>
              {Array.from({ length: n }, (_, j) => <td key={j} className={z[j]?.zahl ? 'zahl' : undefined}>{z[j]?.zahl ? zellenzahl(z[j].text) : z[j]?.text ?? ''}</td>)}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

function Mappenansicht({ blaetter }: { blaetter: Blatt[] }) {
  const [wahl, setWahl] = useState(0);
  const blatt = blaetter[Math.min(wahl, blaetter.length - 1)];
  return (
    <>
      {blaetter.length > 1 && (
        <div className="kp-mappe-reiter" role="tablist">
          {blaetter.map((b, i) => (
            <button key={i} role="tab" aria-selected={i === wahl} className={i === wahl ? 'an' : ''} onClick={() => setWahl(i)}>{b.name}</button>
          ))}
        </div>
      )}
      {blatt && <BlattAnsicht blatt={blatt} />}
    </>
  );
}

function datumText(iso: string): string {
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? iso : d.toLocaleString('de-DE', { dateStyle: 'medium', timeStyle: 'short' });
}

function Videoansicht({ video }: { video: { url?: string; daten?: string; art: string } }) {
  const [adresse, setAdresse] = useState('');
  useEffect(() => {
    if (video.url) {
      setAdresse(video.url);
      return () => void api.medienSperren(video.url).catch(() => undefined);
    }
    const url = URL.createObjectURL(new Blob([base64Bytes(video.daten ?? '')], { type: video.art }));
    setAdresse(url);
    return () => URL.revokeObjectURL(url);
  }, [video]);
  return adresse ? <video className="kp-dok-video" src={adresse} controls preload="metadata" /> : null;
}

function Inhalt({ v, onDrucker, vorarbeiter }: { v: Vorschau; onDrucker: (d: PdfDrucker | null) => void; vorarbeiter: PdfVorarbeiter | null }) {
  switch (v.art) {
    case 'email': {
      const e = v.email;
      const zeilen: [string, string][] = [['Von', e.sender], ['An', e.to], ['Cc', e.cc], ['Datum', e.date ? datumText(e.date) : ''], ['Anhänge', e.attachments.join(', ')]];
      return (
        <div className="kp-dok-mail">
          <h2>{e.subject || '(ohne Betreff)'}</h2>
          {zeilen.filter(([, w]) => w).map(([k, w]) => <div key={k} className="kp-dok-kopfzeile"><b>{k}</b> {w}</div>)}
          <div className="kp-dok-klartext">{e.body}</div>
          {e.truncated && <div className="kp-dok-hinweis">Die Vorschau wurde gekürzt.</div>}
        </div>
      );
    }
    case 'klartext':
      return <><Warnungen liste={v.klartext.warnungen} /><pre className="kp-dok-klartext">{v.klartext.text}</pre></>;
    case 'bild':
      return <img className="kp-dok-bild" alt={v.name} src={`data:${v.bild.art};base64,${v.bild.daten}`} />;
    case 'video':
      return <Videoansicht video={v.video} />;
    case 'text':
      return (
        <>
          <Warnungen liste={v.dokument.warnungen} />
          <div className="kp-dok-text">{v.dokument.bloecke.map((b, i) => <BlockAnsicht key={i} b={b} />)}</div>
        </>
      );
    case 'pdf':
      return <PdfSeiten daten={v.pdf.daten} name={v.name} onDrucker={onDrucker} vorarbeiter={vorarbeiter} />;
    default:
      return <><Warnungen liste={v.mappe.warnungen} /><Mappenansicht blaetter={v.mappe.blaetter} /></>;
  }
}

export interface DokumentbetrachterProps {
  quelle: Quelle;
  onSchliessen: () => void;
}

function dateienGezogen(e: Ziehen): boolean {
  return Array.from(e.dataTransfer?.types ?? []).includes('Files');
}

export function Dokumentbetrachter({ quelle: gegeben, onSchliessen }: DokumentbetrachterProps) {
  // A file dropped onto the viewer replaces what it shows until the host gives a new source.
  const [abgelegt, setAbgelegt] = useState<{ zu: Quelle; quelle: Quelle } | null>(null);
  const quelle = abgelegt && abgelegt.zu === gegeben ? abgelegt.quelle : gegeben;
  const [vorschau, setVorschau] = useState<Vorschau | null>(null);
  const [fehler, setFehler] = useState('');
  const [erfolg, setErfolg] = useState('');
  const [vollbild, setVollbild] = useState(false);
  const [speichern, setSpeichern] = useState(false);
  const inhalt = useRef<HTMLDivElement>(null);
  const pdfDrucker = useRef<PdfDrucker | null>(null);
  const [drucktPdf, setDrucktPdf] = useState(false);
  const [merkeDrucker] = useState(() => (d: PdfDrucker | null) => {
    pdfDrucker.current = d;
  });
  const titel = quellentitel(quelle);
  const vorarbeiter = useRef<PdfVorarbeiter | null>(null);

  useEffect(() => {
    let gilt = true;
    // A PDF's worker starts while its bytes come through the core.
    const vorab = quellentitel(quelle).toLowerCase().endsWith('.pdf') ? pdfVorarbeiterStarten() : null;
    vorarbeiter.current = vorab;
    setVorschau(null);
    setFehler('');
    setErfolg('');
    vorschauLaden(quelle).then(
      (v) => {
        // Nothing to draw: the worker is left ready for the next PDF at once, not with the window.
        if (v.art !== 'pdf') vorab?.beenden();
        if (gilt) setVorschau(v);
      },
      (e) => {
        vorab?.beenden();
        if (gilt) setFehler(fehlerText(e));
      },
    );
    return () => {
      gilt = false;
      vorab?.beenden();
    };
  }, [quelle]);

  // Escape closes the viewer wherever the focus is, and goes no further.
  useEffect(() => {
    const taste = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || e.defaultPrevented) return;
      e.stopPropagation();
      e.preventDefault();
      onSchliessen();
    };
    window.addEventListener('keydown', taste, true);
    return () => window.removeEventListener('keydown', taste, true);
  }, [onSchliessen]);

  const druck = () => {
    const knoten = inhalt.current;
    if (vorschau?.art === 'pdf' || (!vorschau && titel.toLowerCase().endsWith('.pdf'))) {
      const d = pdfDrucker.current;
      if (!d) {
        setFehler(NICHT_BEREIT);
        return;
      }
      if (drucktPdf) return;
      setFehler('');
      setDrucktPdf(true);
      void d().then((f) => {
        setDrucktPdf(false);
        if (f) setFehler(f);
      });
      return;
    }
    if (!vorschau || !knoten) {
      setFehler(NICHTS_ZU_DRUCKEN);
      return;
    }
    const f = drucken(titel, [], { knoten: [knoten.cloneNode(true)] });
    if (f) setFehler(f);
  };

  const knoepfe = (
    <>
      {vorschau?.art === 'klartext' && (
        <span className="kp-dok-kodierung" data-tip="Wovon der Leser ausgegangen ist. Stehen die Umlaute falsch, ist das die erste Frage.">
          {vorschau.klartext.kodierung.toUpperCase()}
        </span>
      )}
      <span className="kp-dok-marke">NUR ANSEHEN</span>
      <button className="knopf" onClick={druck} disabled={drucktPdf}><Icon name="printer" /> Drucken</button>
      {quelle.art === 'anhang' && (
        <button className="knopf" onClick={() => setSpeichern(true)}><Icon name="download-simple" /> Auf diesem Rechner ablegen</button>
      )}
      <button className="knopf" onClick={() => setVollbild(!vollbild)}
        aria-label={vollbild ? 'Auf die alte Grösse zurück' : 'Vollbild'} data-tip={vollbild ? 'Auf die alte Grösse zurück' : 'Vollbild'}>
        <Icon name={vollbild ? 'arrows-in' : 'arrows-out'} />
      </button>
    </>
  );
  const symbol = vorschau ? KOPFSYMBOL[vorschau.art] ?? 'file-text' : 'file-text';
  const rumpf: ReactNode = (
    <div className={`kp-betrachter${vorschau?.art === 'pdf' ? ' pdf' : ''}`}
      onDragOver={(e) => {
        if (!dateienGezogen(e)) return;
        e.preventDefault();
        e.dataTransfer.dropEffect = 'copy';
      }}
      onDrop={(e) => {
        const datei = e.dataTransfer?.files?.[0];
        if (!datei) return;
        e.preventDefault();
        setAbgelegt({ zu: gegeben, quelle: { art: 'datei', datei } });
      }}>
      {fehler && <div className="kp-warnung" role="alert">{fehler}</div>}
      {erfolg && (
        <div className="kp-erfolg" role="status">
          {erfolg} <button className="knopf" aria-label="Hinweis wegnehmen" data-tip="Hinweis wegnehmen" onClick={() => setErfolg('')}><Icon name="x" /></button>
        </div>
      )}
      {!vorschau && !fehler && <div className="kp-dok-laden"><span className="kp-kreis" /> wird gelesen …</div>}
      <div ref={inhalt} className={`kp-dok-inhalt${vorschau?.art === 'pdf' ? ' pdf' : ''}`}>{vorschau && <Inhalt v={vorschau} onDrucker={merkeDrucker} vorarbeiter={vorarbeiter.current} />}</div>
      {quelle.art === 'anhang' && (
        <SpeichernUnter<string> offen={speichern} vorschlag={quelle.name}
          ablegen={(ordner, name, ueber) => api.anhangAblegen(quelle.id, quelle.konto, quelle.anhang, quelle.name, ordner, name, ueber)}
          onFertig={(pfad) => setErfolg(`Abgelegt: ${pfad}`)}
          onFehler={(t) => setFehler(t)}
          onSchliessen={() => setSpeichern(false)} />
      )}
    </div>
  );

  if (vollbild)
    return createPortal(
      <div className="schwebe kp-betrachter-vollbild" role="dialog" aria-label={titel}>
        <div className="schwebe-kopf">
          <Icon name={symbol} groesse={18} farbe="var(--ac)" />
          <div className="schwebe-titel"><b>{titel}</b></div>
          {knoepfe}
          <button className="knopf" aria-label="Schließen" data-tip="Schließen" onClick={onSchliessen}><Icon name="x" /></button>
        </div>
        <div className="schwebe-inhalt">{rumpf}</div>
      </div>,
      document.body,
    );
  return (
    <Schwebedialog titel={titel} icon={symbol} merkSchluessel="kp.dokument.lage" breite={860} hoehe={680}
      anteil={{ w: 0.94, h: 0.88 }} minBreite={480} minHoehe={360} extra={knoepfe} onSchliessen={onSchliessen}>
      {rumpf}
    </Schwebedialog>
  );
}
