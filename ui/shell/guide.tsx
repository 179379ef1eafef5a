// Pieces from which the user guides (and the FAQ) are built.
import type { ReactNode } from 'react';
import { stepInfo } from './steps';
import { Modal } from './ui';

export function GuideModal({
  step,
  title,
  lead,
  onClose,
  children,
}: {
  step?: number;
  title: string;
  lead: ReactNode;
  onClose: () => void;
  children?: ReactNode;
}) {
  const heading = step !== undefined ? `📖 ${step}단계 ${title} — 사용가이드` : `📖 ${title}`;
  return (
    <Modal title={heading} onClose={onClose} wide>
      <div className="gd gd-lead">
        {step !== undefined && <span className="gd-lead-step">{step}</span>}
        <span className="gd-lead-label">이 화면에서 하는 일</span>
        <span className="gd-lead-text">{lead}</span>
      </div>
      {children}
    </Modal>
  );
}

export function GuideFlow({ steps, start = 1 }: { steps: { icon: string; title: string; desc?: ReactNode }[]; start?: number }) {
  return (
    <ol className="gd-flow">
      {steps.map((s, i) => (
        <li key={i} className="gd-flow-step">
          <span className="gd-flow-no">{start + i}</span>
          <span className="gd-flow-icon">{s.icon}</span>
          <b className="gd-flow-title">{s.title}</b>
          {s.desc !== undefined && <span className="gd-flow-desc">{s.desc}</span>}
        </li>
      ))}
    </ol>
  );
}

export function GuideSection({ icon, title, children }: { icon: string; title: string; children?: ReactNode }) {
  return (
    <section className="gd-sec">
      <h3 className="gd-sec-title">
        <span aria-hidden="true">{icon}</span> {title}
      </h3>
      {children}
    </section>
  );
}

export function GuideCards({ cols = 3, children }: { cols?: number; children?: ReactNode }) {
  return (
    <div className={`gd-cards c${cols}`}>
      {children}
    </div>
  );
}

export function GuideCard({ icon, title, tone = 'blue', children }: { icon: string; title: string; tone?: string; children?: ReactNode }) {
  return (
    <div className={`gd-card ${tone}`}>
      <div className="gd-card-head">
        <span className="gd-card-icon" aria-hidden="true">{icon}</span> <b>{title}</b>
      </div>
      <div className="gd-card-body">{children}</div>
    </div>
  );
}

export function GuideLegend({ rows }: { rows: { see: ReactNode; mean: ReactNode }[] }) {
  return (
    <ul className="gd-legend">
      {rows.map((r, i) => (
        <li key={i} className="gd-legend-row">
          <span className="gd-legend-see">{r.see}</span> <span className="gd-legend-arrow" aria-hidden="true">→</span> <span>{r.mean}</span>
        </li>
      ))}
    </ul>
  );
}

export function GuideKey({ tone = 'gray', children }: { tone?: string; children?: ReactNode }) {
  return <span className={`gd-btn ${tone}`}>{children}</span>;
}

export function GuideNote({ tone, children }: { tone: string; children?: ReactNode }) {
  const icon = tone === 'tip' ? '💡' : tone === 'warn' ? '⚠️' : '✅';
  return (
    <p className={`gd-note ${tone}`}>
      <span className="gd-note-icon" aria-hidden="true">{icon}</span> <span>{children}</span>
    </p>
  );
}

export function StepRef({ n }: { n: number }) {
  return (
    <span className="gd-step" title="왼쪽 메뉴에서 이 이름을 누르세요">
      {n}. {stepInfo(n)?.title}
    </span>
  );
}
