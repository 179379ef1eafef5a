// The incoming-student dialog: a student who joined after the run, added to
// the roster as confirmed and put into the chosen class on the board.
import { useState } from 'react';
import { useAddStudent } from '../../api/mutations';
import type { Student } from '../../api/types';
import { textLimitOf } from '../../api/studentLimits';
import { errorText } from '../../shell/errors';
import { Field, Modal, useToast } from '../../shell/ui';
import { incomingStudent, type IncomingForm } from '../adjustPage';

interface IncomingDialogProps {
  classNames: readonly string[];
  students: readonly Student[];
  onClose: () => void;
  /** The new student's id and the class chosen for it. */
  onAdded: (id: number, ban: number) => void;
}

export function IncomingDialog({ classNames, students, onClose, onAdded }: IncomingDialogProps) {
  const toast = useToast();
  const add = useAddStudent();
  const [busy, setBusy] = useState(false);
  const [form, setForm] = useState<IncomingForm>({
    name: '',
    gender: 'M',
    prevClass: '',
    prevOrder: '',
    score: '',
    birthDate: '',
    phone: '',
    ban: 1,
  });
  const set = (patch: Partial<IncomingForm>) => setForm((f) => ({ ...f, ...patch }));

  const submit = async () => {
    const check = incomingStudent(form, students);
    if ('error' in check) {
      toast.error(check.error);
      return;
    }
    setBusy(true);
    try {
      const added = await add.mutateAsync(check.upsert);
      toast.ok(`전입생 ${added.name} 추가 — ${classNames[form.ban - 1]}반`);
      onAdded(added.id, form.ban);
    } catch (e) {
      toast.error(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal
      title="👤＋ 전입생 추가"
      onClose={() => !busy && onClose()}
      footer={
        <>
          <button type="button" className="btn-secondary" onClick={onClose} disabled={busy}>
            취소
          </button>
          <button type="button" className="btn-primary" id="btn-incoming-add" onClick={() => void submit()} disabled={busy}>
            추가
          </button>
        </>
      }
    >
      <form
        className="adj-incoming"
        id="adj-incoming"
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <Field label="성명 *">
          <input id="inc-name" className="form-control" autoFocus maxLength={textLimitOf('name')} value={form.name} onChange={(e) => set({ name: e.target.value })} />
        </Field>
        <Field label="성별">
          <select id="inc-gender" className="form-control" value={form.gender} onChange={(e) => set({ gender: e.target.value === 'F' ? 'F' : 'M' })}>
            <option value="M">남</option>
            <option value="F">여</option>
          </select>
        </Field>
        <Field label="현재반 (선택)">
          <input
            id="inc-class"
            className="form-control"
            maxLength={textLimitOf('prevClassName')}
            placeholder="숫자 또는 반 이름 — 다른 학교에서 왔으면 비워 두세요"
            value={form.prevClass}
            onChange={(e) => set({ prevClass: e.target.value })}
          />
        </Field>
        <Field label="현재 번호 (선택)">
          <input
            id="inc-order"
            className="form-control"
            inputMode="numeric"
            placeholder="비워 두어도 됩니다"
            value={form.prevOrder}
            onChange={(e) => set({ prevOrder: e.target.value })}
          />
        </Field>
        <Field label="성적 (모르면 비워 두세요)">
          <input id="inc-score" className="form-control" inputMode="decimal" value={form.score} onChange={(e) => set({ score: e.target.value })} />
        </Field>
        <Field label="생년월일 (yyyymmdd)">
          <input id="inc-birth" className="form-control" inputMode="numeric" maxLength={textLimitOf('birthDate')} value={form.birthDate} onChange={(e) => set({ birthDate: e.target.value })} />
        </Field>
        <Field label="연락처">
          <input id="inc-phone" className="form-control" maxLength={textLimitOf('phone')} value={form.phone} onChange={(e) => set({ phone: e.target.value })} />
        </Field>
        <Field label="배정할 반">
          <select id="inc-ban" className="form-control" value={form.ban} onChange={(e) => set({ ban: Number(e.target.value) })}>
            {classNames.map((n, i) => (
              <option key={i} value={i + 1}>
                {n}반
              </option>
            ))}
          </select>
        </Field>
        <p className="muted small adj-incoming-note">추가 후 [조정 결과 저장] 을 눌러야 결과에 반영됩니다.</p>
        <button type="submit" hidden />
      </form>
    </Modal>
  );
}
