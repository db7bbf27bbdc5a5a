// The remote-image choice of one message and its banner.
import { useMemo, useState } from 'react';
import { Icon } from '../komponenten/Icon';
import { useSpeicher } from '../speicher/speicher';
import {
  absenderRegel, fernbildAusnahmen, hatFernbilder, hatKlartextbilder, nachrichtAusnahmeSetzen, regelEntfernen, regelHinzufuegen, regelNormal,
} from './bausteine';

export interface Fernbildwahl {
  remote: boolean;
  /** Pictures over http, which stay out also when pictures load. */
  klartext: boolean;
  once: boolean;
  setOnce: (an: boolean) => void;
  forMessage: boolean;
  senderRule: string | null;
  always: boolean;
  load: boolean;
}

export function useFernbildwahl(html: string | null | undefined, schluessel: string, absender: string): Fernbildwahl {
  const remote = useMemo(() => hatFernbilder(html), [html]);
  const klartext = useMemo(() => hatKlartextbilder(html), [html]);
  const [einmal, setEinmal] = useState<string | null>(null);
  const a = useSpeicher(fernbildAusnahmen);
  const forMessage = a.messages.includes(schluessel);
  const senderRule = absenderRegel(a, absender);
  const always = forMessage || senderRule !== null;
  const once = einmal === schluessel;
  return { remote, klartext, once, setOnce: (an) => setEinmal(an ? schluessel : null), forMessage, senderRule, always, load: remote && (once || always) };
}

export const KLARTEXT_BLEIBT = 'Bilder über unverschlüsseltes http lädt Fenra Kelvo nicht, nur über https.';

export function RemoteImagesBanner({ wahl, schluessel, absender }: { wahl: Fernbildwahl; schluessel: string; absender: string }) {
  const [menue, setMenue] = useState<{ x: number; y: number } | null>(null);
  if (!wahl.remote) return null;
  const ohneKlartext = wahl.klartext ? <span className="klein">{KLARTEXT_BLEIBT}</span> : null;
  if (wahl.once && !wahl.always) {
    return ohneKlartext && <div className="kp-fernbilder still" role="status"><Icon name="image-broken" /> {ohneKlartext}</div>;
  }
  if (wahl.always) {
    const text = wahl.senderRule
      ? `Bilder werden immer geladen für ${wahl.senderRule.startsWith('@') ? `alle von ${wahl.senderRule}` : wahl.senderRule}.`
      : 'Bilder werden für diese Nachricht immer geladen.';
    return (
      <div className="kp-fernbilder still" role="status">
        <Icon name="image" /> {text}
        {ohneKlartext}
        <button className="link" onClick={() => {
          if (wahl.senderRule) regelEntfernen(wahl.senderRule);
          nachrichtAusnahmeSetzen(schluessel, false);
          wahl.setOnce(false);
        }}>Nicht mehr laden</button>
      </div>
    );
  }
  const adresse = regelNormal(absender);
  const at = absender.lastIndexOf('@');
  const domain = at >= 0 ? regelNormal(`@${absender.slice(at + 1)}`) : null;
  return (
    <div className="kp-fernbilder" role="status">
      <Icon name="image-broken" />
      <span>Bilder von fremden Servern sind nicht geladen. Beim Laden erfährt der Absender, dass und wann du die Nachricht öffnest.</span>
      <button className="knopf" onClick={() => wahl.setOnce(true)}>Bilder laden</button>
      <button className="knopf" aria-haspopup="menu" onClick={(e) => {
        const r = (e.currentTarget as HTMLElement).getBoundingClientRect();
        setMenue(menue ? null : { x: Math.max(8, Math.min(r.left, window.innerWidth - 288)), y: Math.max(8, Math.min(r.bottom + 4, window.innerHeight - 230)) });
      }}>Immer laden</button>
      {menue && (
        <div className="kp-menue" role="menu" style={{ left: menue.x, top: menue.y, width: 280, position: 'fixed' }}>
          <div className="kp-menuetitel">Bilder immer laden</div>
          <button role="menuitem" onClick={() => { nachrichtAusnahmeSetzen(schluessel, true); setMenue(null); }}>Für diese Nachricht</button>
          {adresse && !adresse.startsWith('@') && <button role="menuitem" onClick={() => { regelHinzufuegen(adresse); setMenue(null); }}>Für {adresse}</button>}
          {domain && <button role="menuitem" onClick={() => { regelHinzufuegen(domain); setMenue(null); }}>Für alle von {domain}</button>}
          <div className="kp-menuehinweis">Zu sehen und wieder zu lösen unter Einstellungen → Linkschutz.</div>
        </div>
      )}
    </div>
  );
}
