// Opening a link or an attachment. In desktop mode the core hands it to the
// default program and answers null; in browser mode the core answers a link
// for the page to open here, since a program started by the core would open
// on the server's machine.
import { fensterPfad } from './fensterart';
import { api } from './client';

export async function linkOeffnen(url: string): Promise<void> {
  const fuerSeite: unknown = await api.linkOeffnen(url);
  if (typeof fuerSeite === 'string') window.open(fuerSeite, '_blank', 'noopener,noreferrer');
}

export async function anhangOeffnen(id: string, konto: string | null | undefined, anhang: string, name: string): Promise<void> {
  const download: unknown = await api.anhangOeffnen(id, konto, anhang, name);
  if (typeof download !== 'string') return;
  // The media server answers it as a download, so the page stays where it is.
  const a = document.createElement('a');
  a.href = download;
  a.download = name;
  a.rel = 'noopener';
  a.style.display = 'none';
  document.body.append(a);
  a.click();
  a.remove();
}

/** Opens the editor window of an edit session the core began. */
export async function editorOeffnen(sitzung: { schluessel: unknown; name: unknown }): Promise<void> {
  await api.fensterOeffnen(fensterPfad('bearbeiten', { schluessel: String(sitzung.schluessel) }), `${String(sitzung.name)} – Fenra Kelvo`, 'bearbeiten');
}

/** Begins editing an attachment and opens its editor window. */
export async function anhangBearbeiten(id: string, konto: string | null | undefined, anhang: string, name: string): Promise<void> {
  await editorOeffnen(await api.bearbeitungBeginnen(id, konto, anhang, name));
}
