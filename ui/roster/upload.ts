// Writing an uploaded roster: every row that stands for a stored student
// updates it in place (keeping its id), students no row stands for are
// deleted, and new rows are added; then the score mode, the upload time, the
// assignment columns and the automatic groups follow.
import { lastUploadKey, scoreModeKey } from '../api/kvKeys';
import type { Student, StudentUpsert } from '../api/types';
import type { RosterImport } from '../sheets/import';
import type { RosterKey, ScoreMode } from '../sheets/schema';
import { applyAssignInputs } from './assign';
import { syncAutoGroups } from './autoGroups';
import type { RosterClient } from './client';
import { mergeRoster, type MergeOptions } from './merge';
import { rowToStudentUpsert, toStudentUpsert } from './upsert';

interface UploadResult {
  inserted: number;
  updated: number;
  deleted: number;
}

const partialUploadMessage = '명단을 올리다 멈춰 일부만 반영됐습니다 — 같은 파일을 다시 올리면 나머지를 맞춥니다';

/** An upload that stopped after some writes succeeded; `original` is what stopped it. */
export class PartialUploadError extends Error {
  readonly original: unknown;
  constructor(original: unknown) {
    super(partialUploadMessage);
    this.name = 'PartialUploadError';
    this.original = original;
  }
}

const ASSIGN_COLUMNS: readonly RosterKey[] = [
  'twin', 'sameBan', 'diffBan', 'guide', 'guideNote', 'study', 'studyNote', 'specialNote', 'transfer', 'memo', 'specialEdu',
];
const INFO_COLUMNS: readonly RosterKey[] = ['multiCulture', 'welfare', 'teacherChild', 'address', 'phone'];
const KEPT_TEXTS: ReadonlyArray<[RosterKey, 'birthDate' | 'address' | 'phone' | 'prevSchool' | 'studentNo' | 'engName' | 'engLevel' | 'vietLevel']> = [
  ['birth', 'birthDate'], ['address', 'address'], ['phone', 'phone'], ['prevSchool', 'prevSchool'],
  ['studentNo', 'studentNo'], ['engName', 'engName'], ['engLevel', 'engLevel'], ['vietLevel', 'vietLevel'],
];

function isScoreMode(v: string | undefined): v is ScoreMode {
  return v === '성적' || v === '순위' || v === '없음';
}

export async function applyRosterUpload(
  client: RosterClient,
  schoolYear: number,
  grade: number,
  stored: readonly Student[],
  imp: RosterImport,
  options: MergeOptions = {},
): Promise<UploadResult> {
  if (imp.errors.length > 0) throw new Error('오류가 있는 명단은 올릴 수 없습니다');
  const result: UploadResult = { inserted: 0, updated: 0, deleted: 0 };
  const wrote = () => result.inserted + result.updated + result.deleted > 0;
  try {
    const merge = mergeRoster(stored, imp.rows, options);
    const has = new Set(imp.columns);

    let previous: ScoreMode | null = null;
    if (stored.length > 0) {
      const key = scoreModeKey(schoolYear, grade);
      const v = (await client.kvList(key)).find((e) => e.key === key)?.value;
      previous = isScoreMode(v) ? v : null;
    }
    const keepScores = imp.scoreMode === '없음' && previous !== null && previous !== '없음';
    const storedScores = stored.map((s) => s.scoreTotal).filter((v): v is number => v !== null).sort((a, b) => a - b);
    const storedMedian = storedScores.length > 0 ? storedScores[Math.floor((storedScores.length - 1) / 2)] : 100;
    const scoreOf = (row: RosterImport['rows'][number], old: Student | null): number | null => {
      if (keepScores) return old?.scoreTotal ?? storedMedian;
      if (old && row.scoreBlank && old.scoreTotal !== null) return old.scoreTotal;
      return row.scoreTotal;
    };

    for (const { row, old } of merge.pairs) {
      if (!old) continue;
      const fromRow = rowToStudentUpsert(row);
      const base = toStudentUpsert(old);
      const rec: StudentUpsert = {
        ...base,
        prevClassNo: fromRow.prevClassNo,
        prevClassOrder: fromRow.prevClassOrder,
        prevClassName: fromRow.prevClassName,
        name: fromRow.name,
        gender: fromRow.gender,
        scoreTotal: scoreOf(row, old),
        multiCulture: base.multiCulture || (has.has('multiCulture') && row.multiCulture),
        welfare: base.welfare || (has.has('welfare') && row.welfare),
        teacherChild: base.teacherChild || (has.has('teacherChild') && row.teacherChild),
        specialEdu: base.specialEdu || row.specialEdu,
        specialNote: base.specialNote ?? fromRow.specialNote,
        confirmed: false,
      };
      for (const [key, field] of KEPT_TEXTS) {
        const v = fromRow[field];
        if (has.has(key) && v !== null && v !== '') rec[field] = v;
      }
      await client.studentsUpdate(old.id, rec);
      result.updated++;
    }
    for (const s of merge.removed) {
      await client.studentsDelete(s.id);
      result.deleted++;
    }
    for (const { row, old } of merge.pairs) {
      if (old) continue;
      await client.studentsAdd(schoolYear, grade, { ...rowToStudentUpsert(row), scoreTotal: scoreOf(row, null) });
      result.inserted++;
    }

    await client.kvSet([
      { key: scoreModeKey(schoolYear, grade), value: keepScores ? (previous as ScoreMode) : imp.scoreMode },
      { key: lastUploadKey(schoolYear, grade), value: new Date().toISOString() },
    ]);

    if ([...ASSIGN_COLUMNS, ...INFO_COLUMNS].some((k) => has.has(k))) {
      const now = await client.studentsList(schoolYear, grade);
      await applyAssignInputs(client, now, imp, { overwriteBlank: false, confirm: false, scope: { schoolYear, grade } });
    }
    await syncAutoGroups(client, schoolYear, grade);
    return result;
  } catch (e) {
    if (wrote()) throw new PartialUploadError(e);
    throw e;
  }
}
