/** The modifier label of shortcut hints: "⌘" on Apple platforms, else "Strg". */
export function modLabel(plattform: string = typeof navigator === 'undefined' ? '' : navigator.platform): string {
  return /Mac|iPhone|iPad/.test(plattform) ? '⌘' : 'Strg';
}
