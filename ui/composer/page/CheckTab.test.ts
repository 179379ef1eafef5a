import { describe, expect, it } from 'vitest';
import { checkExportRows, checkInput } from './CheckTab';

describe('checking pasted text', () => {
  it('checks a text without TAB as one comment, without searching for names', () => {
    const checked = checkInput('민수와 함께 교실을 정리함.', null);
    expect(checked.parsed.mode).toBe('single');
    expect(checked.issues[0].filter((i) => i.level !== 'info')).toEqual([]);
    expect(checkExportRows(checked)).toEqual([{ no: null, name: '', text: '민수와 함께 교실을 정리함.', check: '없음', detail: '' }]);
  });

  it('checks a pasted class across rows: other names, repeats, the limit and fixes', () => {
    const same = '수업 시간에 높은 집중력을 보이며 선생님의 설명을 귀 기울여 들음.';
    const text = [
      '번호\t이름\t문장',
      `1\t김민수\t${same}`,
      `2\t이서연\t${same}`,
      `3\t박지호\t민수와 함께 교실으로 이동함.`,
      `최하준\t${'가'.repeat(301)}`,
    ].join('\n');
    const checked = checkInput(text, 900);
    expect(checked.parsed.rows.map((r) => r.key)).toEqual(['1', '2', '3', '4']);
    const codes = checked.issues.map((list) => list.map((i) => `${i.code}:${i.level}`));
    expect(codes[0]).toContain('REPEAT:warn');
    expect(checked.issues[0].find((i) => i.code === 'REPEAT')!.message).toContain('(2번 이서연)');
    expect(codes[2]).toEqual(expect.arrayContaining(['OTHER_NAME:warn', 'FLOW:warn']));
    expect(codes[3]).toContain('LIMIT:error');
    const rows = checkExportRows(checked);
    expect(rows[3]).toMatchObject({ no: null, name: '최하준', check: '오류 1 · 경고 1' });
    expect(rows[2].detail).toContain("경고: 다른 학생 이름(김민수)이 들어 있습니다 — 다른 학생을 특정하지 않게 써 주세요 [민수]");
  });
});
