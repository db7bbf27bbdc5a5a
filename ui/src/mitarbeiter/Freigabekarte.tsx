// An action the co-worker prepared, shown so that the user sees what a yes
// will do; later the same card is the record of what was done. The answer
// is a chat message in a fixed form that the core decides on.

import { type ReactNode, useState } from 'react';
import { api } from '../api/client';
import { Icon } from '../komponenten/Icon';
import { Nachrichtenrahmen } from '../komponenten/Nachrichtenrahmen';
import { dokumentIcon, dokumenttyp } from './antwortformat';
import { useKelBild } from './kelbild';
import {
  type Aktion,
  antworten,
  ausfuehrungsnotiz,
  bestaetigbar,
  empfaenger,
  familie,
  feldName,
  feldwertText,
  groesseText,
  istAbgelaufen,
  kartentitel,
  kopfzeit,
  kuerzel,
  nichtLeer,
  sichtbareFelder,
  statusAnzeige,
  TECHNISCHE_SCHLUESSEL,
  technischeDetails,
  teilnehmerListe,
  terminzeile,
  wartetAufAntwort,
} from './freigabe';
import { Mailbezugkarte } from './Mailbezugkarte';

export interface Antwortweg {
  send: (text: string) => void;
  revise: (text: string) => void;
}

const STANDARDWEG: Antwortweg = {
  send: (text) => window.dispatchEvent(new CustomEvent('kelvo-vorschlag', { detail: { text } })),
  revise: (text) => window.dispatchEvent(new CustomEvent('kelvo-eingabe', { detail: { text } })),
};

interface Koerper {
  inhalt: ReactNode;
  warnung?: string;
  technisch?: [string, string][];
  extra?: ReactNode;
}

function Felder({ felder }: { felder: [string, unknown][] }) {
  if (!felder.length) return null;
  return (
    <dl className="ma-felder">
      {felder.map(([k, v]) => (
        <div key={k}>
          <dt>{feldName(k)}</dt>
          <dd>{feldwertText(k, v)}</dd>
        </div>
      ))}
    </dl>
  );
}

export function Zeilen({ zeilen }: { zeilen: [string, string][] }) {
  return (
    <dl className="ma-felder">
      {zeilen.map(([k, v]) => (
        <div key={k}>
          <dt>{k}</dt>
          <dd>{v}</dd>
        </div>
      ))}
    </dl>
  );
}

function Anhangchips({ wert }: { wert: unknown }) {
  if (!Array.isArray(wert) || !wert.length) return null;
  return (
    <div className="ma-chips">
      {wert.map((a, i) => {
        const o = a && typeof a === 'object' ? (a as { name?: unknown; bytes?: unknown }) : {};
        const bytes = typeof o.bytes === 'number' ? ` · ${groesseText(o.bytes)}` : '';
        return <span key={i} className="ma-chip"><Icon name="paperclip" /> {String(o.name ?? 'Anhang')}{bytes}</span>;
      })}
    </div>
  );
}

function text(v: unknown): string {
  return typeof v === 'string' ? v.trim() : '';
}

function EditorLink({ aktion }: { aktion: Aktion }) {
  const [laeuft, setLaeuft] = useState(false);
  const [fehler, setFehler] = useState('');
  const oeffnen = async () => {
    setLaeuft(true);
    setFehler('');
    try {
      const start = await api.agentMailEditor(aktion.id);
      window.dispatchEvent(new CustomEvent('kelvo-entwurf-oeffnen', { detail: start }));
    } catch (e) {
      setFehler(String(e));
    } finally {
      setLaeuft(false);
    }
  };
  return (
    <div className="ma-editorlink">
      {fehler && <p role="alert" className="farbe-bad">{fehler}</p>}
      <button type="button" className="knopf" disabled={laeuft} onClick={oeffnen}>
        <Icon name="pencil-simple" /> In Verfassen öffnen und selbst bearbeiten
      </button>
    </div>
  );
}

// The prepared mail as it will go out, Kel's picture put in.
function Mailvorschau({ html }: { html: string }) {
  return <Nachrichtenrahmen html={useKelBild(html)} />;
}

function mailKoerper(a: Aktion): Koerper {
  const g = a.argumente;
  const zeilen: [string, string][] = [['Von', text(g.konto) || 'Hauptpostfach'], ['An', empfaenger(g.an).join(', ') || '—']];
  if (g.kopie !== undefined) zeilen.push(['Kopie', empfaenger(g.kopie).join(', ')]);
  if (g.blindkopie !== undefined) zeilen.push(['Blindkopie', empfaenger(g.blindkopie).join(', ')]);
  zeilen.push(['Betreff', text(g.betreff) || '—']);
  const signatur = g._kelvoSignature && typeof g._kelvoSignature === 'object' ? text((g._kelvoSignature as { name?: unknown }).name) : '';
  zeilen.push(['Signatur', signatur || 'Keine Signatur ausgewählt']);
  const html = typeof g._kelvoBodyHtml === 'string' ? g._kelvoBodyHtml : '';
  return {
    inhalt: (
      <>
        <Zeilen zeilen={zeilen} />
        {a.werkzeug === 'mail.revise_draft' && (
          <p>Neue Version: Das Original bleibt bis zur bestätigten Ablage erhalten. Blindkopie-Empfänger werden nur wie ausdrücklich angegeben übernommen.</p>
        )}
        {html ? <Mailvorschau html={html} /> : text(g.text) && <p style={{ whiteSpace: 'pre-wrap' }}>{String(g.text)}</p>}
        <Anhangchips wert={g._kelvoAnhaenge} />
      </>
    ),
    extra: <EditorLink aktion={a} />,
  };
}

const WOCHENTAG = new Intl.DateTimeFormat('de-DE', { weekday: 'short' });
const MONAT = new Intl.DateTimeFormat('de-DE', { month: 'short' });

function terminKoerper(a: Aktion, ok: boolean): Koerper {
  const g = a.argumente;
  const aendern = a.werkzeug === 'kalender.speichern';
  const beginn = typeof g.beginnMs === 'number' && Number.isFinite(g.beginnMs) ? new Date(g.beginnMs) : null;
  const teilnehmer = teilnehmerListe(g.teilnehmer);
  return {
    inhalt: (
      <div className="ma-termin">
        {beginn ? (
          <span className="ma-datummarke" aria-hidden="true">{WOCHENTAG.format(beginn)} <b>{beginn.getDate()}</b> {MONAT.format(beginn)}</span>
        ) : (
          <Icon name="calendar" />
        )}
        <b>{text(g.titel) || (aendern ? 'Bestehender Termin' : 'Termin')}</b>
        <span>{terminzeile(g, aendern)}</span>
        {text(g.ort) && <span><Icon name="map-pin" /> {text(g.ort)}</span>}
        {text(g.serie) && <span><Icon name="repeat" /> {text(g.serie)}</span>}
        {teilnehmer.length > 0 && (
          <div className="ma-chips">
            {teilnehmer.map((t, i) => <span key={i} className="ma-chip"><span className="ma-initialen">{kuerzel(t)}</span> {t}</span>)}
          </div>
        )}
        {text(g.text) && <p style={{ whiteSpace: 'pre-wrap' }}>{text(g.text)}</p>}
      </div>
    ),
    warnung: ok ? undefined : 'Der betroffene Termin ist nicht eindeutig aufgelöst. Bitte lass Kel den Termin erneut konkret vorbereiten; diese Aktion kann so nicht bestätigt werden.',
    technisch: technischeDetails(g, [['kennung', 'Terminkennung'], ['konto', 'Kalender']]),
  };
}

const ANTWORTEN: Record<string, string> = { zusagen: 'Zusagen', vorlaeufig: 'Vorläufig zusagen', absagen: 'Absagen' };

function einladungKoerper(a: Aktion, ok: boolean): Koerper {
  const g = a.argumente;
  const warnung = ok ? undefined : 'Der betroffene Termin ist nicht eindeutig aufgelöst. Bitte lass Kel ihn erneut konkret vorbereiten; diese Aktion kann so nicht bestätigt werden.';
  if (a.werkzeug === 'kalender.absagen') {
    return { inhalt: <p>Dieser Termin wird abgesagt. Eingeladene bekommen die Absage, sobald du freigibst.</p>, warnung };
  }
  const antwort = text(g.antwort);
  const zeilen: [string, string][] = [['Antwort', antwort ? (ANTWORTEN[antwort] ?? antwort) : 'Keine Antwort angegeben']];
  if (text(g.kommentar)) zeilen.push(['Kommentar', text(g.kommentar)]);
  zeilen.push(['Organisator', g.senden === false ? 'wird nicht benachrichtigt' : 'bekommt die Antwort per Mail']);
  return { inhalt: <Zeilen zeilen={zeilen} />, warnung };
}

function mailpostenKoerper(a: Aktion, ok: boolean, wartet: boolean): Koerper {
  const g = a.argumente;
  const p = a.preview;
  const mail = p?.resolved ? (
    <Zeilen
      zeilen={[
        ['Betreff', p.subject?.trim() || '—'],
        ['Von', p.senderName && p.senderName !== p.sender ? `${p.senderName} · ${p.sender ?? ''}` : p.sender || p.senderName || 'Absender nicht verfügbar'],
        ['Postfach', p.account ?? text(g.konto)],
        ...(p.receivedAt ? ([['Empfangen', feldwertText('receivedMs', p.receivedAt)]] as [string, string][]) : []),
      ]}
    />
  ) : (
    <p>Die betroffene E-Mail lässt sich gerade nicht aus dem angegebenen Postfach auflösen.</p>
  );
  let weiter: ReactNode = null;
  if (a.werkzeug === 'mail.verschieben') {
    const von = p?.sourceFolder || 'Lokal nicht verfügbar';
    const nach = p?.targetFolder || 'Zielordner nicht auflösbar';
    const satz = !ok
      ? null
      : wartet
        ? `Nach deiner Zustimmung wird diese E-Mail aus „${von}“ nach „${nach}“ verschoben.`
        : a.status === 'erledigt'
          ? `Diese E-Mail wurde nach „${nach}“ verschoben.`
          : `Vorgesehen war: diese E-Mail nach „${nach}“ verschieben.`;
    weiter = (
      <>
        <div className="ma-verschieben">
          {wartet && <span>Aktueller Ordner: {von}</span>}
          <Icon name="arrow-right" />
          <span>Zielordner: {nach}</span>
        </div>
        {satz && <p>{satz}</p>}
        <Felder felder={sichtbareFelder(g, ['konto'])} />
      </>
    );
  } else if (a.werkzeug === 'mail.entfernen') {
    weiter = (
      <>
        <p>Diese E-Mail soll entfernt werden.</p>
        <Felder felder={sichtbareFelder(g, ['konto'])} />
      </>
    );
  } else if (a.werkzeug === 'mail.markieren') {
    weiter = (
      <div className="ma-chips">
        {sichtbareFelder(g, ['konto']).map(([k, v]) => (
          <span key={k} className={`ma-chip ${v === true ? 'an' : 'aus'}`}>{feldName(k)}: {v === true ? 'Ja' : v === false ? 'Nein' : feldwertText(k, v)}</span>
        ))}
      </div>
    );
  } else {
    const kategorien = empfaenger(g.kategorien);
    weiter = kategorien.length ? (
      <div className="ma-chips">{kategorien.map((k) => <span key={k} className="ma-chip"><Icon name="tag" /> {k}</span>)}</div>
    ) : (
      <p>Alle Kategorien entfernen</p>
    );
  }
  return {
    inhalt: <>{mail}{weiter}</>,
    warnung: wartet && !ok ? 'Für eine eindeutige Vorschau fehlen lokale Angaben zur Mail oder zum Zielordner. Lass Kel die Aktion im Chat erneut konkret vorbereiten.' : undefined,
    technisch: technischeDetails(g, [['kennung', 'Nachrichtenkennung'], ['ordner', 'Ordnerkennung']]),
  };
}

function anhangKoerper(a: Aktion, ok: boolean): Koerper {
  const g = a.argumente;
  const p = a.preview ?? {};
  const anhangname = p.attachmentName?.trim() || text(g.anhang);
  const datei = p.fileName?.trim() || anhangname || text(g.dateiname) || text(g.name) || 'Anhang';
  const typ = dokumenttyp(undefined, datei);
  const teile = [typ.toUpperCase(), typeof p.sizeBytes === 'number' ? groesseText(p.sizeBytes, 'Byte') : '', text(g.pfad) || text(g.ordner) ? `Ziel: ${text(g.pfad) || text(g.ordner)}` : 'Ziel wird beim Speichern gewählt'];
  return {
    inhalt: (
      <div className="ma-anhang">
        <Icon name={dokumentIcon(typ)} /> <b>{datei}</b>
        <small>{teile.filter(Boolean).join(' · ')}</small>
        {anhangname && anhangname !== datei && <small>Anhang in der Mail: {anhangname}</small>}
      </div>
    ),
    warnung: ok ? undefined : 'Die Quellmail des Anhangs ist nicht eindeutig aufgelöst. Lass Kel das Speichern erneut konkret vorbereiten.',
  };
}

function eintragWarnung(ok: boolean, was: string): string | undefined {
  return ok ? undefined : `Der betroffene Eintrag ist nicht eindeutig aufgelöst. Bitte lass Kel ${was} erneut konkret vorbereiten; diese Aktion kann so nicht bestätigt werden.`;
}

function kontaktKoerper(a: Aktion, ok: boolean): Koerper {
  const g = a.argumente;
  const name = text(g.name);
  if (a.werkzeug === 'kontakte.entfernen') {
    return { inhalt: <p>{name ? `Der Kontakt ${name} soll entfernt werden.` : 'Dieser Kontakt soll entfernt werden.'}</p>, warnung: eintragWarnung(ok, 'Namen und Postfach') };
  }
  const anschrift = g.anschrift && typeof g.anschrift === 'object' ? Object.values(g.anschrift).filter((v) => typeof v === 'string' && v.trim()).join(', ') : '';
  return {
    inhalt: (
      <div className="ma-kontakt">
        <span className="ma-initialen">{kuerzel(name || '?')}</span>
        <b>{name || 'Kontakt'}{nichtLeer(g.kennung) ? ' · wird geändert' : ' · neu'}</b>
        {text(g.firma) && <span>{text(g.firma)}</span>}
        {empfaenger(g.adressen).length > 0 && <span>{empfaenger(g.adressen).join(', ')}</span>}
        {empfaenger(g.telefone).length > 0 && <span>{empfaenger(g.telefone).join(', ')}</span>}
        {anschrift && <span>{anschrift}</span>}
        {text(g.ordner) && <small>Ordner: {text(g.ordner)}</small>}
      </div>
    ),
    warnung: eintragWarnung(ok, 'Namen und Postfach'),
  };
}

function aufgabeKoerper(a: Aktion, ok: boolean, jetzt: number): Koerper {
  const g = a.argumente;
  const titel = text(g.titel);
  if (a.werkzeug === 'aufgaben.entfernen') {
    return { inhalt: <p>{titel ? `Die Aufgabe ${titel} soll entfernt werden.` : 'Diese Aufgabe soll entfernt werden.'}</p>, warnung: eintragWarnung(ok, 'die Aufgabe') };
  }
  const faellig = typeof g.faelligMs === 'number' && Number.isFinite(g.faelligMs) ? g.faelligMs : null;
  return {
    inhalt: (
      <div className="ma-aufgabe">
        <input type="checkbox" readOnly checked={g.erledigt === true} aria-label="Erledigt" />
        <b>{titel || 'Aufgabe'}</b>
        <span>
          {faellig !== null ? `Fällig ${feldwertText('faelligMs', faellig)}` : 'Ohne Fälligkeit'}
          {faellig !== null && faellig < jetzt && g.erledigt !== true && <span className="ma-chip">überfällig</span>}
        </span>
        {g.erledigt === true && <span>Wird als erledigt abgehakt</span>}
        {text(g.ordner) && <small>{text(g.ordner)}</small>}
      </div>
    ),
    warnung: eintragWarnung(ok, 'die Aufgabe'),
  };
}

function notizKoerper(a: Aktion, ok: boolean): Koerper {
  const g = a.argumente;
  const titel = text(g.titel);
  if (a.werkzeug === 'notizen.entfernen') {
    return { inhalt: <p>{titel ? `Die Notiz ${titel} soll entfernt werden.` : 'Diese Notiz soll entfernt werden.'}</p>, warnung: eintragWarnung(ok, 'die Notiz') };
  }
  return {
    inhalt: (
      <div className="ma-notiz">
        <b>{titel || 'Notiz'}</b>
        <p style={{ whiteSpace: 'pre-wrap' }}>{text(g.text) || 'Ohne Inhalt.'}</p>
        {text(g.ordner) && <small>{text(g.ordner)}</small>}
      </div>
    ),
    warnung: eintragWarnung(ok, 'die Notiz'),
  };
}

function merkenKoerper(a: Aktion): Koerper {
  const g = a.argumente;
  const routine = a.werkzeug === 'auftrag.merken' || g.art === 'regel';
  return {
    inhalt: (
      <div className="ma-merken">
        <span className="ma-chip">{routine ? 'Routine' : 'Erinnerung'}</span>
        <blockquote>„{text(g.text) || text(g.titel) || text(g.regel) || 'Ohne Text'}“</blockquote>
        <p>{routine ? 'Kel handelt danach von selbst, sobald es passt.' : 'Kel zieht das künftig heran, wenn es passt.'}</p>
      </div>
    ),
  };
}

function vorschauwert(v: unknown): string {
  if (v === undefined || v === null) return 'Nicht verfügbar';
  if (typeof v === 'boolean') return v ? 'Ja' : 'Nein';
  if (Array.isArray(v)) return v.map((x) => (typeof x === 'string' ? x : JSON.stringify(x))).join(', ');
  return typeof v === 'string' ? v : JSON.stringify(v);
}

function vorschauKoerper(a: Aktion): Koerper {
  const p = a.preview!;
  return {
    inhalt: (
      <>
        {p.summary && <p>{p.summary}</p>}
        <Zeilen zeilen={(p.rows ?? []).map((r) => [String(r.label), vorschauwert(r.value)])} />
        {a.status === 'erledigt' && <p>Ergebnis siehe Auftragskarte beziehungsweise Protokoll.</p>}
      </>
    ),
  };
}

function allgemeinKoerper(a: Aktion, ok: boolean): Koerper {
  const g = a.argumente;
  return {
    inhalt: (
      <>
        <Felder felder={sichtbareFelder(g)} />
        <Anhangchips wert={g._kelvoAnhaenge} />
      </>
    ),
    technisch: technischeDetails(g, TECHNISCHE_SCHLUESSEL.filter((k) => k in g).map((k) => [k, feldName(k)])),
    warnung: eintragWarnung(ok, 'Namen und Postfach'),
  };
}

function koerper(a: Aktion, verbindung: boolean, ok: boolean, wartet: boolean, jetzt: number): Koerper {
  const w = a.werkzeug;
  if (!verbindung) {
    if (w === 'mail.senden' || w === 'mail.entwurf' || w === 'mail.revise_draft') return mailKoerper(a);
    if (w === 'kalender.anlegen' || w === 'kalender.speichern') return terminKoerper(a, ok);
    if (w === 'kalender.einladung_beantworten' || w === 'kalender.absagen') return einladungKoerper(a, ok);
    if (['mail.verschieben', 'mail.entfernen', 'mail.markieren', 'mail.kategorien'].includes(w)) return mailpostenKoerper(a, ok, wartet);
    if (w === 'mail.anhang_speichern') return anhangKoerper(a, ok);
    if (w.startsWith('kontakte.')) return kontaktKoerper(a, ok);
    if (w.startsWith('aufgaben.')) return aufgabeKoerper(a, ok, jetzt);
    if (w.startsWith('notizen.')) return notizKoerper(a, ok);
    if (w === 'auftrag.merken' || w === 'gedaechtnis.merken') return merkenKoerper(a);
  }
  if (a.preview?.kind === 'operation') return vorschauKoerper(a);
  return allgemeinKoerper(a, ok);
}

export function Freigabekarte({ a, verbindungName, respond, jetzt = Date.now() }: { a: Aktion; verbindungName?: string; respond?: Antwortweg; jetzt?: number }) {
  const weg = respond ?? STANDARDWEG;
  const verbindung = !!verbindungName;
  const { familie: fam, icon } = familie(a.werkzeug);
  const status = statusAnzeige(a, jetzt);
  const wartet = wartetAufAntwort(a, jetzt);
  const ok = bestaetigbar(a, verbindung);
  const k = koerper(a, verbindung, ok, wartet, jetzt);
  const antwort = antworten(a);
  const notiz = ausfuehrungsnotiz(a);
  return (
    <article aria-label={`Freigabe ${a.id}`} className={`ma-freigabe familie-${fam} ton-${status.ton}`}>
      <header>
        <Icon name={icon} />
        <div>
          <b>{kartentitel(a.werkzeug, verbindungName)}</b>
          <small>Freigabe {a.id} · {kopfzeit(a.zeit)}</small>
        </div>
        <span className="ma-statuslabel">{status.label}</span>
      </header>
      {k.inhalt}
      {(a.references ?? []).map((r, i) => <Mailbezugkarte key={i} bezug={r} />)}
      {(a.referenceErrors ?? []).map((f, i) => <p key={i} role="alert" className="farbe-warn">{f}</p>)}
      {notiz.map((n, i) => <p key={i} className="ma-ausfuehrung">{n}</p>)}
      {k.warnung && <p className="farbe-warn ma-warnung">{k.warnung}</p>}
      {k.technisch && k.technisch.length > 0 && (
        <details>
          <summary>Technische Details</summary>
          <Zeilen zeilen={k.technisch} />
        </details>
      )}
      {istAbgelaufen(a, jetzt) && <p className="ma-abgelaufen">Die Vorschau ist abgelaufen. Bitte neu vorbereiten lassen.</p>}
      {wartet && (
        <div className="ma-knopfzeile">
          <button type="button" className="knopf primaer" disabled={!ok} onClick={() => weg.send(antwort.ja)}>{antwort.jaKnopf}</button>
          <button type="button" className="knopf" onClick={() => weg.revise(antwort.aendern)}>Ändern lassen</button>
          <button type="button" className="knopf" onClick={() => weg.send(antwort.nein)}>Nein</button>
        </div>
      )}
      {k.extra}
    </article>
  );
}
