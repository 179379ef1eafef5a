// Text pasted from a spreadsheet (tab-separated, quoted cells) and text put on
// the clipboard for a spreadsheet. A value that a spreadsheet would read as a
// formula is always handed over as text.

/** Column headings that a pasted first row (or a name line) may consist of. */
const HEADER_WORD = /^(?:번호|이름|성명|문장|내용|행발|행특|종합의견|행동특성\s*및\s*종합의견)$/u;

function isHeaderWord(cell: string): boolean {
  return HEADER_WORD.test(cell.trim());
}

/**
 * Splits tab-separated text into rows of trimmed cells. A double quote at the
 * very start of a cell opens a quoted cell, inside which "" stands for one
 * quote and a single quote closes it; a quoted cell may hold tabs and line
 * feeds. Rows whose cells are all empty are dropped.
 */
export function parseTsv(text: string): string[][] {
  const src = text.replace(/\r\n?/gu, '\n');
  const rows: string[][] = [];
  let row: string[] = [];
  let cell = '';
  let cellStarted = false; // anything (even an opening quote) read into the cell
  let quoted = false;
  const endCell = () => {
    row.push(cell.trim());
    cell = '';
    cellStarted = false;
  };
  const endRow = () => {
    endCell();
    if (row.some((c) => c !== '')) rows.push(row);
    row = [];
  };
  for (let i = 0; i < src.length; i++) {
    const ch = src[i];
    if (quoted) {
      if (ch === '"') {
        if (src[i + 1] === '"') {
          cell += '"';
          i++;
        } else {
          quoted = false;
        }
      } else {
        cell += ch;
      }
      continue;
    }
    if (ch === '"' && !cellStarted) {
      quoted = true;
      cellStarted = true;
    } else if (ch === '\t') {
      endCell();
    } else if (ch === '\n') {
      endRow();
    } else {
      cell += ch;
      cellStarted = true;
    }
  }
  if (cellStarted || cell !== '' || row.length > 0) endRow();
  return rows;
}

export interface CheckRow {
  key: string;
  no: number | null;
  name: string;
  text: string;
}

export interface ParsedCheckInput {
  mode: 'single' | 'table';
  rows: CheckRow[];
}

const CLASS_NUMBER = /^\d{1,3}$/u;

/** Pasted check text: one comment, or a class as number, name and text columns. */
export function parseCheckInput(text: string): ParsedCheckInput {
  if (!text.includes('\t')) {
    const t = text.trim();
    return { mode: 'single', rows: t === '' ? [] : [{ key: '1', no: null, name: '', text: t }] };
  }
  let table = parseTsv(text);
  if (table.length > 0 && table[0].every((c) => c === '' || isHeaderWord(c))) table = table.slice(1);
  const rows = table.map((cells, i): CheckRow => {
    const key = String(i + 1);
    const joined = (from: number) => cells.slice(from).filter((c) => c !== '').join(' ');
    if (cells.length >= 3) {
      if (CLASS_NUMBER.test(cells[0])) return { key, no: Number(cells[0]), name: cells[1], text: joined(2) };
      return { key, no: null, name: cells[0], text: joined(1) };
    }
    if (cells.length === 2) {
      if (CLASS_NUMBER.test(cells[0])) return { key, no: Number(cells[0]), name: '', text: cells[1] };
      return { key, no: null, name: cells[0], text: cells[1] };
    }
    return { key, no: null, name: '', text: cells[0] };
  });
  return { mode: 'table', rows };
}

/** True for a value a spreadsheet would take as a formula when typed or pasted. */
export function looksLikeFormula(value: string): boolean {
  return /^[=+\-@]/u.test(value);
}

/**
 * One cell of clipboard text for a spreadsheet: a value that would start a
 * formula gets the text prefix ', and a value holding a tab, a line break or a
 * double quote is quoted with its quotes doubled.
 */
export function tsvCell(value: string): string {
  const v = looksLikeFormula(value) ? `'${value}` : value;
  return /[\t\n\r"]/u.test(v) ? `"${v.replace(/"/gu, '""')}"` : v;
}

interface NameEntry {
  no: number | null;
  name: string;
}

/** A pasted class list: "7번 이름", "7. 이름", "7<TAB>이름" or just a name per line. */
export function parseNameList(text: string): NameEntry[] {
  const entries: NameEntry[] = [];
  for (const raw of text.replace(/\r\n?/gu, '\n').split('\n')) {
    const line = raw.trim();
    if (line === '') continue;
    const m = /^(\d{1,3})[\s.,번]+(.*)$/u.exec(line);
    const entry = m ? { no: Number(m[1]), name: m[2].split('\t')[0].trim() } : { no: null, name: line.split('\t')[0].trim() };
    if (entry.name === '' || isHeaderWord(entry.name)) continue;
    entries.push(entry);
  }
  return entries;
}
