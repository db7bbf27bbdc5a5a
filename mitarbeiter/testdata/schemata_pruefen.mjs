// Compiles every tool schema of a JSON file with Ajv as draft-07 and checks
// the sample arguments listed beside it. Input: [{name, schema, gueltig?,
// ungueltig?}]. Prints what fails; exit status 1 then.
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const quelle = process.env.KELVO_SOURCE_DIR ?? path.resolve(import.meta.dirname, '../..');
const require = createRequire(path.join(quelle, 'third_party/package.json'));
const Ajv = require('ajv');

const ajv = new Ajv({ strict: true, allErrors: true });
let fehler = 0;
for (const { name, schema, gueltig = [], ungueltig = [] } of JSON.parse(fs.readFileSync(process.argv[2], 'utf8'))) {
  let pruefen;
  try {
    pruefen = ajv.compile({ $schema: 'http://json-schema.org/draft-07/schema#', ...schema });
  } catch (e) {
    console.log(`${name}: ${e.message}`);
    fehler++;
    continue;
  }
  for (const a of gueltig)
    if (!pruefen(a)) { console.log(`${name}: abgelehnt ${JSON.stringify(a).slice(0, 80)}`); fehler++; }
  for (const a of ungueltig)
    if (pruefen(a)) { console.log(`${name}: angenommen ${JSON.stringify(a).slice(0, 80)}`); fehler++; }
}
process.exit(fehler ? 1 : 0);
