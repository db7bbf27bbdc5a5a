// One line of outcome under an action (success as status, failure as
// alert), and the busy flag with that line that each fold-out keeps.
import { useCallback, useState } from 'react';
import { fehlerText } from '../api/client';

export type Notiz = { gut: boolean; text: string } | null;

export function Meldung({ notiz }: { notiz: Notiz }) {
  if (!notiz) return null;
  return <p className={notiz.gut ? 'farbe-good' : 'farbe-bad'} role={notiz.gut ? 'status' : 'alert'}>{notiz.text}</p>;
}

/**
 * One action at a time: `lauf` clears the line, runs `f` and shows its
 * success text, or the failure's text after `beiFehler`; the inputs stay.
 */
export function useSchritt() {
  const [busy, setBusy] = useState(false);
  const [notiz, setNotiz] = useState<Notiz>(null);
  const lauf = useCallback(async (f: () => Promise<string | null | void>, beiFehler?: () => void) => {
    setBusy(true);
    setNotiz(null);
    try {
      const text = await f();
      if (text) setNotiz({ gut: true, text });
    } catch (e) {
      beiFehler?.();
      setNotiz({ gut: false, text: fehlerText(e) });
    } finally {
      setBusy(false);
    }
  }, []);
  return { busy, notiz, lauf };
}

export const chatOeffnen = (gespraech: number) =>
  window.dispatchEvent(new CustomEvent('kelvo-chat-oeffnen', { detail: { gespraech } }));
