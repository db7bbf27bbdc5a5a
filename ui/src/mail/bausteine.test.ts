import { describe, expect, it, vi } from 'vitest';
import { MailDragController, ZIEHTYP, absenderRegel, ausnahmenNormal, hatFernbilder, hatKlartextbilder, ordnerPfad, regelNormal } from './bausteine';

describe('remote images', () => {
  it.each([
    ['<img src="//tracker.example/p.gif">', true],
    ['<img src="  HTTPS://a.example/x.png">', true],
    ['<img src="data:image/png;base64,AAAA">', false],
    ['<img srcset="a.png 1x, https://b.example/b.png 2x">', true],
    ['<div style="background:url(\'http://c.example/x.png\')">//</div>', true],
    ['<style>p{background:url(//d.example/y.png)}</style><p>x</p>', true],
    ['<table background="https://e.example/bg.png"></table>', true],
    ['<video poster="https://f.example/p.jpg"></video>', true],
    ['<a href="https://g.example/">Link</a>', false],
    ['<input type="image" src="https://h.example/knopf.png">', true],
    ['<input type="text" src="https://h.example/knopf.png">', false],
  ])('%s → %s', (html, fern) => expect(hatFernbilder(html)).toBe(fern));

  // The page's policy loads pictures over https only: the banner names those over http.
  it.each([
    ['<img src="http://a.example/x.png">', true],
    ['<img src="HTTP://a.example/x.png">', true],
    ['<img src="https://a.example/x.png">', false],
    ['<img src="//a.example/x.png">', false],
    ['<img srcset="https://a.example/a.png 1x, http://b.example/b.png 2x">', true],
    ['<div style="background:url(\'http://c.example/x.png\')">//</div>', true],
    ['<a href="http://g.example/">Link</a>', false],
  ])('unencrypted %s → %s', (html, klar) => expect(hatKlartextbilder(html)).toBe(klar));

  it.each([
    ['Example.COM', '@example.com'],
    ['@Example.Com', '@example.com'],
    ['Anna@Beispiel.DE', 'anna@beispiel.de'],
    ['an na@beispiel.de', null],
    ['localhost', null],
    ['-bad.example', null],
    ['a@b@c.de', null],
    ['a@nodot', null],
  ])('rule %s → %s', (roh, regel) => expect(regelNormal(roh)).toBe(regel));

  it('keeps the newest 500 rules and drops invalid and repeated ones', () => {
    const regeln = Array.from({ length: 501 }, (_, i) => `@d${i}.example`);
    const a = ausnahmenNormal({ senders: ['kaputt regel', ...regeln, '@d500.example'], messages: ['x', 'x', 7] });
    expect(a.senders).toHaveLength(500);
    expect(a.senders[0]).toBe('@d1.example');
    expect(a.messages).toEqual(['x']);
  });

  it('finds the sender rule by address, then by domain', () => {
    expect(absenderRegel({ senders: ['@beispiel.de'], messages: [] }, 'Anna@Beispiel.de')).toBe('@beispiel.de');
    expect(absenderRegel({ senders: ['anna@beispiel.de', '@beispiel.de'], messages: [] }, 'anna@beispiel.de')).toBe('anna@beispiel.de');
    expect(absenderRegel({ senders: [], messages: [] }, 'anna@beispiel.de')).toBeNull();
  });
});

describe('folders', () => {
  it('lists the path of a folder whose parents loop', () => {
    const ordner = [{ id: 'a', name: 'A', parent: 'b' }, { id: 'b', name: 'B', parent: 'a' }];
    expect(ordnerPfad(ordner, 'a')).toBe('B / A');
  });
});

function ziehen() {
  const daten = new Map<string, string>();
  const dataTransfer = { setData: (t: string, v: string) => daten.set(t, v), getData: (t: string) => daten.get(t) ?? '', effectAllowed: '' } as unknown as DataTransfer;
  return { dataTransfer, preventDefault: vi.fn() };
}

describe('MailDragController', () => {
  const ziel = { account: 'anna@beispiel.de', id: 'Archiv', name: 'Archiv' };
  it('counts a mail dragged twice once and moves only mails from other folders', () => {
    const bewegt = vi.fn();
    const c = new MailDragController(bewegt);
    const e = ziehen();
    c.begin(e, [
      { account: 'Anna@beispiel.de', folder: 'INBOX', mail: { id: 'm1' } },
      { account: 'anna@beispiel.de', folder: 'INBOX', mail: { id: 'm1' } },
      { account: 'anna@beispiel.de', folder: 'Archiv', mail: { id: 'm2' } },
      { account: 'anna@beispiel.de', folder: 'INBOX', mail: { id: 'm3' } },
    ]);
    expect(c.count).toBe(3);
    expect(e.dataTransfer.getData(ZIEHTYP)).not.toBe('');
    c.drop(e, ziel);
    expect(bewegt).toHaveBeenCalledWith([expect.objectContaining({ mail: { id: 'm1' } }), expect.objectContaining({ mail: { id: 'm3' } })], ziel);
    expect(c.count).toBe(0);
  });
  it('refuses a drag with a mail without folder', () => {
    const c = new MailDragController(vi.fn());
    const e = ziehen();
    expect(c.begin(e, [{ account: 'a@b.de', folder: '', mail: { id: 'x' } }])).toBe(false);
    expect(e.preventDefault).toHaveBeenCalled();
  });
  it('does nothing when dropped onto their own folder or another mailbox', () => {
    const bewegt = vi.fn();
    const c = new MailDragController(bewegt);
    const e = ziehen();
    c.begin(e, [{ account: 'anna@beispiel.de', folder: 'Archiv', mail: { id: 'm1' } }]);
    expect(c.accepts(ziel)).toBe(false);
    expect(c.accepts({ ...ziel, account: 'team@beispiel.de', id: 'INBOX' })).toBe(false);
    c.drop(e, ziel);
    expect(bewegt).not.toHaveBeenCalled();
  });
});
