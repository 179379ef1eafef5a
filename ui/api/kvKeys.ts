// The names of the interface's own key-value entries (kv_list, kv_set): all
// start with "ui." and most hold one value per school year and grade.

/** The score mode of the grade's last upload ("성적", "순위" or "없음"). */
export const scoreModeKey = (schoolYear: number, grade: number) => `ui.scoreMode.${schoolYear}.${grade}`;
/** When the grade's roster was last uploaded. */
export const lastUploadKey = (schoolYear: number, grade: number) => `ui.lastUpload.${schoolYear}.${grade}`;
/** The columns last chosen for the grade's roster template. */
export const templateColumnsKey = (schoolYear: number, grade: number) => `ui.templateColumns.${schoolYear}.${grade}`;

/** The notice step's entries: its wording (one entry per text under the prefix), the last download and the runs it used. */
export const noticeKvKeys = {
  texts: (schoolYear: number, grade: number) => `ui.notice.${schoolYear}.${grade}.`,
  at: (schoolYear: number, grade: number) => `ui.noticeAt.${schoolYear}.${grade}`,
  runs: (schoolYear: number, grade: number) => `ui.noticeRuns.${schoolYear}.${grade}`,
};
