// The interface font as the build ships it: Pretendard's variable font whole,
// and beside it a small cut of the same font holding every character the
// sign-in screens and the frame show, so the first screen paints with its own
// font without waiting for the whole one (platform/fonts.ts swaps the whole
// font in once it is loaded). The cut keeps the glyphs, outlines, hinting,
// metrics, variation axes and all layout features (kerning included) of the
// characters it holds, so text set in it looks the same. fontTools
// (Debian's python3-fonttools, with python3-brotli for WOFF2) makes it; the
// result is kept in node_modules/.cache, keyed by its inputs.
// Pretendard is a Reserved Font Name under its licence (SIL OFL 1.1): a
// modified version may not carry it, so the cut's own names say CorvilexFirst.
// The whole font ships unmodified under its own name.
// Runs in Node only (the vite config).
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const uiDir = dirname(fileURLToPath(import.meta.url));
export const fullFontFile = join(uiDir, 'node_modules/pretendard/dist/web/variable/woff2/PretendardVariable.woff2');
const python = '/usr/bin/python3';

/** The sources whose texts the first screen and the frame show: the sign-in, the frame, the dashboard, the style sheet. */
const firstScreenSources = ['App.tsx', 'styles.css', 'index.html', 'account', 'shell', 'dashboard'];

function sourceFiles(path) {
  if (statSync(path).isFile()) return [path];
  return readdirSync(path)
    .sort()
    .flatMap((name) => sourceFiles(join(path, name)))
    .filter((f) => /\.(tsx?|css|html)$/.test(f) && !/\.test\.tsx?$/.test(f));
}

/** What the build hands the sign-in screen (support desk contacts, version). */
const firstScreenSettings = ['VITE_SUPPORT_PHONE', 'VITE_SUPPORT_TEL', 'VITE_SUPPORT_MAIL', 'CORVILEX_VERSION_TEXT'];

/** Every character of the first-screen sources and settings, and all of printable ASCII, in code point order. */
export function firstScreenText() {
  const chars = new Set();
  for (let c = 0x20; c < 0x7f; c++) chars.add(String.fromCodePoint(c));
  for (const name of firstScreenSettings) for (const ch of process.env[name] ?? '') chars.add(ch);
  for (const src of firstScreenSources) {
    for (const file of sourceFiles(join(uiDir, src))) {
      for (const ch of readFileSync(file, 'utf8')) if (ch.codePointAt(0) >= 0x20) chars.add(ch);
    }
  }
  return [...chars].sort((a, b) => a.codePointAt(0) - b.codePointAt(0)).join('');
}

/** CSS unicode-range text for a sorted list of code points. */
export function unicodeRange(codePoints) {
  const parts = [];
  for (let i = 0; i < codePoints.length; ) {
    let j = i;
    while (j + 1 < codePoints.length && codePoints[j + 1] === codePoints[j] + 1) j++;
    const hex = (n) => n.toString(16).toUpperCase();
    parts.push(i === j ? `U+${hex(codePoints[i])}` : `U+${hex(codePoints[i])}-${hex(codePoints[j])}`);
    i = j + 1;
  }
  return parts.join(', ');
}

/** The cut's file and font name, in place of the reserved one. */
export const CUT_NAME = 'CorvilexFirst';

/**
 * Renames a font file (sys.argv[1]) to sys.argv[2] in the records that name
 * the font (family, full, unique, PostScript and instance names); copyright,
 * trademark, designer and licence records stay as they are.
 */
const RENAME = [
  'import sys',
  'from fontTools.ttLib import TTFont',
  'font = TTFont(sys.argv[1])',
  'for record in font["name"].names:',
  '    text = record.toUnicode()',
  '    if (record.nameID in (1, 3, 4, 6, 16, 18, 21, 25) or record.nameID >= 256) and "Pretendard" in text:',
  '        record.string = text.replace("Pretendard", sys.argv[2])',
  'font.save(sys.argv[1])',
].join('\n');

/** The code points a font file maps to glyphs. */
function mappedCodePoints(file) {
  const out = execFileSync(
    python,
    ['-c', 'import sys\nfrom fontTools.ttLib import TTFont\nprint(" ".join(str(c) for c in sorted(TTFont(sys.argv[1]).getBestCmap())))', file],
    { encoding: 'utf8', maxBuffer: 1 << 26 },
  );
  return out.trim().split(/\s+/).map(Number);
}

/**
 * The cut of the font for `text`: its file, and the unicode ranges of the cut,
 * of the whole font, and of the whole font less the cut. Made once per font,
 * text and fontTools version.
 */
export function firstScreenFont(text = firstScreenText()) {
  const fontBytes = readFileSync(fullFontFile);
  let tools;
  try {
    tools = execFileSync(python, ['-c', 'import fontTools, brotli; print(fontTools.version)'], { encoding: 'utf8' }).trim();
  } catch {
    throw new Error('The font cut needs fontTools with brotli (Debian: python3-fonttools python3-brotli; scripts/setup.sh installs them)');
  }
  const key = createHash('sha256').update(`${RENAME}\0${CUT_NAME}\0`).update(fontBytes).update('\0').update(text).update('\0').update(tools).digest('hex').slice(0, 24);
  const cacheDir = join(uiDir, 'node_modules/.cache/corvilex-fonts');
  // The file keeps the name Vite gives the built asset.
  const dir = join(cacheDir, key);
  const cut = join(dir, `${CUT_NAME}.woff2`);
  const ranges = join(dir, 'ranges.json');
  if (!existsSync(cut) || !existsSync(ranges)) {
    mkdirSync(dir, { recursive: true });
    const textFile = join(dir, 'text.txt');
    writeFileSync(textFile, text);
    const partial = `${cut}.part`;
    execFileSync(
      python,
      [
        '-m', 'fontTools.subset', fullFontFile,
        `--text-file=${textFile}`,
        '--layout-features=*',
        '--name-IDs=*',
        '--name-languages=*',
        '--notdef-outline',
        '--flavor=woff2',
        `--output-file=${partial}`,
      ],
      { stdio: ['ignore', 'ignore', 'inherit'] },
    );
    execFileSync(python, ['-c', RENAME, partial, CUT_NAME], { stdio: ['ignore', 'ignore', 'inherit'] });
    const inCut = mappedCodePoints(partial);
    const inCutSet = new Set(inCut);
    const whole = mappedCodePoints(fullFontFile);
    writeFileSync(
      ranges,
      JSON.stringify({
        first: unicodeRange(inCut),
        rest: unicodeRange(whole.filter((c) => !inCutSet.has(c))),
        full: unicodeRange(whole),
      }),
    );
    renameSync(partial, cut);
  }
  const { first, rest, full } = JSON.parse(readFileSync(ranges, 'utf8'));
  return { file: cut, firstRange: first, restRange: rest, fullRange: full };
}
