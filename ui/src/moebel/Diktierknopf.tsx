// The dictation button: records from the microphone, converts to a 16 kHz
// WAV and lets the local model write it out at the caret.
import { useEffect, useRef, useState, type RefObject } from 'react';
import { api, fehlerText } from '../api/client';
import { Icon } from '../komponenten/Icon';
import { umrechnen, wavSchreiben } from './wav';

export const KEIN_MIKROFON = 'Kein Zugriff aufs Mikrofon. In den Systemeinstellungen unter Datenschutz → Mikrofon freigeben.';
/** A recording ends after ten minutes: the command takes no more. */
export const HOECHSTDAUER_MS = 600_000;
export const HOECHSTPROBEN = 9_600_000;
export const ENDE_NACH_ZEHN_MINUTEN = 'Die Aufnahme endet nach 10 Minuten; das Aufgenommene wird umgeschrieben.';

export function Diktierknopf({ bereich }: { bereich: RefObject<HTMLElement | null> }) {
  const [lage, setLage] = useState<{ hier: boolean; name: string } | null>(null);
  const [nimmtAuf, setNimmtAuf] = useState(false);
  const [rechnet, setRechnet] = useState(false);
  const [fehler, setFehler] = useState('');
  const [hinweis, setHinweis] = useState('');
  const aufnahme = useRef<{ rekorder: MediaRecorder; strom: MediaStream; teile: Blob[]; uhr: ReturnType<typeof setTimeout> } | null>(null);

  useEffect(() => {
    api.diktatLage().then((l: { hier: boolean; name: string }) => setLage(l), () => setLage({ hier: false, name: '' }));
    return () => {
      if (aufnahme.current) clearTimeout(aufnahme.current.uhr);
      aufnahme.current?.strom.getTracks().forEach((t) => t.stop());
    };
  }, []);
  if (!lage?.hier) return null;

  const umschreiben = async (teile: Blob[]) => {
    setRechnet(true);
    try {
      const daten = await new Blob(teile).arrayBuffer();
      const kontext = new AudioContext();
      let puffer: AudioBuffer;
      try {
        puffer = await kontext.decodeAudioData(daten);
      } finally {
        void kontext.close();
      }
      if (puffer.length === 0) throw new Error('Die Aufnahme ist leer.');
      const mono = new Float32Array(puffer.length);
      for (let k = 0; k < puffer.numberOfChannels; k++) {
        const kanal = puffer.getChannelData(k);
        for (let i = 0; i < mono.length; i++) mono[i] += kanal[i] / puffer.numberOfChannels;
      }
      const proben = umrechnen(mono, puffer.sampleRate).subarray(0, HOECHSTPROBEN);
      const text: string = await api.diktatHier(wavSchreiben(proben));
      if (!text || !text.trim()) throw new Error('Es war nichts zu verstehen.');
      bereich.current?.focus();
      document.execCommand('insertText', false, text);
      setFehler('');
    } catch (g) {
      setFehler(fehlerText(g));
    } finally {
      setRechnet(false);
      setHinweis('');
    }
  };

  const klick = async () => {
    if (nimmtAuf && aufnahme.current) {
      aufnahme.current.rekorder.stop();
      return;
    }
    let strom: MediaStream;
    try {
      strom = await navigator.mediaDevices.getUserMedia({ audio: true });
    } catch {
      setFehler(KEIN_MIKROFON);
      return;
    }
    const rekorder = new MediaRecorder(strom);
    const teile: Blob[] = [];
    rekorder.ondataavailable = (e) => teile.push(e.data);
    rekorder.onstop = () => {
      if (aufnahme.current) clearTimeout(aufnahme.current.uhr);
      strom.getTracks().forEach((t) => t.stop());
      aufnahme.current = null;
      setNimmtAuf(false);
      void umschreiben(teile);
    };
    const uhr = setTimeout(() => {
      if (rekorder.state !== 'recording') return;
      setHinweis(ENDE_NACH_ZEHN_MINUTEN);
      rekorder.stop();
    }, HOECHSTDAUER_MS);
    aufnahme.current = { rekorder, strom, teile, uhr };
    rekorder.start();
    setNimmtAuf(true);
  };

  const tip = fehler || (rechnet ? 'Wird auf diesem Rechner umgeschrieben …' : nimmtAuf ? 'Aufnahme beenden und einfügen' : `Diktieren — ${lage.name || 'das Modell'} rechnet auf diesem Rechner`);
  return (
    <span style={{ display: 'inline-flex', gap: 4, alignItems: 'center' }}>
      <button className="knopf" aria-label={tip} data-tip={tip} aria-pressed={nimmtAuf} disabled={rechnet} onMouseDown={(e) => e.preventDefault()} onClick={() => void klick()}>
        <Icon name={nimmtAuf ? 'stop-circle' : 'microphone'} fill={nimmtAuf} />
      </button>
      {hinweis && <span role="status">{hinweis}</span>}
      {fehler && (
        <span className="fehlerzeile" role="alert">
          {fehler} <button className="knopf" onClick={() => setFehler('')}>Meldung wegnehmen</button>
        </span>
      )}
    </span>
  );
}
