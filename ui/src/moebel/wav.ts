// Dictation recordings as WAV: one channel at 16,000 Hz, 16-bit PCM.

export const ZIELRATE = 16_000;

/** Resamples by linear interpolation to 16,000 Hz: ceil(n × 16,000 / rate) samples, at least 1. */
export function umrechnen(proben: Float32Array, rate: number): Float32Array {
  const laenge = Math.max(1, Math.ceil((proben.length * ZIELRATE) / rate));
  const aus = new Float32Array(laenge);
  const schritt = rate / ZIELRATE;
  for (let i = 0; i < laenge; i++) {
    const pos = i * schritt;
    const a = Math.floor(pos);
    const b = Math.min(a + 1, proben.length - 1);
    const anteil = pos - a;
    const x = proben[Math.min(a, proben.length - 1)] ?? 0;
    aus[i] = x + ((proben[b] ?? x) - x) * anteil;
  }
  return aus;
}

/** The WAV file: the 44-byte header, then the clamped 16-bit samples. */
export function wavSchreiben(proben: Float32Array, rate = ZIELRATE): Uint8Array {
  const n = proben.length;
  const puffer = new ArrayBuffer(44 + 2 * n);
  const d = new DataView(puffer);
  const text = (pos: number, t: string) => [...t].forEach((c, i) => d.setUint8(pos + i, c.charCodeAt(0)));
  text(0, 'RIFF');
  d.setUint32(4, 36 + 2 * n, true);
  text(8, 'WAVE');
  text(12, 'fmt ');
  d.setUint32(16, 16, true);
  d.setUint16(20, 1, true);
  d.setUint16(22, 1, true);
  d.setUint32(24, rate, true);
  d.setUint32(28, rate * 2, true);
  d.setUint16(32, 2, true);
  d.setUint16(34, 16, true);
  text(36, 'data');
  d.setUint32(40, 2 * n, true);
  for (let i = 0; i < n; i++) {
    const x = Math.max(-1, Math.min(1, proben[i]));
    d.setInt16(44 + 2 * i, x < 0 ? x * 32768 : x * 32767, true);
  }
  return new Uint8Array(puffer);
}
