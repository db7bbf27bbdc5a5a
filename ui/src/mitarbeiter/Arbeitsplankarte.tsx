// "Tagesbriefing und Wiedervorlagen": the daily briefing, the open
// follow-ups of the conversation, and the stored briefing and follow-up
// notes. Answers are chat texts, so that Kel decides.

import { vorschlagSenden } from './Antwortinhalt';
import { Richtext } from './Richtext';
import { type Chatstand, liste, text, type Wiedervorlage, zahl } from './stand';
import { STANDARDZONE, zeitInZone } from './tafeln';

export function eingabeSetzen(t: string) {
  window.dispatchEvent(new CustomEvent('kelvo-eingabe', { detail: { text: t } }));
}

const QUELLARTEN: Record<string, string> = { mail: 'E-Mail', termin: 'Termin', aufgabe: 'Aufgabe' };

function zone(stand: Chatstand): string {
  return stand.einstellungen?.briefing?.zeitzone || STANDARDZONE;
}

export function Wiedervorlagenliste({ eintraege, zeitzone, jetzt, bedienbar, senden }: { eintraege: Wiedervorlage[]; zeitzone: string; jetzt: number; bedienbar: boolean; senden: (t: string) => void }) {
  return (
    <ul className="ma-wiedervorlagen">
      {eintraege.map((w) => {
        const art = w.art === 'zusage' ? 'Zusage' : 'Wiedervorlage';
        const faellig = typeof w.faelligMs === 'number' ? w.faelligMs : NaN;
        const q = w.quelle && typeof w.quelle === 'object' ? w.quelle : null;
        const quellart = q ? QUELLARTEN[text(q.art)] : undefined;
        return (
          <li key={w.id}>
            <b>{text(w.titel)}</b>
            <small>{`${art} ${w.id} · ${zeitInZone(faellig, zeitzone)} · ${faellig < jetzt ? 'fällig' : 'geplant'}`}</small>
            {w.condition?.kind === 'no_reply' && <small>Nur bei ausbleibender Antwort von {text(w.condition.expectedSender)}.</small>}
            {text(w.conditionCheck?.note) && <small>{text(w.conditionCheck?.note)}</small>}
            {q && quellart && (
              <small>
                Quelle: {quellart}{text(q.konto) ? ` · ${text(q.konto)}` : ''}
                {q.art !== 'aufgabe' && (
                  <> <button type="button" className="knopf" onClick={() => window.dispatchEvent(new CustomEvent('kelvo-oeffnen', { detail: q }))}>Quelle öffnen</button></>
                )}
              </small>
            )}
            {bedienbar && (
              <span className="ma-chips">
                <button type="button" className="ma-chip" onClick={() => senden(`Markiere Wiedervorlage ${w.id} bitte als erledigt.`)}>Erledigt</button>
                <button type="button" className="ma-chip" onClick={() => eingabeSetzen(`Verschiebe Wiedervorlage ${w.id} bitte auf `)}>Verschieben</button>
              </span>
            )}
          </li>
        );
      })}
    </ul>
  );
}

export function Arbeitsplankarte({ stand, senden = vorschlagSenden, bedienbar, jetzt = Date.now() }: { stand: Chatstand; senden?: (t: string) => void; bedienbar: boolean; jetzt?: number }) {
  const b = stand.einstellungen?.briefing ?? {};
  const gespraech = liste<{ id: number; titel: string; archiviert?: boolean }>(stand.gespraeche).find((g) => g.id === b.gespraech);
  const eintraege = liste<Wiedervorlage>(stand.wiedervorlagen?.eintraege);
  return (
    <section className="ma-arbeitsplan" aria-label="Tagesbriefing und Wiedervorlagen">
      <h4>Tagesbriefing</h4>
      <p>
        {b.aktiv
          ? `${b.werktags ? 'Montag bis Freitag' : 'Täglich'} um ${text(b.uhrzeit)} (${text(b.zeitzone) || STANDARDZONE}) · ${gespraech?.titel || `Gespräch ${zahl(b.gespraech)}`}${gespraech?.archiviert ? ' · Gespräch archiviert' : ''}`
          : 'Noch kein tägliches Briefing eingerichtet.'}
      </p>
      <small>
        {stand.einstellungen?.aktiv
          ? 'Hinweise bei laufendem Kelvo. Nach einem Neustart wird das heutige Briefing nachgeholt.'
          : 'Hintergrundarbeit pausiert. Automatische Hinweise warten bis zum Fortsetzen.'}
      </small>
      {bedienbar && (
        <div className="ma-chips">
          <button type="button" className="ma-chip" onClick={() => senden('Erstelle mein Tagesbriefing für heute.')}>Heute ansehen</button>
          <button type="button" className="ma-chip" onClick={() => eingabeSetzen('Richte mein Tagesbriefing bitte ein: ')}>Briefing einstellen</button>
          {b.aktiv && <button type="button" className="ma-chip" onClick={() => senden('Schalte mein tägliches Briefing bitte aus.')}>Briefing ausschalten</button>}
        </div>
      )}
      <h4>Offen in diesem Gespräch</h4>
      {eintraege.length ? (
        <Wiedervorlagenliste eintraege={eintraege} zeitzone={zone(stand)} jetzt={jetzt} bedienbar={bedienbar} senden={senden} />
      ) : (
        <p>Keine offenen Wiedervorlagen oder festgehaltenen Zusagen.</p>
      )}
      {stand.wiedervorlagen?.weiterNachId != null && <small>Weitere Einträge sind vorhanden. Frage im Chat nach der nächsten Seite.</small>}
    </section>
  );
}

interface Briefingeintrag {
  titel?: unknown;
  ganztaegig?: unknown;
  beginnMs?: unknown;
  faelligMs?: unknown;
  ueberfaellig?: unknown;
  konto?: unknown;
  lokal?: unknown;
  art?: unknown;
  bedingung?: unknown;
}

function Briefingteil({ titel, art, eintraege, zone: z }: { titel: string; art: string; eintraege: unknown; zone: string }) {
  const e = liste<Briefingeintrag>(eintraege).filter((x) => x && typeof x === 'object').slice(0, 100);
  return (
    <div>
      <h5>{titel}</h5>
      {e.length === 0 ? (
        <p>Keine passenden Einträge im gelesenen Bestand.</p>
      ) : (
        <ul>
          {e.map((x, i) => {
            const zeit = x.ganztaegig === true ? 'Ganztägig' : zeitInZone(art === 'Termin' ? x.beginnMs : x.faelligMs, z);
            const teile = [
              zeit + (x.ueberfaellig === true ? ' · überfällig' : ''),
              text(x.konto) || 'Dieses Gespräch',
            ];
            return (
              <li key={i}>
                <b>{text(x.titel) || `${art}: Titel nicht verfügbar`}</b>
                <small>{teile.join(' · ')}{x.lokal === true ? ' · lokal in Kelvo' : ''}{text(x.art) ? ` · ${text(x.art)}` : ''}</small>
                {text(x.bedingung) && <small>{text(x.bedingung)}</small>}
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}

/** A stored briefing or follow-up note (its message text is JSON), drawn with the current state. */
export function GespeicherterHinweis({ rolle, inhalt, stand, bedienbar, senden = vorschlagSenden, jetzt = Date.now() }: { rolle: string; inhalt: string; stand: Chatstand; bedienbar: boolean; senden?: (t: string) => void; jetzt?: number }) {
  let wert: unknown;
  try {
    wert = JSON.parse(inhalt);
  } catch {
    wert = null;
  }
  if (!wert || typeof wert !== 'object' || Array.isArray(wert)) {
    return <p className="ma-hinweis">Dieser gespeicherte Hinweis ist nicht lesbar. Bitte frage nach dem aktuellen Arbeitsplan.</p>;
  }
  const n = wert as Record<string, unknown>;
  if (rolle === 'wiedervorlagen') {
    const gespeichert = liste<Wiedervorlage>(n.eintraege).filter((e) => e && typeof e === 'object').slice(0, 100);
    const offen = new Map(liste<Wiedervorlage>(stand.wiedervorlagen?.eintraege).map((w) => [w.id, w]));
    const nochOffen = gespeichert.map((e) => offen.get(e.id)).filter((w): w is Wiedervorlage => !!w);
    return (
      <section className="ma-hinweis" aria-label="Wiedervorlagen waren fällig">
        <h4>Wiedervorlagen waren fällig</h4>
        <p>{gespeichert.map((e) => `${e.art === 'zusage' ? 'Zusage' : 'Wiedervorlage'} ${zahl(e.id)}: ${text(e.titel)}`).join(' · ')}</p>
        {nochOffen.length ? (
          <>
            <p>Aktueller Stand der noch offenen Einträge:</p>
            <Wiedervorlagenliste eintraege={nochOffen} zeitzone={zone(stand)} jetzt={jetzt} bedienbar={bedienbar} senden={senden} />
          </>
        ) : (
          <p>Bitte den aktuellen Arbeitsplan prüfen; dieser Hinweis ist ein früherer Stand.</p>
        )}
      </section>
    );
  }
  const z = text(n.zeitzone) || STANDARDZONE;
  const hinweise = liste<unknown>(n.hinweise).filter((h): h is string => typeof h === 'string');
  return (
    <section className="ma-hinweis" aria-label={`Tagesbriefing · ${text(n.datum)}`}>
      <h4>Tagesbriefing · {text(n.datum)}</h4>
      <small>{`Stand ${zeitInZone(n.erstelltMs, z)} (${z}) · Kalender und Aufgaben nur aus Postfächern mit KI-Umfang „Voll“; Wiedervorlagen aus diesem Gespräch.`}</small>
      <Briefingteil titel="Termine heute" art="Termin" eintraege={n.termine} zone={z} />
      <Briefingteil titel="Aufgaben bis heute" art="Aufgabe" eintraege={n.aufgaben} zone={z} />
      <Briefingteil titel="Wiedervorlagen und Zusagen bis heute" art="Wiedervorlage" eintraege={n.wiedervorlagen} zone={z} />
      {hinweise.map((h, i) => <Richtext key={i} text={h} links={false} />)}
      {bedienbar && (
        <button type="button" className="ma-chip" onClick={() => senden('Prüfe den aktuellen Stand meines Tagesbriefings und schlage mir den wichtigsten nächsten Schritt vor.')}>
          Nächsten Schritt vorschlagen
        </button>
      )}
    </section>
  );
}
