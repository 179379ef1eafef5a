// The compose tab: the class list, the phrase tags by category, the editor of
// the picked tags and the resulting comment with its checks.
import { useEffect, useMemo, useRef, useState, type Dispatch, type ReactNode, type SetStateAction } from 'react';
import { excelFilter, saveFileAs } from '../../api/files';
import { ConfirmDialog, Modal, useToast } from '../../shell/ui';
import { charCount, flowIssues, utf8ByteCount } from '../checks';
import { polishText } from '../compose';
import {
  categoryPickHints,
  categoryShortLabels,
  categoryTabLabels,
  frequentTags,
  growthGroupOf,
  growthGroups,
  noteCategories,
  phraseTags,
  tagById,
  tagIndex,
  type PhraseTag,
} from '../phraseBank';
import type { CategoryId, CheckIssue } from '../types';
import { copyToClipboard } from './clipboard';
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
  rosterStatus,
  shrinkLosesContent,
  studentLabel,
  type ComposerState,
  type ComposerStudent,
  type TagPick,
} from './state';
import { TagDetailPanel } from './TagDetailPanel';
import { ByteCounter, HighlightLegend, HighlightTextarea, IssueList } from './widgets';

interface PolishMark {
  before: string;
  after: string;
  count: number;
  messages: string;
}

const CATEGORY_CLASS: Record<CategoryId, string> = {
  ATTITUDE: 'cat-attitude',
  SOCIAL: 'cat-social',
  CHARACTER: 'cat-character',
  ARTS: 'cat-arts',
  GROWTH: 'cat-growth',
  CLOSING: 'cat-closing',
};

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
  const [expanded, setExpanded] = useState<Partial<Record<CategoryId, boolean>>>({});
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

  // ── pieces ──
  const polishShown = polish !== null && student.edited === polish.after;
  const autoFixed = view.composed.autoFixed ?? [];
  const tagsOf = (cat: CategoryId) => phraseTags.filter((t) => t.category === cat);

  const tagButton = (t: PhraseTag) => {
    const pick = student.picks[t.id];
    const n = pick ? pick.details.length + (pick.example.trim() !== '' ? 1 : 0) + (pick.lead !== '' ? 1 : 0) : 0;
    const cat = t.category;
    return (
      <button
        key={t.id}
        type="button"
        className={`note-tag ${CATEGORY_CLASS[cat]}${pick ? ' on' : ''}${focusTag === t.id ? ' focus' : ''}${t.growth ? ' growth' : ''}`}
        aria-pressed={pick !== undefined}
        data-tag={t.id}
        title={focusTag === t.id ? '한 번 더 누르면 뺍니다' : t.blocks[0].base}
        onClick={() => clickTag(t.id)}
      >
        {pick && '✓ '}
        {t.label}
        {n > 0 && <span className="plus">+{n}</span>}
      </button>
    );
  };

  const tagPanel = () => {
    const cat = noteCategories.find((c) => c.id === category)!;
    const head = (
      <p className="notes-cat-hint">
        <b>{categoryPickHints[category]}</b> · {cat.hint}
      </p>
    );
    if (category === 'GROWTH') {
      return (
        <>
          {head}
          <div className="notes-growth-groups">
            {growthGroups.map((g) => (
              <div key={g.id} className={`ng-group sub-${g.id.toLowerCase()}`}>
                <span className="ng-label">{g.label}</span>
                <div className="notes-chips">{tagsOf('GROWTH').filter((t) => growthGroupOf(t.id) === g.id).map(tagButton)}</div>
              </div>
            ))}
          </div>
        </>
      );
    }
    const all = tagsOf(category);
    const isOpen = expanded[category] === true;
    const visible = isOpen ? all : all.filter((t) => frequentTags.includes(t.id) || t.id in student.picks);
    const hidden = all.length - visible.length;
    return (
      <>
        {head}
        <div className="notes-chips">
          {visible.map(tagButton)}
          {(hidden > 0 || isOpen) && (
            <button type="button" className="note-more" onClick={() => setExpanded((x) => ({ ...x, [category]: !isOpen }))}>
              {isOpen ? '접기' : `더 보기 +${hidden}`}
            </button>
          )}
        </div>
      </>
    );
  };

  const pickedHere = picked.filter((id) => tagById(id)?.category === category);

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
        <aside className="notes-roster" aria-label="학생 명단">
          <div className="notes-roster-head">
            <label>
              인원{' '}
              <input
                id="notes-count"
                type="number"
                min={1}
                max={60}
                value={countText}
                onChange={(e) => setCountText(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === 'Enter') requestSize(countText);
                }}
                onBlur={() => {
                  if (countText !== String(students.length)) requestSize(countText);
                }}
              />
            </label>
            <button
              type="button"
              id="notes-names-open"
              className="btn-link"
              title="엑셀 명렬표에서 번호·이름 칸을 복사해 붙여 넣기"
              onClick={() => setNamesText('')}
            >
              이름 넣기
            </button>
          </div>
          <ol id="notes-roster" className="notes-roster-list">
            {cls.views.map((v, i) => {
              const status = rosterStatus(v);
              const errs = cls.issues[i].filter((x) => x.level === 'error').length;
              const warns = cls.issues[i].filter((x) => x.level === 'warn').length;
              const stCls = status === '복사함' ? 'st st-copied' : status === '작성 중' ? 'st st-written' : 'st';
              return (
                <li key={i}>
                  <button
                    type="button"
                    className={i === open ? 'notes-stu selected' : 'notes-stu'}
                    title={`${studentLabel(v.student)} — ${status}`}
                    onClick={() => select(i)}
                  >
                    <span className="n">{v.student.no}</span>
                    <span className="nm">{v.student.name.trim() || '—'}</span>
                    {errs > 0 && <span className="cnt err">{errs}</span>}
                    {warns > 0 && <span className="cnt">{warns}</span>}
                    <span className={stCls}>{status}</span>
                  </button>
                </li>
              );
            })}
          </ol>
        </aside>

        <div className="notes-main">
          <section className="notes-panel notes-panel-tags notes-tags" aria-label="행동 특성 고르기">
            <div className="notes-tags-head">
              <h2 id="notes-current">{studentLabel(student)}</h2>
              <div className="notes-picked">
                {picked.length === 0 ? (
                  <span className="notes-picked-empty">아래 영역 탭에서 항목을 고르세요 — 영역마다 1~2개면 충분합니다</span>
                ) : (
                  picked.map((id) => {
                    const t = tagById(id)!;
                    const p = student.picks[id];
                    return (
                      <span key={id} className={`note-tag on ${CATEGORY_CLASS[t.category]}`}>
                        <button
                          type="button"
                          className="picked-main"
                          onClick={() => {
                            setCategory(t.category);
                            setFocusTag(id);
                          }}
                        >
                          <span className="chip">{categoryShortLabels[t.category]}</span> {t.label}
                          {p.example.trim() !== '' && ` · ${p.example}`}
                          {p.details.length > 0 && ` +${p.details.length}`}
                        </button>
                        <button type="button" className="picked-x" aria-label={`${t.label} 빼기`} onClick={() => removeTag(id)}>
                          ✕
                        </button>
                      </span>
                    );
                  })
                )}
              </div>
              <button
                type="button"
                id="notes-clear"
                className="btn-link"
                disabled={picked.length === 0 && student.edited === null}
                onClick={() => {
                  updateStudent((s) => ({ ...s, picks: {}, edited: null, shuffle: 0, copied: false }));
                  setFocusTag(null);
                  setPolish(null);
                }}
              >
                모두 지우기
              </button>
            </div>
            <div className="notes-cats" role="tablist" aria-label="영역">
              {noteCategories.map((c) => {
                const count = picked.filter((id) => tagById(id)?.category === c.id).length;
                return (
                  <button
                    key={c.id}
                    type="button"
                    role="tab"
                    aria-selected={category === c.id}
                    className={`ntab ${CATEGORY_CLASS[c.id]}${category === c.id ? ' on' : ''}${count > 0 ? ' has' : ''}`}
                    title={`${c.label} — ${c.hint}`}
                    onClick={() => openCategory(c.id)}
                  >
                    <span className="ntab-label">{categoryTabLabels[c.id]}</span>
                    {count > 0 && <span className="n">{count}</span>}
                  </button>
                );
              })}
            </div>
            <div className={`notes-tags-body ${CATEGORY_CLASS[category]}`}>{tagPanel()}</div>
          </section>

          <section className="notes-panel notes-panel-detail">
            {pickedHere.length === 0 ? (
              <p className="notes-detail-empty">왼쪽 항목을 누르면 여기에서 사례 · 세부 모습을 고릅니다</p>
            ) : (
              pickedHere.map((id) => (
                <TagDetailPanel
                  key={id}
                  tag={tagById(id)!}
                  pick={student.picks[id]}
                  focused={focusTag === id}
                  segment={view.composed.segments.find((s) => s.tagId === id)}
                  onChange={(p) => setPicks({ ...student.picks, [id]: p })}
                  onRemove={() => removeTag(id)}
                  onFocus={() => setFocusTag(id)}
                />
              ))
            )}
          </section>

          <section className="notes-panel notes-result" aria-label="만든 문장">
            <div className="notes-result-head">
              <h2>행동특성 및 종합의견</h2>
              {view.shown.trim() !== '' && <HighlightLegend edited={student.edited !== null} />}
              {polishShown ? (
                <span className="auto-proof" title={polish!.messages}>
                  ✔ 자동 다듬기 {polish!.count}곳{' '}
                  <button
                    type="button"
                    className="btn-link"
                    onClick={() => {
                      updateStudent((s) => ({ ...s, edited: polish!.before }));
                      setPolish(null);
                    }}
                  >
                    되돌리기
                  </button>
                </span>
              ) : (
                student.edited === null &&
                autoFixed.length > 0 && (
                  <span className="auto-proof" title={autoFixed.map((f) => f.message).join('\n')}>
                    ✔ 자동 다듬기 {autoFixed.length}곳
                  </span>
                )
              )}
              <ByteCounter chars={charCount(view.shown)} bytes={utf8ByteCount(view.shown)} limit={limit} />
            </div>
            <HighlightTextarea
              id="notes-text"
              value={view.shown}
              composedText={view.composed.text}
              pieces={view.composed.pieces}
              focusTag={focusTag}
              placeholder="위에서 행동 특성을 고르면 여기 문장이 만들어집니다. 여기에서 직접 고쳐 쓸 수도 있습니다."
              onChange={onType}
              onBlur={onLeaveText}
              textareaRef={textArea}
            />
            {student.edited !== null && picked.length > 0 && (
              <p className="notes-edited">
                고친 문장입니다 — 항목을 바꿔도 이 문장은 그대로입니다.{' '}
                <button type="button" id="notes-revert" className="btn-link" onClick={() => updateStudent((s) => ({ ...s, edited: null }))}>
                  만든 문장으로 되돌리기
                </button>
              </p>
            )}
            <div className="notes-bottom-grid">
              <div className="notes-result-actions">
                <button
                  type="button"
                  id="notes-shuffle"
                  className="btn-secondary"
                  title="같은 항목으로 다른 문장 변주"
                  disabled={student.edited !== null || picked.length === 0}
                  onClick={() => updateStudent((s) => ({ ...s, shuffle: s.shuffle + 1, copied: false }))}
                >
                  🔀 다시 섞기
                </button>
                <button type="button" id="notes-copy" className="btn-primary" disabled={view.shown.trim() === ''} onClick={() => void copy()}>
                  📋 복사
                </button>
                <button type="button" id="notes-next" className="btn-secondary" disabled={open >= students.length - 1} onClick={() => select(open + 1)}>
                  다음 학생 ▶
                </button>
              </div>
              <div className="notes-result-issues">
                {(view.shown.trim() !== '' || (student.edited === null && view.composed.notes.length > 0)) && (
                  <IssueList issues={openIssues} notes={student.edited === null ? view.composed.notes : []} />
                )}
              </div>
            </div>
          </section>
        </div>
      </section>

      {shrinkTo !== null && (
        <ConfirmDialog
          title="인원 줄이기"
          message={`${shrinkTo + 1}번부터의 학생에게 쓴 내용이 지워집니다. 줄일까요?`}
          confirmLabel="줄이기"
          danger
          onConfirm={async () => applySize(shrinkTo)}
          onClose={() => {
            setShrinkTo(null);
            setCountText(String(sizeRef.current));
          }}
        />
      )}

      {namesText !== null && (
        <Modal
          title="이름 넣기"
          onClose={() => setNamesText(null)}
          footer={
            <>
              <button type="button" className="btn-secondary" onClick={() => setNamesText(null)}>
                취소
              </button>
              <button type="button" id="notes-names-apply" className="btn-primary" disabled={namesText.trim() === ''} onClick={applyNames}>
                넣기
              </button>
            </>
          }
        >
          <p>
            한 줄에 한 명씩 붙여 넣으세요. 엑셀 명렬표에서 <b>번호·이름</b> 두 칸을 복사해 붙여도 됩니다. 이름은 다른 학생 이름이 문장에
            들어갔는지 점검하는 데만 쓰고 저장하지 않습니다.
          </p>
          <textarea
            id="notes-names"
            rows={10}
            value={namesText}
            placeholder={'1\t김하늘\n2\t이도윤\n…'}
            onChange={(e) => setNamesText(e.target.value)}
          />
        </Modal>
      )}

      {classOpen && (
        <Modal title="반 전체" wide onClose={() => setClassOpen(false)}>
          <div className="notes-class-head">
            <span id="notes-class-summary">
              작성 {cls.written} / {students.length}명 · 오류 있는 학생 {cls.withErrors}명 · 비슷한 문장 {cls.repeated}명
            </span>
            <button type="button" id="notes-copy-all" className="btn-secondary" disabled={cls.written === 0} onClick={() => void copyAll()}>
              📋 반 전체 복사 (엑셀 붙여넣기용)
            </button>
            <button type="button" className="btn-primary" disabled={cls.written === 0} onClick={() => void exportClass()}>
              📥 전체 다운로드
            </button>
          </div>
          {cls.written === 0 ? (
            <p className="muted">아직 쓴 문장이 없습니다.</p>
          ) : (
            <table className="data-table notes-class-table">
              <thead>
                <tr>
                  <th>번호</th>
                  <th>이름</th>
                  <th>문장</th>
                  <th>바이트</th>
                  <th>점검</th>
                </tr>
              </thead>
              <tbody>
                {cls.views.map((v, i) => {
                  if (v.final.trim() === '') return null;
                  const bytes = utf8ByteCount(v.final);
                  return (
                    <tr
                      key={i}
                      className="clickable"
                      onClick={() => {
                        select(i);
                        setClassOpen(false);
                      }}
                    >
                      <td>{v.student.no}</td>
                      <td>{v.student.name}</td>
                      <td className="txt">{v.final}</td>
                      <td className={limit !== null && bytes > limit ? 'over' : undefined}>{bytes.toLocaleString('ko-KR')}</td>
                      <td>
                        <IssueList issues={cls.issues[i].filter((x) => x.level !== 'info')} compact />
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          )}
        </Modal>
      )}
    </>
  );
}
