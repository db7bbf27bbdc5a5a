// The chat panel's head: the conversation's title and state, the list toggle, the menu of
// questions for Kel, the layout and window buttons.

import type { Dispatch, SetStateAction } from 'react';
import { Icon } from '../komponenten/Icon';
import { gespraechslaenge, ZUSAMMENFASSEN, zustandszeile } from './chat';
import type { Chatzustand } from './chatzustand';
import type { Themenkarte } from './stand';

const KOPFGRUPPEN: [string, [string, string][]][] = [
  ['Kel fragen', [
    ['Tagesbriefing und Wiedervorlagen', 'Zeige meinen Arbeitsplan mit Tagesbriefing und offenen Wiedervorlagen und Zusagen.'],
    ['Was machst du im Hintergrund?', 'Was machst du gerade im Hintergrund?'],
    ['Meine Routinen', 'Welche Routinen hast du dir gemerkt?'],
  ]],
];

export interface ChatkopfProps {
  s: Chatzustand | null;
  zeile: ReturnType<typeof zustandszeile>;
  titel: string | undefined;
  karten: Themenkarte[];
  laenge: ReturnType<typeof gespraechslaenge>;
  listeOffen: boolean;
  setListeOffen: Dispatch<SetStateAction<boolean>>;
  menue: 'kopf' | 'plus' | null;
  setMenue: Dispatch<SetStateAction<'kopf' | 'plus' | null>>;
  beschaeftigt: boolean;
  detached: boolean;
  layout: 'compact' | 'workspace';
  angeheftet: boolean;
  festSenden: (t: string) => void;
  neuesGespraech: () => void;
  verlaufKopieren: () => void;
  layoutWechseln: () => void;
  anheften: () => void;
  abgeben: () => void;
  schliessen: () => void;
}

export function Chatkopf(p: ChatkopfProps) {
  const { s, zeile, titel, karten, laenge, listeOffen, setListeOffen, menue, setMenue, beschaeftigt, detached, layout, angeheftet,
    festSenden, neuesGespraech, verlaufKopieren, layoutWechseln, anheften, abgeben, schliessen } = p;
  return (
    <header className="ma-chatkopf" data-status={zeile.zustand}>
      <b>Kel</b>
      {titel && <span className="ma-thema">{titel}</span>}
      <span className="ma-zustand"><span className="ma-punkt" aria-hidden="true" /> {zeile.text}</span>
      <button type="button" className="knopf ma-listenknopf" aria-label={listeOffen ? 'Gespräche ausblenden' : 'Gespräche einblenden'}
        onClick={() => {
          setListeOffen((o) => !o);
          requestAnimationFrame(() => (document.querySelector('.ma-gespraechsliste button') as HTMLElement | null)?.focus());
        }}>
        <Icon name="chats" /> Gespräche {karten.length > 0 && <span className="ma-abzeichen">{karten.length}</span>}
      </button>
      <button type="button" className="knopf" aria-label="Neues Gespräch beginnen" disabled={beschaeftigt} onClick={neuesGespraech}><Icon name="plus-circle" /></button>
      {laenge.ring && <span className={`ma-ring ${laenge.ring}`} role="img" aria-label={laenge.label} data-tip={laenge.tipp}>{laenge.prozent} %</span>}
      <div className="kelvo-menue-ort">
        <button type="button" className="knopf" aria-label="Weitere Aktionen" aria-expanded={menue === 'kopf'} onClick={() => setMenue((m) => (m === 'kopf' ? null : 'kopf'))}><Icon name="dots-three" /></button>
        {menue === 'kopf' && (
          <div role="menu" className="ma-menue">
            {KOPFGRUPPEN.map(([gruppe, eintraege]) => (
              <div key={gruppe} role="group" aria-label={gruppe}>
                <small>{gruppe}</small>
                {eintraege.map(([label, satz]) => (
                  <button key={label} type="button" role="menuitem" onClick={() => { setMenue(null); festSenden(satz); }}>{label}</button>
                ))}
              </div>
            ))}
            <div role="group" aria-label="Dieses Gespräch">
              <small>Dieses Gespräch</small>
              <button type="button" role="menuitem" onClick={() => { setMenue(null); festSenden(ZUSAMMENFASSEN); }}>Gespräch zusammenfassen</button>
              <button type="button" role="menuitem" onClick={verlaufKopieren}>Verlauf kopieren</button>
            </div>
            <div role="group" aria-label="Kel">
              <small>Kel</small>
              {s?.einstellungen?.aktiv === false ? (
                <button type="button" role="menuitem" onClick={() => { setMenue(null); festSenden('Setze deine Hintergrundarbeit bitte fort.'); }}>Hintergrundarbeit fortsetzen</button>
              ) : (
                <button type="button" role="menuitem" onClick={() => { setMenue(null); festSenden('Pausiere bitte deine Hintergrundarbeit.'); }}>Hintergrundarbeit pausieren</button>
              )}
            </div>
          </div>
        )}
      </div>
      {!detached && (
        <button type="button" className="knopf" aria-label={layout === 'compact' ? 'Chat vergrößern' : 'Kompakte Ansicht'} onClick={layoutWechseln}>
          <Icon name={layout === 'compact' ? 'arrows-out' : 'arrows-in'} />
        </button>
      )}
      {detached && (
        <button type="button" className="knopf" aria-label="Immer im Vordergrund" aria-pressed={angeheftet} disabled={beschaeftigt} onClick={anheften}>
          <Icon name="push-pin" fill={angeheftet} />
        </button>
      )}
      <button type="button" className="knopf" aria-label={detached ? 'In Kelvo andocken' : 'Kel in eigenem Fenster öffnen'}
        data-tip={detached ? undefined : 'Eigenes Fenster'} disabled={beschaeftigt} onClick={abgeben}>
        <Icon name={detached ? 'arrow-square-in' : 'arrow-square-out'} />
      </button>
      <button type="button" className="knopf" aria-label={detached ? 'Fenster ausblenden' : 'Schließen (Esc)'} onClick={schliessen}><Icon name="x" /></button>
    </header>
  );
}
