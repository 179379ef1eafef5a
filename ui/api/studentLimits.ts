// The longest text each free-text field of a student may hold, in characters
// (code points), with the field's name on screen. The host keeps the same
// table (core's student field table; a test compares the two) and refuses a
// longer text on every student write; the roster import checks it first, so a
// preview never promises what the upload cannot store.
import type { StudentUpsert } from './types';

type TextKey = Exclude<
  {
    [K in keyof StudentUpsert]: StudentUpsert[K] extends string | null ? K : never;
  }[keyof StudentUpsert],
  'gender' | 'transferType'
>;

interface TextLimit {
  key: TextKey;
  label: string;
  max: number;
}

export const studentTextLimits: readonly TextLimit[] = [
  { key: 'name', label: '성명', max: 100 },
  { key: 'birthDate', label: '생년월일', max: 40 },
  { key: 'address', label: '주소', max: 500 },
  { key: 'phone', label: '연락처', max: 100 },
  { key: 'prevSchool', label: '출신학교', max: 100 },
  { key: 'engName', label: '영문 성명', max: 200 },
  { key: 'engLevel', label: '영어반 레벨', max: 50 },
  { key: 'vietLevel', label: '베트남어반 레벨', max: 50 },
  { key: 'studentNo', label: '학번', max: 50 },
  { key: 'prevClassName', label: '현재 반', max: 50 },
  { key: 'guideNote', label: '균등1 참고사항', max: 2000 },
  { key: 'studyNote', label: '균등2 참고사항', max: 2000 },
  { key: 'specialNote', label: '균등3 참고사항', max: 2000 },
  { key: 'notes', label: '비고', max: 2000 },
];

export const textLimitOf = (key: TextKey): number => studentTextLimits.find((l) => l.key === key)?.max ?? Infinity;

/** Characters as the host counts them (a pair of UTF-16 surrogates is one). */
export function charCount(text: string): number {
  let n = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length) {
      const d = text.charCodeAt(i + 1);
      if (d >= 0xdc00 && d <= 0xdfff) i++;
    }
    n++;
  }
  return n;
}

/** The number of characters of `text` when it is over `max` (null when it fits). */
export function overLimit(text: string | null | undefined, max: number): number | null {
  if (text == null || text.length <= max) return null;
  const n = charCount(text);
  return n > max ? n : null;
}

/** "주소 칸이 너무 깁니다 (1,234자) — 500자 이내로 줄여 주세요": the host's words too. */
export function textTooLongMessage(label: string, chars: number, max: number): string {
  const g = (n: number) => n.toLocaleString('en-US');
  return `${label} 칸이 너무 깁니다 (${g(chars)}자) — ${g(max)}자 이내로 줄여 주세요`;
}

/** The first field of a student over its limit, as the host would refuse it; null when all fit. */
export function studentTooLong(s: Pick<StudentUpsert, TextKey>): string | null {
  for (const l of studentTextLimits) {
    const n = overLimit(s[l.key], l.max);
    if (n !== null) return textTooLongMessage(l.label, n, l.max);
  }
  return null;
}
