// The student chooser for twins, requests and group members: the whole roster
// by class and order, a class filter and a search; hands the chosen ids back
// in the order they were chosen.
import { useEffect, useRef, useState } from 'react';
import type { Student } from '../../api/types';
import { prevGradeLabel } from '../../engine/students';
import { Modal } from '../../shell/ui';
import { classList, editorClassLabel, relationLabel, type PickerKind } from '../editor';
import { choiceChanged, headTicked, pickerRows, pickerTitles, setHead, toggleChosen } from '../picker';
import './roster.css';

interface RelationPickerProps {
  kind: PickerKind;
  /** The student being edited (its own row cannot be chosen), or none. */
  self?: Student | null;
  all: readonly Student[];
  selected: readonly number[];
  onClose: () => void;
  onSave: (ids: number[]) => void;
}

export function RelationPicker({ kind, self = null, all, selected, onClose, onSave }: RelationPickerProps) {
  const [chosen, setChosen] = useState<number[]>(() => [...selected]);
  const [cls, setCls] = useState<string | null>(null);
  const [search, setSearch] = useState('');
  const [asking, setAsking] = useState(false);
  const searchRef = useRef<HTMLInputElement>(null);
  useEffect(() => searchRef.current?.focus(), []);

  const selfId = self?.id ?? null;
  const classes = classList(all);
  const rows = pickerRows(all, cls, search);
  const ticked = headTicked(rows, chosen, selfId);
  const toggle = (id: number) => {
    if (id !== selfId) setChosen((c) => toggleChosen(c, id));
  };

  // A click beside the dialog, Escape or the close mark: a changed choice is not dropped without asking.
  const requestClose = () => {
    if (asking) return;
    if (choiceChanged(selected, chosen)) setAsking(true);
    else onClose();
  };

  const footer = (
    <>
      <span className="modal-foot-note pk-chosen" id="picker-chosen">
        선택 {chosen.length}명 {chosen.length > 0 && `— ${relationLabel(chosen, all)}`}
      </span>
      <button type="button" className="btn-secondary" onClick={onClose}>
        Close
      </button>
      <button type="button" className="btn-primary" id="btn-picker-save" onClick={() => onSave(chosen)}>
        저장
      </button>
    </>
  );

  return (
    <Modal title={pickerTitles[kind]} onClose={requestClose} wide footer={footer}>
      <div className="pick-head">
        {self && (
          <p className="pk-self">
            <span>🎓 이름 : </span>
            <b>{self.name}</b>
            <span> 현재학년 : </span>
            <b>{prevGradeLabel(self.grade)}</b>
            <span> 현재반 : </span>
            <b>{self.prevClassName ?? self.prevClassNo ?? ''}</b>
          </p>
        )}
        <input
          ref={searchRef}
          id="picker-search"
          className="search"
          type="search"
          placeholder="이름 또는 반-번호 검색"
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
      </div>
      <div className="pick-classes" role="group" aria-label="반 고르기">
        <button type="button" className={cls === null ? 'pick-class on' : 'pick-class'} onClick={() => setCls(null)}>
          전체
        </button>
        {classes.map((c) => (
          <button
            key={c.label}
            type="button"
            className={cls === c.label ? 'pick-class on' : 'pick-class'}
            onClick={() => setCls(cls === c.label ? null : c.label)}
          >
            {c.label}반
          </button>
        ))}
        <span className="muted pk-count">{rows.length}명 · 행을 클릭하면 선택</span>
      </div>
      <div className="table-wrap pk-table-wrap">
        <table className="data-table pick-table" id="picker-table">
          <thead>
            <tr>
              <th className="no-col">
                <input
                  type="checkbox"
                  aria-label="보이는 학생 모두 선택"
                  checked={ticked}
                  onChange={(e) => setChosen((c) => setHead(rows, c, selfId, e.target.checked))}
                />
              </th>
              <th>이름</th>
              <th>성별</th>
              <th>학년</th>
              <th>반</th>
              <th>순번</th>
              <th>쌍생아</th>
              <th>같은반요청</th>
              <th>다른반요청</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((s) => {
              const own = s.id === selfId;
              const on = chosen.includes(s.id);
              return (
                <tr
                  key={s.id}
                  className={own ? 'pk-self-row' : on ? 'row-selected' : undefined}
                  data-id={s.id}
                  onClick={() => toggle(s.id)}
                >
                  <td className="no-col">
                    {own ? (
                      <span className="chip chip-primary">본인</span>
                    ) : (
                      <input
                        type="checkbox"
                        aria-label={`${editorClassLabel(s)}-${s.prevClassOrder ?? '-'} ${s.name}`}
                        checked={on}
                        onClick={(e) => e.stopPropagation()}
                        onChange={() => toggle(s.id)}
                      />
                    )}
                  </td>
                  <td>
                    <b>{s.name}</b>
                  </td>
                  <td>{s.gender === 'M' ? '남' : '여'}</td>
                  <td>{prevGradeLabel(s.grade)}</td>
                  <td>{s.prevClassName ?? s.prevClassNo ?? ''}</td>
                  <td>{s.prevClassOrder ?? ''}</td>
                  <td className="pk-rel">{relationLabel(s.twinIds, all)}</td>
                  <td className="pk-rel">{relationLabel(s.sameBanIds, all)}</td>
                  <td className="pk-rel">{relationLabel(s.diffBanIds, all)}</td>
                </tr>
              );
            })}
            {rows.length === 0 && (
              <tr className="empty-row">
                <td colSpan={9}>조건에 맞는 학생이 없습니다</td>
              </tr>
            )}
          </tbody>
        </table>
      </div>
      {asking && (
        <Modal
          title="선택한 학생을 반영하지 않고 닫을까요?"
          onClose={() => setAsking(false)}
          footer={
            <>
              <button type="button" className="btn-secondary" id="btn-picker-keep" onClick={() => setAsking(false)}>
                취소
              </button>
              <button type="button" className="btn-danger" id="btn-picker-discard" onClick={onClose}>
                버리기
              </button>
              <button type="button" className="btn-primary" id="btn-picker-apply" onClick={() => onSave(chosen)}>
                반영
              </button>
            </>
          }
        >
          <p>
            선택 {chosen.length}명{chosen.length > 0 && ` — ${relationLabel(chosen, all)}`}
          </p>
          <p className="muted">버리면 이 창에서 고른 내용이 사라지고, 반영하면 저장할 때처럼 목록에 들어갑니다.</p>
        </Modal>
      )}
    </Modal>
  );
}
