// The stand-in editor package of the browser runs: built from e2e/editorpaket with its
// templates, font catalogue and checksums, zipped and signed for the data folder of `kelvo`;
// FONTCONFIG_FILE points at a font folder of the test with two DejaVu files.
import { execFileSync } from 'node:child_process';
import { copyFileSync, cpSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants } from 'node:zlib';
import { createHash } from 'node:crypto';
import { paketSignieren } from './harness.mjs';

const hier = dirname(fileURLToPath(import.meta.url));
const wurzel = join(hier, '..', '..');

export function editorpaketBauen(kelvo) {
  const werkstatt = join(kelvo.ordner, 'werkstatt');
  const quelle = join(werkstatt, 'euro-office');
  mkdirSync(join(quelle, 'vorlagen'), { recursive: true });
  cpSync(join(hier, 'editorpaket'), quelle, { recursive: true });
  const appJs = readFileSync(join(quelle, 'app.js'));
  writeFileSync(join(quelle, 'app.js.br'), brotliCompressSync(appJs, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }));
  for (const e of ['docx', 'xlsx', 'pptx']) writeFileSync(join(quelle, 'vorlagen', `neu.${e}`), `PK\x03\x04 vorlage ${e}`);
  mkdirSync(join(quelle, 'sdkjs', 'common'), { recursive: true });
  // The package's own catalogue: three families in two files, a selection list of one record.
  const PAKETSKRIPT = 'window["__all_fonts_js_version__"] = 2;\n\n'
    + 'window["__fonts_files"] = [\n"000",\n"001"\n];\n\n'
    + 'window["__fonts_infos"] = [\n["Arial",0,0,-1,-1,-1,-1,-1,-1],\n'
    + '["Carlito",1,0,-1,-1,-1,-1,-1,-1],\n["DEJAVU SANS MONO",1,0,-1,-1,-1,-1,-1,-1]\n];\n\n'
    + 'window["__fonts_ranges"] = [\n0,1,2\n];\n\n'
    + 'window["g_fonts_selection_bin"] = "AQAAAAQAAAA=";\n';
  writeFileSync(join(quelle, 'sdkjs', 'common', 'AllFonts.js'), PAKETSKRIPT);
  mkdirSync(join(quelle, 'fonts'));
  writeFileSync(join(quelle, 'fonts', '000'), 'verkleidet');
  writeFileSync(join(quelle, 'fonts', '001'), 'paketschrift eins');
  // The machine's fonts as fontconfig lists them: two DejaVu files in a folder of the test.
  const schriftordner = join(kelvo.ordner, 'schriften');
  mkdirSync(schriftordner);
  for (const n of ['DejaVuSans.ttf', 'DejaVuSerif-Bold.ttf']) copyFileSync(join('/usr/share/fonts/truetype/dejavu', n), join(schriftordner, n));
  writeFileSync(join(kelvo.ordner, 'fonts.conf'), `<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig><dir>${schriftordner}</dir><cachedir>${join(kelvo.ordner, 'fc-cache')}</cachedir></fontconfig>\n`);
  process.env.FONTCONFIG_FILE = join(kelvo.ordner, 'fonts.conf');
  // The editor package's disguise of its font files: the first 32 bytes XORed with this key.
  const SCHRIFTMASKE = [0xa0, 0x66, 0xd6, 0x20, 0x14, 0x96, 0x4d, 0x0a, 0x88, 0x8c, 0x52, 0xa2, 0xf7, 0x4b, 0x2c, 0x3f];
  const dateien = execFileSync('find', ['.', '-type', 'f'], { cwd: quelle, encoding: 'utf8' }).trim().split('\n').map((p) => p.slice(2)).sort();
  const liste = dateien.map((p) => `${createHash('sha256').update(readFileSync(join(quelle, p))).digest('hex')}  ${p}\n`).join('');
  writeFileSync(join(quelle, 'dateien.sha256'), liste);
  writeFileSync(join(quelle, 'plugin.json'), JSON.stringify({
    kennung: 'euro-office', name: 'Euro-Office', fassung: '9.3.4', art: 'editor', schema: 'editor',
    einstieg: 'bearbeiten.html', endungen: ['docx', 'xlsx', 'pptx'],
    vorlagen: { docx: 'vorlagen/neu.docx', pptx: 'vorlagen/neu.pptx', xlsx: 'vorlagen/neu.xlsx' },
    kann: ['bearbeiten'], vertrag: 2, rechte: [], lizenz: 'AGPL-3.0-only',
    pruefsumme: `sha256:${createHash('sha256').update(liste).digest('hex')}`,
  }));
  const archiv = join(werkstatt, 'euro-office.zip');
  execFileSync(join(wurzel, 'app', 'plugins', 'testdata', 'paket_bauen.py'), [archiv, quelle]);
  paketSignieren(archiv, werkstatt, join(kelvo.appdata, 'TARVEX'));
  return { werkstatt, quelle, appJs, archiv, PAKETSKRIPT, SCHRIFTMASKE, schriftordner };
}
