// The warning over a result that no longer matches the roster, the groups or
// the case configuration it was made from.
import type { ReactNode } from 'react';
import { Link } from 'react-router-dom';
import { staleCount, type StaleInfo } from '../current';
import { onlyAdded, staleNames } from '../staleText';

function PlaceHint() {
  return (
    <>
      <Link to="/step6">6단계 조정</Link>의 <b>[미배정]</b> 칸에서 반으로 끌어 놓고 저장하세요
    </>
  );
}

export function StaleBanner({ stale, caseCode, runAt }: { stale: StaleInfo; caseCode: string; runAt: string }) {
  if (staleCount(stale) === 0) {
    if (!stale.approx) return null;
    return (
      <p className="muted small stale-approx" id="stale-approx">
        CASE {caseCode} 결과는 예전 버전에서 실행해, 실행 뒤 바뀐 것(지운 그룹 등)을 모두 알아낼 수는 없습니다 — 정확히 맞추려면
        4단계에서 다시 실행하세요 (6단계에서 옮긴 것은 다시 해야 합니다).
      </p>
    );
  }
  const items: ReactNode[] = [];
  if (stale.config) items.push(<>실행 뒤 CASE {caseCode} 기준(학급 수·배분 기준·고정배정)을 바꿨습니다</>);
  if (stale.groups) items.push(<>실행 뒤 비중복 그룹을 바꿨습니다</>);
  if (stale.changed.length > 0) {
    items.push(
      <>
        실행 뒤 배정 정보(요청·균등·전출 등)가 바뀐 학생 <b>{stale.changed.length}명</b>: {staleNames(stale.changed)}
      </>,
    );
  }
  if (stale.added.length > 0) {
    items.push(
      <>
        실행 뒤 명단에 넣어 결과에 없는 학생 <b>{stale.added.length}명</b>: {staleNames(stale.added)}
      </>,
    );
  }
  if (stale.removed > 0) items.push(<>결과에만 있고 지금은 없는 학생 <b>{stale.removed}명</b></>);
  return (
    <div className="alert-warn stale-banner" role="alert">
      <b>
        ⚠ CASE {caseCode} 결과({runAt.slice(0, 16)} 실행)는 지금 정보와 {stale.approx ? '다를 수 있습니다' : '다릅니다'}.
      </b>
      {stale.approx && (
        <span className="muted small"> 예전 버전에서 실행한 결과라 고친 시각으로만 견줍니다 — 배정과 상관없는 수정도 함께 잡힐 수 있습니다.</span>
      )}
      <ul>
        {items.map((item, i) => (
          <li key={i}>{item}</li>
        ))}
      </ul>
      <p className="stale-advice">
        {onlyAdded(stale) ? (
          <>
            새로 넣은 학생만 늘었으면 <PlaceHint />.
          </>
        ) : (
          <>
            반영하려면 <Link to="/step4">4단계 실행</Link>에서 다시 돌리세요 — 다시 돌리면 6단계에서 손으로 옮긴 내용은 새 결과로
            바뀝니다. 새로 넣은 학생만이면 <PlaceHint />.
          </>
        )}
      </p>
    </div>
  );
}
