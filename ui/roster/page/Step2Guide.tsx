// The guide of step 2.
import { GuideCard, GuideCards, GuideFlow, GuideKey, GuideLegend, GuideModal, GuideNote, GuideSection, StepRef } from '../../shell/guide';

export function Step2Guide({ onClose }: { onClose: () => void }) {
  return (
    <GuideModal step={2} title="반배정정보 입력&확정" lead="학생마다 요청·균등 정보를 채우고, 모두 확정합니다." onClose={onClose}>
      <GuideSection icon="✌️" title="채우는 방법 두 가지 — 편한 쪽으로">
        <GuideCards cols={2}>
          <GuideCard icon="🖱" title="직접 입력" tone="blue">
            목록에서 학생 행을 <b>더블클릭</b>하면 학생 창이 열립니다. 요청할 학생은 이름으로 검색해 고르고, 균등 점수와 참고사항을
            적은 뒤 저장합니다.
          </GuideCard>
          <GuideCard icon="📨" title="담임께 맡기기 (추천)" tone="green">
            <GuideKey tone="blue">📨 담임 배부</GuideKey> 로 반마다 입력 파일을 만들어 보내고, 채워 온 파일을{' '}
            <GuideKey tone="blue">📥 담임 취합</GuideKey> 으로 한 번에 반영합니다.
          </GuideCard>
        </GuideCards>
      </GuideSection>
      <GuideSection icon="🔁" title="담임께 맡길 때 순서">
        <GuideFlow
          steps={[
            { icon: '📨', title: '담임 배부', desc: '반마다 파일 1개' },
            { icon: '✍️', title: '담임이 채움', desc: '지목할 학생은 목록에서 고르기만' },
            { icon: '📥', title: '담임 취합', desc: '받은 파일을 올려 한 번에 반영' },
            { icon: '🤝', title: '학년 협의 · 확정', desc: '모은 배정속성 전체를 학년 선생님들과 함께 보고 확정' },
          ]}
        />
      </GuideSection>
      <GuideSection icon="📝" title="무엇을 채우나요">
        <GuideCards cols={3}>
          <GuideCard icon="🤝" title="같은반 · 다른반 요청" tone="blue">
            같은 반이 되어야 할 학생, 떨어뜨려야 할 학생을 고릅니다.
          </GuideCard>
          <GuideCard icon="🧭" title="균등1 생활지도" tone="amber">
            생활지도가 필요한 정도 (고·중·저) — 참고사항을 꼭 적습니다.
          </GuideCard>
          <GuideCard icon="📚" title="균등2 학습지도" tone="amber">
            학습 지원이 필요한 정도
          </GuideCard>
          <GuideCard icon="🌱" title="균등3 특수교육" tone="violet">
            대상이면 체크
          </GuideCard>
          <GuideCard icon="👯" title="쌍생아" tone="green">
            같은 반에 둘지 · 갈라 놓을지
          </GuideCard>
          <GuideCard icon="🚚" title="전출예정" tone="red">
            새 반 인원에서 빠집니다
          </GuideCard>
        </GuideCards>
      </GuideSection>
      <GuideSection icon="✅" title="확정 표시 읽기">
        <GuideLegend
          rows={[
            { see: <b>3반 ▰▰▰ 21/21</b>, mean: '반별 막대가 꽉 차면 — 그 반 학생 모두 확정 (누르면 그 반만 보기)' },
            { see: <span className="status-badge badge-secondary">미확정</span>, mean: '한 명이라도 남아 있으면 4단계 반배정 실행이 막힙니다' },
            { see: <b>확인 필요 N건</b>, mean: '취합 후 같은반↔다른반이 부딪히는 요청 등 — 학생을 더블클릭해 정리' },
          ]}
        />
      </GuideSection>
      <GuideNote tone="tip">
        명단 자체(이름·반·성적)는 <StepRef n={1} /> 에서만 고칩니다 — 고친 명단을 다시 올려도 여기서 넣은 정보는 그대로 남습니다.
        나중에 전입 온 학생은 <StepRef n={6} /> 에서 넣습니다.
      </GuideNote>
    </GuideModal>
  );
}
