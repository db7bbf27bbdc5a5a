// Where the relay points is set here, in the settings, and nowhere else: a
// plugin page or an MCP client cannot sign in, change the server or
// disconnect.
import { useCallback, useEffect, useState } from 'react';
import { api, fehlerText } from '../api/client';

interface Stand {
  zustand?: string;
  server?: string;
  verbleibende_tage?: number;
}

export function standText(s: Stand | null): string {
  if (!s) return 'liest den Stand …';
  if (s.zustand === 'verbunden') return `Verbunden mit ${s.server ?? ''}${s.verbleibende_tage !== undefined ? ` — noch ${s.verbleibende_tage} Tage gültig` : ''}.`;
  if (s.zustand === 'abgelaufen') return `Die Anmeldung bei ${s.server ?? ''} ist abgelaufen.`;
  return 'Nicht verbunden.';
}

export function Relmoraverbindung() {
  const [stand, setStand] = useState<Stand | null>(null);
  const [server, setServer] = useState('');
  const [schluessel, setSchluessel] = useState('');
  const [laeuft, setLaeuft] = useState(false);
  const [fehler, setFehler] = useState('');

  const lesen = useCallback(async () => {
    try {
      setStand(await api.relmoraVerbindung());
    } catch (g) {
      setStand({});
      setFehler(fehlerText(g));
    }
  }, []);
  useEffect(() => {
    void lesen();
  }, [lesen]);

  const tun = async (f: () => Promise<unknown>) => {
    setLaeuft(true);
    setFehler('');
    try {
      await f();
      setSchluessel('');
    } catch (g) {
      setFehler(fehlerText(g));
    } finally {
      setLaeuft(false);
      void lesen();
    }
  };
  const adresse = server.trim();
  return (
    <div className="es-info" role="group" aria-label="Verbindung zu Relmora">
      <div className="klein" role="status">{standText(stand)}</div>
      <div className="es-knoepfe">
        <label className="es-wachsen">
          <span className="klein">Server</span>
          <input className="feld" value={server} maxLength={2000} placeholder="https://relmora.example.org" onChange={(e) => setServer(e.target.value)} />
        </label>
        <label>
          <span className="klein">Postfachschlüssel (optional)</span>
          <input className="feld mono" type="password" value={schluessel} maxLength={200} onChange={(e) => setSchluessel(e.target.value)} />
        </label>
        <button className="knopf primaer" disabled={!adresse || laeuft}
          onClick={() => void tun(() => (schluessel.trim() ? api.relmoraVerbinden(adresse, schluessel.trim()) : api.relmoraAnmelden(adresse)))}>
          {laeuft ? 'verbindet …' : schluessel.trim() ? 'Verbinden' : 'Anmelden'}
        </button>
        <button className="knopf" disabled={laeuft || stand?.zustand === undefined || stand.zustand === 'getrennt'} onClick={() => void tun(() => api.relmoraTrennen())}>Trennen</button>
      </div>
      {fehler && <p className="farbe-warn" role="alert">{fehler}</p>}
    </div>
  );
}
