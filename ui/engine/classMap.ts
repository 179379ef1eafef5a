// The student-to-class map of a result.

/** Student-to-class map of a result: decimal student id -> class 1..k. */
export type StudentToBan = Record<string, number>;

/** The class of a student in a student-to-class map, or null. */
export function classOf(studentToBan: StudentToBan, id: number): number | null {
  const key = String(id);
  return Object.prototype.hasOwnProperty.call(studentToBan, key) ? studentToBan[key] : null;
}
