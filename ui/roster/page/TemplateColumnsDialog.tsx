// The roster template dialog: which student-information columns the school
// uses, how it writes scores, and whether the file gets example rows.
import { useEffect, useMemo, useRef, useState } from 'react';
import { excelFilter, saveFileAs } from '../../api/files';
import { useKvSet } from '../../api/mutations';
import { useKv } from '../../api/queries';
import {
  buildRosterTemplate,
  columnCaption,
  columnHeaderText,
  defaultKeys,
  templateSamples,
  requiredKeys,
  rosterColumn,
  scoreModeLabels,
  scoreModes,
  selectRosterColumns,
  singleLineHeader,
  studentListFileName,
  type RosterColumn,
  type RosterKey,
  type ScoreMode,
} from '../../sheets';
import { useSession } from '../../shell/session';
import { Modal, useToast } from '../../shell/ui';
import {
  cleanTemplateColumns,
  columnCountText,
  downloadColumns,
  initialTemplateColumns,
  neisOnly,
  readTemplateChoice,
  selectableKeys,
  toggleKey,
} from '../uploadPage';
import { templateColumnsKey } from '../../api/kvKeys';
import './upload.css';

const exampleChoices: ReadonlyArray<{ n: number; label: string; hint: string }> = [
  { n: 3, label: '예시 3줄', hint: '칸을 어떻게 적는지 보기 (보통 이것)' },
  { n: 0, label: '빈 양식', hint: '예시 없이 제목 줄만' },
  { n: 72, label: '연습용 학년 72명', hint: '그대로 올려 7단계를 연습' },
  { n: 120, label: '연습용 학년 120명', hint: '5개 반 규모 연습' },
];

export function TemplateColumnsDialog({ onClose, currentScoreMode }: { onClose: () => void; currentScoreMode: ScoreMode }) {
  const { scope, settings } = useSession();
  const toast = useToast();
  const kvSet = useKvSet();
  const schoolName = settings?.schoolName ?? '';
  const key = templateColumnsKey(scope.schoolYear, scope.grade);
  const kv = useKv(key);
  const saved = useMemo(() => readTemplateChoice(kv.data?.find((e) => e.key === key)?.value), [kv.data, key]);

  const [columns, setColumns] = useState<RosterKey[]>(() => initialTemplateColumns(saved, schoolName));
  const [mode, setMode] = useState<ScoreMode>(saved?.scoreMode ?? currentScoreMode);
  const [examples, setExamples] = useState(3);
  const [working, setWorking] = useState(false);
  const touched = useRef(false);

  // The saved choice may arrive after the dialog opened: take it while nothing was touched.
  useEffect(() => {
    if (touched.current || !saved) return;
    if (saved.columns.length > 0) setColumns(cleanTemplateColumns(saved.columns, schoolName));
    setMode(saved.scoreMode);
  }, [saved, schoolName]);

  const change = <T,>(set: (v: T) => void) => (v: T) => {
    touched.current = true;
    set(v);
  };
  const setCols = change(setColumns);
  const selectable = selectableKeys(schoolName);

  const download = async () => {
    setWorking(true);
    try {
      const cols = downloadColumns(columns, mode);
      const bytes = await buildRosterTemplate({
        newGrade: scope.grade,
        scoreMode: mode,
        columns: cols,
        sampleRows: examples,
        schoolName: schoolName || null,
      });
      const path = await saveFileAs(studentListFileName(scope.grade, schoolName || null), bytes, excelFilter);
      if (path === null) return;
      await kvSet.mutateAsync([{ key, value: JSON.stringify({ columns: cols, scoreMode: mode }) }]);
      toast.ok(`Template 저장: ${path}`);
      onClose();
    } catch (e) {
      toast.error(e);
    } finally {
      setWorking(false);
    }
  };

  return (
    <Modal
      title="📗 학년 전체 명단 양식 — 우리 학교가 쓰는 항목만"
      onClose={onClose}
      wide
      footer={
        <>
          <span className="muted" id="template-count">
            {columnCountText(columns, mode)}
          </span>
          <span className="grow" />
          <button type="button" className="btn-secondary" onClick={onClose}>
            닫기
          </button>
          <button type="button" className="btn-primary" id="template-download" disabled={working} onClick={() => void download()}>
            {working ? '만드는 중…' : '명단 양식 내려받기'}
          </button>
        </>
      }
    >
      <div className="template-dialog stack">
        <section>
          <h4 className="section-title">필수 — 항상 포함</h4>
          <p className="muted small">현재반 + 순번이 같으면 같은 학생으로 봅니다.</p>
          <div className="chips">
            {requiredKeys.map((k) => (
              <span key={k} className="chip chip-required">
                {singleLineHeader(rosterColumn(k).header)}
              </span>
            ))}
          </div>
        </section>
        <section>
          <h4 className="section-title">성적 입력 방식</h4>
          <p className="muted small">성적을 안 쓰는 학교는 "사용 안 함" — 성적 없이 편성합니다.</p>
          <div className="row" role="radiogroup" aria-label="성적 입력 방식">
            {scoreModes.map((m) => (
              <label key={m} className="inline">
                <input type="radio" name="template-mode" value={m} checked={mode === m} onChange={() => change(setMode)(m)} />{' '}
                {scoreModeLabels[m]}
              </label>
            ))}
          </div>
        </section>
        <TemplatePreview columns={columns} scoreMode={mode} newGrade={scope.grade} examples={examples} />
        <section>
          <h4 className="section-title">학생 정보 — 선택</h4>
          <p className="muted small">
            나이스 학적에서 뽑히는 항목입니다. 쓰는 것만 체크하세요.{' '}
            <button
              type="button"
              className="btn-link"
              title="학년·반·번호·성명·성별·생년월일·학번·주소·연락처 — 나이스 학적 명부 그대로"
              onClick={() => setCols(neisOnly(columns))}
            >
              나이스 명단만
            </button>{' '}
            <button
              type="button"
              className="btn-link"
              title="처음 상태로 — 학년·생년월일·연락처(+필수 4·성적). 주소·학번은 꺼진다"
              onClick={() => setCols(cleanTemplateColumns(defaultKeys, schoolName))}
            >
              기본
            </button>{' '}
            <button type="button" className="btn-link" onClick={() => setCols(selectable.reduce((acc, k) => toggleKey(acc, k, true), columns))}>
              모두
            </button>{' '}
            <button type="button" className="btn-link" onClick={() => setCols(columns.filter((k) => !selectable.includes(k)))}>
              해제
            </button>
          </p>
          <div className="template-keys">
            {selectable.map((k) => {
              const col = rosterColumn(k);
              return (
                <label key={k} className="template-key">
                  <input
                    type="checkbox"
                    data-key={k}
                    checked={columns.includes(k)}
                    onChange={(e) => setCols(toggleKey(columns, k, e.target.checked))}
                  />{' '}
                  <b>{singleLineHeader(col.header)}</b>
                  {col.note !== '' && <span className="muted small"> {col.note}</span>}
                </label>
              );
            })}
          </div>
        </section>
        <section>
          <h4 className="section-title">예시 데이터를 넣어 드릴까요?</h4>
          <p className="muted small">
            양식에 칸 채우는 법을 보여 주는 <b>예시 줄</b>입니다. 실제 명단을 넣을 때는 지우고 쓰면 됩니다.
          </p>
          <div className="template-examples" role="radiogroup" aria-label="예시 데이터">
            {exampleChoices.map((c) => (
              <label key={c.n} className="inline">
                <input type="radio" name="template-examples" value={c.n} checked={examples === c.n} onChange={() => setExamples(c.n)} />{' '}
                <b>{c.label}</b> <span className="muted small">{c.hint}</span>
              </label>
            ))}
          </div>
        </section>
      </div>
    </Modal>
  );
}

interface HeaderCell {
  caption: string;
  span: number;
  subs: RosterColumn[] | null;
  title: string;
}

/** A caption on at most two lines: before a trailing "(…)", or at the space nearest the middle when long. */
function splitCaption(caption: string): string[] {
  const first = caption.split('\n')[0];
  const paren = /^(.+?)\s*(\([^)]*\))$/.exec(first);
  if (paren) return [paren[1], paren[2]];
  if (first.length > 6) {
    const mid = first.length / 2;
    let best = -1;
    for (let i = 0; i < first.length; i++) if (first[i] === ' ' && (best < 0 || Math.abs(i - mid) < Math.abs(best - mid))) best = i;
    if (best > 0) return [first.slice(0, best), first.slice(best + 1)];
  }
  return [first];
}

function headerCells(cols: readonly RosterColumn[], mode: ScoreMode): HeaderCell[] {
  const cells: HeaderCell[] = [];
  for (const col of cols) {
    const caption = columnCaption(col, mode);
    const text = singleLineHeader(columnHeaderText(col, mode));
    const title = col.note !== '' ? `${text} — ${col.note}` : text;
    const last = cells[cells.length - 1];
    if (col.subHeader !== undefined && last?.subs && last.caption === caption) {
      last.span++;
      last.subs.push(col);
      continue;
    }
    cells.push({ caption, span: 1, subs: col.subHeader !== undefined ? [col] : null, title });
  }
  return cells;
}

const groupTone: Record<RosterColumn['group'], string> = { required: 'tp-required', student: 'tp-student', assign: 'tp-assign' };

function TemplatePreview({
  columns,
  scoreMode,
  newGrade,
  examples,
}: {
  columns: readonly RosterKey[];
  scoreMode: ScoreMode;
  newGrade: number;
  examples: number;
}) {
  const cols = selectRosterColumns(downloadColumns(columns, scoreMode));
  const cells = headerCells(cols, scoreMode);
  // The first two rows the file itself gets (the blank form still shows the usual examples here).
  const samples = useMemo(
    () => templateSamples(newGrade, scoreMode, examples > 0 ? examples : 3).slice(0, 2),
    [newGrade, scoreMode, examples],
  );
  const value = (row: (typeof samples)[number], key: RosterKey) => {
    const v = (row as unknown as Record<string, unknown>)[key];
    return v === undefined || v === null ? '' : String(v);
  };
  return (
    <section className="template-preview">
      <h4 className="section-title">엑셀 미리보기</h4>
      <p className="muted small">
        고른 항목이 이 순서·색으로 들어갑니다 — <span className="tp-swatch tp-required" /> 필수 · <span className="tp-swatch tp-student" /> 학생 정보 ·{' '}
        <span className="tp-swatch tp-assign" /> 반배정 속성. 아래 두 줄은 예시입니다.
      </p>
      <div className="table-wrap">
        <table className="table tp-table">
          <thead>
            <tr>
              <th rowSpan={2} className="no-col" />
              {cells.map((c, i) => (
                <th
                  key={i}
                  colSpan={c.span}
                  rowSpan={c.subs ? 1 : 2}
                  title={c.title}
                  className={groupTone[(c.subs?.[0] ?? cols.find((x) => columnCaption(x, scoreMode) === c.caption))?.group ?? 'student']}
                >
                  {splitCaption(c.caption).map((line, j) => (
                    <span key={j} className="tp-line">
                      {line}
                    </span>
                  ))}
                </th>
              ))}
            </tr>
            <tr>
              {cells.flatMap((c) =>
                (c.subs ?? []).map((s) => (
                  <th key={s.key} className={groupTone[s.group]}>
                    {s.subHeader}
                  </th>
                )),
              )}
            </tr>
          </thead>
          <tbody>
            {samples.map((row, i) => (
              <tr key={i}>
                <td className="no-col">{i + 4}</td>
                {cols.map((c) => (
                  <td key={c.key}>{value(row, c.key)}</td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </section>
  );
}
