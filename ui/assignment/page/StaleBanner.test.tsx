import { renderToStaticMarkup } from 'react-dom/server';
import { MemoryRouter } from 'react-router-dom';
import { describe, expect, it } from 'vitest';
import { makeStudent } from '../../engine/testing/roster';
import { emptyStale, type StaleInfo } from '../current';
import { StaleBanner } from './StaleBanner';

const text = (stale: StaleInfo) =>
  renderToStaticMarkup(
    <MemoryRouter>
      <StaleBanner stale={stale} caseCode="A" runAt="2026-12-18 09:41:07" />
    </MemoryRouter>,
  )
    .replace(/<[^>]+>/g, '')
    .replace(/&quot;/g, '"');

describe('stale banner', () => {
  const named = (...names: string[]) => names.map((name, i) => makeStudent({ id: i + 1, name }));

  it('says nothing about a fresh run, and only the approximate note for an old run', () => {
    expect(text(emptyStale())).toBe('');
    expect(text({ ...emptyStale(), approx: true })).toMatch(/^CASE A 결과는 예전 버전에서 실행해, /);
  });

  it('lists every finding in order and offers the rerun first', () => {
    const t = text({ changed: named('김하늘'), added: named('이바다', '박별'), removed: 1, groups: true, config: true });
    expect(t).toBe(
      '⚠ CASE A 결과(2026-12-18 09:41 실행)는 지금 정보와 다릅니다.' +
        '실행 뒤 CASE A 기준(학급 수·배분 기준·고정배정)을 바꿨습니다' +
        '실행 뒤 비중복 그룹을 바꿨습니다' +
        '실행 뒤 배정 정보(요청·균등·전출 등)가 바뀐 학생 1명: 김하늘' +
        '실행 뒤 명단에 넣어 결과에 없는 학생 2명: 이바다, 박별' +
        '결과에만 있고 지금은 없는 학생 1명' +
        '반영하려면 4단계 실행에서 다시 돌리세요 — 다시 돌리면 6단계에서 손으로 옮긴 내용은 새 결과로 바뀝니다. ' +
        '새로 넣은 학생만이면 6단계 조정의 [미배정] 칸에서 반으로 끌어 놓고 저장하세요.',
    );
  });

  it('offers only the step-6 hint when students were only added, and hedges an old run', () => {
    const t = text({ ...emptyStale(), added: named('이바다'), approx: true });
    expect(t).toContain('지금 정보와 다를 수 있습니다.');
    expect(t).toContain(' 예전 버전에서 실행한 결과라 고친 시각으로만 견줍니다');
    expect(t).toMatch(/새로 넣은 학생만 늘었으면 6단계 조정의 \[미배정\] 칸에서 반으로 끌어 놓고 저장하세요\.$/);
    expect(t).not.toContain('4단계 실행');
  });
});
