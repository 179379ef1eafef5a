// Which advice the start-up error page gives, from the code of the failing
// step that the host sends beside its text.

/**
 * 'support': the database file itself failed (damaged, or damaged or another
 * key's): its text already gives the restore, so the note only names the
 * support desk. 'otherPc': a key that does not fit or anything else: the data
 * folder may come from another PC, whose backup must be restored.
 */
export type StartupAdvice = 'support' | 'otherPc';

export function startupAdvice(causeCode: string | null): StartupAdvice {
  return causeCode === 'Db' ? 'support' : 'otherPc';
}
