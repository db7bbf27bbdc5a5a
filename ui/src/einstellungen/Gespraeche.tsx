// The block "Kel-Gespräche" of the page "Assistent": find, rename, archive
// and reopen Kel's conversations; a click opens one in the chat.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { api, fehlerText } from '../api/client';
import type { Gespraech } from '../mitarbeiter/stand';
import { Block } from './bausteine';
import { auswaehlen, eigeneGespraeche, leertext, marke, weiteretext, zeilenzusatz } from './gespraeche';

// Kel's state for its conversation list, asked once while an answer is under way: this block
// and "Kontext und Gedächtnis" open together and read the same list.
let unterwegs: Promise<{ gespraeche?: unknown }> | null = null;
export function gespraechsstand(): Promise<{ gespraeche?: unknown }> {
  unterwegs ??= (api.agentStand(1, false) as Promise<{ gespraeche?: unknown }>).finally(() => {
    unterwegs = null;
  });
  return unterwegs;
}

export function Gespraechsblock() {
  const [alle, setAlle] = useState<Gespraech[] | null>(null);
  const [suche, setSuche] = useState('');
  const [fehler, setFehler] = useState('');
  const [busy, setBusy] = useState(false);
  const [umbenennen, setUmbenennen] = useState<{ id: number; titel: string } | null>(null);

  const laden = useCallback(async () => {
    try {
      const s = await gespraechsstand();
      setAlle(eigeneGespraeche(s?.gespraeche));
    } catch (e) {
      setFehler(fehlerText(e));
    }
  }, []);
  useEffect(() => {
    void laden();
  }, [laden]);

  const allein = async (f: () => Promise<void>) => {
    setBusy(true);
    setFehler('');
    try {
      await f();
    } catch (e) {
      setFehler(fehlerText(e));
    }
    await laden();
    setBusy(false);
  };

  const oeffnen = (g: Gespraech) => void allein(async () => {
    if (g.archiviert) await api.agentGespraechAendern(g.id, g.titel, false);
    window.dispatchEvent(new CustomEvent('kelvo-chat-oeffnen', { detail: { gespraech: g.id } }));
  });

  const liste = useMemo(() => alle ?? [], [alle]);
  const a = useMemo(() => auswaehlen(liste, suche), [liste, suche]);
  const zahl = useMemo(() => marke(liste), [liste]);
  return (
    <Block titel="Kel-Gespräche">
      <p className="klein farbe-quiet">Ein Gespräch wiederfinden, umbenennen oder archivieren. Neue Gespräche beginnst du im Chat.</p>
      {alle && <span className="es-marke klein" aria-label="Gesprächszahl">{zahl}</span>}
      {a.suchfeld && (
        <label className="gs-suche">
          Gespräch suchen
          <input type="search" placeholder="Im Titel suchen, auch in archivierten …" value={suche} onChange={(e) => setSuche(e.target.value)} />
        </label>
      )}
      {alle && (a.zeilen.length === 0 ? (
        <p className="klein farbe-quiet">{leertext(liste, suche)}</p>
      ) : (
        <div role="list" aria-label="Gespräche">
          {a.zuletzt && <h3>Zuletzt begonnen</h3>}
          {/* Rows keyed by place: a keystroke then changes the texts of the
              rows shown instead of building new ones. */}
          {a.zeilen.map((g, platz) => (
            <div role="listitem" key={platz} className="gs-zeile">
              {umbenennen?.id === g.id ? (
                <form onSubmit={(e) => {
                  e.preventDefault();
                  const titel = umbenennen.titel.trim();
                  if (!titel) return;
                  void allein(async () => {
                    await api.agentGespraechAendern(g.id, titel, g.archiviert === true);
                    setUmbenennen(null);
                  });
                }}>
                  <input aria-label={`Neuer Titel für ${g.titel}`} maxLength={200} value={umbenennen.titel} autoFocus disabled={busy}
                    onChange={(e) => setUmbenennen({ id: g.id, titel: e.target.value })}
                    onKeyDown={(e) => e.key === 'Escape' && setUmbenennen(null)} />
                  <button type="submit" className="knopf primaer" disabled={busy || !umbenennen.titel.trim()}>Speichern</button>
                  <button type="button" className="knopf" onClick={() => setUmbenennen(null)}>Abbrechen</button>
                </form>
              ) : (
                <>
                  <button type="button" className="gs-titel" disabled={busy} onClick={() => oeffnen(g)}>
                    <span>{g.titel}</span>
                    <Zusatz g={g} />
                  </button>
                  <button type="button" className="knopf" disabled={busy} onClick={() => setUmbenennen({ id: g.id, titel: g.titel })}>Umbenennen</button>
                  {!g.archiviert && (
                    <button type="button" className="knopf" disabled={busy}
                      onClick={() => void allein(async () => { await api.agentGespraechAendern(g.id, g.titel, true); })}>Archivieren</button>
                  )}
                </>
              )}
            </div>
          ))}
          {a.weitere > 0 && <p className="klein farbe-quiet">{weiteretext(a.weitere, suche)}</p>}
        </div>
      ))}
      {fehler && <p role="alert" className="farbe-bad">{fehler}</p>}
    </Block>
  );
}

function Zusatz({ g }: { g: Gespraech }) {
  const text = zeilenzusatz(g);
  return text ? <span className="klein farbe-quiet">{` ${text}`}</span> : null;
}
