// Tests run their tables in several time zones: Node takes a new TZ at
// once, and every Date getter follows it.
const umgebung = (globalThis as unknown as { process: { env: Record<string, string | undefined> } }).process.env;
const vorher = umgebung.TZ;

export function zoneSetzen(zone: string): void {
  umgebung.TZ = zone;
}

export function zoneZurueck(): void {
  if (vorher === undefined) delete umgebung.TZ;
  else umgebung.TZ = vorher;
}
