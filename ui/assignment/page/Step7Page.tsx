// Step 7: the class-assignment notices for parents. The wording is edited on
// the left and saved with ➡, the right page previews one real student's
// notice, and the download writes one A4 page per student.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router-dom';
import { excelFilter, saveFileAs } from '../../api/files';
import { useKvSet } from '../../api/mutations';
import { useBanConfigs, useGroups, useKv, useStudents } from '../../api/queries';
import { isNewEntrantGrade } from '../../engine/students';
import { toEngineStudents } from '../../engine/input';
import { guardedNavigate } from '../../shell/guard';
import { usePageGuard } from '../../shell/pageGuard';
import { useSession } from '../../shell/session';
import { ConfirmDialog, GuideButton, useToast } from '../../shell/ui';
import { caseConfigOf, caseEntryOf, currentRun, detectStale, noticeTextsOf, type NoticeTexts } from '../current';
import { noticeKvKeys } from '../../api/kvKeys';
import { useCurrentResult } from '../currentResult';
import {
  NOTICE_GUARD_MESSAGE,
  noticeContentChanged,
  noticeContentEntries,
  noticeDownloadButton,
  noticeDownloadSignature,
  noticeInputOf,
  noticeMarkEntries,
  previewStudentOf,
  unplacedSummary,
} from '../noticePage';
import { isTwoLineNotice, noticeText } from '../noticeText';
import { buildNoticeWorkbook, noticeFileName } from '../noticeWorkbook';
import { NoticeEditor } from './NoticeEditor';
import { NoticePreview } from './NoticePreview';
import { StaleBanner } from './StaleBanner';
import { Step7Guide } from './Step7Guide';
import './notice.css';

/** A link that asks first when the page holds unsaved wording. */
function StepLink({ to, children }: { to: string; children: ReactNode }) {
  const navigate = useNavigate();
  return (
    <a
      href={`#${to}`}
      onClick={(e) => {
        e.preventDefault();
        guardedNavigate(() => navigate(to));
      }}
    >
      {children}
    </a>
  );
}

export function Step7Page() {
  const { scope } = useSession();
  if (isNewEntrantGrade(scope.grade)) return <NewEntrantCard />;
  // A new scope starts from its own stored wording.
  return <NoticeWorkspace key={`${scope.schoolYear}.${scope.grade}`} />;
}

function NewEntrantCard() {
  return (
    <div className="screen step7">
      <div className="card notice-entrant" id="notice-entrant">
        <h2>신입생(1학년)은 통지표를 만들지 않습니다</h2>
        <p>
          {'통지표는 지난 학년 생활통지표에 새 반을 적어 보내는 양식이라 신입생에게는 필요 없습니다. 배정 결과는 '}
          <StepLink to="/step5">5. 반배정 결과 검증 &amp; 보고</StepLink>
          {'의 결과보고서로 안내하세요.'}
        </p>
      </div>
    </div>
  );
}

function NoticeWorkspace() {
  const { scope, settings } = useSession();
  const { schoolYear, grade } = scope;
  const schoolName = settings?.schoolName ?? '';
  const toast = useToast();
  const kvSet = useKvSet();
  const prefix = noticeKvKeys.texts(schoolYear, grade);
  const stored = useKv(prefix).data;
  const students = useStudents().data;
  const groups = useGroups().data;
  const configsQuery = useBanConfigs();
  const entryA = caseEntryOf(configsQuery.data, 'A');
  const entryB = caseEntryOf(configsQuery.data, 'B');
  const a = useCurrentResult('A');
  const b = useCurrentResult(entryB ? 'B' : null);

  const [saved, setSaved] = useState<NoticeTexts>(() => noticeTextsOf([], prefix));
  const [edited, setEdited] = useState<NoticeTexts>(saved);
  useEffect(() => {
    if (!stored) return;
    const texts = noticeTextsOf(stored, prefix);
    setSaved(texts);
    setEdited(texts);
  }, [stored, prefix]);
  const dirty = noticeContentChanged(edited, saved);

  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const [askUnplaced, setAskUnplaced] = useState(false);
  const [guide, setGuide] = useState(false);

  const resultA = a.result;
  const resultB = entryB ? b.result : null;
  const ready = !configsQuery.isLoading && a.ready && (entryB ? b.ready : true);
  const records = useMemo(() => toEngineStudents(students ?? [], groups ?? []), [students, groups]);
  const inputWith = useCallback(
    (content: NoticeTexts) =>
      resultA ? noticeInputOf({ records, schoolName, schoolYear, grade, content, resultA, resultB }) : null,
    [records, schoolName, schoolYear, grade, resultA, resultB],
  );
  const savedInput = useMemo(() => inputWith(saved), [inputWith, saved]);
  const two = savedInput !== null && isTwoLineNotice(savedInput);
  const unplaced = useMemo(() => (savedInput ? unplacedSummary(savedInput) : null), [savedInput]);
  const preview = useMemo(() => {
    const s = previewStudentOf(records);
    return savedInput && s ? noticeText(savedInput, s) : null;
  }, [savedInput, records]);

  const staleA = useMemo(
    () => detectStale(resultA?.summary, resultA?.detail, students, groups, entryA ? caseConfigOf(entryA) : null),
    [resultA, students, groups, entryA],
  );
  const staleB = useMemo(
    () => (two ? detectStale(resultB?.summary, resultB?.detail, students, groups, entryB ? caseConfigOf(entryB) : null) : null),
    [two, resultB, students, groups, entryB],
  );

  const saveContent = useCallback(async (): Promise<boolean> => {
    const content = edited;
    try {
      await kvSet.mutateAsync(noticeContentEntries(schoolYear, grade, content));
      setSaved(content);
      toast.ok('통지문 문구를 저장했습니다');
      return true;
    } catch (e) {
      toast.error(e);
      return false;
    }
  }, [edited, kvSet, schoolYear, grade, toast]);

  usePageGuard(dirty, NOTICE_GUARD_MESSAGE, saveContent);

  const download = async (force: boolean) => {
    if (!resultA || busyRef.current || !ready) return;
    if (!force && unplaced) {
      setAskUnplaced(true);
      return;
    }
    busyRef.current = true;
    setBusy(true);
    try {
      const content = edited;
      if (noticeContentChanged(content, saved)) await saveContent();
      const bytes = await buildNoticeWorkbook(inputWith(content)!);
      const path = await saveFileAs(noticeFileName(schoolYear, grade), bytes, excelFilter);
      if (path !== null) {
        toast.ok(`통지표 저장: ${path}`);
        const signature = noticeDownloadSignature({
          runA: resultA.summary,
          runB: currentRun(a.runs, 'B'),
          entries: { A: entryA, B: entryB },
          schoolName,
          content,
          students: students ?? [],
        });
        // The file is written already: a refused mark only leaves step 7 open.
        kvSet.mutateAsync(noticeMarkEntries(schoolYear, grade, new Date(), signature)).catch(() => undefined);
      }
    } catch (e) {
      toast.error(e);
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  };

  const button = noticeDownloadButton({ busy, hasResult: resultA !== null, hasRun: currentRun(a.runs, 'A') !== null, ready });
  const downloadButton = (id: string, label: ReactNode) => (
    <button
      type="button"
      className="btn-primary"
      id={id}
      disabled={button.disabled}
      title={button.title}
      onClick={() => void download(false)}
    >
      {label}
    </button>
  );

  return (
    <div className="screen step7">
      <div className="toolbar">
        <p className="muted small grow">문구를 고치고 [➡] 를 누르면 미리보기에 반영됩니다.</p>
        <div className="toolbar-groups">
          {downloadButton('btn-notice-download', button.label)}
          <GuideButton onClick={() => setGuide(true)} />
        </div>
      </div>

      {resultA && <StaleBanner stale={staleA} caseCode="A" runAt={resultA.summary.createdAt} />}
      {resultB && staleB && <StaleBanner stale={staleB} caseCode="B" runAt={resultB.summary.createdAt} />}

      {unplaced && (
        <div className="alert-warn notice-unplaced" role="alert" id="notice-unplaced">
          <b>{`⚠ CASE ${unplaced.cases} 결과에 없는 학생 ${unplaced.count}명`}</b>
          {` — ${unplaced.names}. 통지표에 `}
          <b>"( 미배정 )반"</b>
          {' 으로 나갑니다. '}
          <StepLink to="/step6">6. 반배정 결과 조정</StepLink>
          {'에서 반을 넣고 저장한 뒤 받으세요.'}
        </div>
      )}

      {!resultA && !a.isLoading && (
        <div className="card notice-no-result" id="notice-no-result">
          {'CASE A 반배정 결과가 없습니다. '}
          <StepLink to="/step4">4. 반배정 실행</StepLink>
          {'후 통지표를 만들 수 있습니다. (문구는 미리 편집·저장할 수 있습니다)'}
        </div>
      )}

      <div className="notice-pages">
        <NoticeEditor
          schoolYear={schoolYear}
          grade={grade}
          schoolName={schoolName}
          content={edited}
          onChange={(key, value) => setEdited((c) => ({ ...c, [key]: value }))}
          classCountA={resultA ? resultA.config.classCount : null}
          classCountB={two && resultB ? resultB.config.classCount : null}
        />
        <div className="notice-apply">
          <button
            type="button"
            className="btn-round-primary"
            id="btn-notice-save"
            title="문구 저장 · 미리보기 반영"
            aria-label="문구 저장 · 미리보기 반영"
            disabled={kvSet.isPending}
            onClick={() => void saveContent()}
          >
            ➡
          </button>
        </div>
        <NoticePreview
          schoolYear={schoolYear}
          grade={grade}
          schoolName={schoolName}
          content={saved}
          lines={preview}
          downloadButton={downloadButton('btn-notice-download-2', '⬇ 통지표 다운로드')}
        />
      </div>

      {askUnplaced && unplaced && (
        <ConfirmDialog
          warn
          title="결과에 없는 학생이 있습니다"
          message={
            <>
              {`${unplaced.names} — 통지표에 `}
              <b>"( 미배정 )반"</b>
              {' 으로 나갑니다. 6단계에서 반을 넣고 저장한 뒤 받으시길 권합니다.'}
            </>
          }
          confirmLabel="그래도 받기"
          onConfirm={async () => {
            setAskUnplaced(false);
            void download(true);
          }}
          onClose={() => setAskUnplaced(false)}
        />
      )}
      {guide && <Step7Guide onClose={() => setGuide(false)} />}
    </div>
  );
}
