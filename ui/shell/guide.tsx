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
      <div className="guide-lead">
        {step !== undefined && <span className="guide-lead-step">{step}</span>}
        <span className="guide-lead-label">이 화면에서 하는 일</span>
        <span className="guide-lead-text">{lead}</span>
      </div>
      {children}
    </Modal>
  );
}

export function GuideFlow({ steps, start = 1 }: { steps: { icon: string; title: string; desc?: ReactNode }[]; start?: number }) {
  return (
    <ol className="guide-flow">
      {steps.map((s, i) => (
        <li key={i} className="guide-flow-item">
          <span className="guide-flow-no">{start + i}</span>
          <span className="guide-flow-icon">{s.icon}</span>
          <b>{s.title}</b>
          {s.desc !== undefined && <span className="guide-flow-desc">{s.desc}</span>}
        </li>
      ))}
    </ol>
  );
}

export function GuideSection({ icon, title, children }: { icon: string; title: string; children?: ReactNode }) {
  return (
    <section className="guide-section">
      <h3>
        {icon} {title}
      </h3>
      {children}
    </section>
  );
}

export function GuideCards({ cols = 3, children }: { cols?: number; children?: ReactNode }) {
  return (
    <div className="guide-cards" style={{ gridTemplateColumns: `repeat(${cols}, minmax(0, 1fr))` }}>
      {children}
    </div>
  );
}

export function GuideCard({ icon, title, tone = 'blue', children }: { icon: string; title: string; tone?: string; children?: ReactNode }) {
  return (
    <div className={`guide-card guide-${tone}`}>
      <div className="guide-card-head">
        {icon} <b>{title}</b>
      </div>
      <div className="guide-card-body">{children}</div>
    </div>
  );
}

export function GuideLegend({ rows }: { rows: { see: ReactNode; mean: ReactNode }[] }) {
  return (
    <ul className="guide-legend">
      {rows.map((r, i) => (
        <li key={i}>
          {r.see} <span aria-hidden="true">→</span> {r.mean}
        </li>
      ))}
    </ul>
  );
}

export function GuideKey({ tone = 'gray', children }: { tone?: string; children?: ReactNode }) {
  return <span className={`guide-key guide-key-${tone}`}>{children}</span>;
}

export function GuideNote({ tone, children }: { tone: string; children?: ReactNode }) {
  const icon = tone === 'tip' ? '💡' : tone === 'warn' ? '⚠️' : '✅';
  return (
    <p className={`guide-note guide-note-${tone}`}>
      <span aria-hidden="true">{icon}</span> {children}
    </p>
  );
}

export function StepRef({ n }: { n: number }) {
  return (
    <span className="step-ref" title="왼쪽 메뉴에서 이 이름을 누르세요">
      {n}. {stepInfo(n)?.title}
    </span>
  );
}
