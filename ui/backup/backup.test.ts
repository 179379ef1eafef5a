import { describe, expect, it } from 'vitest';
import { backupDoneText, backupsFolderOf, passwordCard, restoreTargetOf } from './backup';

describe('backup screen rules', () => {
  it('names the password card after whether a password is set', () => {
    expect(passwordCard(false)).toEqual({ caption: '비밀번호', submit: '설정', chip: { tone: 'warn', text: '미설정 — 백업 불가' } });
    expect(passwordCard(true)).toEqual({ caption: '새 비밀번호 (변경)', submit: '변경', chip: { tone: 'ok', text: '설정됨' } });
  });

  it.each([
    [{ fileName: 'corvilex-backup-20270302-101500.zip', sizeBytes: 1536 }, '백업 완료 — corvilex-backup-20270302-101500.zip (1.5 KB)'],
    [{ fileName: 'corvilex-backup-20270302-101500.zip', sizeBytes: 3 * 1048576 }, '백업 완료 — corvilex-backup-20270302-101500.zip (3.0 MB)'],
  ])('reports a finished backup with its size', (info, text) => {
    expect(backupDoneText(info)).toBe(text);
  });

  it.each([
    ['/home/t/USB/corvilex-backup-20270302-101500.zip', 'corvilex-backup-20270302-101500.zip'],
    ['E:\\백업\\corvilex-backup-20270302-101500-auto.zip', 'corvilex-backup-20270302-101500-auto.zip'],
    ['(브라우저) 백업.zip', '(브라우저) 백업.zip'],
  ])('names a picked file %j after its last part', (path, name) => {
    expect(restoreTargetOf(path)).toEqual({ path, name });
  });

  it('finds the folder of the listed archives', () => {
    expect(backupsFolderOf([{ path: '/data/kr.quillstone.corvilex/backups/corvilex-backup-1.zip' }])).toBe(
      '/data/kr.quillstone.corvilex/backups',
    );
    expect(backupsFolderOf([])).toBeNull();
    expect(backupsFolderOf(undefined)).toBeNull();
  });
});
