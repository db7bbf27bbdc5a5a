// Save-as through a caller's store operation: never twice at once, a seconds
// counter while it runs, and a replace question for "SCHON_DA:" failures.
import { useEffect, useRef, useState } from 'react';
import { fehlerText } from '../api/client';
import { Bestaetigungsdialog } from './Bestaetigungsdialog';
import { Dateiwaehler } from './Dateiwaehler';

export type Ablage<T> = (ordner: string, name: string, ueberschreiben: boolean) => Promise<T>;

export function speicherStatus(sekunden: number): string {
  let text = 'Speichern läuft …';
  if (sekunden >= 1) text += ` Seit ${sekunden} Sekunden.`;
  if (sekunden >= 8) text += ' Bei einem laufenden Kontoabgleich oder großen Anhängen kann das Laden länger dauern. Bitte nicht erneut speichern.';
  return text;
}

export function SpeichernUnter<T>({ offen, vorschlag, heading, ablegen, onFertig, onFehler, onSchliessen }: {
  offen: boolean;
  vorschlag?: string;
  heading?: string;
  ablegen: Ablage<T>;
  onFertig: (ergebnis: T) => void;
  onFehler?: (text: string) => void;
  onSchliessen: () => void;
}) {
  const [laeuft, setLaeuft] = useState(false);
  const [sekunden, setSekunden] = useState(0);
  const [fehler, setFehler] = useState('');
  const [frage, setFrage] = useState<{ ordner: string; name: string } | null>(null);
  const laeuftRef = useRef(false);

  useEffect(() => {
    if (!laeuft) return;
    setSekunden(0);
    const uhr = window.setInterval(() => setSekunden((s) => s + 1), 1000);
    return () => window.clearInterval(uhr);
  }, [laeuft]);

  const speichern = async (ordner: string, name: string, ueberschreiben: boolean) => {
    if (laeuftRef.current) return;
    laeuftRef.current = true;
    setLaeuft(true);
    setFehler('');
    try {
      const ergebnis = await ablegen(ordner, name, ueberschreiben);
      onSchliessen();
      onFertig(ergebnis);
    } catch (g) {
      const text = fehlerText(g);
      if (text.startsWith('SCHON_DA:') && !ueberschreiben) setFrage({ ordner, name });
      else {
        setFehler(text);
        onFehler?.(text);
      }
    } finally {
      laeuftRef.current = false;
      setLaeuft(false);
    }
  };

  return (
    <>
      <Dateiwaehler offen={offen} modus="speichern" vorschlag={vorschlag} heading={heading} saving={laeuft}
        saveStatus={speicherStatus(sekunden)} saveError={fehler}
        onSchliessen={() => !laeuftRef.current && !frage && onSchliessen()}
        onSpeichern={(ordner, name) => void speichern(ordner, name, false)} />
      {frage && (
        <Bestaetigungsdialog titel={`„${frage.name}“ gibt es dort schon`} text="Die vorhandene Datei wird ersetzt. Ihr bisheriger Inhalt ist danach weg."
          hinweis={frage.ordner} bestaetigen="Ersetzen" icon="warning"
          onBestaetigen={() => { const f = frage; setFrage(null); void speichern(f.ordner, f.name, true); }}
          onAbbruch={() => setFrage(null)} />
      )}
    </>
  );
}
