// The key to the board's cards: a sample card and what each of its parts
// means, the column head's counts, and the marks a click on a student puts on
// the other cards.
import { memo } from 'react';
import { relationTags } from '../adjustPage';

interface AdjustLegendProps {
  /** The rank's label, or null when the criterion ranks nobody (NAME). */
  rankName: string | null;
  hints: boolean;
}

export const AdjustLegend = memo(function AdjustLegend({ rankName, hints }: AdjustLegendProps) {
  return (
    <div className="adj-legend" id="adj-legend" aria-label="카드 보는 법">
      <strong className="adj-legend-title">카드 보는 법</strong>
      <span className="adj-legend-sample adj-card g-M" aria-hidden="true">
        <span className="adj-label">2-07</span>
        <span className="adj-name">홍길동</span>
        <span className="adj-attr adj-guide">생2</span>
        <span className="adj-attr adj-study">학1</span>
        <span className="adj-attr adj-special">특</span>
        {rankName && <span className="adj-rank">3</span>}
      </span>
      <span className="adj-legend-item">
        <span className="adj-label">2-07</span> 현재반-번호
      </span>
      <span className="adj-legend-item">
        <span className="adj-attr adj-guide">생</span>
        <span className="adj-attr adj-study">학</span>
        <span className="adj-attr adj-special">특</span> 생활·학습지도(점수)·특수교육 — 반 머리는 색 칸에 숫자만
      </span>
      {rankName && (
        <span className="adj-legend-item">
          <span className="adj-rank">3</span> {rankName}
        </span>
      )}
      <span className="adj-legend-item">
        <span className="adj-legend-swatch g-M" /> 남 <span className="adj-legend-swatch g-F" /> 여
      </span>
      <span className="adj-legend-item">
        반 머리 <span className="g-M">남</span>+<span className="g-F">여</span>=전체
      </span>
      <span className="adj-legend-break" />
      <strong className="adj-legend-title">학생을 클릭하면 →</strong>
      {(['same', 'diff', 'twin', 'group'] as const).map((r) => (
        <span key={r} className={`adj-legend-tag rel-${r}`}>
          {relationTags[r].icon} {relationTags[r].label}
        </span>
      ))}
      <span className="adj-legend-item">
        <span className="adj-name marked">이름</span> 같은이름
      </span>
      <span className="adj-legend-item">
        <span className="adj-label adj-legend-curban">2-07</span> 현재같은반
      </span>
      <span className="adj-legend-tag adj-legend-spark" title="고른 학생과 맞바꿔도 반 구성이 그대로인 다른 반 학생 — 올려서 [⇄ 맞바꾸기]">
        <span className="adj-spark">✦</span> 교환 추천{hints ? '' : ' (꺼짐)'}
      </span>
    </div>
  );
});
