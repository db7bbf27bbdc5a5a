// The main window's panel of waiting MCP write calls: each can be allowed
// once or refused. Questions keep their place while others come and go, so
// that no button moves under the pointer.
import { useEffect, useRef, useState } from 'react';
import { api, fehlerText } from '../api/client';
import { fragenLesen, fragenOrdnen, type McpFrage } from './regeln';

const TAKT_MS = 1000;

export function McpFreigaben() {
  const [fragen, setFragen] = useState<McpFrage[]>([]);
  const [sendend, setSendend] = useState(false);
  const [fehler, setFehler] = useState('');
  // Decided questions stay out of the list until the core no longer names them.
  const entschieden = useRef(new Set<string>());

  useEffect(() => {
    let weg = false;
    let uhr = 0;
    const fragen = async () => {
      try {
        const neu = fragenLesen(await api.mcpFragen());
        if (weg) return;
        const offen = new Set(neu.map((f) => f.marke));
        for (const m of entschieden.current) if (!offen.has(m)) entschieden.current.delete(m);
        setFragen((bisher) => fragenOrdnen(bisher, neu.filter((f) => !entschieden.current.has(f.marke))));
      } catch {
        // The next tick asks again.
      }
      if (!weg) uhr = window.setTimeout(fragen, TAKT_MS);
    };
    void fragen();
    return () => {
      weg = true;
      window.clearTimeout(uhr);
    };
  }, []);

  const entscheiden = async (marke: string, ja: boolean) => {
    setSendend(true);
    setFehler('');
    try {
      await api.mcpAntworten(marke, ja);
      entschieden.current.add(marke);
      setFragen((f) => f.filter((x) => x.marke !== marke));
    } catch (e) {
      setFehler(fehlerText(e));
    } finally {
      setSendend(false);
    }
  };

  if (fragen.length === 0 && !fehler) return null;
  return (
    <section className="mcp-freigaben" role="dialog" aria-label="MCP: Externes Programm möchte Änderungen ausführen">
      <h2>MCP: Externes Programm möchte Änderungen ausführen</h2>
      {fehler && (
        <p role="alert" className="farbe-bad">
          {fehler}{' '}
          {fragen.length === 0 && <button type="button" className="knopf" onClick={() => setFehler('')}>Schließen</button>}
        </p>
      )}
      {fragen.map((f) => (
        <article key={f.marke} className="mcp-frage" aria-label={f.werkzeug}>
          <p className="mcp-fragetext">{f.text}</p>
          <div className="mono klein">{f.werkzeug}</div>
          <pre className="mono klein">{JSON.stringify(f.argumente, null, 2)}</pre>
          <div className="mcp-knoepfe">
            <button type="button" className="knopf" disabled={sendend} onClick={() => void entscheiden(f.marke, false)}>Ablehnen</button>
            <button type="button" className="knopf primaer" disabled={sendend} onClick={() => void entscheiden(f.marke, true)}>Einmal erlauben</button>
          </div>
        </article>
      ))}
    </section>
  );
}
