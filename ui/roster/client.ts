// The part of the command client the roster routines use. Pages pass `api`;
// tests may pass any object with these methods (the end-to-end tests send
// each call through the real window's bridge).
import type { CorvilexApi } from '../api/client';

export type RosterClient = Pick<
  CorvilexApi,
  | 'authMe'
  | 'studentsList'
  | 'studentsAdd'
  | 'studentsUpdate'
  | 'studentsDelete'
  | 'studentsDeleteAll'
  | 'studentsSetConfirmed'
  | 'studentsUpload'
  | 'groupsList'
  | 'groupsCreate'
  | 'groupsUpdate'
  | 'groupsDelete'
  | 'banconfigList'
  | 'banconfigDelete'
  | 'runsList'
  | 'runsArchive'
  | 'runsDelete'
  | 'kvList'
  | 'kvSet'
>;
