// The right page of step 7: the saved wording as one real student's notice
// will read, or, without a result, as a sample.
import type { ReactNode } from 'react';
import type { NoticeTexts } from '../current';
import { noticeBannerDataUrl } from '../noticeBanner';
import { ASSIGNMENT_LINE_START, noticeLineLayout } from '../noticeText';

const NBSP2 = '\u00a0\u00a0';

/** One line of the notice, spaced like the printed page (gap weights in em). */
function Line({ text, title, gapBefore, gapAfter }: { text: string; title: boolean; gapBefore: number; gapAfter: number }) {
  const style = { marginTop: `${gapBefore}em`, marginBottom: `${gapAfter}em` };
  if (text.startsWith(ASSIGNMENT_LINE_START)) {
    return (
      <p className="notice-line notice-assign" style={style}>
        {text}
      </p>
    );
  }
  if (text.startsWith('  ')) {
    return (
      <p className="notice-line notice-body" style={style}>
        {text}
      </p>
    );
  }
  return (
    <p className={`notice-line notice-strong${title ? ' notice-title' : ''}`} style={style}>
      {text}
    </p>
  );
}

interface NoticePreviewProps {
  schoolYear: number;
  grade: number;
  schoolName: string;
  /** The saved wording. */
  content: NoticeTexts;
  /** The lines of the preview student's notice, or null for the sample. */
  lines: string[] | null;
  downloadButton: ReactNode;
}

export function NoticePreview({ schoolYear, grade, schoolName, content, lines, downloadButton }: NoticePreviewProps) {
  return (
    <section className="notice-paper notice-preview" aria-label="통지표 미리보기" id="notice-preview">
      <div className="notice-preview-head">
        <b>{schoolYear - 1}학년도 2학기</b>
        {downloadButton}
      </div>
      <p className="muted small notice-hint">
        현재 학급별로 시트가 나뉘고, 학생 한 명이 A4 한 장입니다. 한 학급만 뽑을 때는 그 시트를 고르고 [활성 시트 인쇄]를 선택하세요.
      </p>
      {lines ? (
        lines.map((text, i) =>
          // Line 0 (the term) stands in the head already.
          i === 0 ? null : (
            <Line
              key={i}
              text={text}
              title={i === 2}
              gapBefore={noticeLineLayout(i, text, lines.length).gapBefore}
              gapAfter={noticeLineLayout(i, text, lines.length).gapAfter}
            />
          ),
        )
      ) : (
        <>
          <p className="notice-line notice-strong">{content.content1}</p>
          <p className="notice-line notice-strong notice-title">{content.content2}</p>
          <p className="notice-line notice-strong">제 {grade - 1}학년 1반 1번</p>
          <p className="notice-line notice-strong">이름: 홍길동</p>
          <p className="notice-line notice-strong">{content.content3}</p>
          <p className="notice-line notice-body">{NBSP2 + content.content4}</p>
          <p className="notice-line notice-body">{NBSP2 + content.content5}</p>
          <p className="notice-line notice-body">{NBSP2 + content.content6}</p>
          <p className="notice-line notice-strong">{schoolName}</p>
        </>
      )}
      <img className="notice-banner" src={noticeBannerDataUrl} alt="" />
    </section>
  );
}
