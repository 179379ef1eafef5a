import { describe, expect, it } from 'vitest';
import { acceptOf, backupFilter, baseName, excelFilter, joinFolder, safeFileName } from './files';

describe('folder paths', () => {
  it.each([
    ['D:\\배부', 'D:\\배부\\1반.xlsx'],
    ['D:\\배부\\', 'D:\\배부\\1반.xlsx'],
    ['/home/t', '/home/t/1반.xlsx'],
    ['/home/t/', '/home/t/1반.xlsx'],
  ])('%s + 1반.xlsx', (folder, path) => expect(joinFolder(folder, '1반.xlsx')).toBe(path));

  it('takes the last component as the name', () => {
    expect(baseName('C:\\a\\b.xlsx')).toBe('b.xlsx');
    expect(baseName('/x/y/명단.xlsx')).toBe('명단.xlsx');
    expect(baseName('plain.zip')).toBe('plain.zip');
  });
});

describe('file names written into a folder', () => {
  it.each(['', '.', '..', '../1반.xlsx', 'a/b.xlsx', 'a\\b.xlsx', '1반\n.xlsx', '\u0000.xlsx', 'a\u007f.xlsx'])(
    'refuses %o',
    (name) => expect(() => safeFileName(name)).toThrow(/파일 이름으로 쓸 수 없습니다/),
  );

  it('replaces characters that cannot stand in a name', () => {
    expect(safeFileName('3-1반: "가"?*<>|.xlsx')).toBe('3-1반_ _가______.xlsx');
    expect(safeFileName('2027학년도 1학년 가반.xlsx')).toBe('2027학년도 1학년 가반.xlsx');
    expect(safeFileName('..hidden.xlsx')).toBe('..hidden.xlsx');
  });
});

describe('filters', () => {
  it('lists the extensions of every filter for a file input', () => {
    expect(acceptOf(excelFilter)).toBe('.xlsx');
    expect(acceptOf([...excelFilter, ...backupFilter])).toBe('.xlsx,.zip');
  });
});
