// The settings page "MCP": whether the local server runs, which data areas
// and automatic actions outside AI programs get, the access key, and how a
// client connects. Inside the application only.
import { useCallback, useEffect, useRef, useState } from 'react';
import { api, fehlerText, isLive } from '../api/client';
import { Block, Leer } from '../einstellungen/bausteine';
import { ExternerLink } from '../komponenten/Linkpruefung';
import { Schalter } from '../komponenten/Widgets';
import {
  STANDARD_URL, TOKEN_VARIABLE, automatikSetzen, bereichsgruppen, einrichtungsanweisung, projektdatei, rechtSetzen, rechtVon,
  standLesen, tomlAnleitung, werkzeugzustand, type McpKonfig, type McpStand,
} from './regeln';

/** A button that copies a text and says how it went. */
function Kopierknopf({ text, label, fertig, fehler }: { text: () => string; label: string; fertig: string; fehler: string }) {
  const [meldung, setMeldung] = useState('');
  const kopieren = async () => {
    try {
      await navigator.clipboard.writeText(text());
      setMeldung(fertig);
    } catch (e) {
      setMeldung(`${fehler}${fehlerText(e)}`);
    }
  };
  return (
    <>
      <button type="button" className="knopf" onClick={() => void kopieren()}>{meldung === fertig ? fertig : label}</button>
      {meldung && meldung !== fertig && <span role="alert" className="farbe-bad klein"> {meldung}</span>}
    </>
  );
}

function Anleitung({ titel, children }: { titel: string; children: React.ReactNode }) {
  return (
    <details className="mcp-anleitung">
      <summary>{titel}</summary>
      {children}
    </details>
  );
}

export function McpZugang() {
  if (!isLive) return <Leer />;
  return <Zugang />;
}

function Zugang() {
  const [stand, setStand] = useState<McpStand | null>(null);
  const [kopie, setKopie] = useState<McpKonfig>({ aktiv: false, rechte: [], automatisch: [] });
  const [speichernd, setSpeichernd] = useState(false);
  const [fehler, setFehler] = useState('');
  const [schluessel, setSchluessel] = useState<string | null>(null);

  const laden = useCallback(async () => {
    try {
      const s = standLesen(await api.mcpStand());
      setStand(s);
      setKopie(s.config);
    } catch (e) {
      setFehler(fehlerText(e));
    }
  }, []);
  useEffect(() => {
    void laden();
  }, [laden]);

  const anwenden = async (config: McpKonfig, neuerSchluessel: boolean) => {
    setSpeichernd(true);
    setFehler('');
    try {
      await api.mcpEinstellen(config, neuerSchluessel);
    } catch (e) {
      setFehler(fehlerText(e));
    }
    await laden();
    setSpeichernd(false);
  };

  // The key is shown, or on its way, from a click on "anzeigen" until "verbergen"; only the
  // newest fetch may show it: one that left before a renewal names the key it made invalid.
  const gewuenscht = useRef(false);
  const abruf = useRef(0);
  const zeigen = async () => {
    gewuenscht.current = true;
    const nummer = ++abruf.current;
    try {
      const k = String(await api.mcpSchluessel());
      if (nummer === abruf.current) setSchluessel(k);
    } catch (e) {
      if (nummer === abruf.current) setFehler(fehlerText(e));
    }
  };
  const verbergen = () => {
    gewuenscht.current = false;
    abruf.current += 1;
    setSchluessel(null);
  };
  const erneuern = async () => {
    abruf.current += 1;
    await anwenden(stand?.config ?? kopie, true);
    if (gewuenscht.current) await zeigen();
  };

  const gesperrt = stand === null || speichernd;
  const url = stand?.url ?? STANDARD_URL;
  const warnung = fehler || stand?.fehler || '';
  return (
    <div className="es-inhalt">
      <Block titel="MCP-Server">
        <p className="klein farbe-quiet">
          Externe KI-Programme können auf die hier freigegebenen Postfachdaten zugreifen. Der Server ist nur auf diesem Rechner erreichbar. Fenra Kelvo muss dafür geöffnet bleiben.
        </p>
        <Schalter label={<b>MCP aktivieren</b>} an={kopie.aktiv} gesperrt={gesperrt} onWechsel={(an) => setKopie({ ...kopie, aktiv: an })} />
        <fieldset className="mcp-gruppe" disabled={gesperrt}>
          <legend>Freigegebene Datenbereiche</legend>
          {(stand?.rechte ?? []).map(([recht, label]) => (
            <label key={recht}>
              <input type="checkbox" checked={kopie.rechte.includes(recht)} onChange={(e) => stand && setKopie(rechtSetzen(kopie, stand, recht, e.target.checked))} />
              {` ${label}`}
            </label>
          ))}
        </fieldset>
        <fieldset className="mcp-gruppe" disabled={gesperrt}>
          <legend>Ohne Einzelfrage erlauben</legend>
          <p className="klein farbe-quiet">Nur ausgewählte, lokal korrigierbare Aktionen. Senden, Verschieben und Einladungen fragen immer nach.</p>
          {(stand?.auto_optionen ?? []).map(([name, label]) => (
            <label key={name}>
              <input type="checkbox" checked={kopie.automatisch.includes(name)} disabled={!kopie.rechte.includes(rechtVon(stand?.werkzeuge ?? [], name))}
                onChange={(e) => stand && setKopie(automatikSetzen(kopie, stand.auto_optionen, name, e.target.checked))} />
              {` ${label}`}
            </label>
          ))}
        </fieldset>
        <p className="klein farbe-quiet">
          Andere schreibende Aufrufe benötigen jedes Mal eine Bestätigung im Fenra Kelvo-Hauptfenster. Änderungen an den Freigaben beenden bestehende MCP-Sitzungen.
        </p>
        <div>
          <button type="button" className="knopf primaer" disabled={gesperrt} onClick={() => void anwenden(kopie, false)}>Speichern</button>
        </div>
        {warnung && <p role="alert" className="farbe-bad">{warnung}</p>}
        <p className="mcp-serverzeile" aria-label="Serverzustand">{`${stand?.laeuft ? 'Server läuft' : 'Server aus'} · ${url}`}</p>
        {stand?.laeuft && (
          <div className="mcp-schluessel">
            <p className="klein">
              Verbindung: Streamable HTTP. Im MCP-Client die URL oben und den Header Authorization: Bearer &lt;Zugriffsschlüssel&gt; hinterlegen.
            </p>
            <button type="button" className="knopf" disabled={gesperrt} onClick={() => (schluessel === null ? void zeigen() : verbergen())}>
              {schluessel === null ? 'Zugriffsschlüssel anzeigen' : 'Schlüssel verbergen'}
            </button>
            <button type="button" className="knopf" disabled={gesperrt} onClick={() => void erneuern()}>Schlüssel erneuern</button>
            {schluessel !== null && (
              <div>
                <code className="mono" aria-label="Zugriffsschlüssel">{schluessel}</code>{' '}
                <Kopierknopf text={() => schluessel} label="Schlüssel kopieren" fertig="Kopiert" fehler="Kopieren fehlgeschlagen: " />
              </div>
            )}
          </div>
        )}
      </Block>
      <Block titel="Was der MCP-Server kann">
        <p className="klein farbe-quiet">
          Die Liste stammt aus den tatsächlich angebotenen Werkzeugen. Nur gespeicherte Freigaben erscheinen im verbundenen KI-Programm. Für Änderungen gilt die unten gewählte Bestätigung.
        </p>
        {stand && bereichsgruppen(stand.werkzeuge, stand.config.rechte).map((g) => (
          <details key={g.titel} className="mcp-bereich">
            <summary>{g.titel}</summary>
            <ul>
              {g.werkzeuge.map((w) => (
                <li key={w.name}><span className="mono">{w.name}</span>{` · ${w.beschreibung} (${werkzeugzustand(w, stand.config)})`}</li>
              ))}
            </ul>
          </details>
        ))}
        <p className="klein farbe-quiet">
          Das Werkzeug mail.fenster öffnet eine vorbereitete Mail hier im Verfassen-Fenster, ohne sie zu speichern oder zu senden. Über das Feld konto erreichen die Mail-Werkzeuge auch geteilte Postfächer. Mit „Mail lesen“ kann das KI-Programm Anhänge für sich laden oder ohne Einzelfrage lokal speichern; vorhandene Dateien werden dabei nicht überschrieben. Allgemeiner Zugriff auf das Dateisystem und die Quarantäne sind über MCP nicht verfügbar.
        </p>
      </Block>
      <Block titel="In KI-Programmen verbinden">
        <ol className="klein">
          <li>MCP aktivieren, die gewünschten Datenbereiche wählen und speichern.</li>
          <li>Den Zugriffsschlüssel anzeigen und im KI-Programm sicher hinterlegen.</li>
          <li>
            Das KI-Programm neu verbinden und seine Werkzeugliste prüfen. Fenra Kelvo muss geöffnet bleiben; die Adresse <span className="mono">{url}</span> ist nur auf diesem Rechner erreichbar.
          </li>
        </ol>
        <h3>Einrichtungsanweisung für die KI</h3>
        <Kopierknopf text={() => einrichtungsanweisung(url)} label="Anweisung kopieren" fertig="Anweisung kopiert" fehler="Anweisung kopieren fehlgeschlagen: " />
        <p className="klein farbe-quiet">Der Text ist für einen lokalen KI-Assistenten gedacht und enthält den Zugriffsschlüssel nicht.</p>
        <Anleitung titel="Kommandozeilen-Assistent mit TOML-Konfiguration (z. B. Codex CLI)">
          <pre className="mono" aria-label="TOML-Konfiguration">{tomlAnleitung(url)}</pre>
          <p className="klein">{`Die Variable ${TOKEN_VARIABLE} muss in der Umgebung dieses Programms den Zugriffsschlüssel enthalten.`}</p>
          <ExternerLink href="https://github.com/openai/codex/blob/main/docs/config.md#mcp_servers">Offizielle Anleitung</ExternerLink>
        </Anleitung>
        <Anleitung titel="Coding-Assistent mit Projektdatei .mcp.json (z. B. Claude Code)">
          <pre className="mono" aria-label="Projektdatei .mcp.json">{projektdatei(url)}</pre>
          <ExternerLink href="https://docs.anthropic.com/en/docs/claude-code/mcp">Offizielle Anleitung</ExternerLink>
        </Anleitung>
        <Anleitung titel="Programme ohne geheimen Authorization-Header">
          <p className="klein">
            Ein Programm, dessen MCP-Formular keinen geheimen Authorization-Header aufnehmen kann, kann sich noch nicht mit dem geschützten Server verbinden. Der Schlüssel gehört nicht in die URL oder in Programmargumente.
          </p>
        </Anleitung>
        <Anleitung titel="Andere lokale Clients mit Streamable HTTP">
          <p className="klein">URL: <span className="mono">{url}</span></p>
          <p className="klein">Header: <span className="mono">Authorization: Bearer &lt;Zugriffsschlüssel&gt;</span></p>
          <p className="klein">
            Der Client muss auf demselben Rechner laufen. KI-Assistenten in der Cloud erreichen die lokale Adresse nicht.
          </p>
          <ExternerLink href="https://modelcontextprotocol.io/docs/develop/connect-local-servers">Hinweis zu lokalen Adressen</ExternerLink>
        </Anleitung>
      </Block>
    </div>
  );
}
