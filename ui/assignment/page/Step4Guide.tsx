// The user guide of the run page.
import {
  GuideCard,
  GuideCards,
  GuideFlow,
  GuideKey,
  GuideLegend,
  GuideModal,
  GuideNote,
  GuideSection,
  StepRef,
} from '../../shell/guide';

export function Step4Guide({ onClose }: { onClose: () => void }) {
  return (
    <GuideModal step={4} title="반배정 실행" lead="몇 개 반으로 나눌지 정하고 [▶ 반배정 실행] — 컴퓨터가 고르게 나눕니다." onClose={onClose}>
      <GuideSection icon="🧭" title="이렇게 하세요">
        <GuideFlow
          steps={[
            { icon: '📝', title: 'CASE A 기준 등록', desc: '처음 한 번 — 아래 4가지만 정하면 됩니다' },
            { icon: '🔍', title: '사전 점검 보기', desc: '부딪히는 요청이 있으면 표 위에 뜸' },
            { icon: '⚡', title: '▶ 반배정 실행', desc: '누르면 바로 배정 (몇 초)' },
            { icon: '📊', title: '결과 확인', desc: <><StepRef n={5} /> — 반별 균형 · 요청 성공 여부 확인</> },
          ]}
        />
      </GuideSection>
      <GuideSection icon="✅" title="기준 등록 때 정할 4가지">
        <GuideCards cols={4}>
          <GuideCard icon="🔢" title="몇 개 반?">
            명단 인원에 맞춰 미리 채워 둡니다. 반당 인원이 바로 보입니다.
          </GuideCard>
          <GuideCard icon="⚖️" title="무엇으로 고르게?" tone="green">
            성적이 있으면 성적, 없으면 성명이나 생년월일.
          </GuideCard>
          <GuideCard icon="🏷️" title="반 이름" tone="amber">
            가·나·다, 1·2·3, 또는 학교에서 정한 이름.
          </GuideCard>
          <GuideCard icon="#️⃣" title="번호 매기기" tone="violet">
            남녀 함께, 또는 남학생·여학생을 나눠서.
          </GuideCard>
        </GuideCards>
        <p className="muted small">"세부 조정"은 대부분 학교가 그대로 두면 됩니다.</p>
      </GuideSection>
      <GuideSection icon="🅱️" title="CASE B 는 언제?">
        <p className="muted small">학급수가 아직 안 정해졌으면</p>
        <GuideCards cols={2}>
          <GuideCard icon="🅰️" title="CASE A">
            8개 반
          </GuideCard>
          <GuideCard icon="🅱️" title="CASE B" tone="amber">
            7개 반
          </GuideCard>
        </GuideCards>
        <p className="muted small">
          두 안을 모두 만들어 두면, 통지표에 "8개반 배정 시 ○반 / 7개반 배정 시 ○반" 두 줄로 나갑니다. 필요 없으면 A 만 쓰세요.
        </p>
      </GuideSection>
      <GuideSection icon="👀" title="표에 이런 표시가 보이면">
        <GuideLegend
          rows={[
            { see: <GuideKey tone="gray">▶ 반배정 실행 (회색)</GuideKey>, mean: <>2단계에서 확정하지 않은 학생이 있습니다 — <StepRef n={2} /> 에서 확정하세요</> },
            { see: <GuideKey tone="red">충돌 N건</GuideKey>, mean: '표 위 사전 점검에 나온 조건끼리 부딪힙니다 — 실행할 때 한 번 더 묻고, 그래도 실행할 수 있습니다' },
            { see: <GuideKey tone="amber">확인 N건</GuideKey>, mean: '사전 점검에서 한 번 볼 것이 있습니다 — 실행할 때 한 번 묻습니다' },
            { see: <GuideKey tone="amber">실행 뒤 변경 N명</GuideKey>, mean: '결과를 만든 뒤 명단·그룹·기준이 바뀌었습니다 — 다시 실행해야 반영됩니다' },
          ]}
        />
      </GuideSection>
      <GuideNote tone="warn">
        다시 실행하면 결과가 새로 바뀝니다. 6단계에서 손으로 옮긴 내용은 새로 배정한 결과로 바뀌니, 조정을 마친 뒤에는 다시 실행하지 마세요.
      </GuideNote>
    </GuideModal>
  );
}
