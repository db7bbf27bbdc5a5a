// Keys of a modal dialog: Escape closes it unless it is busy, Tab and
// Shift+Tab stay inside it. Only the dialog opened last answers, so a
// dialog above another one keeps the keys to itself.
import { useEffect, useRef, type RefObject } from 'react';

const FOKUSSIERBAR = 'button, [href], input, select, textarea, summary, [tabindex]:not([tabindex="-1"])';
const stapel: object[] = [];

export function fokusZiele(wurzel: HTMLElement): HTMLElement[] {
  return [...wurzel.querySelectorAll<HTMLElement>(FOKUSSIERBAR)].filter((el) => {
    if ((el as HTMLButtonElement).disabled || el.closest('fieldset:disabled') || el.getAttribute('tabindex') === '-1') return false;
    // The content of a closed <details> takes no focus; its summary does.
    const zu = el.closest('details:not([open])');
    return !zu || (el.tagName === 'SUMMARY' && el.parentElement === zu);
  });
}

export function useDialogtasten(wurzel: RefObject<HTMLElement | null>, schliessen: () => void, schliessbar: boolean): void {
  const zu = useRef(schliessen);
  zu.current = schliessen;
  const darf = useRef(schliessbar);
  darf.current = schliessbar;
  useEffect(() => {
    const ich = {};
    stapel.push(ich);
    const taste = (e: KeyboardEvent) => {
      if (stapel.at(-1) !== ich || !wurzel.current) return;
      // A confirmation or the busy overlay above this dialog has the keys.
      const oben = document.querySelector('[role="alertdialog"]');
      if (oben && !wurzel.current.contains(oben)) return;
      if (e.key === 'Escape') {
        e.preventDefault();
        e.stopImmediatePropagation();
        if (darf.current) zu.current();
      } else if (e.key === 'Tab') {
        const ziele = fokusZiele(wurzel.current);
        if (!ziele.length) return;
        const i = ziele.indexOf(document.activeElement as HTMLElement);
        const naechstes = e.shiftKey ? (i <= 0 ? ziele.length - 1 : i - 1) : i === ziele.length - 1 || i < 0 ? 0 : i + 1;
        e.preventDefault();
        ziele[naechstes].focus();
      }
    };
    window.addEventListener('keydown', taste, true);
    return () => {
      window.removeEventListener('keydown', taste, true);
      stapel.splice(stapel.indexOf(ich), 1);
    };
  }, [wurzel]);
}

/** Enter in a single-line field: true when it should submit. */
export function eingabeEnter(e: { key: string; target: EventTarget | null; nativeEvent?: { isComposing?: boolean } }): boolean {
  if (e.key !== 'Enter' || e.nativeEvent?.isComposing) return false;
  const el = e.target as HTMLElement | null;
  if (!el || el.tagName !== 'INPUT') return false;
  const art = (el as HTMLInputElement).type;
  return art !== 'checkbox' && art !== 'radio' && art !== 'button' && art !== 'submit';
}
