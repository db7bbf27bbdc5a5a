// The window kind the page becomes, with the appearance on the root element.
import { useEffect, useLayoutEffect, useState } from 'react';
import { api, fehlerText } from '../api/client';
import { Tooltips } from '../komponenten/Tooltips';
import { zeilenstil } from '../speicher/zeilenstil';
import { DARSTELLUNG_SPEICHER, darstellungAnwenden, thema } from '../speicher/darstellung';
import type { Fensterart } from '../api/fensterart';
import { Hauptfenster } from './Hauptfenster';
import { Fensterhuelle, Mailfenster, Verfassenfenster } from '../fenster/Nebenfenster';
import { Notizansicht } from '../notizen/Notizansicht';
import { Chatfenster } from '../mitarbeiter/Chatfenster';
import { Editorfenster } from '../bearbeiten/Editorfenster';

// Before the first paint, so the window never shows the page unstyled on white.
function useDarstellung(hell: boolean) {
  useLayoutEffect(() => {
    const anwenden = () => {
      const t = thema.lesen();
      darstellungAnwenden(document.documentElement, zeilenstil.lesen().farben[t]);
      if (hell) document.documentElement.setAttribute('data-theme', 'light');
    };
    anwenden();
    const ab = [...DARSTELLUNG_SPEICHER, zeilenstil].map((s) => s.abonnieren(anwenden));
    return () => ab.forEach((f) => f());
  }, [hell]);
}

function PcSitzung() {
  const [stand, setStand] = useState<{ active?: boolean; title?: string } | null>(null);
  const [fehler, setFehler] = useState('');
  useEffect(() => {
    const holen = () => api.computerStatus(null).then((s: { active?: boolean; title?: string }) => setStand(s ?? {}), (g: unknown) => setFehler(fehlerText(g)));
    holen();
    const uhr = window.setInterval(holen, 500);
    return () => window.clearInterval(uhr);
  }, []);
  const aktiv = !!stand?.active;
  return (
    <div className="sitzung">
      <b>{stand === null ? 'PC-Sitzung wird vorbereitet …' : aktiv ? 'Kel · PC-Sitzung aktiv' : 'PC-Sitzung beendet'}</b>
      <span>{stand?.title || 'Zugriff nur auf das von dir gewählte Programm.'}</span>
      <button className="knopf gefahr" onClick={() => api.computerStop().catch((g: unknown) => setFehler(fehlerText(g)))}>
        {aktiv ? 'Sofort stoppen' : 'Schließen'}
      </button>
      {fehler && <div role="alert" className="fehlerzeile">{fehler}</div>}
    </div>
  );
}

export function Fenster({ art }: { art: Fensterart }) {
  useDarstellung(art.art === 'computer-session');
  return (
    <>
      {art.art === 'haupt' && <Hauptfenster />}
      {art.art === 'computer-session' && <PcSitzung />}
      {art.art === 'mail' && <Mailfenster id={art.id} konto={art.konto} />}
      {art.art === 'verfassen' && <Verfassenfenster token={art.token} />}
      {art.art === 'notizen' && <Fensterhuelle art="notizen"><Notizansicht konto={art.konto} eigenesFenster /></Fensterhuelle>}
      {art.art === 'kel' && <div className="kel-fenster"><Chatfenster detached /></div>}
      {art.art === 'bearbeiten' && <Fensterhuelle art="bearbeiten"><Editorfenster schluessel={art.schluessel} /></Fensterhuelle>}
      <Tooltips />
    </>
  );
}
