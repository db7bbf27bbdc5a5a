import { configure } from '@testing-library/react';
import { vi } from 'vitest';

// findBy… and waitFor give up after 1 s by default; beside the C++ tests on
// every core a render can take longer than that without anything being wrong.
configure({ asyncUtilTimeout: 10_000 });

// vi.waitFor's own default is 1 s as well.
const warten = vi.waitFor;
vi.waitFor = ((pruefung, optionen) =>
  warten(pruefung, typeof optionen === 'number' ? optionen : { timeout: 10_000, ...optionen })) as typeof vi.waitFor;
