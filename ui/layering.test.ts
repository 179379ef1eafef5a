// The interface's folders form layers and imports only go downwards:
// platform → api → engine, sheets → shell → features → App. A test fails on an
// upward or sideways import and on any cycle between files, and on a feature
// that writes past the mutation hooks.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, normalize, relative } from 'node:path';
import { describe, expect, it } from 'vitest';

const root = __dirname;

// Lower numbers are lower layers. Folders on one number may not import each other.
const rank: Record<string, number> = {
  platform: 0,
  api: 1,
  engine: 2,
  sheets: 3,
  shell: 4,
  account: 5,
  composer: 5,
  backup: 5,
  roster: 5,
  assignment: 6,
  dashboard: 7,
  '.': 8,
};

const isTestOnly = (rel: string) =>
  /\.test\.tsx?$/.test(rel) ||
  /\.fixtures\.ts$/.test(rel) ||
  /(^|\/)(e2e|bench|testing)\//.test(rel) ||
  /\.bench\.ts$/.test(rel) ||
  /^vite(st)?[.a-z]*\.config\.ts$/.test(rel);

function sourceFiles(dir = root): string[] {
  const out: string[] = [];
  for (const name of readdirSync(dir)) {
    if (name === 'node_modules' || name === 'dist' || name.startsWith('.')) continue;
    const p = join(dir, name);
    if (statSync(p).isDirectory()) out.push(...sourceFiles(p));
    else if (/\.tsx?$/.test(name) && !name.endsWith('.d.ts')) out.push(relative(root, p));
  }
  return out;
}

const importPattern = /(?:^|\n)\s*(?:import|export)\s[^'"]*?from\s*['"](\.[^'"]+)['"]|import\(\s*['"](\.[^'"]+)['"]\s*\)/g;

function resolveImport(from: string, specifier: string): string | null {
  const base = normalize(join(dirname(from), specifier));
  for (const cand of [base, `${base}.ts`, `${base}.tsx`, join(base, 'index.ts'), join(base, 'index.tsx')]) {
    try {
      if (statSync(join(root, cand)).isFile()) return cand;
    } catch {
      // try the next form
    }
  }
  return null;
}

const folderOf = (rel: string) => (rel.includes('/') ? rel.split('/')[0] : '.');

function importsOf(rel: string): string[] {
  const text = readFileSync(join(root, rel), 'utf8');
  const out: string[] = [];
  for (const m of text.matchAll(importPattern)) {
    const specifier = m[1] ?? m[2];
    const target = resolveImport(rel, specifier);
    if (target && /\.tsx?$/.test(target)) out.push(target);
  }
  return out;
}

const files = sourceFiles().filter((f) => !isTestOnly(f));
const graph = new Map(files.map((f) => [f, importsOf(f)]));

describe('layers of the interface', () => {
  it('every folder has a layer', () => {
    const unknown = [...new Set(files.map(folderOf))].filter((d) => !(d in rank));
    expect(unknown).toEqual([]);
  });

  it('imports go only downwards', () => {
    const wrong: string[] = [];
    for (const [from, targets] of graph) {
      for (const to of targets) {
        const a = folderOf(from);
        const b = folderOf(to);
        if (a === b) continue;
        if (isTestOnly(to) || !(rank[b] < rank[a])) wrong.push(`${from} → ${to}`);
      }
    }
    expect(wrong).toEqual([]);
  });

  it('no two files import each other, directly or around a loop', () => {
    const state = new Map<string, 'open' | 'done'>();
    const cycles: string[] = [];
    const visit = (f: string, path: string[]) => {
      if (state.get(f) === 'done') return;
      if (state.get(f) === 'open') {
        cycles.push([...path.slice(path.indexOf(f)), f].join(' → '));
        return;
      }
      state.set(f, 'open');
      for (const t of graph.get(f) ?? []) if (graph.has(t)) visit(t, [...path, f]);
      state.set(f, 'done');
    };
    for (const f of graph.keys()) visit(f, []);
    expect(cycles).toEqual([]);
  });
});

// The client's commands that change stored data: every method of the client
// but the reads.
const clientMethods = [...readFileSync(join(root, 'api', 'contract.ts'), 'utf8').matchAll(/^ {2}(\w+)\(/gm)].map((m) => m[1]);
const isRead = (method: string) =>
  /(List|Get)$/.test(method) || ['systemInfo', 'dbStatus', 'authMe', 'authRecoveryInfo', 'studentsUnconfirmedCount'].includes(method);
const writeCommands = clientMethods.filter((m) => !isRead(m));

/** What a feature may not do: write past the mutation hooks or refresh the cache itself. */
const writePastHooks = [
  new RegExp(`\\b(api|nativeApi)\\.(${writeCommands.join('|')})\\b`),
  /\binvokeCommand\s*\(/,
  /\buseInvalidate\b|\binvalidateQueries\b/,
];

/**
 * The routines a feature hands the client itself to. A routine that may
 * write gets the client from a mutation hook; a feature may hand it only to
 * a routine whose parameter picks read commands alone.
 */
function clientHandedToWriters(text: string): string[] {
  const wrong: string[] = [];
  for (const m of text.matchAll(/\b(\w+)\((api|nativeApi)\s*[,)]/g)) {
    const declared = new RegExp(`function ${m[1]}\\s*(?:<[^>]*>)?\\(\\s*\\w+: (Pick<[^>]*>|[^,)]+)`);
    const param = files.map((f) => declared.exec(readFileSync(join(root, f), 'utf8'))?.[1]).find((t) => t !== undefined);
    const picked = param && /^Pick</.test(param) ? [...param.matchAll(/'(\w+)'/g)].map((q) => q[1]) : null;
    if (!picked || picked.length === 0 || !picked.every(isRead)) wrong.push(m[0]);
  }
  return wrong;
}

// Pages whose writes move onto the hooks in their own change.
const writePathPending = new Set(['assignment/page/Step6Page.tsx']);

describe('one write path', () => {
  it('knows the client’s write commands', () => {
    expect(writeCommands).toEqual(expect.arrayContaining(['studentsAdd', 'settingsUpdate', 'usersDelete', 'runsSave', 'kvSet', 'authSetupPassword']));
    expect(writeCommands).not.toContain('studentsList');
  });

  it('features write only through the mutation hooks', () => {
    const wrong: string[] = [];
    for (const f of files) {
      if (rank[folderOf(f)] < rank.account || writePathPending.has(f)) continue;
      const text = readFileSync(join(root, f), 'utf8');
      for (const rule of writePastHooks) {
        const m = rule.exec(text);
        if (m) wrong.push(`${f}: ${m[0]}`);
      }
      for (const call of clientHandedToWriters(text)) wrong.push(`${f}: ${call}`);
    }
    expect(wrong).toEqual([]);
  });
});
