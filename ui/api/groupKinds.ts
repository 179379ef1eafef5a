// Group kinds follow from the group code alone: the automatic attribute
// groups and the level groups kept in step with the roster, and every other
// group, which users make by hand.

/** Codes of the automatic attribute groups, in order. */
const autoGroupCodes: readonly string[] = [
  '다문화 학생 그룹',
  '특수교육대상 학생 그룹',
  '교육복지대상 학생 그룹',
  '교직원자녀 학생 그룹',
];

/** Student flags behind each automatic attribute group, in the same order. */
export const autoGroupRules = [
  { code: '다문화 학생 그룹', key: 'multiCulture' },
  { code: '특수교육대상 학생 그룹', key: 'specialEdu' },
  { code: '교육복지대상 학생 그룹', key: 'welfare' },
  { code: '교직원자녀 학생 그룹', key: 'teacherChild' },
] as const;

/** Level columns that make level groups, in order. */
export const levelGroupColumns = [
  { key: 'engLevel', label: '영어반 레벨' },
  { key: 'vietLevel', label: '베트남어반 레벨' },
] as const;

/** Code of the level group of one column label and level text. */
export function levelGroupCode(label: string, level: string): string {
  return `${label} ${level} 그룹`;
}

const LEVEL_GROUP_PATTERN = /^(영어반|베트남어반) 레벨 .+ 그룹$/;

export function isLevelGroup(groupCode: string): boolean {
  return LEVEL_GROUP_PATTERN.test(groupCode);
}

/** An automatic attribute group or a level group. */
export function isAutoGroup(groupCode: string): boolean {
  return autoGroupCodes.includes(groupCode) || isLevelGroup(groupCode);
}
