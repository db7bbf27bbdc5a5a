// "Ansicht": the rail's order, the behaviour switches, the performance log
// and the appearance; and "Tastenkürzel".
import { useCallback, useEffect, useState } from 'react';
import { api, fehlerText } from '../api/client';
import { Icon } from '../komponenten/Icon';
import { Akzentwahl, Schalter, Segmente } from '../komponenten/Widgets';
import { Zeilenstileditor } from '../komponenten/Zeilenstil';
import { NavigationEditor } from '../moebel/NavigationEditor';
import { edition, editionWaehlen, type Akzent } from '../speicher/darstellung';
import { tastenkuerzel } from '../rahmen/tastenkuerzel';
import { arbeitswocheAn, assistentAn, useSpeicher, vorschauAn } from '../speicher/speicher';
import { Block, Schaltzeile } from './bausteine';
import type { SeitenProps } from './typen';

interface Postfachmeldung {
  adresse: string;
  name: string;
  an: boolean;
}

function Postfachmeldungen() {
  const [liste, setListe] = useState<Postfachmeldung[] | null>(null);
  const [ladefehler, setLadefehler] = useState('');
  const [fehler, setFehler] = useState('');
  useEffect(() => {
    let weg = false;
    api.meldungenPostfaecher().then(
      (l: Postfachmeldung[]) => !weg && setListe(Array.isArray(l) ? l : []),
      (g: unknown) => !weg && setLadefehler(`Die Postfächer liessen sich nicht laden. ${fehlerText(g)}`),
    );
    return () => {
      weg = true;
    };
  }, []);
  if (ladefehler) return <p className="kp-rot" role="alert">{ladefehler}</p>;
  if (!liste || liste.length < 2) return null;
  const setzen = (adresse: string, an: boolean) => setListe((l) => l && l.map((p) => (p.adresse === adresse ? { ...p, an } : p)));
  const wechseln = (p: Postfachmeldung) => {
    setFehler('');
    setzen(p.adresse, !p.an);
    api.meldungenFuerSetzen(p.adresse, !p.an).catch((g: unknown) => {
      setzen(p.adresse, p.an);
      setFehler(`„${p.name}" liess sich nicht umstellen. ${fehlerText(g)}`);
    });
  };
  return (
    <div className="es-liste" role="group" aria-label="Von welchen Postfächern?">
      <div className="klein"><b>Von welchen Postfächern?</b></div>
      {liste.map((p) => (
        <label key={p.adresse} className="es-pruefzeile">
          <input type="checkbox" checked={p.an} onChange={() => wechseln(p)} />
          <span>{p.name}</span> <span className="klein farbe-quiet">{p.adresse}</span>
        </label>
      ))}
      {fehler && <p className="kp-rot" role="alert">{fehler}</p>}
    </div>
  );
}

interface Protokollstand {
  pfad: string;
  zeilen: number;
  laengsteBlockadeMs: number;
}

/** The stall line of the performance-log card, seconds with a point. */
export function blockadeText(ms: number): string {
  return ms === 0 ? 'Seit dem Start stand das Fenster nie merklich still.' : `Am längsten stand das Fenster ${(ms / 1000).toFixed(1)} Sekunden.`;
}

function Leistungsprotokoll() {
  const [stand, setStand] = useState<Protokollstand | null>(null);
  const [meldung, setMeldung] = useState('');
  const [fehler, setFehler] = useState('');
  const laden = useCallback(() => {
    api.protokollStand().then((s: Protokollstand) => setStand(s), (g: unknown) => setFehler(fehlerText(g)));
  }, []);
  useEffect(laden, [laden]);
  const marke = async () => {
    const zeit = new Date().toLocaleTimeString('de-DE');
    setFehler('');
    try {
      await api.protokollMarke(`von Hand gesetzt (${zeit})`);
      setMeldung(`Marke gesetzt um ${zeit}. Sie steht jetzt im Protokoll.`);
      laden();
    } catch (g) {
      setFehler(fehlerText(g));
    }
  };
  const zeigen = async () => {
    setFehler('');
    try {
      await api.protokollZeigen();
    } catch (g) {
      setFehler(fehlerText(g));
    }
  };
  const ms = stand?.laengsteBlockadeMs ?? 0;
  return (
    <div className="es-zeile" role="group" aria-label="Leistungsprotokoll">
      <Icon name="gauge" groesse={18} farbe={ms > 1000 ? 'var(--bad)' : undefined} />
      <div className="es-zeile-text">
        <b>Leistungsprotokoll</b>
        <div className="klein farbe-quiet">
          Fenra Kelvo merkt sich, wann das Fenster stand und worauf es wartete — Namen und Zahlen, keine Post. {blockadeText(ms)}
        </div>
        <div className="es-knoepfe">
          <button className="knopf" onClick={() => void marke()}>Es hakt gerade</button>
          <button className="knopf" onClick={() => void zeigen()}>Ordner zeigen</button>
          <span className="klein farbe-quiet" data-testid="protokollzeilen">{stand ? `${stand.zeilen} Zeilen` : '…'}</span>
        </div>
        {stand?.pfad && <div className="klein mono farbe-quiet">{stand.pfad}</div>}
        {meldung && <p className="farbe-good klein" role="status">{meldung}</p>}
        {fehler && <p className="kp-rot" role="alert">{fehler}</p>}
      </div>
    </div>
  );
}

// A colour of the appearance: the swatch shows the theme's colour while
// nothing is chosen, the picker starts at `start`.
function Farbwahl({ label, wert, setzen, vorgabe, start, titel }: {
  label: string;
  wert: string;
  setzen: (w: string) => void;
  vorgabe: string;
  start: string;
  titel?: string;
}) {
  return (
    <span className="es-farbwahl" title={titel}>
      <span className="es-farbfleck" style={{ background: wert || vorgabe }} />
      <input type="color" aria-label={label} value={wert || start} onChange={(e) => setzen(e.target.value)} />
      {wert && <button className="knopf" onClick={() => setzen('')}>Zurücksetzen</button>}
    </span>
  );
}

export function Ansicht(p: SeitenProps) {
  const [meldungenAn, setMeldungenAn] = useState(true);
  const woche = useSpeicher(arbeitswocheAn);
  const ed = useSpeicher(edition);
  const assistent = useSpeicher(assistentAn);
  const vorschau = useSpeicher(vorschauAn);
  const listeGesperrt = !assistent || ed === 'office';
  return (
    <div className="es-inhalt">
      <NavigationEditor />
      <Block titel="Verhalten">
        <Schaltzeile icon="bell-ringing" iconAus="bell-slash" titel="Meldung bei neuer Post"
          text="Der Desktop zeigt Absender und Betreff, sobald etwas im Posteingang ankommt — auch bei Freigaben."
          laden={() => api.meldungenAn()} speichern={(an) => api.meldungenSetzen(an)} onWechsel={setMeldungenAn}>
          {meldungenAn && <Postfachmeldungen />}
        </Schaltzeile>
        <Leistungsprotokoll />
        <Schaltzeile icon="phone-call" iconAus="phone-slash" titel="Rufnummer anrufen statt kopieren"
          text="Ein Klick auf eine Telefonnummer im Kontakt übergibt sie als tel:-Verweis ans System — dorthin, wo dein Telefon hängt. Abgeschaltet landet sie in der Zwischenablage."
          laden={() => api.telefonWaehlt()} speichern={(an) => api.telefonWaehltSetzen(an)} />
        <div className="es-zeile">
          <Icon name="calendar-dots" groesse={18} />
          <div className="es-zeile-text">
            <Schalter label={<b>Nur die Arbeitswoche</b>} an={woche} onWechsel={(an) => arbeitswocheAn.setzen(an)} />
            <div className="klein farbe-quiet">
              Der Kalender zeigt Montag bis Freitag; Samstag und Sonntag bleiben aussen vor. Termine am Wochenende verschwinden nicht — sie stehen weiter in der Tagesansicht.
            </div>
          </div>
        </div>
        <Schaltzeile icon="envelope-open" iconAus="envelope-simple" titel="Anklicken markiert als gelesen"
          text="Abgeschaltet bleibt die Vorschau ungelesen — als gelesen gilt erst das Öffnen im eigenen Fenster (Doppelklick) oder der Rechtsklick."
          laden={() => api.klickLiest()} speichern={(an) => api.klickLiestSetzen(an)} />
      </Block>
      <Block titel="Erscheinung">
        <Segmente label="Erscheinung" werte={[['dark', 'Dunkel'], ['light', 'Hell']]} wert={p.theme} onWahl={p.setTheme} />
      </Block>
      <Block titel="Dichte der Listen">
        <Segmente label="Dichte der Listen" werte={[['kompakt', 'Kompakt'], ['', 'Normal'], ['weit', 'Weit']]} wert={p.density} onWahl={p.setDensity} />
      </Block>
      <Block titel="Farbpalette">
        <div className="es-gross">
          <Akzentwahl wert={p.accent as Akzent} eigen={p.eigeneFarbe} onWahl={p.setAccent} onEigen={p.setEigeneFarbe} />
        </div>
      </Block>
      <Block titel="Trennlinien">
        <Segmente label="Trennlinien" werte={[['', 'Dezent'], ['deutlich', 'Deutlich'], ['stark', 'Stark']]} wert={p.linien} onWahl={p.setLinien} />
        <p className="klein farbe-quiet">
          Die Vorgabe ist absichtlich leise — Linien sollen ordnen, nicht auffallen. Auf einem hellen Schirm oder in einem hellen Raum verschwinden sie dabei ganz, und dann ist „leise" nur ein anderes Wort für „nicht da".
        </p>
      </Block>
      <Block titel="Schriftfarbe">
        <Farbwahl label="Schriftfarbe" wert={p.schriftfarbe} setzen={p.setSchriftfarbe} vorgabe="var(--fg)" start="#f2f2f5" />
        <p className="klein farbe-quiet">
          Gewählt wird die Hauptschrift; die beiden gedämpften Stufen leiten sich daraus ab. Drei Felder wären drei Gelegenheiten, die Abstufung zu zerstören — und ohne sie liest sich keine Liste mehr.
        </p>
      </Block>
      <Block titel="Postfächer und Ordner">
        <div className="es-knoepfe">
          <span>Postfächer</span>
          <Farbwahl label="Postfächer" titel="Die Schrift der Postfächer in Mails, Kontakten und Notizen" wert={p.postfachfarbe}
            setzen={p.setPostfachfarbe} vorgabe="var(--fg)" start="#bcbcc4" />
          <span>Ordner</span>
          <Farbwahl label="Ordner" titel="Die Schrift der Ordner in Mails, Kontakten und Notizen" wert={p.ordnerfarbe}
            setzen={p.setOrdnerfarbe} vorgabe="var(--fg2)" start="#bcbcc4" />
        </div>
        <p className="klein farbe-quiet">
          Gilt in allen drei Spalten zugleich — Mails, Kontakte, Notizen. Zwei Einstellungen für dieselbe Art Zeile wären zwei Gelegenheiten, sie auseinanderlaufen zu lassen. Solange nichts gewählt ist, gilt die Vorgabe, und die ist genau das, was vorher dastand.
        </p>
      </Block>
      <Block titel="Listenzeile">
        <Zeilenstileditor />
      </Block>
      <Block titel="Edition">
        <Segmente label="Edition" werte={[['ai', 'Kelvo AI'], ['office', 'Kelvo Office']]} wert={ed} onWahl={editionWaehlen} />
        <p className="klein farbe-quiet">
          {ed === 'ai'
            ? 'Der Assistent steht im Mittelpunkt: Spalte rechts, Einschätzung in der Mailliste, KI-Farbe deutlich.'
            : 'Schlichter: Der Assistent kommt auf Knopfdruck (Funken oben rechts), die Mailliste bleibt ohne Einschätzung, die KI-Farbe tritt zurück. Alle Funktionen bleiben erreichbar.'}
        </p>
      </Block>
      <Block titel="Assistent">
        <Schalter label="Assistent anzeigen" an={assistent} onWechsel={(an) => assistentAn.setzen(an)} />
        <p className="klein farbe-quiet">
          Aus heisst weg: Die Spalte rechts, die Einschätzung in der Liste und der Schreibhelfer im Verfassen-Fenster verschwinden zusammen. Was schon gerechnet ist, bleibt liegen — beim Wiedereinschalten steht es wieder da.
        </p>
      </Block>
      <Block titel="Mailliste">
        <Schalter label="Assistenten-Hinweis in der Liste" an={p.aiInList && !listeGesperrt} gesperrt={listeGesperrt}
          tip={listeGesperrt ? (ed === 'office' ? 'In Kelvo Office bleibt die Einschätzung aus' : 'Der Assistent ist ausgeblendet') : undefined}
          onWechsel={() => p.setAiInList(!p.aiInList)} />
        <Schalter label="Vorschautext anzeigen" an={vorschau} onWechsel={(an) => vorschauAn.setzen(an)} />
      </Block>
    </div>
  );
}

export function Tasten() {
  return (
    <table className="es-tasten" aria-label="Tastenkürzel">
      <tbody>
        {tastenkuerzel().map((k) => (
          <tr key={k.label}>
            <td><kbd>{k.tasten}</kbd></td>
            <td>{k.label}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
