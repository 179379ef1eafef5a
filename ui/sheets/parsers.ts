// Cell text and the parsers that turn roster cell texts into typed values.
import { TRANSFER_TYPES, type TransferType } from '../api/types';
import type { RelationItem } from './schema';

/**
 * The text of a spreadsheet cell value as the workbook library reads it; null
 * for an absent value or one that carries no text (an error value, say).
 */
export function studentCellText(value: unknown): string | null {
  if (value === null || value === undefined) return null;
  if (typeof value === 'string') return value;
  if (typeof value === 'number') return Number.isFinite(value) ? String(value) : null;
  if (typeof value === 'boolean') return value ? 'Y' : 'N';
  if (value instanceof Date) {
    return Number.isNaN(value.getTime()) ? null : value.toISOString().slice(0, 10);
  }
  if (typeof value === 'object') {
    const v = value as Record<string, unknown>;
    if (Array.isArray(v.richText)) {
      return (v.richText as Array<{ text?: unknown }>).map((r) => (typeof r?.text === 'string' ? r.text : '')).join('');
    }
    if ('formula' in v || 'sharedFormula' in v) {
      return 'result' in v ? studentCellText(v.result) : null;
    }
    if ('hyperlink' in v && 'text' in v) return studentCellText(v.text);
  }
  return null;
}

const MALE = new Set(['남', 'M', 'm', '남자', 'Male', 'MALE', '남학생']);
const FEMALE = new Set(['여', 'F', 'f', '여자', 'Female', 'FEMALE', '여학생']);

/** "M", "F" or null; compared case-sensitively after trimming. */
export function parseGender(text: string | null | undefined): 'M' | 'F' | null {
  const t = (text ?? '').trim();
  if (MALE.has(t)) return 'M';
  if (FEMALE.has(t)) return 'F';
  return null;
}

const YES = new Set(['y', 'yes', 'o', 'v', 'true', '1', '○', '●', '◯', '✓', '✔', '예', '네', '해당', '대상', '있음', '유']);
const NO = new Set(['n', 'no', 'x', 'false', '0', '-', '×', '✕', '아니오', '아니요', '아님', '없음', '해당없음', '비해당', '무']);

/** true, false, or null for a text that is neither (the caller reports it). Empty is false. */
export function parseYesNo(text: string | null | undefined): boolean | null {
  const t = (text ?? '').replace(/\s+/g, '').toLowerCase();
  if (t === '') return false;
  if (YES.has(t)) return true;
  if (NO.has(t)) return false;
  return null;
}

/** A 0..3 level: a single digit 0-3, or a word starting 저/하 (1), 중 (2), 고/상 (3). Empty is 0. */
export function parseLevel(text: string | null | undefined): number | null {
  const t = (text ?? '').trim();
  if (t === '') return 0;
  const digits = t.match(/[0-9]/g);
  if (digits && digits.length > 1) return null;
  if (digits && digits.length === 1) {
    const d = Number(digits[0]);
    return d <= 3 ? d : null;
  }
  if (t.startsWith('저') || t.startsWith('하')) return 1;
  if (t.startsWith('중')) return 2;
  if (t.startsWith('고') || t.startsWith('상')) return 3;
  return null;
}


/**
 * A transfer cell: one of the stored values as written keeps that value (so a
 * file the program wrote reads back unchanged); otherwise a text with 정원외
 * (spaces allowed inside) is "정원외" and one with 전출 is "전출예정"; else null.
 */
export function parseTransfer(text: string | null | undefined): TransferType | null {
  const t = (text ?? '').trim();
  if (t === '') return null;
  if ((TRANSFER_TYPES as readonly string[]).includes(t)) return t as TransferType;
  if (/정원\s*외/.test(t)) return '정원외';
  if (t.includes('전출')) return '전출예정';
  return null;
}

type BirthDateFormat = 'yyyy.mm.dd' | 'yy.mm.dd' | 'yyyymmdd' | 'yymmdd';

interface ParsedBirthDate {
  format: BirthDateFormat;
  /** Eight digits yyyymmdd; whether the date exists is the caller's check. */
  value: string;
}

const pad2 = (s: string): string => s.padStart(2, '0');

/** A birth date in one of the four written forms; a two-digit year is 20yy. */
export function parseBirthDate(text: string | null | undefined): ParsedBirthDate | null {
  let t = (text ?? '').trim();
  if (t.endsWith('.')) t = t.slice(0, -1);
  t = t.replace(/[-/]/g, '.');
  if (/^[0-9]{5}$/.test(t)) t = `0${t}`;
  let m = /^([0-9]{4})\.([0-9]{1,2})\.([0-9]{1,2})$/.exec(t);
  if (m) return { format: 'yyyy.mm.dd', value: m[1] + pad2(m[2]) + pad2(m[3]) };
  m = /^([0-9]{2})\.([0-9]{1,2})\.([0-9]{1,2})$/.exec(t);
  if (m) return { format: 'yy.mm.dd', value: `20${m[1]}${pad2(m[2])}${pad2(m[3])}` };
  if (/^[0-9]{8}$/.test(t)) return { format: 'yyyymmdd', value: t };
  if (/^[0-9]{6}$/.test(t)) return { format: 'yymmdd', value: `20${t}` };
  return null;
}

/** A stored birth date for display: eight digits as yyyy.mm.dd, anything else unchanged. */
export function formatBirthDate(stored: string | null | undefined): string {
  if (!stored) return '';
  const m = /^([0-9]{4})([0-9]{2})([0-9]{2})$/.exec(stored);
  return m ? `${m[1]}.${m[2]}.${m[3]}` : stored;
}

/** The items of a relation cell, split on , ; line breaks · and 、. */
export function parseRelationList(text: string | null | undefined): RelationItem[] {
  return (text ?? '')
    .split(/[,;\r\n·、]+/)
    .map((p) => p.trim())
    .filter((p) => p !== '')
    .map(parseRelationItem);
}

const CLASS_ORDER = /^([^\s-]+)\s*-\s*([0-9]+)\s*([\s\S]*)$/;

/**
 * One reference: "반-번호 이름", "이름 (반-번호)" with half- or full-width
 * brackets, "(반-번호)" alone, or a name alone.
 */
export function parseRelationItem(item: string): RelationItem {
  let outside: string | null = null;
  let candidate = item;
  const open = item.search(/[(（]/);
  if (open >= 0) {
    const rest = item.slice(open + 1);
    const close = rest.search(/[)）]/);
    if (close >= 0) {
      outside = item.slice(0, open).trim() + rest.slice(close + 1).trim();
      candidate = rest.slice(0, close).trim();
    }
  }
  const m = CLASS_ORDER.exec(candidate.trim());
  if (m) {
    const restName = m[3].trim();
    return {
      raw: item,
      cls: m[1],
      order: Number(m[2]),
      name: outside ? outside : restName !== '' ? restName : null,
    };
  }
  const name = outside ? outside : candidate.trim();
  return { raw: item, cls: null, order: null, name: name === '' ? null : name };
}

/** A stored relation as written back into a cell: "반-번호 이름", "-" for a missing class or order. */
export function relationItemText(
  cls: string | number | null | undefined,
  order: number | null | undefined,
  name: string | null | undefined,
): string {
  const c = cls === null || cls === undefined || cls === '' ? '-' : String(cls);
  const o = order === null || order === undefined ? '-' : String(order);
  return `${c}-${o} ${name ?? ''}`.trim();
}
