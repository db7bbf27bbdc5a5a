// The colour a calendar or a contact gets when the user chose none: one of
// nine palette colours, picked by a hash of a text (an account address, a
// contact's name), so that the same text always gets the same colour.

export const PALETTE = ['#5fa9d9', '#6fbf73', '#8f7fd9', '#d9975f', '#d96a6a', '#5fc2b8', '#d97fb8', '#c9b458', '#9aa3ad'] as const;

/** h = h × 31 + c over the UTF-16 code units, as an unsigned 32-bit value; the colour is PALETTE[h mod 9]. */
export function hashFarbe(text: string): string {
  let h = 0;
  for (let i = 0; i < text.length; i++) h = (h * 31 + text.charCodeAt(i)) >>> 0;
  return PALETTE[h % PALETTE.length];
}
