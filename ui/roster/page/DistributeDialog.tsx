// Handing out homeroom input files: one workbook per chosen previous class
// (one for the whole grade of new entrants), written into one folder.
import { useState } from 'react';
import { isPreview } from '../../api/client';
import { openFolder, pickFolder, writeIntoFolder } from '../../api/files';
import type { Student } from '../../api/types';
import { isNewEntrantGrade } from '../../engine/students';
import { useSession } from '../../shell/session';
import { Chip, Modal, useToast } from '../../shell/ui';
import { buildInputTemplate, defaultInfoKeys, infoKeys, inputTemplateFileName, rosterColumn, rosterListEntries, singleLineHeader, type RosterKey } from '../../sheets';
import { distributionClasses, distributionFiles, templateStudentOf } from '../confirmPage';
import './roster.css';

interface DistributeDialogProps {
  students: readonly Student[];
  onClose: () => void;
}

interface Written {
  label: string | null;
  path: string;
}

export function DistributeDialog({ students, onClose }: DistributeDialogProps) {
  const { scope, settings } = useSession();
  const toast = useToast();
  const newEntrants = isNewEntrantGrade(scope.grade);
  const { classes, withoutClass } = distributionClasses(students);
  // null: every class, following the class list until the user picks.
  const [picked, setPicked] = useState<ReadonlySet<string> | null>(null);
  const chosen = picked ?? new Set(classes.map((c) => c.label));
  const [dueNote, setDueNote] = useState('');
  const [keys, setKeys] = useState<readonly RosterKey[]>(defaultInfoKeys);
  const [busy, setBusy] = useState(false);
  const [folder, setFolder] = useState<string | null>(null);
  const [written, setWritten] = useState<Written[] | null>(null);
  const [partial, setPartial] = useState<Written[]>([]);
  const withClass = classes.reduce((n, c) => n + c.students.length, 0);
  const chosenCount = classes.filter((c) => chosen.has(c.label)).length;

  const toggleClass = (label: string) => {
    const next = new Set(chosen);
    if (next.has(label)) next.delete(label);
    else next.add(label);
    setPicked(next);
  };
  const toggleKey = (key: RosterKey) =>
    setKeys((ks) => (ks.includes(key) ? ks.filter((k) => k !== key) : infoKeys.filter((k) => k === key || ks.includes(k))));

  const make = async () => {
    const files = distributionFiles(students, scope.grade, chosen);
    if (files.length === 0) {
      toast.info('배부할 반을 고르세요');
      return;
    }
    let dir: string | null = null;
    if (!isPreview) {
      dir = await pickFolder('담임 배부 파일을 저장할 폴더');
      if (dir === null) return;
    }
    setBusy(true);
    setPartial([]);
    const done: Written[] = [];
    try {
      const roster = rosterListEntries(students);
      const note = dueNote.trim();
      for (const f of files) {
        const bytes = await buildInputTemplate({
          schoolName: settings?.schoolName ?? null,
          schoolYear: scope.schoolYear,
          newGrade: scope.grade,
          classLabel: f.label,
          roster,
          dueNote: note === '' ? null : note,
          infoKeys: keys,
          snapshot: true,
          students: f.students.map((s) => templateStudentOf(s, students)),
        });
        const name = inputTemplateFileName(settings?.schoolName ?? null, scope.schoolYear, scope.grade, f.label);
        done.push({ label: f.label, path: await writeIntoFolder(dir, name, bytes) });
      }
      setFolder(dir);
      setWritten(done);
      toast.ok(newEntrants ? '신입생 전체 입력 파일 저장' : `${done.length}개 반 배부 파일 저장`);
    } catch (e) {
      setPartial(done);
      toast.error(e);
    } finally {
      setBusy(false);
    }
  };

  const open = async () => {
    try {
      await openFolder(folder);
    } catch (e) {
      toast.error(e);
    }
  };

  const footer = (
    <>
      <button type="button" className="btn-secondary" onClick={onClose}>
        {written ? '닫기' : '취소'}
      </button>
      {!written && (
        <button type="button" className="btn-primary" id="btn-distribute-make" disabled={busy || students.length === 0} onClick={() => void make()}>
          {busy ? '만드는 중…' : newEntrants ? `전체 파일 만들기 (${withClass}명)` : `${chosenCount}개 반 파일 만들기`}
        </button>
      )}
    </>
  );

  return (
    <Modal
      title={newEntrants ? '📨 담임 배부 — 신입생 전체 입력 파일 만들기' : '📨 담임 배부 — 반별 입력 파일 만들기'}
      onClose={onClose}
      wide
      footer={footer}
    >
      <div className="stack dist" id="distribute-dialog">
        {written ? (
          <>
            <p>
              <b>저장했습니다.</b> {newEntrants ? '입력하실 선생님께' : '각 반 담임 선생님께'} 파일을 보내고, 채워서 돌아오면{' '}
              <b>[담임 취합]</b> 으로 한 번에 반영하세요.
            </p>
            {!isPreview && (
              <div>
                <button type="button" className="btn-secondary btn-sm" id="btn-distribute-open" onClick={() => void open()}>
                  📂 폴더 열기
                </button>
              </div>
            )}
            <ul className="file-list" id="distribute-files">
              {written.map((w) => (
                <li key={w.path}>
                  <Chip tone="primary">{w.label === null ? '신입생 전체' : `${w.label}반`}</Chip> <span className="td-file">{w.path}</span>
                </li>
              ))}
            </ul>
          </>
        ) : (
          <>
            <p>
              {newEntrants ? (
                <>
                  신입생은 반을 나누지 않고 <b>전체 명단 파일 1개</b>가 만들어집니다 — 한 분이 전체를 입력하세요.
                </>
              ) : (
                <>
                  현재반마다 엑셀 파일 하나가 만들어집니다. 담임은 <b>초록색 칸</b>(쌍생아·같은반/다른반 요청·균등1~3·전출·비고)만
                  채우고, 회색 칸(반·번호·성명·성별)은 잠겨 있습니다. 이미 화면에서 입력한 값은 채워진 채로 나갑니다.
                </>
              )}
            </p>
            <div className="info-box">
              다른 반 학생을 가리키는 요청도 표기가 어긋나지 않습니다. {newEntrants ? '파일에' : '파일마다'}{' '}
              <b>지금 업로드된 학년 전체 명단</b>({students.length}명)이 들어가고, 쌍생아·같은반·다른반 칸은 타이핑이 아니라 그 명단{' '}
              <b>▼ 드롭다운</b>에서 한 명씩 고릅니다. 목록에 없는 값은 Excel 이 받지 않습니다. 그래서{' '}
              <b>학년 전체 명단을 먼저 업로드한 뒤</b> 배부하세요 — 명단이 바뀌면(전입 등) 다시 배부하면 됩니다.
            </div>
            {withoutClass > 0 && (
              <p className="alert-warn banner-warning" id="distribute-no-class">
                현재 반이 없는 학생 {withoutClass}명(전입생 등)은 맡은 담임이 없어 배부 파일을 만들지 않습니다. 2단계에서 학생을
                더블클릭해 직접 입력하세요.
              </p>
            )}
            {students.length === 0 ? (
              <p className="alert-warn banner-warning">학생이 없습니다. 먼저 학생목록을 업로드하세요.</p>
            ) : (
              !newEntrants && (
                <div className="dist-classes" role="group" aria-label="배부할 반">
                  {classes.map((c) => (
                    <label key={c.label} className={chosen.has(c.label) ? 'dist-class on' : 'dist-class'}>
                      <input type="checkbox" checked={chosen.has(c.label)} onChange={() => toggleClass(c.label)} />
                      <b>{c.label}반</b>
                      <span className="muted">
                        {c.students.length}명 · 확정 {c.students.filter((s) => s.confirmed).length}
                      </span>
                    </label>
                  ))}
                </div>
              )
            )}
            <div className="fieldset dist-keys">
              <div className="row">
                <b className="field-label">담임이 채울 학생 구분 — 체크한 것만 들어갑니다</b>
                <button type="button" className="btn-link" onClick={() => setKeys(infoKeys)}>
                  모두
                </button>
                <button type="button" className="btn-link" onClick={() => setKeys(defaultInfoKeys)}>
                  기본
                </button>
              </div>
              <div className="row">
                {infoKeys.map((k) => {
                  const col = rosterColumn(k);
                  return (
                    <label key={k} className="check" title={col.note}>
                      <input type="checkbox" checked={keys.includes(k)} onChange={() => toggleKey(k)} /> {singleLineHeader(col.header)}
                    </label>
                  );
                })}
              </div>
              <p className="field-hint">
                쌍생아 · 같은반/다른반 요청 · 균등1~3(점수·참고사항) · 전출예정 · 비고는 <b>항상</b> 들어갑니다. 반·번호·성명·성별은
                잠긴 회색 칸입니다. 주소·연락처는 나이스에서 못 뽑는 학교만 켜세요.
              </p>
            </div>
            <label className="field">
              <span className="field-label">회신 안내 (파일 안내문에 들어갑니다 · 선택)</span>
              <input
                id="distribute-due"
                value={dueNote}
                placeholder="예: 12월 20일(금)까지 교무실 ○○○ 선생님께"
                onChange={(e) => setDueNote(e.target.value)}
              />
            </label>
            {partial.length > 0 && (
              <div className="alert-warn banner-warning">
                멈추기 전에 저장한 파일 {partial.length}개는 그대로 있습니다:
                <ul className="file-list">
                  {partial.map((w) => (
                    <li key={w.path}>{w.path}</li>
                  ))}
                </ul>
              </div>
            )}
          </>
        )}
      </div>
    </Modal>
  );
}
