// The upload box of step 1: choose the filled roster, see what the upload
// will do (new, updated, deleted, questions), then write it.
import { useEffect, useMemo, useState } from 'react';
import { Link } from 'react-router-dom';
import { api, isPreview } from '../../api/client';
import { PlatformError } from '../../api/errors';
import { browserRead, excelFilter, pickFile, PickedTooLargeError } from '../../api/files';
import { useUploadRoster } from '../../api/mutations';
import type { Student } from '../../api/types';
import type { RosterImport } from '../../sheets/import';
import { MAX_WORKBOOK_BYTES, workbookTooLargeText } from '../../sheets/importTolerant';
import { errorText } from '../../shell/errors';
import type { ScoreMode } from '../../sheets/schema';
import { useSession } from '../../shell/session';
import { Chip, useToast } from '../../shell/ui';
import { importRosterFile, prepareRosterReader } from '../importFile';
import { mergeRoster } from '../merge';
import { planRosterUpload } from '../upload';
import {
  canUpload,
  importSummaryText,
  mergeCounts,
  removedListText,
  takenElsewhere,
  uploadFailureText,
  uploadResultText,
} from '../uploadPage';
import './upload.css';

export function RosterUploadPanel({
  existing,
  disabled,
  storedMode,
}: {
  existing: readonly Student[];
  disabled: boolean;
  storedMode: ScoreMode;
}) {
  const { scope } = useSession();
  const toast = useToast();
  const uploadRoster = useUploadRoster();
  const [fileName, setFileName] = useState<string | null>(null);
  const [imp, setImp] = useState<RosterImport | null>(null);
  const [result, setResult] = useState<string | null>(null);
  const [acknowledged, setAcknowledged] = useState(false);
  const [answers, setAnswers] = useState<Map<number, number>>(new Map());
  const [keepApart, setKeepApart] = useState<Set<number>>(new Set());
  const [working, setWorking] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  // Why the chosen file could not be read; stays until another file is chosen.
  const [readError, setReadError] = useState<string | null>(null);

  // The reader loads while the teacher looks for the file.
  useEffect(() => {
    if (!disabled) prepareRosterReader();
  }, [disabled]);

  const usable = imp !== null && imp.errors.length === 0 && imp.kind !== 'teacher';
  const merge = useMemo(
    () => (usable ? mergeRoster(existing, imp.rows, { linkAsks: answers, keepApart }) : null),
    [usable, existing, imp, answers, keepApart],
  );
  const counts = merge ? mergeCounts(merge) : null;

  const limit = { maxBytes: MAX_WORKBOOK_BYTES };

  const choose = async () => {
    try {
      const file = await pickFile(excelFilter, limit);
      if (file) await load(file);
    } catch (e) {
      refused(e);
    }
  };

  // In a browser a file can also be dropped on the box.
  const dropped = async (list: FileList | null) => {
    const f = list?.[0];
    if (!f || disabled || working) return;
    try {
      await load(await browserRead(f, limit));
    } catch (e) {
      refused(e);
    }
  };

  /** A file chosen but not read (too large, or the read failed): its name and the reason stay on the panel. */
  const refused = (e: unknown) => {
    if (e instanceof PickedTooLargeError) {
      start(e.fileName);
      setReadError(workbookTooLargeText);
      toast.error(workbookTooLargeText);
      return;
    }
    toast.error(e);
  };

  const start = (name: string) => {
    setFileName(name);
    setReadError(null);
    setImp(null);
    setResult(null);
    setAcknowledged(false);
    setAnswers(new Map());
    setKeepApart(new Set());
    setFailure(null);
  };

  const load = async (file: { name: string; bytes: Uint8Array }) => {
    start(file.name);
    try {
      setImp(await importRosterFile(file.bytes, scope.grade));
    } catch (e) {
      setReadError(errorText(e));
      toast.error(e);
    }
  };

  const reset = () => {
    setFileName(null);
    setReadError(null);
    setImp(null);
    setResult(null);
    setFailure(null);
  };

  const upload = async () => {
    if (!imp || !merge || !counts) return;
    setWorking(true);
    setFailure(null);
    try {
      const plan = await planRosterUpload(api, scope.schoolYear, scope.grade, existing, imp, { linkAsks: answers, keepApart });
      const r = await uploadRoster.mutateAsync(plan);
      setResult(uploadResultText(imp.rows.length, r));
      toast.ok('업로드 완료');
    } catch (e) {
      // The host writes an upload whole or not at all: nothing of it is stored.
      toast.error(e);
      setFailure(uploadFailureText(e instanceof PlatformError || e instanceof Error ? e.message : String(e)));
    } finally {
      setWorking(false);
    }
  };

  const enabled =
    !disabled &&
    canUpload({ working, imp, uploaded: result !== null, deletions: counts?.deleted ?? 0, acknowledged });

  return (
    <section
      className="card upload-panel"
      id="upload-panel"
      aria-disabled={disabled}
      onDragOver={(e) => {
        if (!isPreview || disabled || !e.dataTransfer.types.includes('Files')) return;
        e.preventDefault();
        e.dataTransfer.dropEffect = 'copy';
      }}
      onDrop={(e) => {
        if (!isPreview || disabled) return;
        e.preventDefault();
        void dropped(e.dataTransfer.files);
      }}
    >
      <div className="card-head">
        <h3>
          <span className="panel-no">2</span> 채운 파일 올리기
        </h3>
        {disabled && <Chip tone="warn">관리자만</Chip>}
      </div>
      <div className="row">
        <button type="button" className="btn-secondary" id="upload-pick" disabled={disabled || working} onClick={() => void choose()}>
          {fileName ? `📄 ${fileName}` : isPreview ? '파일 선택 (.xlsx) — 여기에 끌어다 놓아도 됩니다' : '파일 선택 (.xlsx)'}
        </button>
        {(fileName !== null || result !== null) && !working && (
          <button type="button" className="btn-link" onClick={reset}>
            다른 파일
          </button>
        )}
        {readError && (
          <p className="upload-read-error" id="upload-read-error" role="alert">
            {readError}
          </p>
        )}
      </div>

      {imp && imp.kind !== 'teacher' && imp.errors.length > 0 && (
        <div className="upload-errors" id="upload-errors" role="alert">
          <p>
            <b>올리지 않았습니다.</b> 아래 {imp.errors.length}건을 엑셀에서 고친 뒤 파일을 다시 골라 주세요.
          </p>
          <ul className="warn-list">
            {imp.errors.slice(0, 20).map((e, i) => (
              <li key={i}>{e}</li>
            ))}
          </ul>
          {imp.errors.length > 20 && <p className="muted">… 외 {imp.errors.length - 20}건</p>}
        </div>
      )}

      {imp && imp.kind === 'teacher' && (
        <p className="inline-warn" id="upload-teacher-file" role="alert">
          이 파일은 <b>담임 배부 파일</b>
          {imp.classHint ? `(${imp.classHint}반)` : ''}입니다. 전체 명단으로 올리면 다른 반 학생이 지워집니다 —{' '}
          <Link to="/step2">2단계 입력확정</Link>의 [담임 취합]으로 반영하세요.
        </p>
      )}

      {usable && merge && counts && result === null && (
        <div className="upload-preview" id="upload-preview">
          <p>{importSummaryText(imp, storedMode, existing.length > 0)}</p>
          <p className="chips" id="upload-pills">
            <span className="count-pill pill-new">신규 {counts.inserted}</span>
            <span className="count-pill pill-update">갱신 {counts.updated}</span>
            <span className="count-pill pill-delete">삭제 {counts.deleted}</span>
          </p>

          {merge.asks.length > 0 && (
            <div className="upload-asks" id="upload-asks">
              <p>
                같은 학생인지 확인할 줄 {merge.asks.length}개 — <b>같은 학생이면 고르세요</b>(입력한 요청·참고사항을 이어 갑니다). 고르지
                않은 줄은 새 학생으로 넣고, 이어지지 않은 예전 학생은 삭제됩니다.
              </p>
              {merge.asks.map((ask) => {
                const taken = takenElsewhere(answers, ask.row);
                const chosen = answers.get(ask.row) ?? null;
                const answer = (id: number | null) =>
                  setAnswers((prev) => {
                    const next = new Map(prev);
                    if (id === null) next.delete(ask.row);
                    else next.set(ask.row, id);
                    return next;
                  });
                if (ask.options.length === 1) {
                  const o = ask.options[0];
                  const why = [ask.why, ...o.notes].filter((x): x is string => !!x).join(' · ');
                  return (
                    <label key={ask.row} className="upload-ask">
                      <input
                        type="checkbox"
                        checked={chosen === o.id}
                        disabled={taken.has(o.id)}
                        onChange={(e) => answer(e.target.checked ? o.id : null)}
                      />{' '}
                      {o.text} → {ask.rowText}
                      {why !== '' && ` (${why})`}
                    </label>
                  );
                }
                return (
                  <fieldset key={ask.row} className="upload-ask">
                    <legend>
                      {ask.rowText}
                      {ask.why ? ` — ${ask.why}` : ''}
                    </legend>
                    <label className="inline">
                      <input type="radio" name={`ask-${ask.row}`} checked={chosen === null} onChange={() => answer(null)} /> 새 학생
                    </label>
                    {ask.options.map((o) => (
                      <label key={o.id} className="inline">
                        <input
                          type="radio"
                          name={`ask-${ask.row}`}
                          checked={chosen === o.id}
                          disabled={taken.has(o.id)}
                          onChange={() => answer(o.id)}
                        />{' '}
                        예전 {o.text}
                        {o.notes.length > 0 && ` (${o.notes.join(' · ')})`}
                      </label>
                    ))}
                  </fieldset>
                );
              })}
            </div>
          )}

          {merge.renumberedRows.length > 0 && (
            <details className="upload-renumbered">
              <summary>
                번호가 바뀐 학생 {merge.renumberedRows.filter((r) => r.linked).length}명은 같은 반의 같은 이름으로 찾아 입력한 정보를 그대로
                이어 갑니다 — 목록
              </summary>
              <p className="muted small">같은 이름의 다른 학생(전입생 등)이면 체크를 푸세요 — 새 학생으로 넣고 예전 학생은 삭제됩니다.</p>
              {merge.renumberedRows.map((r) => (
                <label key={r.row} className="upload-ask">
                  <input
                    type="checkbox"
                    checked={!keepApart.has(r.row)}
                    onChange={(e) =>
                      setKeepApart((prev) => {
                        const next = new Set(prev);
                        if (e.target.checked) next.delete(r.row);
                        else next.add(r.row);
                        return next;
                      })
                    }
                  />{' '}
                  {r.text}
                </label>
              ))}
            </details>
          )}

          {counts.deleted > 0 && (
            <label className="upload-ack" id="upload-ack">
              <input type="checkbox" checked={acknowledged} onChange={(e) => setAcknowledged(e.target.checked)} /> 파일에 없는{' '}
              <b>{counts.deleted}명</b>이 삭제됩니다 (입력한 배정 정보 포함): {removedListText(merge.removed)}. 학년 <b>전체</b> 명단이
              맞으면 체크하세요. 일부 반만 고쳐 올리는 거라면 2단계 입력확정의 [담임 취합]을 쓰세요.
            </label>
          )}
        </div>
      )}

      {imp && imp.warnings.length > 0 && (
        <ul className="warn-list" id="upload-warnings">
          {imp.warnings.map((w, i) => (
            <li key={i}>{w}</li>
          ))}
        </ul>
      )}

      <div className="row">
        <button type="button" className="btn-primary" id="upload-run" disabled={!enabled} onClick={() => void upload()}>
          {working ? '올리는 중…' : '📤 전체 명단 업로드'}
        </button>
      </div>
      {result && (
        <p className="ok" id="upload-result" role="status">
          {result}
        </p>
      )}
      {failure && (
        <p className="error" id="upload-failure" role="alert">
          {failure}
        </p>
      )}
      <p className="muted small">재업로드해도 화면·담임 파일로 넣은 배정 정보는 유지됩니다 (확정만 전원 해제).</p>
    </section>
  );
}
