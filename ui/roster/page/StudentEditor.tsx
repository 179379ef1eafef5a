// The student editor: one student of the working roster, corrected on
// screen. Pages open it on a student id; it saves through the roster's
// commands and tells the page through onSaved, then closes.
import { useState, type ReactNode } from 'react';
import { useStudents } from '../../api/queries';
import { textLimitOf } from '../../api/studentLimits';
import type { Student, StudentUpsert } from '../../api/types';
import { errorText } from '../../shell/errors';
import { useSession } from '../../shell/session';
import { Modal, useToast } from '../../shell/ui';
import { prevGradeLabel } from '../../engine/students';
import { requestDirectionLabels, type RequestDirection } from '../../engine/preflight';
import { formatBirthDate } from '../../sheets';
import {
  classList,
  classSelectValue,
  isBlankNote,
  isLockedAtOpen,
  partialSaveText,
  planSave,
  relationLabel,
  saveCheckMessage,
  savedToast,
  specialNoteShown,
  textValue,
  twinRule,
  withClass,
  withLevel,
  withPicked,
  withSpecialEdu,
  withTwinRule,
  type PickerKind,
} from '../editor';
import { toStudentUpsert } from '../upsert';
import { RelationPicker } from './RelationPicker';
import { useRosterWrites } from './writes';
import './roster.css';

interface StudentEditorProps {
  /** The student to edit. */
  studentId: number;
  /** The roster of the student's school year and grade as the calling page holds it; the cached roster of the working scope when absent. */
  all?: readonly Student[];
  /** Direct-save mode (the adjustment page): a confirmed student opens unlocked. */
  directSave?: boolean;
  onClose: () => void;
  /** Called after anything was stored, so the caller reloads what it shows. */
  onSaved?: () => void;
}

const LEVELS: Array<[number, string]> = [
  [1, '저 (1점)'],
  [2, '중 (2점)'],
  [3, '고 (3점)'],
];

export function StudentEditor({ studentId, all: given, directSave = false, onClose, onSaved }: StudentEditorProps) {
  const cached = useStudents();
  const all = given ?? cached.data ?? [];
  const stored = all.find((s) => s.id === studentId) ?? null;
  if (!stored) {
    return (
      <Modal title="학생정보 수정" onClose={onClose} wide>
        <p className="empty">
          {!given && cached.isLoading ? '불러오는 중…' : '이 학생을 찾지 못했습니다 — 명단에서 빠졌을 수 있습니다.'}
        </p>
      </Modal>
    );
  }
  return <EditorDialog stored={stored} all={all} directSave={directSave} onClose={onClose} onSaved={onSaved} />;
}

function EditorDialog({
  stored: storedAtOpen,
  all,
  directSave,
  onClose,
  onSaved,
}: {
  stored: Student;
  all: readonly Student[];
  directSave: boolean;
  onClose: () => void;
  onSaved?: () => void;
}) {
  const { settings, isAdmin } = useSession();
  const toast = useToast();
  const writes = useRosterWrites();
  // The record as it was when the dialog opened: what a save compares with.
  const [stored] = useState(storedAtOpen);
  const [work, setWork] = useState<StudentUpsert>(() => toStudentUpsert(storedAtOpen));
  const [locked, setLocked] = useState(() => isLockedAtOpen(storedAtOpen, directSave));
  const [busy, setBusy] = useState(false);
  const [partial, setPartial] = useState<string | null>(null);
  const [picker, setPicker] = useState<Exclude<PickerKind, 'group'> | null>(null);

  const set = (patch: Partial<StudentUpsert>) => setWork((w) => ({ ...w, ...patch }));
  const classes = classList(all);
  const classValue = classSelectValue(work);
  const hasIntl = !!(stored.engName || stored.engLevel || stored.vietLevel);
  const placeChanged =
    work.prevClassNo !== stored.prevClassNo ||
    work.prevClassName !== stored.prevClassName ||
    work.prevClassOrder !== stored.prevClassOrder;
  const rule = twinRule(work);

  const close = () => {
    // The picker's Escape reaches this dialog too; the working copy stays.
    if (picker === null) onClose();
  };

  const unlock = async () => {
    setBusy(true);
    try {
      await writes.setConfirmed([stored.id], false);
      setWork((w) => ({ ...w, confirmed: false }));
      setLocked(false);
      toast.info('확정을 해제했습니다 — 수정 후 저장하고, 목록에서 다시 확정하세요');
      onSaved?.();
    } catch (e) {
      toast.error(e);
    } finally {
      setBusy(false);
    }
  };

  const save = async () => {
    const problem = saveCheckMessage(work, stored.id, all);
    if (problem) {
      toast.error(problem);
      return;
    }
    const plan = planSave(stored, work, directSave);
    setBusy(true);
    setPartial(null);
    try {
      const outcome = await writes.saveStudent(stored, plan);
      if (outcome.failed) {
        const message = errorText(outcome.failed.error);
        toast.error(outcome.failed.error);
        const text = partialSaveText(outcome, message);
        if (text) {
          setPartial(text);
          onSaved?.();
        }
        return;
      }
      const t = savedToast(plan);
      if (t.kind === 'info') toast.info(t.text);
      else toast.ok(t.text);
      onSaved?.();
      onClose();
    } finally {
      setBusy(false);
    }
  };

  const relationCell = (kind: Exclude<PickerKind, 'group'>, ids: number[]) => {
    const text = relationLabel(ids, all);
    return (
      <button
        type="button"
        className={text ? 'rel-cell' : 'rel-cell rel-cell-empty'}
        id={`editor-${kind}`}
        title={text ? undefined : '입력하시려면 클릭하세요!'}
        onClick={() => setPicker(kind)}
      >
        {text || '클릭하여 선택'}
      </button>
    );
  };

  const footer = (
    <>
      {locked && !isAdmin && <span className="modal-foot-note">확정 해제는 관리자만 할 수 있습니다</span>}
      <button type="button" className="btn-secondary" onClick={onClose} id="btn-editor-close">
        닫기
      </button>
      {locked ? (
        <span title={isAdmin ? undefined : '확정 해제는 관리자만 할 수 있습니다'}>
          <button type="button" className="btn-primary" id="btn-editor-unlock" disabled={!isAdmin || busy} onClick={() => void unlock()}>
            🔓 확정 해제하고 수정
          </button>
        </span>
      ) : (
        <button type="button" className="btn-primary" id="btn-editor-save" disabled={busy} onClick={() => void save()}>
          {busy ? '저장 중…' : '저장'}
        </button>
      )}
    </>
  );

  return (
    <Modal title="학생정보 수정" onClose={close} wide footer={footer}>
      <div className={locked ? 'student-edit locked' : 'student-edit'} id="student-editor">
        {locked && (
          <p className="locked-banner" role="note">
            🔒 <b>확정된 학생</b>입니다 — 고치려면 아래 <b>[🔓 확정 해제하고 수정]</b> 을 누르세요. 확정을 풀면 4단계 실행이
            막히므로, 고친 뒤 목록에서 <b>다시 확정</b>해 주세요.
          </p>
        )}
        {partial && (
          <p className="banner banner-error" role="alert" id="editor-partial">
            {partial}
          </p>
        )}
        <fieldset disabled={locked} className="student-edit-fields">
          <h3 className="se-head">
            ☁ [학생 정보]{' '}
            <span className="se-hint">
              이름·성별·반·번호·연락처·주소·학생 구분은 여기서 바로 고칩니다 (입력해 둔 정보는 그대로). 성적·생년월일은
              재업로드로.
            </span>
          </h3>
          <div className="student-info">
            <Cap>학교명</Cap>
            <span className="si-ro">{settings?.schoolName ?? ''}</span>
            <Cap>이름</Cap>
            <input id="editor-name" maxLength={textLimitOf('name')} value={work.name} onChange={(e) => set({ name: e.target.value })} />
            <Cap>성별</Cap>
            <select id="editor-gender" value={work.gender} onChange={(e) => set({ gender: e.target.value })}>
              <option value="M">남</option>
              <option value="F">여</option>
            </select>

            <Cap>현재학년</Cap>
            <span className="si-ro">{prevGradeLabel(stored.grade)}</span>
            <Cap>현재반</Cap>
            <select
              id="editor-class"
              value={classValue}
              onChange={(e) => {
                const entry = classes.find((c) => c.label === e.target.value);
                if (entry) setWork((w) => withClass(w, entry));
              }}
            >
              {!classes.some((c) => c.label === classValue) && <option value={classValue}>{classValue}</option>}
              {classes.map((c) => (
                <option key={c.label} value={c.label}>
                  {c.label}
                </option>
              ))}
            </select>
            <Cap>현재학급내번호</Cap>
            <input
              id="editor-order"
              type="number"
              min={1}
              value={work.prevClassOrder ?? ''}
              onChange={(e) => set({ prevClassOrder: e.target.value === '' ? null : Math.trunc(Number(e.target.value)) })}
            />
            {placeChanged && (
              <p className="si-wide si-warn" id="editor-place-warn">
                반·번호를 바꾸면 명단 엑셀도 같이 고쳐 두세요 (다음 재업로드 때 짝이 맞게). 담임 파일을 이미 나눠 줬다면 이
                학생 줄은 취합 때 "못 찾음" 으로 나오니, 이 학생만 화면에서 입력하세요.
              </p>
            )}

            <Cap>성적</Cap>
            <span className="si-ro">{stored.scoreTotal ?? ''}</span>
            <Cap>생년월일</Cap>
            <span className="si-ro">{formatBirthDate(stored.birthDate)}</span>
            <Cap>연락처</Cap>
            <input id="editor-phone" maxLength={textLimitOf('phone')} value={work.phone ?? ''} onChange={(e) => set({ phone: textValue(e.target.value) })} />

            <Cap>주소</Cap>
            <input
              id="editor-address"
              className="si-span5"
              maxLength={textLimitOf('address')}
              value={work.address ?? ''}
              onChange={(e) => set({ address: textValue(e.target.value) })}
            />

            {hasIntl && (
              <>
                <Cap>영문 성명</Cap>
                <input maxLength={textLimitOf('engName')} value={work.engName ?? ''} onChange={(e) => set({ engName: textValue(e.target.value) })} />
                <Cap>영어반 레벨</Cap>
                <input maxLength={textLimitOf('engLevel')} value={work.engLevel ?? ''} onChange={(e) => set({ engLevel: textValue(e.target.value) })} />
                <Cap>베트남어반 레벨</Cap>
                <input maxLength={textLimitOf('vietLevel')} value={work.vietLevel ?? ''} onChange={(e) => set({ vietLevel: textValue(e.target.value) })} />
              </>
            )}

            <Cap>학생 구분</Cap>
            <div className="si-span5 si-flags">
              <label className="check">
                <input type="checkbox" checked={work.multiCulture} onChange={(e) => set({ multiCulture: e.target.checked })} /> 다문화
              </label>
              <label className="check">
                <input type="checkbox" checked={work.welfare} onChange={(e) => set({ welfare: e.target.checked })} /> 교육복지 대상
              </label>
              <label className="check">
                <input type="checkbox" checked={work.teacherChild} onChange={(e) => set({ teacherChild: e.target.checked })} /> 교직원
                자녀
              </label>
              <span className="se-hint">체크하면 비중복 그룹에 자동 반영 (특수교육 대상은 아래 균등3)</span>
            </div>
          </div>

          <h3 className="se-head">
            ▤ [화면에서 추가 입력하는 배정속성]{' '}
            <span className="se-hint">
              이 정보는 파일 재업로드 시 <em>사라지지 않고 유지</em> 됩니다.
            </span>
          </h3>
          <div className="assign-form">
            {stored.notes && (
              <p className="af-wide af-memo">
                📝 비고: <b>{stored.notes}</b> <small className="muted">— 요청이 적혀 있으면 아래 칸을 눌러 이름으로 검색해 넣으세요</small>
              </p>
            )}
            <Cap>쌍생아</Cap>
            <div className="af-row">
              {relationCell('twin', work.twinIds)}
              {work.twinIds.length > 0 && (
                <>
                  <select
                    id="editor-twin-rule"
                    value={rule}
                    title="쌍생아를 같은 반에 둘지 갈라 놓을지 — 고른 대로 아래 요청에 자동으로 들어갑니다"
                    onChange={(e) => setWork((w) => withTwinRule(w, e.target.value as RequestDirection))}
                  >
                    {(['diff', 'same'] as const).map((d) => (
                      <option key={d} value={d}>
                        {requestDirectionLabels[d]}
                      </option>
                    ))}
                  </select>
                  <span className="se-hint">
                    → 아래 {rule === 'same' ? '같은반요청' : '다른반요청'} 에 자동으로 들어갑니다
                  </span>
                </>
              )}
            </div>
            <Cap>같은반요청</Cap>
            <div className="af-row">{relationCell('same', work.sameBanIds)}</div>
            <Cap>다른반요청</Cap>
            <div className="af-row">{relationCell('diff', work.diffBanIds)}</div>

            <p className="af-wide af-notice">
              ❗ <b>균등1(생활지도)</b>에는 학습지도, 특수교육 대상을 제외한 모든 지도 대상을 입력하세요!
              <span className="muted">(문제행동, 학교적응, 교우관계, 다문화, 학부모, 인성 등)</span>
            </p>
            <Cap>균등1(생활지도)</Cap>
            <LevelRow
              id="editor-guide"
              maxLength={textLimitOf('guideNote')}
              level={work.guideScore}
              note={work.guideNote}
              emptyHint="생활지도가 필요한 학생만 입력해주세요! (고:3, 중:2, 저:1) 지도가 많이 필요할수록 높게"
              onLevel={(n) => setWork((w) => withLevel(w, 'guide', n))}
              onNote={(v) => set({ guideNote: v })}
            />
            <Cap>균등2(학습지도)</Cap>
            <LevelRow
              id="editor-study"
              maxLength={textLimitOf('studyNote')}
              level={work.studyScore}
              note={work.studyNote}
              emptyHint="학습지도가 필요한 학생만 입력해주세요! (고:3, 중:2, 저:1) 지도가 많이 필요할수록 높게"
              onLevel={(n) => setWork((w) => withLevel(w, 'study', n))}
              onNote={(v) => set({ studyNote: v })}
            />
            <Cap>균등3(특수교육)</Cap>
            <div className="af-row">
              <select
                id="editor-special"
                value={work.specialEdu ? '1' : ''}
                onChange={(e) => setWork((w) => withSpecialEdu(w, e.target.value === '1'))}
              >
                <option value="" />
                <option value="1">대상 (1점)</option>
              </select>
              <input
                id="editor-special-note"
                className={
                  work.specialEdu && (isBlankNote(work.specialNote) || specialNoteShown(work.specialNote) === '')
                    ? 'af-note invalid'
                    : 'af-note'
                }
                disabled={!work.specialEdu}
                maxLength={textLimitOf('specialNote')}
                placeholder={
                  work.specialEdu ? '어떤 지원이 필요한지 꼭 적어 주세요 (예: 자폐성 장애 · 보조인력 필요)' : '특수교육 대상자만 입력하세요'
                }
                value={specialNoteShown(work.specialNote)}
                onChange={(e) => set({ specialNote: textValue(e.target.value) })}
              />
            </div>
            <Cap>전출예정(정원외 포함)</Cap>
            <div className="af-row">
              <select
                id="editor-transfer"
                className="transfer"
                value={work.transferType ?? ''}
                onChange={(e) => set({ transferType: e.target.value === '' ? null : e.target.value })}
              >
                <option value="" />
                <option value="전출예정">전출예정</option>
                <option value="정원외">정원외</option>
                {work.transferType !== null && work.transferType !== '전출예정' && work.transferType !== '정원외' && (
                  <option value={work.transferType}>{work.transferType}</option>
                )}
              </select>
            </div>
            <Cap>비고</Cap>
            <div className="af-row">
              <input
                id="editor-notes"
                className="af-note"
                maxLength={textLimitOf('notes')}
                placeholder="필요시 학생에 대한 추가적인 참고 사항을 입력하세요! 결과보고서에 반영됩니다."
                value={work.notes ?? ''}
                onChange={(e) => set({ notes: textValue(e.target.value) })}
              />
            </div>
          </div>
        </fieldset>
      </div>
      {picker !== null && (
        <RelationPicker
          kind={picker}
          self={stored}
          all={all}
          selected={picker === 'twin' ? work.twinIds : picker === 'same' ? work.sameBanIds : work.diffBanIds}
          onClose={() => setPicker(null)}
          onSave={(ids) => {
            setWork((w) => withPicked(w, picker, ids));
            setPicker(null);
          }}
        />
      )}
    </Modal>
  );
}

function Cap({ children }: { children: ReactNode }) {
  return <span className="si-cap">{children}</span>;
}

function LevelRow({
  id,
  maxLength,
  level,
  note,
  emptyHint,
  onLevel,
  onNote,
}: {
  id: string;
  maxLength: number;
  level: number;
  note: string | null;
  emptyHint: string;
  onLevel: (n: number) => void;
  onNote: (v: string | null) => void;
}) {
  return (
    <div className="af-row">
      <select id={id} value={level === 0 ? '' : String(level)} onChange={(e) => onLevel(e.target.value === '' ? 0 : Number(e.target.value))}>
        <option value="" />
        {LEVELS.map(([n, label]) => (
          <option key={n} value={n}>
            {label}
          </option>
        ))}
      </select>
      <input
        id={`${id}-note`}
        className={level > 0 && isBlankNote(note) ? 'af-note invalid' : 'af-note'}
        disabled={level === 0}
        maxLength={maxLength}
        placeholder={level === 0 ? emptyHint : '참고사항을 꼭 입력하세요 (새 담임이 아이를 이해하는 데 필요)'}
        value={note ?? ''}
        onChange={(e) => onNote(textValue(e.target.value))}
      />
    </div>
  );
}
