import { describe, expect, it } from 'vitest';
import { dateSpan, hasLeftovers, leftoverFolder, leftoverLines, type Leftovers } from './leftovers';

const archive = (day: string) => ({ path: `/home/t/.local/share/app/backups/corvilex-backup-${day}.zip`, createdAt: `${day} 10:00:00` });
const copy = (day: string) => ({ path: `/home/t/.local/share/app/corvilex.db.pre-restore-${day}`, createdAt: `${day} 09:30:00` });

describe('what a wipe leaves behind', () => {
  it.each<[string, Leftovers, string[], string | null]>([
    ['nothing', { archives: [], copies: [] }, [], null],
    [
      'one archive',
      { archives: [archive('2026-03-02')], copies: [] },
      ['백업 파일(backups 폴더) 1개 — 2026-03-02 · 30일이 지나면 자동 삭제'],
      '/home/t/.local/share/app/backups',
    ],
    [
      'archives over several days, newest first, and copies on one day',
      { archives: [archive('2026-03-20'), archive('2026-03-02'), archive('2026-03-02')], copies: [copy('2026-01-05'), copy('2026-01-05')] },
      [
        '백업 파일(backups 폴더) 3개 — 2026-03-02 ~ 2026-03-20 · 30일이 지나면 자동 삭제',
        '복원 전 DB 사본(corvilex.db.pre-restore-…) 2개 — 2026-01-05 · 자동 삭제 안 됨',
      ],
      '/home/t/.local/share/app',
    ],
    [
      'copies only (Windows paths)',
      { archives: [], copies: [{ path: 'C:\\Users\\t\\corvilex.db.pre-restore-1', createdAt: '2025-12-31 23:59:59' }] },
      ['복원 전 DB 사본(corvilex.db.pre-restore-…) 1개 — 2025-12-31 · 자동 삭제 안 됨'],
      'C:\\Users\\t',
    ],
  ])('%s', (_, leftovers, lines, folder) => {
    expect(hasLeftovers(leftovers)).toBe(lines.length > 0);
    expect(leftoverLines(leftovers)).toEqual(lines);
    expect(leftoverFolder(leftovers)).toBe(folder);
  });

  it('spans the dates oldest to newest', () => {
    expect(dateSpan([])).toBe('');
    expect(dateSpan([{ createdAt: '2026-05-01 00:00:00' }, { createdAt: '2026-04-30 23:00:00' }])).toBe('2026-04-30 ~ 2026-05-01');
  });
});
