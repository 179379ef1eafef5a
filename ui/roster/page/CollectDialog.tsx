// Collecting the homeroom files that came back: read each, show what it will
// do, then apply them one after the other onto the stored students.
import { useEffect, useMemo, useState, type DragEvent } from 'react';
import { api } from '../../api/client';
import { browserReadAll, excelFilter, pickFiles, type PickedFile } from '../../api/files';
import type { Student } from '../../api/types';
import { requestIssueKinds, type RequestIssue } from '../../engine/preflight';
import { errorText } from '../../shell/errors';
import { useSession } from '../../shell/session';
import { Chip, Modal, useToast } from '../../shell/ui';
import { MAX_WORKBOOK_BYTES, workbookTooLargeText } from '../../sheets/importTolerant';
import { importRosterFile, prepareRosterReader } from '../importFile';
import {
  addCollectFiles,
  applicable,
  collectedNothing,
  collectFiles,
  duplicateClasses,
  duplicateTooltip,
  fileClassText,
  fileCounts,
  isDuplicateFile,
  isXlsxName,
  remarksOf,
  requestIssuesOf,
  summaryHasProblems,
  summaryLine,
  type CollectFile,
  type Remark,
} from '../confirmPage';
import { StudentEditor } from './StudentEditor';
import { useRosterWrites } from './writes';
import './roster.css';

interface CollectDialogProps {
  students: readonly Student[];
  onClose: () => void;
}

export function CollectDialog({ students: initial, onClose }: CollectDialogProps) {
  const { scope } = useSession();
  const toast = useToast();
  const writes = useRosterWrites();
  const [files, setFiles] = useState<CollectFile[]>([]);
  const [confirmOnApply, setConfirmOnApply] = useState(false);
  const [busy, setBusy] = useState(false);
  const [done, setDone] = useState(false);
  const [unchanged, setUnchanged] = useState(false);
  const [issues, setIssues] = useState<RequestIssue[]>([]);
  const [remarks, setRemarks] = useState<Remark[]>([]);
  const [students, setStudents] = useState<readonly Student[]>(initial);
  const [editing, setEditing] = useState<number | null>(null);
  const [over, setOver] = useState(false);
  const scopeArg = useMemo(() => ({ schoolYear: scope.schoolYear, grade: scope.grade }), [scope.schoolYear, scope.grade]);
  useEffect(prepareRosterReader, []);

  const dups = duplicateClasses(files);
  const ready = files.filter(applicable);

  const read = async (picked: PickedFile[]) => {
    const out: CollectFile[] = [];
    for (const p of picked) {
      if (!isXlsxName(p.name)) continue;
      if (p.tooLarge !== undefined) {
        out.push({ name: p.name, parsed: null, error: workbookTooLargeText, summary: null });
        continue;
      }
      try {
        out.push({ name: p.name, parsed: await importRosterFile(p.bytes, scope.grade), error: null, summary: null });
      } catch (e) {
        out.push({ name: p.name, parsed: null, error: errorText(e), summary: null });
      }
    }
    if (out.length === 0) return;
    setFiles((list) => addCollectFiles(done ? list.map((f) => ({ ...f, summary: null })) : list, out));
    setDone(false);
    setUnchanged(false);
  };

  const pick = async () => {
    try {
      await read(await pickFiles(excelFilter, { maxBytes: MAX_WORKBOOK_BYTES }));
    } catch (e) {
      toast.error(e);
    }
  };

  const onDrop = async (e: DragEvent) => {
    e.preventDefault();
    setOver(false);
    if (busy || done) return;
    const dropped = Array.from(e.dataTransfer.files).filter((f) => isXlsxName(f.name));
    await read(await browserReadAll(dropped, { maxBytes: MAX_WORKBOOK_BYTES }));
  };

  const applyAll = async () => {
    setBusy(true);
    try {
      const { files: next, students: final, applied } = await writes.rosterChange((client) =>
        collectFiles(client, scopeArg, files, confirmOnApply, setFiles),
      );
      setStudents(final);
      setIssues(requestIssuesOf(final));
      setRemarks(remarksOf(next, final, scopeArg));
      setUnchanged(collectedNothing(next.flatMap((f) => (f.summary ? [f.summary] : []))));
      setDone(true);
      toast.ok(`${applied}명 반영${confirmOnApply ? ' · 확정' : ''}`);
    } catch (e) {
      toast.error(e);
    } finally {
      setBusy(false);
    }
  };

  const reload = async () => {
    try {
      setStudents(await api.studentsList(scope.schoolYear, scope.grade));
    } catch (e) {
      toast.error(e);
    }
  };

  const footer = done ? (
    <button type="button" className="btn-secondary" onClick={onClose}>
      닫기
    </button>
  ) : (
    <>
      <label className="modal-foot-check">
        <input type="checkbox" id="collect-confirm" checked={confirmOnApply} onChange={(e) => setConfirmOnApply(e.target.checked)} />
        반영한 학생을 바로 <b>확정</b> 처리 <span className="muted">(보통은 표에서 확인한 뒤 [확정])</span>
      </label>
      <button type="button" className="btn-secondary" onClick={onClose}>
        취소
      </button>
      <span title={dups.length > 0 ? duplicateTooltip(dups) : undefined}>
        <button
          type="button"
          className="btn-primary"
          id="btn-collect-apply"
          disabled={busy || ready.length === 0 || dups.length > 0}
          onClick={() => void applyAll()}
        >
          {busy ? '반영 중…' : `${ready.length}개 파일 반영`}
        </button>
      </span>
    </>
  );

  return (
    <Modal title="📥 담임 취합 — 돌아온 반별 파일 반영" onClose={() => editing === null && onClose()} wide footer={footer}>
      <div className="stack collect" id="collect-dialog">
        <div
          className={over ? 'drop-zone over' : 'drop-zone'}
          onDragOver={(e) => {
            if (!Array.from(e.dataTransfer.types).includes('Files')) return;
            e.preventDefault();
            e.dataTransfer.dropEffect = busy || done ? 'none' : 'copy';
            setOver(true);
          }}
          onDragLeave={() => setOver(false)}
          onDrop={(e) => void onDrop(e)}
        >
          <button type="button" className="btn-secondary" id="btn-collect-pick" disabled={busy} onClick={() => void pick()}>
            {files.length > 0 ? `📄 ${files.length}개 파일 · 더 고르기` : '담임 파일 고르기 (.xlsx · 여러 개 선택)'}
          </button>
          <span className="drop-hint">
            받은 파일을 여기에 <b>끌어다 놓아도</b> 됩니다 — 여러 개를 한 번에
          </span>
        </div>

        {files.length === 0 ? (
          <p className="muted">
            [담임 배부] 로 만든 파일을 담임 선생님이 채워 보내오면 여기서 한 번에 반영합니다. 학생은 <b>배부할 때의 학생</b>으로
            맞추므로 줄 순서가 바뀌어도 되고, 지목 칸은 명단 드롭다운에서 고른 값이라 다른 반 학생도 정확히 연결됩니다.{' '}
            <b>담임 선생님이 고친 칸만</b> 반영합니다 — 받은 값을 지워 보낸 칸은 지우고, 배부 뒤 이 화면에서 넣은 값은 담임 선생님이
            그 칸을 고치지 않았으면 그대로 둡니다 (숨은 배부 정보가 없는 예전 파일은 빈 칸 = 지움, 전체 업로드 양식은 빈 칸을 건드리지
            않습니다). 반영 후 같은반·다른반 요청의 <b>모순</b>을 자동으로 검사합니다.
          </p>
        ) : (
          <div className="table-wrap">
            <table className="data-table collect-table" id="collect-table">
              <thead>
                <tr>
                  <th>파일</th>
                  <th>구분</th>
                  <th>반</th>
                  <th>학생</th>
                  <th>맞음</th>
                  <th>못 찾음</th>
                  <th>입력됨</th>
                  <th>{done ? '결과' : '상태'}</th>
                </tr>
              </thead>
              <tbody>
                {files.map((f) => (
                  <FileRow
                    key={f.name}
                    f={f}
                    students={students}
                    scope={scopeArg}
                    dup={isDuplicateFile(f, dups)}
                    removable={!done && !busy}
                    onRemove={() => setFiles((list) => list.filter((g) => g.name !== f.name))}
                  />
                ))}
              </tbody>
            </table>
          </div>
        )}

        {done && (
          <>
            <p>
              반영이 끝났습니다. <b>지목 오류</b>가 있으면 해당 학생 행을 더블클릭해 화면에서 바로 고치면 됩니다. 표에서 확인한 뒤
              학생을 골라 <b>[확정]</b> 하세요.
            </p>
            {unchanged && (
              <p className="alert-info" id="collect-unchanged">
                바뀐 것이 없습니다 — 이 파일의 내용은 이미 모두 반영되어 있습니다.
              </p>
            )}
            {issues.length > 0 ? (
              <div className="alert-warn banner-warning" id="collect-issues">
                <b>확인 필요 {issues.length}건</b> — 담임들이 따로 적은 요청을 합쳐 보니 아래가 걸립니다. 4단계 실행 전에 정리하세요.
                <ul className="issue-list">
                  {issues.map((it, i) => (
                    <li key={i}>
                      <Chip tone={it.kind === 'contradiction' ? 'error' : 'warn'}>{requestIssueKinds[it.kind]}</Chip> {it.text}
                    </li>
                  ))}
                </ul>
              </div>
            ) : (
              ready.length > 0 && <p className="alert-ok">요청 표준 검사: 모순·전출 대상 지목·큰 묶음 없음 ✓</p>
            )}
            {remarks.length > 0 && (
              <div className="info-box" id="collect-remarks">
                <b>담임이 비고에 적은 내용 {remarks.length}건</b> — 같은반·다른반 요청이면 이름을 눌러 학생 창에서 요청 칸에 넣으세요.
                (비고는 결과보고서에 그대로 인쇄됩니다)
                <ul className="warn-list">
                  {remarks.map((r, i) => (
                    <li key={i}>
                      {r.student ? (
                        <button type="button" className="btn-link" title="학생 창을 엽니다" onClick={() => setEditing(r.student!.id)}>
                          {r.who}
                        </button>
                      ) : (
                        r.who
                      )}
                      {' — '}
                      {r.remark}
                    </li>
                  ))}
                </ul>
              </div>
            )}
          </>
        )}
      </div>
      {editing !== null && (
        <StudentEditor key={editing} studentId={editing} all={students} onClose={() => setEditing(null)} onSaved={() => void reload()} />
      )}
    </Modal>
  );
}

function FileRow({
  f,
  students,
  scope,
  dup,
  removable,
  onRemove,
}: {
  f: CollectFile;
  students: readonly Student[];
  scope: { schoolYear: number; grade: number };
  dup: boolean;
  removable: boolean;
  onRemove: () => void;
}) {
  const ok = applicable(f);
  const counts = ok ? fileCounts(f.parsed, students, scope) : null;
  return (
    <tr className={dup || !ok ? 'row-error' : undefined}>
      <td className="td-file">
        {f.name}{' '}
        {removable && (
          <button type="button" className="btn-link" title="이 파일은 반영하지 않습니다" onClick={onRemove}>
            ✕ 빼기
          </button>
        )}
      </td>
      <td>{ok ? (f.parsed.kind === 'teacher' ? '담임' : '전체 양식') : ''}</td>
      <td>{ok ? fileClassText(f.parsed) : ''}</td>
      <td className="td-num">{counts?.rows ?? ''}</td>
      <td className="td-num">{counts?.matched ?? ''}</td>
      <td className="td-num">{counts && counts.unmatched > 0 ? counts.unmatched : ''}</td>
      <td className="td-num">{counts?.filled ?? ''}</td>
      <td className="td-status">
        <FileStatus f={f} dup={dup} />
      </td>
    </tr>
  );
}

function FileStatus({ f, dup }: { f: CollectFile; dup: boolean }) {
  if (f.error !== null) return <span className="error">읽기 실패: {f.error}</span>;
  if (!f.parsed) return null;
  if (f.parsed.errors.length > 0) {
    const errs = f.parsed.errors;
    return (
      <details open className="error">
        <summary>
          오류 {errs.length}건 — <b>이 파일은 반영하지 않았습니다</b>
        </summary>
        <ul className="error-list">
          {errs.slice(0, 10).map((e, i) => (
            <li key={i}>{e}</li>
          ))}
        </ul>
        {errs.length > 10 && <p>… 외 {errs.length - 10}건</p>}
        <p className="muted">엑셀에서 고쳐 저장한 뒤 [더 고르기]로 같은 파일을 다시 넣으면 이 줄이 바뀝니다.</p>
      </details>
    );
  }
  if (f.summary) {
    const s = f.summary;
    return (
      <details open={summaryHasProblems(s)}>
        <summary>{summaryLine(s)}</summary>
        {s.needNotes.length > 0 && (
          <p>균등 항목의 참고사항이 비어 확정하지 않았습니다 — 2단계에서 채우고 확정하세요: {s.needNotes.slice(0, 12).join(', ')}</p>
        )}
        {s.unmatched.length > 0 && <p>화면에 없는 학생 (건너뜀): {s.unmatched.slice(0, 12).join(', ')}</p>}
        {s.unresolved.length > 0 && (
          <ul className="warn-list">
            {s.unresolved.slice(0, 12).map((u, i) => (
              <li key={i}>{u}</li>
            ))}
          </ul>
        )}
      </details>
    );
  }
  if (dup) return <span className="error">같은 반 파일이 또 있습니다 — 최신 파일만 남기고 나머지는 [✕ 빼기]</span>;
  return (
    <span className="ok">
      반영 준비됨{f.parsed.warnings.length > 0 && <span className="muted"> ⚠ {f.parsed.warnings.join(' · ')}</span>}
    </span>
  );
}
