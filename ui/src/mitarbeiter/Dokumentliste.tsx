// The documents and work plans of a conversation: evaluate a document in
// the chat, save it, preview a finished image; pause, resume or stop a plan;
// import files picked in Kelvo's file tree.

import { useEffect, useRef, useState } from 'react';
import { api, fehlerText } from '../api/client';
import { Dateiwaehler } from '../komponenten/Dateiwaehler';
import { SpeichernUnter } from '../komponenten/SpeichernUnter';
import { vorschlagSenden } from './Antwortinhalt';
import { dokumentstatus } from './tafeln';

export interface Arbeitsdokument {
  id: number | string;
  name: string;
  status: string;
  hinweis?: string;
  sha256?: string;
}

export interface Arbeitsplan {
  id: number;
  titel: string;
  status: string;
  ziel?: string;
  version: number;
  schritte?: { id: number; titel: string; status: string; ergebnis?: string }[];
}

function Bildvorschau({ gespraech, d }: { gespraech: number; d: Arbeitsdokument }) {
  const [url, setUrl] = useState<string | null>(null);
  const [fehler, setFehler] = useState(false);
  useEffect(() => {
    let weg = false;
    setUrl(null);
    setFehler(false);
    api.agentDocumentPreview(gespraech, d.id).then(
      (u: unknown) => { if (!weg) typeof u === 'string' ? setUrl(u) : setFehler(true); },
      () => { if (!weg) setFehler(true); },
    );
    return () => { weg = true; };
  }, [gespraech, d.id, d.sha256]);
  if (fehler) return <p>Die Bildvorschau konnte nicht geladen werden. Du kannst die Datei weiterhin speichern.</p>;
  if (!url) return <p>Bildvorschau wird geladen …</p>;
  return <img src={url} alt={d.name} className="ma-bildvorschau" />;
}

export function Dokumentliste({ gespraech, dokumente, ablaeufe, modell, neuLaden, senden = vorschlagSenden, importAnfrage = 0 }: {
  gespraech: number;
  dokumente: Arbeitsdokument[];
  ablaeufe: Arbeitsplan[];
  modell: boolean;
  neuLaden: () => void;
  senden?: (t: string) => void;
  /** Each change opens the file picker. */
  importAnfrage?: number;
}) {
  const [laeuft, setLaeuft] = useState(false);
  const [zeile, setZeile] = useState('');
  const [waehler, setWaehler] = useState(false);
  const [speichern, setSpeichern] = useState<Arbeitsdokument | null>(null);
  const erste = useRef(importAnfrage);

  useEffect(() => {
    if (importAnfrage !== erste.current) setWaehler(true);
  }, [importAnfrage]);

  const ausfuehren = async (f: () => Promise<string | void>) => {
    setLaeuft(true);
    setZeile('');
    try {
      const t = await f();
      if (t) setZeile(t);
    } catch (e) {
      setZeile(fehlerText(e));
    } finally {
      setLaeuft(false);
      neuLaden();
    }
  };

  const importieren = (pfade: string[]) => {
    setWaehler(false);
    void ausfuehren(async () => {
      const ids: string[] = [];
      for (const p of pfade) {
        const r = (await api.agentDokumentImportieren(gespraech, p)) as { id?: unknown } | number | string;
        ids.push(String(typeof r === 'object' && r !== null ? r.id : r));
      }
      return `Dokumente ${ids.join(', ')} bereitgestellt. Beschreibe deinen Auftrag im Chat.`;
    });
  };

  if (!dokumente.length && !ablaeufe.length && !waehler && !zeile) return null;
  return (
    <section className="ma-dokumente" aria-label="Dokumente und Arbeitspläne">
      {dokumente.map((d) => (
        <div key={String(d.id)} className="ma-dokument">
          <b>{d.name}</b> <span className="ma-chip">{dokumentstatus(d.status)}</span>
          {d.status === 'fertig' && /\.png$/i.test(d.name) && <Bildvorschau gespraech={gespraech} d={d} />}
          {d.hinweis && <small>{d.hinweis}</small>}
          <div className="ma-knopfzeile">
            <button type="button" className="knopf" disabled={laeuft || !modell}
              onClick={() => senden(`Bitte werte Dokument ${d.id} aus. Lies vorhandene Ergebnisse vollständig und nenne die Originalbezüge. Falls eine Auswertung läuft, nutze die bestehende Auftragskennung.`)}>
              Im Chat auswerten
            </button>
            <button type="button" className="knopf" disabled={laeuft} onClick={() => setSpeichern(d)}>Datei speichern</button>
          </div>
        </div>
      ))}
      {ablaeufe.map((a) => (
        <div key={a.id} className="ma-arbeitsplan-eintrag">
          <b>{`${a.titel} · ${dokumentstatus(a.status)}`}</b>
          {a.ziel && <p>{a.ziel}</p>}
          <ol>
            {(a.schritte ?? []).map((s) => (
              <li key={s.id}>
                {`${s.titel} · ${dokumentstatus(s.status)}`}
                {s.ergebnis && <small>{s.ergebnis}</small>}
              </li>
            ))}
          </ol>
          {a.status !== 'erledigt' && (
            <div className="ma-knopfzeile">
              {(['pausieren', 'fortsetzen', 'stoppen'] as const).map((aktion) => (
                <button key={aktion} type="button" className="knopf" disabled={laeuft || (aktion === 'fortsetzen' && !modell)}
                  onClick={() => void ausfuehren(async () => { await api.agentAblaufSteuern(gespraech, a.id, a.version, aktion); })}>
                  {aktion === 'pausieren' ? 'Pausieren' : aktion === 'fortsetzen' ? 'Fortsetzen' : 'Stoppen'}
                </button>
              ))}
            </div>
          )}
        </div>
      ))}
      {zeile && <p role="status">{zeile}</p>}
      <Dateiwaehler offen={waehler} modus="oeffnen" onSchliessen={() => setWaehler(false)} onGewaehlt={importieren}
        onWindows={() => setZeile('Bitte die Datei in Kelvos Dateibaum auswählen.')} />
      <SpeichernUnter offen={speichern !== null} vorschlag={speichern?.name}
        ablegen={(ordner, name) => api.agentDokumentSpeichern(gespraech, speichern!.id, ordner, name)}
        onFertig={(pfad: unknown) => { setSpeichern(null); setZeile(`Gespeichert: ${String(pfad)}`); }}
        onFehler={(t) => setZeile(t)} onSchliessen={() => setSpeichern(null)} />
    </section>
  );
}
