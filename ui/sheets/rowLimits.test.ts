// The import refuses a cell longer than the host keeps, naming the row and the
// column as the sheet heads it; a cell at the limit passes.
import { describe, expect, it } from 'vitest';
import { newWorkbook, workbookBytes } from './excel';
import { importRosterWorkbook } from './import';

async function roster(rows: Array<Array<string | number>>) {
  const wb = await newWorkbook();
  const ws = wb.addWorksheet('명단');
  ws.addRow(['진급학년', 2]);
  ws.addRow(['현재 반', '현재 학급내 순번', '성명', '성별', '주소', '학번(나이스)', '비고', '균등1 생활지도', '균등1 참고사항']);
  for (const r of rows) ws.addRow(r);
  return importRosterWorkbook(await workbookBytes(wb), 2);
}

describe('cells longer than the host keeps', () => {
  it('are refused with the row and the header, at the limit they pass', async () => {
    const atLimit = await roster([
      [1, 1, '가'.repeat(100), '남', '주'.repeat(500), '1'.repeat(50), '비'.repeat(2000), 1, '참'.repeat(2000)],
      ['한'.repeat(50), 2, '나래', '여', '', '', '', '', ''],
    ]);
    expect(atLimit.errors).toEqual([]);
    expect(atLimit.rows).toHaveLength(2);

    const over = await roster([
      [1, 1, '가람', '남', '', '', '', '', ''],
      [1, 2, '가'.repeat(101), '여', '주'.repeat(501), '', '비'.repeat(14_000), 2, '참'.repeat(2001)],
      ['한'.repeat(51), 3, '다솜', '여', '', '1'.repeat(51), '', '', ''],
    ]);
    expect(over.rows).toEqual([]);
    expect(over.errors).toEqual([
      '4행: 성명 칸이 너무 깁니다 (101자) — 100자 이내로 줄여 주세요',
      '4행: 주소 칸이 너무 깁니다 (501자) — 500자 이내로 줄여 주세요',
      '4행: 균등1 참고사항 칸이 너무 깁니다 (2,001자) — 2,000자 이내로 줄여 주세요',
      '4행: 비고 칸이 너무 깁니다 (14,000자) — 2,000자 이내로 줄여 주세요',
      '5행: 현재 반 칸이 너무 깁니다 (51자) — 50자 이내로 줄여 주세요',
      '5행: 학번(나이스) 칸이 너무 깁니다 (51자) — 50자 이내로 줄여 주세요',
    ]);
  });
});
