// Writing an uploaded roster: every row that stands for a stored student
// updates it in place (keeping its id), students no row stands for are
// deleted, and new rows are added; then the score mode, the upload time, the
// assignment columns and the automatic groups follow. All of it is worked out
// first (`planRosterUpload`) and written by the host in one transaction, so an
// upload is either whole or not there at all.
import { lastUploadKey, scoreModeKey } from '../api/kvKeys';
import { nowText } from '../api/time';
import type { UploadResult } from '../api/records';
import type { Student, StudentUpsert, UploadPlan } from '../api/types';
import type { RosterImport } from '../sheets/import';
import type { RosterKey, ScoreMode } from '../sheets/schema';
import { applyAssignInputs } from './assign';
import { syncAutoGroups } from './autoGroups';
import type { RosterClient } from './client';
import { mergeRoster, type MergeOptions } from './merge';
import { uploadPlanner } from './uploadPlan';
import { rowToStudentUpsert, toStudentUpsert } from './upsert';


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

/**
 * The whole upload as one plan: the routines run against the stored students
 * and groups held in memory; nothing is written. `client` only reads (the
 * scope's groups and interface entries).
 */
export async function planRosterUpload(
  client: Pick<RosterClient, 'groupsList' | 'kvList'>,
  schoolYear: number,
  grade: number,
  stored: readonly Student[],
  imp: RosterImport,
  options: MergeOptions = {},
): Promise<UploadPlan> {
  if (imp.errors.length > 0) throw new Error('오류가 있는 명단은 올릴 수 없습니다');
  const planner = uploadPlanner({
    schoolYear,
    grade,
    students: stored,
    groups: await client.groupsList(schoolYear, grade),
    kvList: (prefix) => client.kvList(prefix),
    now: nowText(new Date()),
  });
  await runUploadRoutines(planner.client, schoolYear, grade, stored, imp, options);
  return planner.plan();
}

/** Plans the upload and has the host write it whole. */
export async function applyRosterUpload(
  client: Pick<RosterClient, 'groupsList' | 'kvList' | 'studentsUpload'>,
  schoolYear: number,
  grade: number,
  stored: readonly Student[],
  imp: RosterImport,
  options: MergeOptions = {},
): Promise<UploadResult> {
  const plan = await planRosterUpload(client, schoolYear, grade, stored, imp, options);
  return client.studentsUpload(schoolYear, grade, plan);
}

/**
 * The upload's writes, in order, through `client`: the planner's in memory
 * (tests also run them command by command against a back end, to compare).
 */
export async function runUploadRoutines(
  client: RosterClient,
  schoolYear: number,
  grade: number,
  stored: readonly Student[],
  imp: RosterImport,
  options: MergeOptions,
): Promise<void> {
  {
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
    }
    for (const s of merge.removed) await client.studentsDelete(s.id);
    for (const { row, old } of merge.pairs) {
      if (old) continue;
      await client.studentsAdd(schoolYear, grade, { ...rowToStudentUpsert(row), scoreTotal: scoreOf(row, null) });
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
  }
}
