// Rules for links that leave the application: the link check's validation
// with its warnings, and the target of a link inserted in a rich-text editor.

export const UNGUELTIG_TEXT = 'Diese Adresse ist kein gültiger Web-Link und wird nicht geöffnet.';

// Control characters and bidirectional overrides and isolates.
const VERBOTEN = /[\u0000-\u001f\u007f\u202a-\u202e\u2066-\u2069]/;

export interface GeprueftLink {
  url: string;
  host: string;
  warnings: string[];
}

function webUrl(text: string): URL | null {
  try {
    const u = new URL(text);
    return (u.protocol === 'http:' || u.protocol === 'https:') && u.hostname ? u : null;
  } catch {
    return null;
  }
}

/** A checked web link, or null when it is not one that may be opened. */
export function linkPruefen(link: string, text = ''): GeprueftLink | null {
  if (VERBOTEN.test(link) || VERBOTEN.test(text)) return null;
  let roh = link.trim();
  if (roh.startsWith('//')) roh = `https:${roh}`;
  const u = webUrl(roh);
  if (!u) return null;
  const warnings: string[] = [];
  if (u.protocol === 'http:') warnings.push('Die Verbindung verwendet unverschlüsseltes HTTP.');
  if (u.username || u.password) warnings.push('Die Adresse enthält Benutzerangaben vor der eigentlichen Domain.');
  if (u.hostname.includes('xn--')) warnings.push('Die Domain enthält internationale Zeichen. Oben steht ihre eindeutige technische Schreibweise.');
  let sichtbar = text.trim();
  if (sichtbar.toLowerCase().startsWith('www.')) sichtbar = `https://${sichtbar}`;
  const t = sichtbar ? webUrl(sichtbar) : null;
  if (t && t.hostname.toLowerCase() !== u.hostname.toLowerCase()) {
    warnings.push(`Der Linktext nennt ${t.hostname}, führt aber zu ${u.hostname}.`);
  }
  return { url: u.href, host: u.host, warnings };
}

/** The target of a link typed into the editor's link field; null when refused. */
export function linkZiel(eingabe: string): string | null {
  const text = eingabe.trim();
  if (!text || /["'<>]/.test(text) || /[\u0000-\u001f]/.test(text)) return null;
  if (/^(https?|mailto|tel):/i.test(text)) return text;
  if (/^[a-z][a-z0-9+.-]*:/i.test(text)) return null;
  if (/^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(text)) return `mailto:${text}`;
  if (/^\+?[\d\s/().-]+$/.test(text) && (text.match(/\d/g) ?? []).length >= 6) return `tel:${text.replace(/[\s/().-]/g, '')}`;
  if (/\s/.test(text)) return null;
  return `https://${text}`;
}
