// The automatic engine: one object per run, its phases in a fixed order.

import {
  adjustNormalBanBalanceWithin2,
  adjustSpecialEducationBanStudentCount,
  adjustTotalBanStudentBalance,
  curbanBalancePhase,
  equalFinalPhase,
  finalRetryPhase,
  gradeAveragePhase,
  groupPhase,
  transferPhase,
  validationPhases,
} from './balance';
import { equalPhase, fixedAssign, generalPhase, initCounts, prepare } from './placement';
import { LegacyState, type LegacyEngineConfig } from './state';
import type { LegacyGroup, LegacyStudent } from './students';

export interface LegacyEngineResult {
  /** Upload number -> class, for every placed student. */
  banByUploadNo: Map<string, number>;
  log: string[];
  /** Upload numbers of the engine's students without a class, in input order. */
  unassigned: string[];
  /** Students placed by the fixed rule, in the order they were fixed. */
  fixedNos: string[];
  /** Upload number -> fixed rank. */
  fixedRanks: Map<string, number>;
}

export class LegacyEngine {
  private readonly st: LegacyState;
  private ran = false;

  constructor(students: readonly LegacyStudent[], groups: readonly LegacyGroup[], config: LegacyEngineConfig) {
    this.st = new LegacyState(students, groups, config);
  }

  /** The engine state, for tests that look at a phase's work. */
  get state(): LegacyState {
    return this.st;
  }

  run(): LegacyEngineResult {
    if (this.ran) throw new Error('LegacyEngine.run is called once per engine');
    this.ran = true;
    const st = this.st;
    prepare(st);
    fixedAssign(st);
    initCounts(st);
    equalPhase(st);
    generalPhase(st);
    st.updatePreviousYearStudentCount();
    curbanBalancePhase(st);
    groupPhase(st);
    validationPhases(st);
    gradeAveragePhase(st);
    transferPhase(st);
    finalRetryPhase(st);
    equalFinalPhase(st);
    st.reloadResultAll();
    adjustTotalBanStudentBalance(st);
    st.reloadResultAll();
    adjustSpecialEducationBanStudentCount(st);
    st.reloadResultAll();
    adjustTotalBanStudentBalance(st);
    st.reloadResultAll();
    adjustNormalBanBalanceWithin2(st);
    st.reloadResultAll();
    return this.result();
  }

  private result(): LegacyEngineResult {
    const st = this.st;
    const banByUploadNo = new Map<string, number>();
    for (const r of st.walk()) banByUploadNo.set(r.vo.uploadNo, Number(r.ban));
    return {
      banByUploadNo,
      log: [...st.log],
      unassigned: st.students.filter((s) => !st.isPlaced(s.uploadNo)).map((s) => s.uploadNo),
      fixedNos: [...st.scoreFixed],
      fixedRanks: new Map(st.fixedRankOf),
    };
  }
}
