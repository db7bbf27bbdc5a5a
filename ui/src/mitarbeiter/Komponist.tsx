// The composer: the mail and text files going along, the slash commands, the add menu, the text
// field and the send or cancel button.

import type { ClipboardEvent, Dispatch, KeyboardEvent, RefObject, SetStateAction } from 'react';
import { Icon } from '../komponenten/Icon';
import { bezugGleich, KOMPONIST_GRENZE, passendeBefehle } from './chat';
import type { Chatzustand } from './chatzustand';
import type { Mailbezug } from './freigabe';
import { Mailbezugkarte } from './Mailbezugkarte';
import { groesseKb, type Textdatei } from './tafeln';

export interface KomponistProps {
  komponist: RefObject<HTMLTextAreaElement | null>;
  s: Chatzustand | null;
  gespraech: number;
  text: string;
  setText: Dispatch<SetStateAction<string>>;
  bezug: Mailbezug | null;
  setBezug: Dispatch<SetStateAction<Mailbezug | null>>;
  themenmail: Mailbezug | null;
  auswahl: Mailbezug | null;
  dateien: Textdatei[];
  setDateienJe: Dispatch<SetStateAction<Map<number, Textdatei[]>>>;
  befehle: ReturnType<typeof passendeBefehle>;
  markiert: number;
  menue: 'kopf' | 'plus' | null;
  setMenue: Dispatch<SetStateAction<'kopf' | 'plus' | null>>;
  setImportAnfrage: Dispatch<SetStateAction<number>>;
  wartend: number;
  modell: boolean;
  archiviert: boolean;
  kannSenden: boolean;
  abbruchknopf: boolean;
  abbrechend: boolean;
  einsetzen: (t: string) => void;
  absenden: () => void;
  abbrechen: () => void;
  mailEinbeziehen: () => void;
  alsThema: () => void;
  tasten: (e: KeyboardEvent<HTMLTextAreaElement>) => void;
  einfuegen: (e: ClipboardEvent<HTMLTextAreaElement>) => void;
}

export function Komponist(p: KomponistProps) {
  const { komponist, s, gespraech, text, setText, bezug, setBezug, themenmail, auswahl, dateien, setDateienJe, befehle, markiert,
    menue, setMenue, setImportAnfrage, wartend, modell, archiviert, kannSenden, abbruchknopf, abbrechend, einsetzen, absenden,
    abbrechen, mailEinbeziehen, alsThema, tasten, einfuegen } = p;
  return (
    <form className="ma-komponist" data-multiline={(komponist.current?.offsetHeight ?? 0) > 40 || undefined}
      onSubmit={(e) => { e.preventDefault(); if (abbruchknopf) abbrechen(); else absenden(); }}>
      {bezug && !bezugGleich(bezug, themenmail) && <Mailbezugkarte bezug={bezug} kompakt onEntfernen={() => setBezug(null)} />}
      {dateien.length > 0 && (
        <ul className="ma-dateien">
          {dateien.map((d) => (
            <li key={d.name}>
              <Icon name="file-text" /> {d.name} <small>{groesseKb(d.text)}</small>
              <button type="button" className="knopf" aria-label={`${d.name} entfernen`}
                onClick={() => setDateienJe((m) => new Map(m).set(gespraech, (m.get(gespraech) ?? []).filter((x) => x !== d)))}><Icon name="x" /></button>
            </li>
          ))}
        </ul>
      )}
      {befehle.length > 0 && (
        <ul role="listbox" aria-label="Befehle" className="ma-befehle">
          {befehle.map((b, i) => (
            <li key={b.befehl} role="option" aria-selected={i === markiert} onMouseDown={(e) => { e.preventDefault(); einsetzen(b.satz); }}>
              <code>{b.befehl}</code> {b.titel}
            </li>
          ))}
        </ul>
      )}
      <div className="ma-eingabezeile">
        <div className="kelvo-menue-ort">
          <button type="button" className="knopf" aria-label="Hinzufügen" aria-expanded={menue === 'plus'} onClick={() => setMenue((m) => (m === 'plus' ? null : 'plus'))}><Icon name="plus" /></button>
          {menue === 'plus' && (
            <div role="menu" className="ma-menue">
              {auswahl && !bezug && <button type="button" role="menuitem" onClick={mailEinbeziehen}>Geöffnete Mail einbeziehen</button>}
              <button type="button" role="menuitem" onClick={alsThema}>Mail als eigenes Thema</button>
              <button type="button" role="menuitem" onClick={() => { setMenue(null); setImportAnfrage((n) => n + 1); }}>Dokument hinzufügen</button>
              <button type="button" role="menuitem" onClick={() => einsetzen('/')}>Befehle anzeigen</button>
            </div>
          )}
        </div>
        <textarea ref={komponist} aria-label="Nachricht an Kel" rows={1} maxLength={KOMPONIST_GRENZE} value={text}
          placeholder={wartend > 0 ? 'Weitere Nachricht einreihen (Enter) …' : 'Frag Kel oder tippe / für Befehle …'}
          onChange={(e) => setText(e.target.value)} onKeyDown={tasten} onPaste={einfuegen} />
        {abbruchknopf ? (
          <button type="submit" className="knopf" data-tip="Laufende Aufträge abbrechen" disabled={abbrechend}>{abbrechend ? 'Wird abgebrochen …' : 'Abbrechen'}</button>
        ) : (
          <button type="submit" className="knopf primaer" data-tip={wartend > 0 ? 'Nachricht einreihen (Enter)' : 'Senden (Enter)'} disabled={!kannSenden}>
            {wartend > 0 ? 'Einreihen' : 'Senden'}
          </button>
        )}
      </div>
      {archiviert ? <small> Dieses Gespräch ist archiviert</small> : s && !modell ? <small> Ohne verbundene KI kann Kel nicht antworten</small> : null}
    </form>
  );
}
