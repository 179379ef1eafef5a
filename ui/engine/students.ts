// What kind of student a record is: a new entrant of grade 1, a regular
// student, one over the quota (정원외) or one leaving the school (전출).

/** Grade 1 (and below): students come from outside the school. */
export function isNewEntrantGrade(grade: number): boolean {
  return grade - 1 <= 0;
}

/** The current grade of a student of the target grade, as shown on pages and reports. */
export function prevGradeLabel(grade: number): string {
  return isNewEntrantGrade(grade) ? '신입생' : String(grade - 1);
}

interface HasTransferType {
  transferType?: string | null;
}

export function isOverQuota(student: HasTransferType): boolean {
  return student.transferType === '정원외';
}

export function isTransferring(student: HasTransferType): boolean {
  const t = student.transferType;
  return t != null && t !== '' && t !== '정원외';
}

export function isRegular(student: HasTransferType): boolean {
  return !isOverQuota(student) && !isTransferring(student);
}
