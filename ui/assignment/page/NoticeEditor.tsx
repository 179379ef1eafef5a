// The left page of step 7: the notice as a form, its wording in boxes and
// what the program fills in shown as it will read.
import { useEffect, useLayoutEffect, useRef, type TextareaHTMLAttributes } from 'react';
import type { NoticeTexts } from '../current';
import { noticeBannerDataUrl } from '../noticeBanner';

/** A text box that grows with its text, so no paragraph is hidden behind a scroll bar. */
function GrowingTextarea(props: TextareaHTMLAttributes<HTMLTextAreaElement>) {
  const ref = useRef<HTMLTextAreaElement>(null);
  const fit = () => {
    const el = ref.current;
    if (!el) return;
    el.style.height = 'auto';
    el.style.height = `${el.scrollHeight + 2}px`;
  };
  useLayoutEffect(fit);
  useEffect(() => {
    window.addEventListener('resize', fit);
    return () => window.removeEventListener('resize', fit);
  }, []);
  return <textarea ref={ref} {...props} />;
}

interface NoticeEditorProps {
  schoolYear: number;
  grade: number;
  schoolName: string;
  content: NoticeTexts;
  onChange: (key: keyof NoticeTexts, value: string) => void;
  /** Class count of case A's result, null without one. */
  classCountA: number | null;
  /** Class count of case B's result in two-line mode, else null. */
  classCountB: number | null;
}

export function NoticeEditor({ schoolYear, grade, schoolName, content, onChange, classCountA, classCountB }: NoticeEditorProps) {
  const box = (key: keyof NoticeTexts, label: string, extra = '') => ({
    id: `notice-${key}`,
    'aria-label': label,
    className: `notice-input ${extra}`.trim(),
    value: content[key],
    onChange: (e: { target: { value: string } }) => onChange(key, e.target.value),
  });
  const sample = (k: number | string, label: string) =>
    `귀댁의 자녀는 ${k}개반 배정 시 ${schoolYear}학년도 (${grade})학년 (${label})반으로 배정되었습니다.`;

  return (
    <section className="notice-paper notice-edit" aria-label="통지문 문구 편집">
      <p className="notice-term">
        <b>{schoolYear - 1}학년도 2학기</b>
      </p>
      <input {...box('content1', '표어', 'center')} />
      <input {...box('content2', '제목', 'center notice-title-input')} />
      <p className="notice-fixed">제 {grade - 1}학년 1반 1번</p>
      <p className="notice-fixed">이름: 홍길동</p>
      <input {...box('content3', '인사말')} />
      <GrowingTextarea rows={3} {...box('content4', '안내문 1')} />
      <GrowingTextarea rows={4} {...box('content5', '안내문 2')} />
      <GrowingTextarea rows={2} {...box('content6', '안내문 3')} />
      <p className="notice-assign">{sample(classCountA ?? 'N', '가')}</p>
      {classCountB !== null && <p className="notice-assign">{sample(classCountB, '다')}</p>}
      {classCountB !== null && <input {...box('content8', '두 줄 배정 아래 안내', 'center')} />}
      <p className="notice-school">
        <b>{schoolName}</b>
      </p>
      <img className="notice-banner" src={noticeBannerDataUrl} alt="" />
    </section>
  );
}
