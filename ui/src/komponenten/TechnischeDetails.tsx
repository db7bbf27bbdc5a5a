// The part of an error only the curious read, folded away below its German text.
import { fehlerDetails } from '../api/client';

export function TechnischeDetails({ grund }: { grund: unknown }) {
  const details = fehlerDetails(grund);
  if (details === null) return null;
  return (
    <details className="klein">
      <summary>Technische Details</summary>
      <pre style={{ whiteSpace: 'pre-wrap', wordBreak: 'break-word', margin: '4px 0 0' }}>{details}</pre>
    </details>
  );
}
