// The compose tab: the class list, the phrase tags by category, the editor of
// the picked tags and the resulting comment with its checks. The tab keeps the
// state and its changes; the columns and dialogs draw it.
import { useEffect, useMemo, useRef, useState, type Dispatch, type ReactNode, type SetStateAction } from 'react';
import { excelFilter, saveFileAs } from '../../api/files';
import { useToast } from '../../shell/ui';
import { flowIssues } from '../checks';
import { polishText } from '../compose';
import { tagById, tagIndex } from '../phraseBank';
import type { CategoryId, CheckIssue } from '../types';
import { copyToClipboard } from './clipboard';
import { ClassDialog, NamesDialog, ShrinkClassDialog } from './ComposeDialogs';
import { ComposeEditor, type PolishMark } from './ComposeEditor';
import { ComposeRoster } from './ComposeRoster';
import { ComposeTagPanel } from './ComposeTagPanel';
import { checkDetail, checkSummary, exportCommentsWorkbook, type ExportRow } from './reviewWorkbook';
import {
  classClipboardText,
  classViewOf,
  dateStamp,
  emptyPick,
  hasPicks,
  namePasteMessage,
  parseClassSize,
  pasteNames,
  resizeClass,
  shrinkLosesContent,
  type ComposerState,
  type ComposerStudent,
  type TagPick,
} from './state';

const byTableOrder = (a: string, b: string) => tagIndex(a) - tagIndex(b);

export function ComposeTab({
  state,
  setState,
  limit,
  bar,
}: {
  state: ComposerState;
  setState: Dispatch<SetStateAction<ComposerState>>;
  limit: number | null;
  bar: (buttons: ReactNode) => ReactNode;
}) {
  const toast = useToast();
  const [category, setCategory] = useState<CategoryId>('ATTITUDE');
  const [focusTag, setFocusTag] = useState<string | null>(null);
  const [namesText, setNamesText] = useState<string | null>(null);
  const [classOpen, setClassOpen] = useState(false);
  const [shrinkTo, setShrinkTo] = useState<number | null>(null);
  const [countText, setCountText] = useState(String(state.students.length));
  const [polish, setPolish] = useState<PolishMark | null>(null);
  const textArea = useRef<HTMLTextAreaElement>(null);
  const sizeRef = useRef(state.students.length);
  sizeRef.current = state.students.length;

  const students = state.students;
  const open = Math.min(state.current, students.length - 1);
  const cls = useMemo(() => classViewOf(students, limit), [students, limit]);
  const view = cls.views[open];
  const student = view.student;
  const picked = Object.keys(student.picks).sort(byTableOrder);

  useEffect(() => setCountText(String(students.length)), [students.length]);
  useEffect(() => {
    setPolish(null);
    setFocusTag(null);
  }, [open]);

  const openIssues: CheckIssue[] = view.shown.trim() !== '' ? [...cls.issues[open], ...flowIssues(view.final, { examples: view.examples })] : [];
  const openErrors = openIssues.filter((i) => i.level === 'error').length;

  // ── state changes ──
  const updateStudent = (fn: (s: ComposerStudent) => ComposerStudent) =>
    setState((st) => {
      const i = Math.min(st.current, st.students.length - 1);
      const list = st.students.slice();
      list[i] = fn(list[i]);
      return { ...st, students: list };
    });
  const setPicks = (picks: Record<string, TagPick>) => updateStudent((s) => ({ ...s, picks, copied: false }));
  const select = (i: number) => setState((st) => ({ ...st, current: i }));

  const focusAfterRemoval = (removed: string, picks: Record<string, TagPick>) => {
    if (focusTag !== removed && focusTag !== null) return;
    const cat = tagById(removed)?.category;
    const next = Object.keys(picks)
      .filter((id) => id !== removed && tagById(id)?.category === cat)
      .sort(byTableOrder)[0];
    setFocusTag(next ?? null);
  };

  const removeTag = (id: string) => {
    const picks = { ...student.picks };
    delete picks[id];
    setPicks(picks);
    focusAfterRemoval(id, picks);
  };

  const clickTag = (id: string) => {
    if (!(id in student.picks)) {
      setPicks({ ...student.picks, [id]: emptyPick() });
      setFocusTag(id);
    } else if (focusTag !== id) {
      setFocusTag(id);
    } else {
      removeTag(id);
    }
  };

  const openCategory = (cat: CategoryId) => {
    setCategory(cat);
    if (focusTag !== null && tagById(focusTag)?.category === cat) return;
    setFocusTag(picked.find((id) => tagById(id)?.category === cat) ?? null);
  };

  const applySize = (n: number) => {
    setState((st) => resizeClass(st, n));
    setCountText(String(n));
  };
  const requestSize = (text: string) => {
    const n = parseClassSize(text);
    if (n === students.length) {
      setCountText(String(n));
      return;
    }
    if (shrinkLosesContent(state, n)) setShrinkTo(n);
    else applySize(n);
  };

  const onType = (text: string) => {
    setPolish(null);
    updateStudent((s) => ({ ...s, edited: hasPicks(s) && text === view.composed.text ? null : text, copied: false }));
  };
  const onLeaveText = () => {
    if (student.edited === null) return;
    const r = polishText(student.edited, view.examples);
    if (r.text === student.edited) return;
    const before = student.edited;
    updateStudent((s) => ({ ...s, edited: r.text }));
    setPolish({ before, after: r.text, count: r.applied.length, messages: r.applied.map((f) => f.message).join('\n') });
  };

  const copy = async () => {
    if (view.shown.trim() === '') return;
    const t = view.final;
    if (student.edited !== null && t !== student.edited) updateStudent((s) => ({ ...s, edited: t }));
    if (!(await copyToClipboard(t.trim()))) {
      textArea.current?.focus();
      textArea.current?.select();
      toast.warn('자동 복사가 막혀 있어 문장을 선택해 두었습니다 — Ctrl+C 로 복사하세요');
      return;
    }
    updateStudent((s) => ({ ...s, copied: true }));
    if (openErrors > 0) toast.warn(`복사했습니다 — 오류 ${openErrors}건이 있습니다. 확인하고 나이스에 넣으세요`);
    else toast.ok('복사했습니다 — 나이스에 붙여 넣으세요');
  };

  const copyAll = async () => {
    if (await copyToClipboard(classClipboardText(cls.views))) toast.ok('반 전체를 복사했습니다 — 엑셀에 붙여 넣으면 번호·이름·문장 칸으로 들어갑니다');
    else toast.warn('자동 복사가 막혀 있습니다 — [전체 다운로드]를 쓰세요');
  };

  const exportClass = async () => {
    try {
      const rows: ExportRow[] = cls.views.map((v, i) => {
        const written = v.final.trim() !== '';
        return {
          no: v.student.no,
          name: v.student.name,
          text: v.final,
          check: written ? checkSummary(cls.issues[i]) : '미작성',
          detail: written ? checkDetail(cls.issues[i]) : '',
        };
      });
      const bytes = await exportCommentsWorkbook(rows, limit);
      const path = await saveFileAs(`행동특성종합의견_전체_${dateStamp()}.xlsx`, bytes, excelFilter);
      if (path !== null) toast.ok(`전체 다운로드: ${path}`);
    } catch (e) {
      toast.error(e);
    }
  };

  const applyNames = () => {
    if (namesText === null) return;
    const r = pasteNames(state, namesText);
    if (!r) return;
    setState(r.state);
    setNamesText(null);
    const msg = namePasteMessage(r);
    if (msg.kind === 'ok') toast.ok(msg.text);
    else toast.warn(msg.text);
  };

  const clearStudent = () => {
    updateStudent((s) => ({ ...s, picks: {}, edited: null, shuffle: 0, copied: false }));
    setFocusTag(null);
    setPolish(null);
  };
  const undoPolish = () => {
    if (polish === null) return;
    updateStudent((s) => ({ ...s, edited: polish.before }));
    setPolish(null);
  };

  return (
    <>
      {bar(
        <>
          <button type="button" id="notes-class-open" className="btn-secondary" title="반 전체 문장과 점검 결과" onClick={() => setClassOpen(true)}>
            📋 반 전체 보기{' '}
            <span id="notes-class-count">
              {cls.written}/{students.length}
            </span>
          </button>
          <button
            type="button"
            id="notes-xlsx"
            className="btn-primary"
            title="반 전체 문장·글자 수·점검 내용을 엑셀로 (검토용 — 나이스 업로드 파일 아님)"
            disabled={cls.written === 0}
            onClick={() => void exportClass()}
          >
            📥 전체 다운로드
          </button>
        </>,
      )}
      <section id="notes-screen" className="notes-ws">
        <ComposeRoster
          cls={cls}
          open={open}
          countText={countText}
          onCountText={setCountText}
          onRequestSize={requestSize}
          onOpenNames={() => setNamesText('')}
          onSelect={select}
        />

        <div className="notes-main">
          <ComposeTagPanel
            student={student}
            picked={picked}
            category={category}
            focusTag={focusTag}
            onOpenCategory={openCategory}
            onShowPick={(cat, id) => {
              setCategory(cat);
              setFocusTag(id);
            }}
            onClickTag={clickTag}
            onRemoveTag={removeTag}
            onClear={clearStudent}
          />

          <ComposeEditor
            view={view}
            picked={picked}
            category={category}
            focusTag={focusTag}
            polish={polish}
            issues={openIssues}
            limit={limit}
            canGoNext={open < students.length - 1}
            textAreaRef={textArea}
            onFocusTag={setFocusTag}
            onChangePick={(id, p) => setPicks({ ...student.picks, [id]: p })}
            onRemoveTag={removeTag}
            onType={onType}
            onLeaveText={onLeaveText}
            onUndoPolish={undoPolish}
            onRevert={() => updateStudent((s) => ({ ...s, edited: null }))}
            onShuffle={() => updateStudent((s) => ({ ...s, shuffle: s.shuffle + 1, copied: false }))}
            onCopy={() => void copy()}
            onNext={() => select(open + 1)}
          />
        </div>
      </section>

      {shrinkTo !== null && (
        <ShrinkClassDialog
          to={shrinkTo}
          onConfirm={() => applySize(shrinkTo)}
          onClose={() => {
            setShrinkTo(null);
            setCountText(String(sizeRef.current));
          }}
        />
      )}

      {namesText !== null && <NamesDialog text={namesText} onText={setNamesText} onApply={applyNames} onClose={() => setNamesText(null)} />}

      {classOpen && (
        <ClassDialog
          cls={cls}
          limit={limit}
          onCopyAll={() => void copyAll()}
          onExport={() => void exportClass()}
          onPick={(i) => {
            select(i);
            setClassOpen(false);
          }}
          onClose={() => setClassOpen(false)}
        />
      )}
    </>
  );
}
