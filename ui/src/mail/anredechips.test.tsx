import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { api } from '../api/client';
import { Anredechips } from './Lesebereich';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

it("shows the form of address of the open mail's sender, not a late answer for the previous one", async () => {
  const offen = new Map<string, (r: unknown) => void>();
  vi.spyOn(api, 'anrede').mockImplementation((adresse: string) => new Promise((gut) => { offen.set(adresse, gut); }));
  const { rerender } = render(<Anredechips adresse="alt@x.de" konto={null} />);
  rerender(<Anredechips adresse="neu@x.de" konto={null} />);
  await act(async () => offen.get('neu@x.de')!({ anrede: 'sie', gesetzt: false }));
  await act(async () => offen.get('alt@x.de')!({ anrede: 'du', gesetzt: true }));
  expect(screen.getByRole('button', { name: /Aus dem Schriftverkehr erschlossen/ }).textContent).toBe('SIE');
  expect(screen.getByRole('button', { name: 'Festlegen, dass mit dieser Person geduzt wird' }).getAttribute('aria-pressed')).toBe('false');
});
