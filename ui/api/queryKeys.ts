// Cache identity of every server read. Invalidating by the first element
// ("students", …) reaches every school year and grade.
export const queryKeys = {
  students: (schoolYear: number, grade: number) => ['students', schoolYear, grade] as const,
  groups: (schoolYear: number, grade: number) => ['groups', schoolYear, grade] as const,
  banconfigs: (schoolYear: number, grade: number) => ['banconfigs', schoolYear, grade] as const,
  runs: (schoolYear: number, grade: number) => ['runs', schoolYear, grade] as const,
  run: (id: number | null) => ['run', id ?? 0] as const,
  kv: (prefix: string) => ['kv', prefix] as const,
  users: () => ['users'] as const,
  audit: (limit: number) => ['audit', limit] as const,
  backups: () => ['backups'] as const,
};

