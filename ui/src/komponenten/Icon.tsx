// A glyph of the icon font (Phosphor, regular or filled).
export function Icon({ name, fill, groesse, farbe }: { name: string; fill?: boolean; groesse?: number; farbe?: string }) {
  return (
    <i
      aria-hidden="true"
      className={`${fill ? 'ph-fill' : 'ph'} ph-${name}`}
      style={{ fontSize: groesse, color: farbe }}
    />
  );
}
