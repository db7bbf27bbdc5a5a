import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from './client';
import { anhangOeffnen, linkOeffnen } from './oeffnen';

afterEach(() => vi.restoreAllMocks());

describe('opening links and attachments', () => {
  it('opens the link the core answers in a new tab, and nothing when the core opened it', async () => {
    const tab = vi.spyOn(window, 'open').mockReturnValue(null);
    vi.spyOn(api, 'linkOeffnen').mockResolvedValueOnce('https://example.org/a').mockResolvedValueOnce(null);
    await linkOeffnen('https://example.org/a');
    expect(tab).toHaveBeenCalledWith('https://example.org/a', '_blank', 'noopener,noreferrer');
    await linkOeffnen('tel:+4930123');
    expect(tab).toHaveBeenCalledTimes(1);
  });

  it('downloads through the link the core answers without leaving the page', async () => {
    const geklickt: { href: string; download: string; imDokument: boolean }[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      geklickt.push({ href: this.href, download: this.download, imDokument: document.body.contains(this) });
    });
    const offen = vi.spyOn(api, 'anhangOeffnen').mockResolvedValueOnce('http://127.0.0.1:4711/ab12').mockResolvedValueOnce(null);
    await anhangOeffnen('m1', null, '2', 'Prüfbericht.pdf');
    expect(offen).toHaveBeenCalledWith('m1', null, '2', 'Prüfbericht.pdf');
    expect(geklickt).toEqual([{ href: 'http://127.0.0.1:4711/ab12', download: 'Prüfbericht.pdf', imDokument: true }]);
    expect(document.querySelectorAll('a').length).toBe(0);
    await anhangOeffnen('m1', null, '2', 'Prüfbericht.pdf');
    expect(geklickt.length).toBe(1);
  });

  it('passes the core refusal on', async () => {
    vi.spyOn(api, 'anhangOeffnen').mockRejectedValue('„x.exe“ ist eine ausführbare Datei (exe) — die öffnet Fenra Kelvo nicht.');
    await expect(anhangOeffnen('m1', null, '2', 'x.exe')).rejects.toContain('ausführbare Datei');
  });
});
