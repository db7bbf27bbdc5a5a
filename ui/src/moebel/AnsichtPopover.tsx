// The appearance pop-over "Ansicht".
import { Icon } from '../komponenten/Icon';
import { Akzentwahl, Farbfeld, Schalter, Segmente } from '../komponenten/Widgets';
import { Zeilenstilfarben } from '../komponenten/Zeilenstil';
import { akzent, akzentEigen, dichte, edition, editionWaehlen, linien, schrift, thema } from '../speicher/darstellung';
import { aiInList, assistentAn, leistennamenAn, useSpeicher, vorschauAn } from '../speicher/speicher';

export function AnsichtPopover({ onSchliessen }: { onSchliessen: () => void }) {
  const ed = useSpeicher(edition);
  const th = useSpeicher(thema);
  const di = useSpeicher(dichte);
  const ak = useSpeicher(akzent);
  const eigen = useSpeicher(akzentEigen);
  const li = useSpeicher(linien);
  const sc = useSpeicher(schrift);
  const assistent = useSpeicher(assistentAn);
  const hinweis = useSpeicher(aiInList);
  const vorschau = useSpeicher(vorschauAn);
  const namen = useSpeicher(leistennamenAn);
  const hinweisGesperrt = !assistent || ed === 'office';
  return (
    <div className="popover" role="dialog" aria-label="Ansicht" style={{ top: 44, right: 12 }}>
      <div style={{ display: 'flex', justifyContent: 'space-between' }}>
        <b>Ansicht</b>
        <button className="knopf" aria-label="Schließen" onClick={onSchliessen}><Icon name="x" /></button>
      </div>
      <h3>Edition</h3>
      <Segmente label="Edition" werte={[['ai', 'Kelvo AI'], ['office', 'Kelvo Office']]} wert={ed} onWahl={editionWaehlen} />
      <h3>Erscheinung</h3>
      <Segmente label="Erscheinung" werte={[['dark', 'Dunkel'], ['light', 'Hell']]} wert={th} onWahl={(w) => thema.setzen(w)} />
      <h3>Dichte</h3>
      <Segmente label="Dichte" werte={[['kompakt', 'Kompakt'], ['', 'Normal'], ['weit', 'Weit']]} wert={di} onWahl={(w) => dichte.setzen(w)} />
      <h3>Farbpalette</h3>
      <Akzentwahl wert={ak} eigen={eigen} onWahl={(a) => akzent.setzen(a)} onEigen={(f) => akzentEigen.setzen(f)} />
      <h3>Trennlinien</h3>
      <Segmente label="Trennlinien" werte={[['', 'Dezent'], ['deutlich', 'Deutlich'], ['stark', 'Stark']]} wert={li} onWahl={(w) => linien.setzen(w)} />
      <h3>Schriftfarbe</h3>
      <span style={{ display: 'flex', gap: 8, alignItems: 'center' }}>
        <Farbfeld label="Schriftfarbe" wert={sc} onWert={(w) => schrift.setzen(w)} />
        {sc ? <button className="knopf" onClick={() => schrift.setzen('')}>Zurücksetzen</button> : <span className="farbe-quiet">Die eingebaute</span>}
      </span>
      <h3>Listenzeile</h3>
      <Zeilenstilfarben />
      <h3>Anzeigen</h3>
      <Schalter label="Assistent anzeigen" an={assistent} onWechsel={(a) => assistentAn.setzen(a)} />
      <Schalter label="Assistenten-Hinweis in der Liste" an={hinweis && !hinweisGesperrt} gesperrt={hinweisGesperrt}
        tip={ed === 'office' ? 'In Kelvo Office bleibt die Einschätzung aus' : undefined} onWechsel={(a) => aiInList.setzen(a)} />
      <Schalter label="Vorschautext anzeigen" an={vorschau} onWechsel={(a) => vorschauAn.setzen(a)} />
      <Schalter label="Namen unter den Zeichen der Leiste" an={namen} onWechsel={(a) => leistennamenAn.setzen(a)} />
    </div>
  );
}
