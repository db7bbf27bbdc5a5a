// One co-worker answer as a view: rich text, tables, notices, cards,
// metrics, a chart, answer buttons and live panels (antwortformat.ts reads
// the text). Buttons send their text as the user's reply through
// `kelvo-vorschlag`; nothing the model wrote is ever run or shown as HTML.

import { createContext, memo, type ReactNode, useContext } from 'react';
import { Icon } from '../komponenten/Icon';
import { ExternerLink, Linkbereich } from '../komponenten/Linkpruefung';
import {
  aktionsprotokollLesen,
  angeboteneAuswahl,
  antwortTeilen,
  type Diagramm,
  diagrammBerechnen,
  diagrammLabel,
  DIAGRAMM_BREITE,
  DIAGRAMM_HOEHE,
  dokumentIcon,
  dokumenttyp,
  eintraegeText,
  initialen,
  istProtokolltabelle,
  type Karte,
  kartendatum,
  KATEGORIEN,
  type Kennzahl,
  type Meldung,
  PROTOKOLLKOPF,
  schnellantworten,
  type Teil,
  terminzeit,
  TOENE,
  vorschlaegeFiltern,
  zahlenspalte,
  zahlText,
  zaeuneFinden,
} from './antwortformat';
import { InlineAnsicht, Richtext } from './Richtext';
import { blockanfang, inlineLesen, sicheresZiel } from './richtext';

export function vorschlagSenden(text: string) {
  window.dispatchEvent(new CustomEvent('kelvo-vorschlag', { detail: { text } }));
}

/** What the live panels of an answer read: the co-worker's state and German tool names. */
export interface Livestand {
  stand: unknown;
  werkzeugName: (werkzeug: string) => string;
  tafel: (art: 'regeln' | 'hintergrund' | 'arbeitsplan', stand: unknown, werkzeugName: (w: string) => string) => ReactNode;
}
export const LivestandKontext = createContext<Livestand | null>(null);

const NICHT_ABRUFBAR = {
  regeln: 'Meine Routinen sind gerade nicht abrufbar.',
  hintergrund: 'Meine Hintergrundarbeit ist gerade nicht abrufbar.',
  arbeitsplan: 'Der Arbeitsplan ist gerade nicht abrufbar.',
} as const;

function Livetafel({ art }: { art: keyof typeof NICHT_ABRUFBAR }) {
  const live = useContext(LivestandKontext);
  if (!live || live.stand == null) return <p className="ma-nicht-abrufbar">{NICHT_ABRUFBAR[art]}</p>;
  return <>{live.tafel(art, live.stand, live.werkzeugName)}</>;
}

export interface AntwortOptionen {
  /** Answer buttons allowed (the chat: only the newest answer while Kel is idle). */
  vorschlaege?: boolean;
  /** The text is still streaming. */
  pending?: boolean;
  hideEmptyAudit?: boolean;
  /** An action of the conversation waits for approval. */
  freigabeWartet?: boolean;
}

export function Antwortknoepfe({ texte }: { texte: string[] }) {
  return (
    <div role="group" aria-label="Antwortmöglichkeiten" className="ma-antwortknoepfe">
      {texte.map((t, i) => (
        <button key={i} type="button" className="knopf ma-antwortknopf" onClick={() => vorschlagSenden(t)}>
          <Icon name="arrow-bend-up-left" /> {t}
        </button>
      ))}
    </div>
  );
}

// Rendering is a pure function of the text and the options: a poll that
// brings one new message redraws only that one.
export const Antwortinhalt = memo(function Antwortinhalt({ text, vorschlaege = true, pending = false, hideEmptyAudit = true, freigabeWartet = false }: { text: string } & AntwortOptionen) {
  const o = { vorschlaege, pending, hideEmptyAudit, freigabeWartet };
  const knoepfe = vorschlaege && !pending;

  const protokoll = aktionsprotokollLesen(text);
  if (protokoll) return <Protokollblock text={text} o={o} />;

  // An unfinished notices block shows no raw JSON while it streams.
  if (pending) {
    const zaeune = zaeuneFinden(text);
    const ab = zaeune.length ? zaeune[zaeune.length - 1].ende : 0;
    const offen = text.slice(ab).search(/```notices/i);
    if (offen >= 0) {
      return (
        <div className="ma-antwort">
          <Antwortinhalt text={text.slice(0, ab + offen)} {...o} vorschlaege={false} />
          <p className="ma-status" role="status">Meldungen werden aufbereitet …</p>
        </div>
      );
    }
  }

  if (knoepfe && !/```vorschlaege/i.test(text)) {
    const auswahl = angeboteneAuswahl(text, freigabeWartet);
    if (auswahl) {
      return (
        <div className="ma-antwort">
          {auswahl.vorher.trim() && <Antwortinhalt text={auswahl.vorher} {...o} vorschlaege={false} />}
          <Antwortknoepfe texte={auswahl.punkte} />
          {auswahl.nachher.trim() && <Antwortinhalt text={auswahl.nachher} {...o} vorschlaege={false} />}
        </div>
      );
    }
  }

  const teile = antwortTeilen(text).filter((t) => t.art !== 'vorschlaege' || knoepfe);
  // A dropped suggestions block leaves no raw JSON behind.
  if (teile.length === 0 || (teile.length === 1 && teile[0].art === 'text')) {
    const rest = teile.length ? (teile[0] as { text: string }).text : antwortTeilen(text).length ? '' : text;
    return <div className="ma-antwort"><Richtext text={rest} /></div>;
  }
  const einzigeMeldung = teile.filter((t) => t.art === 'notices').length === 1;
  return (
    <div className="ma-antwort">
      {teile.map((t, i) => (
        <TeilAnsicht key={i} teil={t} o={o}
          schnell={knoepfe && einzigeMeldung && teile[i + 1]?.art !== 'vorschlaege'} />
      ))}
    </div>
  );
});

function Protokollblock({ text, o }: { text: string; o: Required<AntwortOptionen> }) {
  const p = aktionsprotokollLesen(text)!;
  if (p.eintraege === 0) return o.hideEmptyAudit ? null : <div className="ma-antwort"><Richtext text={text} /></div>;
  return (
    <details className="ma-protokoll">
      <summary>
        <b>Aktionsprotokoll</b>
        <span>{` ${eintraegeText(p.eintraege)}${p.stand ? ` · Stand ${p.stand}` : ''}`}</span>
      </summary>
      <Antwortinhalt text={p.rest} {...o} vorschlaege={false} hideEmptyAudit={false} />
    </details>
  );
}

function TeilAnsicht({ teil, o, schnell }: { teil: Teil; o: Required<AntwortOptionen>; schnell: boolean }) {
  switch (teil.art) {
    case 'text':
      return aktionsprotokollLesen(teil.text)
        ? <Protokollblock text={teil.text} o={o} />
        : <Richtext text={teil.text} />;
    case 'tabelle':
      return <Tabelle kopf={teil.kopf} zeilen={teil.zeilen} />;
    case 'notices':
      return <Meldungen meldungen={teil.meldungen} schnell={schnell} />;
    case 'vorschlaege': {
      const texte = vorschlaegeFiltern(teil.texte, o.freigabeWartet);
      return texte.length ? <Antwortknoepfe texte={texte} /> : null;
    }
    case 'karten':
      return <Karten karten={teil.karten} />;
    case 'kennzahlen':
      return <Kennzahlen kennzahlen={teil.kennzahlen} />;
    case 'diagramm':
      return <DiagrammAnsicht d={teil.diagramm} />;
    case 'regeln':
    case 'hintergrund':
    case 'arbeitsplan':
      return <Livetafel art={teil.art} />;
    case 'roh':
      return <pre className="ma-roh">{teil.text}</pre>;
  }
}

// ---------------------------------------------------------- tables

// A cell is one line: without block syntax it is one paragraph of inline
// marks, drawn without the paragraph's wrappers (tables have thousands).
function Zelle({ text }: { text: string }) {
  if (blockanfang(text)) return <Richtext text={text} />;
  return <InlineAnsicht teile={inlineLesen(text)} />;
}

function Tabelle({ kopf, zeilen }: { kopf: string[]; zeilen: string[][] }) {
  if (istProtokolltabelle(kopf)) {
    return (
      <ol className="ma-protokolleintraege">
        {zeilen.map((z, i) => (
          <li key={i} aria-label={`Aktionsprotokolleintrag ${i + 1}`}>
            <div role="heading" aria-level={4} className="ma-schritt"><Richtext text={z[1] ?? ''} /></div>
            <dl>
              {[0, 3, 2].map((s) => (
                <div key={s}>
                  <dt>{PROTOKOLLKOPF[s]}</dt>
                  <dd><Richtext text={z[s] ?? ''} /></dd>
                </div>
              ))}
            </dl>
          </li>
        ))}
      </ol>
    );
  }
  const rechts = kopf.map((_, s) => zahlenspalte(zeilen, s));
  return (
    <Linkbereich schluessel={zeilen}>
    <div className="ma-tabelle">
      <table>
        <thead>
          <tr>{kopf.map((k, s) => <th key={s} style={{ textAlign: rechts[s] ? 'right' : 'left' }}><Zelle text={k} /></th>)}</tr>
        </thead>
        <tbody>
          {zeilen.map((z, r) => (
            <tr key={r}>
              {kopf.map((_, s) => <td key={s} style={{ textAlign: rechts[s] ? 'right' : 'left' }}><Zelle text={z[s] ?? ''} /></td>)}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
    </Linkbereich>
  );
}

// ---------------------------------------------------------- notices

function Metazeile({ m, symbole }: { m: Meldung; symbole: boolean }) {
  if (!m.account && !m.date) return null;
  if (!symbole) return <small className="ma-meta">{[m.account, m.date].filter(Boolean).join(' · ')}</small>;
  return (
    <small className="ma-meta">
      {m.account && <span><Icon name="envelope" /> {m.account}</span>}
      {m.date && <span><Icon name="calendar" /> {m.date}</span>}
    </small>
  );
}

function Meldungen({ meldungen, schnell }: { meldungen: Meldung[]; schnell: boolean }) {
  return (
    <div className="ma-meldungen">
      {meldungen.map((m, i) => {
        const k = KATEGORIEN[m.category];
        if (m.category === 'question') {
          const antworten = schnell && meldungen.length === 1 ? schnellantworten(m.body) : [];
          return (
            <div key={i} className="ma-frage" role="group" aria-label={`${k.label}: ${m.title}`}>
              <Richtext text={m.body} />
              {antworten.length > 0 && <Antwortknoepfe texte={antworten} />}
              <Metazeile m={m} symbole={false} />
            </div>
          );
        }
        const eigen = ['warning', 'success', 'question', 'error', 'action_required'].includes(m.category);
        const ton = eigen ? k.ton : (m.tone ?? k.ton);
        const tonLabel = TOENE[ton];
        return (
          <section key={i} className={`ma-meldung ton-${ton}`} aria-label={`${k.label}: ${m.title}`}>
            <header>
              <Icon name={k.icon} /> <span>{k.label}</span>
              {tonLabel !== k.label && ton !== 'info' && <span className="ma-ton"> {tonLabel}</span>}
            </header>
            <h4>{m.title}</h4>
            <Richtext text={m.body} />
            <Metazeile m={m} symbole />
          </section>
        );
      })}
    </div>
  );
}

// ---------------------------------------------------------- cards

const KARTENTIPP: Record<string, string> = {
  mail: 'Mail öffnen',
  kontakt: 'Kontakt öffnen',
  termin: 'Termin im Kalender zeigen',
  dokument: 'Dokument öffnen',
  notiz: 'Notiz öffnen',
};

function feld(k: Karte, name: string): string {
  const v = k[name];
  return typeof v === 'string' ? v : typeof v === 'boolean' ? String(v) : '';
}

function Karteninhalt({ k }: { k: Karte }) {
  switch (k.art) {
    case 'mail':
      return (
        <>
          <b>{feld(k, 'betreff') || '(ohne Betreff)'}</b>
          {(k.anhang === true || k.anhang === 'true') && <> <Icon name="paperclip" /></>}
          <small>{[feld(k, 'von'), feld(k, 'datum') && kartendatum(feld(k, 'datum'))].filter(Boolean).join(' · ')}</small>
          {feld(k, 'vorschau') && <span className="ma-vorschau">{feld(k, 'vorschau')}</span>}
        </>
      );
    case 'kontakt':
      return (
        <>
          <span className="ma-initialen" aria-hidden="true">{initialen(feld(k, 'name'))}</span>
          <b>{feld(k, 'name') || 'Kontakt'}</b>
          {feld(k, 'firma') && <span>{feld(k, 'firma')}</span>}
          <small>{[feld(k, 'email'), feld(k, 'telefon')].filter(Boolean).join(' · ')}</small>
        </>
      );
    case 'termin': {
      const z = terminzeit(feld(k, 'beginn'), feld(k, 'ende') || undefined);
      return (
        <>
          {z ? (
            <span className="ma-datummarke" aria-hidden="true"><b>{z.tag}</b> {z.monat}</span>
          ) : (
            <Icon name="calendar" />
          )}
          <b>{feld(k, 'titel') || 'Termin'}</b>
          <small>{z ? z.zeile : feld(k, 'beginn')}</small>
          {feld(k, 'ort') && <small><Icon name="map-pin" /> {feld(k, 'ort')}</small>}
        </>
      );
    }
    case 'dokument': {
      const typ = dokumenttyp(feld(k, 'typ'), feld(k, 'name'));
      return (
        <>
          <Icon name={dokumentIcon(typ)} />
          <b>{feld(k, 'name') || 'Dokument'}</b>
          <small>{[typ.toUpperCase(), feld(k, 'groesse')].filter(Boolean).join(' · ')}</small>
        </>
      );
    }
    case 'notiz':
      return (
        <>
          <b>{feld(k, 'titel') || 'Notiz'}</b>
          {feld(k, 'text') && <span className="ma-vorschau">{feld(k, 'text')}</span>}
          {feld(k, 'datum') && <small>{kartendatum(feld(k, 'datum'))}</small>}
        </>
      );
  }
}

function Karten({ karten }: { karten: Karte[] }) {
  return (
    <Linkbereich schluessel={karten}>
      <div className="ma-karten">
        {karten.map((k, i) => {
          const url = k.art === 'dokument' ? sicheresZiel(feld(k, 'url')) : null;
          if (url) {
            return (
              <div key={i} className="ma-karte" data-tip="Dokument öffnen" aria-label={feld(k, 'name') || 'Dokument'}>
                <ExternerLink href={url.href}><Karteninhalt k={k} /></ExternerLink>
              </div>
            );
          }
          return (
            <button key={i} type="button" className="ma-karte" data-tip={KARTENTIPP[k.art]}
              onClick={() => window.dispatchEvent(new CustomEvent('kelvo-oeffnen', { detail: { art: k.art, kennung: feld(k, 'kennung'), konto: feld(k, 'konto') } }))}>
              <Karteninhalt k={k} />
            </button>
          );
        })}
      </div>
    </Linkbereich>
  );
}

// ---------------------------------------------------------- metrics, chart

function Kennzahlen({ kennzahlen }: { kennzahlen: Kennzahl[] }) {
  return (
    <div className="ma-kennzahlen">
      {kennzahlen.map((k, i) => (
        <div key={i} className="ma-kennzahl">
          <small>{k.titel}</small>
          <strong>{k.wert}</strong>
          {k.hinweis && <small>{k.hinweis}</small>}
        </div>
      ))}
    </div>
  );
}

function DiagrammAnsicht({ d }: { d: Diagramm }) {
  const bild = diagrammBerechnen(d);
  const einheit = d.einheit ? ` ${d.einheit}` : '';
  return (
    <figure className="ma-diagramm">
      <figcaption>{d.titel}{d.einheit ? ` · ${d.einheit}` : ''}</figcaption>
      <svg viewBox={`0 0 ${DIAGRAMM_BREITE} ${DIAGRAMM_HOEHE}`} role="img" aria-label={diagrammLabel(d)}>
        <line x1={0} x2={DIAGRAMM_BREITE} y1={bild.nulllinie} y2={bild.nulllinie} className="ma-nulllinie" />
        {d.art === 'linie' && (
          <polyline fill="none" className="ma-linie" points={bild.werte.map((w) => `${w.mitte},${w.y}`).join(' ')} />
        )}
        {bild.werte.map((w, i) => {
          const oben = Math.min(w.y, bild.nulllinie);
          return (
            <g key={i}>
              <title>{`${w.name}: ${zahlText(w.wert)}${einheit}`}</title>
              {d.art === 'linie' ? (
                <circle cx={w.mitte} cy={w.y} r={3.4} className="ma-punkt" />
              ) : (
                <path className="ma-balken" d={balkenPfad(w.x, oben, w.breite, w.hoehe, w.radius, w.wert >= 0)} />
              )}
              {w.wertzeigen && <text x={w.mitte} y={oben - 5} textAnchor="middle">{zahlText(w.wert)}</text>}
              {w.namezeigen && <text x={w.mitte} y={126} textAnchor="middle">{w.kurzname}</text>}
            </g>
          );
        })}
      </svg>
      <details>
        <summary>Werte als Tabelle</summary>
        <table>
          <thead><tr><th /><th>{d.einheit || 'Wert'}</th></tr></thead>
          <tbody>{d.werte.map((w, i) => <tr key={i}><td>{w.name}</td><td>{zahlText(w.wert)}</td></tr>)}</tbody>
        </table>
      </details>
    </figure>
  );
}

// A bar with its corners away from the zero line rounded.
export function balkenPfad(x: number, y: number, b: number, h: number, r: number, aufwaerts: boolean): string {
  if (h <= 0) return `M${x},${y}h${b}`;
  if (aufwaerts) {
    return `M${x},${y + h}V${y + r}Q${x},${y} ${x + r},${y}H${x + b - r}Q${x + b},${y} ${x + b},${y + r}V${y + h}Z`;
  }
  return `M${x},${y}V${y + h - r}Q${x},${y + h} ${x + r},${y + h}H${x + b - r}Q${x + b},${y + h} ${x + b},${y + h - r}V${y}Z`;
}

// ---------------------------------------------------------- sources

interface Quelle {
  url?: unknown;
  titel?: unknown;
  abgerufen?: unknown;
  stelle?: unknown;
  aktualisiert?: unknown;
}

const ABGERUFEN = new Intl.DateTimeFormat('de-DE', { dateStyle: 'medium', timeStyle: 'short' });

/** A sources message (JSON); nothing when it is unreadable or has no list `quellen`. */
export function Quellenblock({ text }: { text: string }) {
  let wert: unknown;
  try {
    wert = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof wert !== 'object' || wert === null || !Array.isArray((wert as { quellen?: unknown }).quellen)) return null;
  const w = wert as { art?: unknown; anbindung?: unknown; quellen: Quelle[] };
  const internet = w.art === 'internet';
  const herkunft = typeof w.anbindung === 'string' && w.anbindung.trim() ? w.anbindung.trim() : internet ? 'Internet' : 'Unternehmenswissen';
  const text_ = (v: unknown) => (typeof v === 'string' ? v.trim() : '');
  return (
    <aside className="ma-quellen" aria-label={internet ? 'Quellen aus dem Internet' : 'Quellen aus dem Unternehmenssystem'}>
      <h4>Quellen · {herkunft}</h4>
      <Linkbereich schluessel={text}>
        <ol>
          {w.quellen.map((q, i) => {
            const o = q && typeof q === 'object' ? q : {};
            const titel = text_(o.titel) || `Quelle ${i + 1} · Dokumenttitel nicht geliefert`;
            const u = sicheresZiel(text_(o.url));
            const abgerufen = internet && text_(o.abgerufen) ? new Date(text_(o.abgerufen)) : null;
            const zeile = [
              text_(o.stelle),
              text_(o.aktualisiert) && `Stand ${text_(o.aktualisiert)}`,
              abgerufen && !Number.isNaN(abgerufen.getTime()) ? `Abgerufen ${ABGERUFEN.format(abgerufen)}` : '',
            ].filter(Boolean).join(' · ');
            return (
              <li key={i}>
                {u ? <ExternerLink href={u.href}>{titel}</ExternerLink> : <span>{titel}</span>}
                <small>{u ? <><Icon name="globe" /> {u.hostname.replace(/^www\./i, '')}</> : 'internes Dokument'}</small>
                {zeile && <small>{zeile}</small>}
              </li>
            );
          })}
        </ol>
      </Linkbereich>
    </aside>
  );
}
