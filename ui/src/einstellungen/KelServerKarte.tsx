// The Kel-Server card of "Assistent": connect Kel with a key or a browser
// sign-in, see the connection, disconnect or forget it; while the server
// keeps conversations, copy chosen memory to it after a preview.
import { useCallback, useEffect, useRef, useState } from 'react';
import { api, fehlerText } from '../api/client';
import { Bestaetigungsdialog } from '../komponenten/Bestaetigungsdialog';
import { Block } from './bausteine';
import { Meldung, useSchritt } from './Meldung';
import {
  bisherText, ergebnisZeile, gleicherServer, hostVon, loeschungenText, pille, quellenzeile, rollenname, vorschauTexte,
  wartendZeile, type Importergebnis, type KelStatus, type Ton, type Vorschau, type Wissensstand,
} from './kelserver';

type Phase = 'check' | 'connect' | 'signin' | 'forget' | 'disconnect' | null;

const SPEICHER = 'geschützten Anmeldespeicher dieses Geräts';

function Zeile({ ton, text }: { ton: Ton; text: string }) {
  const klasse = ton === 'gut' ? 'farbe-good' : ton === 'warnung' ? 'farbe-warn' : 'farbe-bad';
  return <p className={klasse} role={ton === 'gut' ? 'status' : 'alert'}>{text}</p>;
}

export function KelServerKarte() {
  const [status, setStatus] = useState<KelStatus | null>(null);
  const [adresse, setAdresse] = useState('');
  const [schluessel, setSchluessel] = useState('');
  const [phase, setPhase] = useState<Phase>(null);
  const [fehler, setFehler] = useState('');
  const [dialog, setDialog] = useState(false);
  // A ref, not state: the sign-in's failure arrives in the same run that
  // the cancel button interrupted.
  const abgebrochen = useRef(false);

  const lauf = useCallback(async (p: Exclude<Phase, null>, befehl: () => Promise<unknown>) => {
    setPhase(p);
    setFehler('');
    abgebrochen.current = false;
    try {
      const s = (await befehl()) as KelStatus;
      setStatus(s);
      if (s?.server) setAdresse(s.server);
      if (p === 'connect' || p === 'signin') setSchluessel('');
    } catch (e) {
      if (!abgebrochen.current) setFehler(fehlerText(e));
    } finally {
      setPhase(null);
    }
  }, []);

  useEffect(() => {
    void lauf('check', () => api.kelServerStatus());
  }, [lauf]);

  const verbunden = !!status?.connected;
  const oauth = status?.method === 'oauth';
  const gespeichert = !!status?.keyStored && gleicherServer(status.server ?? '', adresse);
  const laeuft = phase !== null;
  const getippt = schluessel.trim();
  const kannVerbinden = adresse.trim() !== '' && (getippt !== '' || gespeichert);
  const host = hostVon(status?.server || adresse.trim());

  const verbinden = () => void lauf('connect', () => api.kelServerConnect(adresse, getippt === '' ? null : getippt));
  const anmelden = () => void lauf('signin', () => api.kelServerSignIn(adresse));
  const abbrechen = () => {
    abgebrochen.current = true;
    api.kelServerSignInCancel().catch(() => undefined);
  };

  const phasentext: Record<Exclude<Phase, null | 'check'>, string> = {
    connect: getippt === '' && gespeichert && oauth ? 'Adresse und Anmeldung werden geprüft …' : 'Adresse und Zugangsschlüssel werden geprüft …',
    signin: 'Die Anmeldung läuft im Browser. Melde dich dort am Kel-Server an; Kelvo übernimmt, sobald der Browser zurückkommt.',
    forget: oauth ? 'Anmeldung wird am Kel-Server widerrufen und entfernt …' : 'Schlüssel wird entfernt …',
    disconnect: 'Verbindung wird getrennt …',
  };

  return (
    <Block titel="Kel-Server">
      <p className="klein farbe-quiet">
        Ist ein Kel-Server verbunden, arbeitet Kel dort: Aufträge laufen auf dem Server weiter, auch wenn Kelvo geschlossen ist. Ohne Verbindung arbeitet Kel auf diesem Rechner.
      </p>
      <span className="es-marke klein" aria-label="Verbindungsstand">{pille(status, phase === 'check')}</span>

      {verbunden && status && (
        <>
          <p><b>{status.name}</b></p>
          <p className="klein">
            {`${rollenname(status.role)} auf ${host}`}
            {status.version ? ` · Kel-Server ${status.version}` : ''}
            {oauth ? ' · im Browser angemeldet' : ''}
          </p>
          {status.keyRejected ? (
            <p role="alert" className="farbe-bad">
              {oauth
                ? 'Die Anmeldung am Kel-Server ist abgelaufen oder wurde dort widerrufen. Bitte trennen und erneut im Browser anmelden.'
                : 'Der Kel-Server lehnt den gespeicherten Zugangsschlüssel ab. Er wurde erneuert oder gesperrt. Bitte trennen und mit dem neuen Schlüssel verbinden.'}
            </p>
          ) : status.reachable === false ? (
            <p role="alert" className="farbe-warn">
              Der Kel-Server antwortet gerade nicht. Kel wartet und setzt dort fort, sobald er wieder erreichbar ist. Auf diesen Rechner weicht er nicht aus.
            </p>
          ) : null}
          {(status.pendingDeletions ?? 0) > 0 && (
            <p className="klein">{loeschungenText(status.pendingDeletions ?? 0, status.conversations !== false)}</p>
          )}
        </>
      )}

      {!verbunden && (
        <div className="es-formular">
          <label>Serveradresse
            <input className="feld" value={adresse} disabled={laeuft} placeholder="https://kel.firma.example"
              spellCheck={false} autoCapitalize="off" autoCorrect="off" inputMode="url" type="url"
              onChange={(e) => setAdresse(e.target.value)} />
          </label>
          <label>Persönlicher Zugangsschlüssel
            <input className="feld" type="password" value={schluessel} disabled={laeuft} autoComplete="off"
              placeholder={!gespeichert ? 'Vom Administrator des Kel-Servers'
                : oauth ? 'Im Browser angemeldet – leer lassen, um die Anmeldung zu verwenden'
                  : 'Gespeichert – leer lassen, um ihn zu verwenden'}
              onChange={(e) => setSchluessel(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter' && kannVerbinden && !laeuft) {
                  e.preventDefault();
                  verbinden();
                }
              }} />
          </label>
        </div>
      )}

      {phase !== null && phase !== 'check' && <p className="klein" role="status">{phasentext[phase]}</p>}
      {fehler && <p role="alert" className="farbe-bad">{fehler}</p>}

      <div className="es-knoepfe">
        {verbunden ? (
          <>
            <button type="button" className="knopf" disabled={laeuft} onClick={() => void lauf('disconnect', () => api.kelServerDisconnect(false))}>Trennen</button>
            <button type="button" className="knopf" disabled={laeuft} onClick={() => void lauf('check', () => api.kelServerStatus())}>Erneut prüfen</button>
          </>
        ) : (
          <>
            <button type="button" className="knopf primaer" disabled={laeuft || !kannVerbinden} onClick={verbinden}>Verbinden</button>
            {phase === 'signin' ? (
              <button type="button" className="knopf" onClick={abbrechen}>Anmeldung abbrechen</button>
            ) : (
              <button type="button" className="knopf" disabled={laeuft || adresse.trim() === ''} onClick={anmelden}>Im Browser anmelden</button>
            )}
            {gespeichert && (
              <button type="button" className="knopf" disabled={laeuft} onClick={() => setDialog(true)}>
                {oauth ? 'Gespeicherte Anmeldung entfernen' : 'Gespeicherten Schlüssel entfernen'}
              </button>
            )}
          </>
        )}
      </div>

      {dialog && (
        <Bestaetigungsdialog
          titel={oauth ? `Anmeldung an ${host} entfernen?` : `Zugangsschlüssel für ${host} entfernen?`}
          text={oauth
            ? `Kelvo widerruft die Anmeldung am Kel-Server und löscht sie aus dem ${SPEICHER}. Für die nächste Verbindung meldest du dich erneut im Browser an.`
            : `Der Schlüssel wird aus dem ${SPEICHER} gelöscht. Für die nächste Verbindung musst du ihn neu eingeben.`}
          hinweis="Aufträge, Ergebnisse und Gedächtnis auf dem Kel-Server bleiben bestehen. Angenommene Aufträge laufen dort weiter."
          bestaetigen={oauth ? 'Anmeldung entfernen' : 'Schlüssel entfernen'}
          onAbbruch={() => setDialog(false)}
          onBestaetigen={() => {
            setDialog(false);
            void lauf('forget', () => api.kelServerDisconnect(true));
          }} />
      )}

      <p className="klein farbe-quiet">Den Schlüssel erhältst du vom Administrator deines Kel-Servers. Kelvo legt ihn im {SPEICHER} ab.</p>
      <p className="klein farbe-quiet">
        Bietet dein Kel-Server die Anmeldung im Browser an, brauchst du keinen Schlüssel: Du meldest dich auf der Seite des Servers an, auch mit zweitem Faktor. Dein Passwort sieht Kelvo nicht. Gespeichert wird nur die Anmeldung, und die kann der Server jederzeit widerrufen.
      </p>
      {verbunden && status?.conversations === false ? (
        <p className="klein farbe-quiet">
          {`Dieser Kel-Server${status.version ? ` (Version ${status.version})` : ''} bekommt nur den Text deiner Nachricht, und jede Nachricht ist dort ein eigener Auftrag ohne Vorgeschichte. Gespräche mit Verlauf, Anlagen und das Löschen kommen ab Version 0.6.`}
        </p>
      ) : (
        <>
          <p className="klein farbe-quiet">
            An den Kel-Server geht der Text deiner Nachricht und was du ihr mitgibst: die einbezogene Mail und angehängte Textdateien. Der Chat sagt bei jeder Nachricht, was mitging. Selbst nachsehen kann der Server in Postfach, Kalender, Dateien und im Gedächtnis dieses Rechners nicht.
          </p>
          <p className="klein farbe-quiet">
            Ein Gespräch hier ist ein Gespräch dort: Folgefragen kennen den bisherigen Verlauf. Löschst du ein Gespräch hier vollständig, löscht Kelvo es auch auf dem Kel-Server.
          </p>
        </>
      )}
      <p className="klein farbe-quiet">Trennen beendet die Verbindung, nicht die Arbeit: Angenommene Aufträge laufen auf dem Server weiter. Daten auf beiden Seiten bleiben erhalten.</p>

      {verbunden && status?.conversations !== false && (
        <Wissensuebertragung key={`${status?.server ?? ''}\u0001${status?.name ?? ''}`} />
      )}
    </Block>
  );
}

type Wissensphase = 'load' | 'preview' | 'import' | 'discard' | null;

export function Wissensuebertragung() {
  const [stand, setStand] = useState<Wissensstand | null>(null);
  const [phase, setPhase] = useState<Wissensphase>('load');
  const [auswahl, setAuswahl] = useState<string[]>([]);
  const [vorschau, setVorschau] = useState<Vorschau | null>(null);
  const [ergebnis, setErgebnis] = useState<Importergebnis | null>(null);
  const s = useSchritt();

  // A failure keeps what is shown: status, selection and preview.
  const schritt = (p: Exclude<Wissensphase, null>, f: () => Promise<void>) => {
    setPhase(p);
    void s.lauf(f).finally(() => setPhase(null));
  };

  useEffect(() => {
    schritt('load', async () => setStand((await api.kelKnowledgeSources()) as Wissensstand));
    // Loaded once: the card is made anew for each server and user.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  if (!stand || !stand.available) {
    return <Meldung notiz={s.notiz} />;
  }
  const laeuft = phase !== null;
  const quellen = stand.sources ?? [];
  const waehlen = (kreis: string, an: boolean) => {
    setAuswahl((alt) => (an ? [...alt.filter((k) => k !== kreis), kreis] : alt.filter((k) => k !== kreis)));
    setVorschau(null);
    setErgebnis(null);
  };
  const ansehen = () => schritt('preview', async () => {
    setVorschau((await api.kelKnowledgePreview(auswahl)) as Vorschau);
    setErgebnis(null);
  });
  const uebertragen = (token: string) => schritt('import', async () => {
    const r = (await api.kelKnowledgeImport(token)) as Importergebnis;
    setErgebnis(r);
    setVorschau(null);
    // The counts at the top follow quietly; a failure here changes nothing shown.
    api.kelKnowledgeSources().then((s) => setStand(s as Wissensstand), () => undefined);
  });
  const verwerfen = () => schritt('discard', async () => {
    setStand((await api.kelKnowledgeDiscard()) as Wissensstand);
    setVorschau(null);
    setErgebnis(null);
  });
  const ziel = stand.target;
  const zeile = ergebnis ? ergebnisZeile(ergebnis) : wartendZeile(stand);
  const bisher = bisherText(stand);
  const phasentext: Partial<Record<Exclude<Wissensphase, null>, string>> = {
    preview: 'Der Kel-Server berechnet die Vorschau …',
    import: 'Wissen wird übertragen …',
    discard: 'Wartende Übertragung wird verworfen …',
  };

  return (
    <section className="karte" aria-label="Wissen übertragen">
      <h3>Wissen übertragen</h3>
      <p className="klein farbe-quiet">
        Was Kel sich hier gemerkt hat, kann Kel am Server nachschlagen, wenn du es hinüberträgst. Von selbst geht nichts: Du wählst aus, siehst eine Vorschau und überträgst dann.
      </p>
      {ziel && (
        <p className="klein">{`Ziel: ${ziel.name}`}<br />{`${rollenname(ziel.role)} auf ${hostVon(ziel.server)}`}</p>
      )}
      <fieldset disabled={laeuft}>
        <legend>Aus welchen Bereichen?</legend>
        {quellen.length === 0 ? (
          <p className="klein farbe-quiet">Kel hat sich hier noch nichts gemerkt.</p>
        ) : quellen.map((q) => (
          <label key={q.circle} className="es-pruefzeile">
            <input type="checkbox" checked={auswahl.includes(q.circle)} disabled={q.ready === 0}
              onChange={(e) => waehlen(q.circle, e.target.checked)} />
            <span>{q.title}</span>
            <span className="klein farbe-quiet">{quellenzeile(q)}</span>
          </label>
        ))}
      </fieldset>
      <div className="es-knoepfe">
        <button type="button" className="knopf" disabled={laeuft || auswahl.length === 0} onClick={ansehen}>Vorschau ansehen</button>
      </div>
      {phase && phasentext[phase] && <p className="klein" role="status">{phasentext[phase]}</p>}
      {vorschau && (
        <div className="es-info" aria-label="Vorschau">
          {vorschauTexte(vorschau).map((t) => <p key={t}>{t}</p>)}
          {vorschau.accepted > 0 && (
            <div className="es-knoepfe">
              <button type="button" className="knopf primaer" disabled={laeuft} onClick={() => uebertragen(vorschau.token)}>Jetzt übertragen</button>
              <button type="button" className="knopf" disabled={laeuft} onClick={() => setVorschau(null)}>Abbrechen</button>
            </div>
          )}
        </div>
      )}
      {zeile && zeile.text && <Zeile ton={zeile.ton} text={zeile.text} />}
      {(stand.pending ?? 0) > 0 && (
        <div className="es-knoepfe">
          <button type="button" className="knopf" disabled={laeuft} onClick={verwerfen}>Wartende Übertragung verwerfen</button>
        </div>
      )}
      <Meldung notiz={s.notiz} />
      {bisher && <p className="klein farbe-quiet">{bisher}</p>}
      <p className="klein farbe-quiet">Von einem Eintrag gehen Thema, Stichwort und Text hinüber. Das Zitat, aus dem er stammt, der Chat und deine Anbindungen bleiben hier.</p>
      <p className="klein farbe-quiet">Vergisst du hier einen Eintrag oder bereinigst ein Thema, löscht Kelvo die Kopie am Server. Hier ändert die Übertragung nichts.</p>
      <p className="klein farbe-quiet">Einen Abgleich von selbst gibt es nicht. Neues und Geändertes überträgst du mit einer weiteren Runde.</p>
    </section>
  );
}
