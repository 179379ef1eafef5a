// The check tab: finished comments pasted as one text or as a class copied
// from a spreadsheet, checked here and exportable as a review workbook.
import { useDeferredValue, useMemo, type ReactNode } from 'react';
import { excelFilter, saveFileAs } from '../../api/files';
import { useToast } from '../../shell/ui';
import { charCount, checkClassComments, checkComment, flowIssues, utf8ByteCount } from '../checks';
import type { CheckIssue } from '../types';
import { checkDetail, checkSummary, exportCommentsWorkbook, type ExportRow } from './reviewWorkbook';
import { dateStamp } from './state';
import { parseCheckInput, type CheckRow, type ParsedCheckInput } from './tsv';
import { ByteCounter, IssueList } from './widgets';

interface CheckedInput {
  parsed: ParsedCheckInput;
  issues: CheckIssue[][];
}

const rowLabel = (r: CheckRow) => (r.no !== null ? `${r.no}번${r.name ? ` ${r.name}` : ''}` : r.name || `${r.key}행`);

/** The parsed input with each row's issues, in row order. */
export function checkInput(text: string, limit: number | null): CheckedInput {
  const parsed = parseCheckInput(text);
  if (parsed.mode === 'single') {
    return {
      parsed,
      issues: parsed.rows.map((r) => [...checkComment(r.text, { limitBytes: limit }), ...flowIssues(r.text, { withFixes: true })]),
    };
  }
  const byKey = checkClassComments(
    parsed.rows.map((r) => ({ key: r.key, label: rowLabel(r), name: r.name, text: r.text })),
    limit,
  );
  return { parsed, issues: parsed.rows.map((r) => [...(byKey.get(r.key) ?? []), ...flowIssues(r.text, { withFixes: true })]) };
}

/** The rows of the check workbook. */
export function checkExportRows({ parsed, issues }: CheckedInput): ExportRow[] {
  return parsed.rows.map((r, i) => ({
    no: parsed.mode === 'table' ? r.no : null,
    name: parsed.mode === 'table' ? r.name : '',
    text: r.text,
    check: checkSummary(issues[i]),
    detail: checkDetail(issues[i]),
  }));
}

export function CheckTab({
  input,
  onInput,
  limit,
  bar,
}: {
  input: string;
  onInput: (text: string) => void;
  limit: number | null;
  bar: (buttons: ReactNode) => ReactNode;
}) {
  const toast = useToast();
  const deferred = useDeferredValue(input);
  const checked = useMemo(() => checkInput(deferred, limit), [deferred, limit]);
  const { parsed, issues } = checked;
  const hasRows = parsed.rows.length > 0;

  const exportChecked = async () => {
    try {
      const bytes = await exportCommentsWorkbook(checkExportRows(checkInput(input, limit)), limit, '행동특성 및 종합의견 점검');
      const path = await saveFileAs(`행동특성종합의견_점검_${dateStamp()}.xlsx`, bytes, excelFilter);
      if (path !== null) toast.ok(`점검 결과 다운로드: ${path}`);
    } catch (e) {
      toast.error(e);
    }
  };

  const flagged = issues.filter((list) => list.some((x) => x.level !== 'info')).length;

  return (
    <>
      {bar(
        <button
          type="button"
          id="check-xlsx"
          className="btn-primary"
          title="붙여 넣은 문장과 점검 결과를 엑셀로"
          disabled={!hasRows}
          onClick={() => void exportChecked()}
        >
          📥 전체 다운로드
        </button>,
      )}
      <section id="notes-screen" className="notes-check">
        <div className="card notes-check-in">
          <div className="notes-class-head">
            <h2>붙여 넣기</h2>
            <button type="button" id="check-clear" className="btn-link" disabled={input === ''} onClick={() => onInput('')}>
              지우기
            </button>
          </div>
          <textarea
            id="check-input"
            value={input}
            spellCheck={false}
            placeholder={'한 학생의 문장을 붙여 넣거나,\n엑셀에서 [번호 · 이름 · 문장] 칸을 통째로 복사해 붙여 넣으면 반 전체를 점검합니다.'}
            onChange={(e) => onInput(e.target.value)}
          />
          <p className="muted">
            기재 불가 낱말 · 바이트 · 종결 어미 · 특수문자 · 반복 · 다른 학생 이름을 봅니다. 붙여 넣은 글은 이 PC 안에서만 점검하고 저장하지
            않습니다.
          </p>
        </div>
        <div className="card notes-check-out">
          {parsed.mode === 'single' && hasRows ? (
            <div id="check-single">
              <h2>점검 결과</h2>
              <ByteCounter chars={charCount(parsed.rows[0].text)} bytes={utf8ByteCount(parsed.rows[0].text)} limit={limit} />
              <IssueList issues={issues[0]} />
            </div>
          ) : parsed.mode === 'table' ? (
            <div id="check-table">
              <h2>반 전체 점검</h2>
              <p className="notes-check-count">
                {parsed.rows.length}명 · 확인할 것이 있는 학생 {flagged}명
              </p>
              <table className="data-table notes-check-table">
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
                  {parsed.rows.map((r, i) => {
                    const bytes = utf8ByteCount(r.text);
                    const mark = issues[i].some((x) => x.level === 'error') ? 'lvl-error' : issues[i].some((x) => x.level === 'warn') ? 'lvl-warn' : undefined;
                    return (
                      <tr key={r.key} className={mark}>
                        <td>{r.no ?? ''}</td>
                        <td>{r.name}</td>
                        <td className="txt">{r.text}</td>
                        <td className={limit !== null && bytes > limit ? 'over' : undefined}>{bytes.toLocaleString('ko-KR')}</td>
                        <td>
                          <IssueList issues={issues[i]} compact />
                        </td>
                      </tr>
                    );
                  })}
                </tbody>
              </table>
            </div>
          ) : (
            <p className="notes-check-empty">왼쪽에 문장을 붙여 넣으면 여기에 점검 결과가 나옵니다.</p>
          )}
        </div>
      </section>
    </>
  );
}
