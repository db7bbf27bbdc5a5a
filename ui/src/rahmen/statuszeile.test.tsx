import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { Abgleich } from './abgleich';
import { Statuszeile } from './Statuszeile';

const abgleich: Abgleich = {
  status: null, fortschritt: null, hinweise: { Hinweis: 'Etwas ist los.' }, aenderung: 0, wiederhergestellt: 0,
  hinweisSetzen: () => {}, passStarten: () => {}, zubehoerStarten: () => {},
};

afterEach(cleanup);

describe('Statuszeile', () => {
  it('closes the notices panel on Escape', () => {
    render(<Statuszeile abgleich={abgleich} fassung="1.0" />);
    fireEvent.click(screen.getByTestId('statuszeile'));
    expect(screen.getByRole('dialog', { name: 'Hinweise' })).toBeTruthy();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('dialog', { name: 'Hinweise' })).toBeNull();
  });
});
