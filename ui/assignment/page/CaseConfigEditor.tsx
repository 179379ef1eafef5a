// The form in which an administrator creates, changes, copies and deletes the
// case configurations A and B; the run page shows it in place of its list.
import { useMemo, useRef, useState } from 'react';
import { useGroups, useKv, useStudents } from '../../api/queries';
import type { CaseCode } from '../../api/records';
import { validateCaseConfig, type BanConfig } from '../../engine/config';
import { toEngineStudents } from '../../engine/input';
import { preflightCheck } from '../../engine/preflight';
import { configJsonText } from '../../engine/result';
import { scoreModeKey } from '../../api/kvKeys';
import { parkDraft, setUnsavedGuard } from '../../shell/guard';
import { UnsavedChangesDialog, usePageGuard } from '../../shell/pageGuard';
import { useSession } from '../../shell/session';
import { Chip, ConfirmDialog, useToast } from '../../shell/ui';
import {
  customNames,
  headCounts,
  isDirty,
  namesMessage,
  saveAndRunBlockReason,
  saveBlockReason,
  type ParkedCaseDraft,
} from '../caseEditor';
import { caseDraftKey } from '../runPage';
import { AdvancedCard, RequiredCard } from './CaseConfigFields';
import { CasePreview } from './CasePreview';
import { useDeleteBanConfig, useSaveBanConfig } from '../../api/mutations';

interface CaseConfigEditorProps {
  caseCode: CaseCode;
  initial: BanConfig;
  isNew: boolean;
  hasB: boolean;
  canRun?: boolean;
  draft?: BanConfig;
  /** Closes the editor; with a case code, that case is to be run at once. */
  onDone: (runCase?: CaseCode) => void;
}

export function CaseConfigEditor({ caseCode, initial, isNew, hasB, canRun = false, draft, onDone }: CaseConfigEditorProps) {
  const { scope, settings, user, isAdmin } = useSession();
  const toast = useToast();
  const students = useStudents().data;
  const groups = useGroups().data;
  const modeKey = scoreModeKey(scope.schoolYear, scope.grade);
  const scoreMode = useKv(modeKey).data?.find((e) => e.key === modeKey)?.value ?? null;
  const saveConfig = useSaveBanConfig();
  const deleteConfig = useDeleteBanConfig();

  const [form, setForm] = useState<BanConfig>(() => ({ ...(draft ?? initial), caseCode }));
  const [busy, setBusy] = useState(false);
  const [leaving, setLeaving] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const formRef = useRef(form);
  formRef.current = form;

  const patch = (p: Partial<BanConfig>) => setForm((f) => ({ ...f, ...p }));
  const dirty = isDirty(initial, form);
  const names = customNames(form);
  const counts = headCounts(students, form.classCount);
  const saveState = { isAdmin, names, isNew, dirty, busy };
  const saveReason = saveBlockReason(saveState);
  const runReason = saveAndRunBlockReason(saveState);

  const issues = useMemo(
    () => (students && groups ? preflightCheck(toEngineStudents(students, groups), groups, form.classCount) : []),
    [students, groups, form.classCount],
  );

  const save = async (code: CaseCode, runAfter = false): Promise<boolean> => {
    const messages = validateCaseConfig(form);
    if (messages.length > 0) {
      toast.error(messages.join('\n'));
      return false;
    }
    setBusy(true);
    try {
      await saveConfig.mutateAsync({ caseCode: code, configJson: configJsonText({ ...form, caseCode: code }) });
      toast.ok(`CASE ${code} 기준을 저장했습니다`);
      setUnsavedGuard(null);
      onDone(runAfter ? code : undefined);
      return true;
    } catch (e) {
      toast.error(e);
      return false;
    } finally {
      setBusy(false);
    }
  };

  const guardMessage = `반배정 CASE ${caseCode} 기준을 바꾸고 아직 저장하지 않았습니다.`;
  usePageGuard(dirty, guardMessage, saveReason === null ? () => save(caseCode) : undefined, () => {
    const parked: ParkedCaseDraft = { caseCode, initial, isNew, cfg: formRef.current };
    parkDraft(caseDraftKey(scope.schoolYear, scope.grade, user?.username), parked);
  });

  const runLabel = isNew || dirty ? '💾 저장하고 ▶ 실행' : '▶ 이 기준으로 실행';
  const runTitle = runReason ?? (isNew || dirty ? '기준을 저장하고 바로 반배정을 실행합니다' : '이 기준으로 바로 반배정을 실행합니다');
  const copyReason = !isAdmin ? '기준 저장은 관리자만 할 수 있습니다' : namesMessage(names);
  const school = settings?.schoolName?.trim() ? settings.schoolName : '학교';

  return (
    <div className="screen config cfg-wrap-outer">
      <div className="toolbar cfg-toolbar">
        <div className="toolbar-title">
          <h2>⚙ 반배정 CASE {caseCode}</h2>
          <span className="muted small">
            {school} {scope.schoolYear}년도 {scope.grade}학년 반배정 기준
          </span>
          {dirty && <Chip tone="warn">● 저장 안 됨</Chip>}
        </div>
        <div className="toolbar-groups">
          <button type="button" className="btn-primary" id="cfg-save" disabled={saveReason !== null} title={saveReason ?? undefined} onClick={() => void save(caseCode)}>
            💾 저장
          </button>
          {canRun && (
            <button
              type="button"
              className="btn-gradient success"
              id="cfg-save-run"
              disabled={runReason !== null}
              title={runTitle}
              onClick={() => (isNew || dirty ? void save(caseCode, true) : onDone(caseCode))}
            >
              {runLabel}
            </button>
          )}
          {!isNew && caseCode === 'A' && !hasB && (
            <button
              type="button"
              className="btn-outline"
              id="cfg-copy-b"
              disabled={busy || copyReason !== null}
              title={copyReason ?? undefined}
              onClick={() => void save('B')}
            >
              ⧉ CASE B로 저장
            </button>
          )}
          {!isNew && caseCode === 'B' && (
            <button
              type="button"
              className="btn-outline danger"
              id="cfg-delete"
              disabled={busy || !isAdmin}
              title={!isAdmin ? '기준 저장은 관리자만 할 수 있습니다' : undefined}
              onClick={() => setDeleting(true)}
            >
              🗑 삭제
            </button>
          )}
          <button type="button" className="btn-secondary" id="cfg-list" onClick={() => (dirty ? setLeaving(true) : onDone())}>
            ☰ List
          </button>
        </div>
      </div>
      <div className="cfg-wrap">
        <div className="cfg-main">
          <RequiredCard form={form} patch={patch} counts={counts} names={names} scoreMode={scoreMode} />
          <AdvancedCard form={form} patch={patch} students={students} />
        </div>
        <CasePreview form={form} counts={counts} names={names} issues={issues} />
      </div>
      {leaving && (
        <UnsavedChangesDialog
          message={guardMessage}
          saveDisabled={saveReason !== null}
          saveTitle={saveReason ?? undefined}
          onStay={() => setLeaving(false)}
          onLeave={() => {
            setUnsavedGuard(null);
            onDone();
          }}
          onSave={() => {
            setLeaving(false);
            void save(caseCode);
          }}
        />
      )}
      {deleting && (
        <ConfirmDialog
          title="CASE B 삭제"
          danger
          confirmLabel="삭제"
          message="CASE B 기준과 그 초안 결과를 삭제할까요?"
          onConfirm={async () => {
            await deleteConfig.mutateAsync('B');
            toast.ok('CASE B 를 삭제했습니다');
            setUnsavedGuard(null);
            onDone();
          }}
          onClose={() => setDeleting(false)}
        />
      )}
    </div>
  );
}
