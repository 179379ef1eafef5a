import { GuideCard, GuideCards, GuideFlow, GuideKey, GuideLegend, GuideModal, GuideSection, StepRef } from './guide';

export function FaqModal({ onClose }: { onClose: () => void }) {
  return (
    <GuideModal
      title="FAQ · 반배정 한눈에 보기"
      lead="명단을 올리고 → 정보를 채우고 → 자동으로 나눈 뒤 → 확인·손보고 → 통지표를 뽑습니다."
      onClose={onClose}
    >
      <GuideSection icon="🗺️" title="7단계 순서 — 왼쪽 메뉴 번호와 같습니다">
        <GuideFlow
          steps={[
            { icon: '📤', title: '업로드', desc: '나이스 학년 명단 올리기' },
            { icon: '✍️', title: '입력·확정', desc: '요청·균등 정보 채우고 확정' },
            { icon: '👥', title: '그룹', desc: '같은 반 안 될 학생 묶기' },
            { icon: '▶️', title: '실행', desc: '학급수 정하고 자동 배정' },
          ]}
        />
        <GuideFlow
          start={5}
          steps={[
            { icon: '📊', title: '검증', desc: '반별 균형 확인 · 결과보고서' },
            { icon: '🖐️', title: '조정', desc: '학생 카드 끌어서 반 옮기기' },
            { icon: '✉️', title: '통지', desc: '학부모 통지표 뽑기' },
          ]}
        />
      </GuideSection>
      <GuideSection icon="🧑‍🤝‍🧑" title="누가 무엇을">
        <GuideCards cols={2}>
          <GuideCard icon="🧑‍💼" title="학년부장" tone="blue">
            <StepRef n={1} /> (명단 올리기), <StepRef n={2} /> (확정), <StepRef n={4} /> 부터 끝까지
          </GuideCard>
          <GuideCard icon="🧑‍🏫" title="담임 선생님" tone="green">
            <StepRef n={2} /> 에서 만든 「담임 배부」 파일을 받아 우리 반 정보를 채워 돌려보냅니다
          </GuideCard>
        </GuideCards>
      </GuideSection>
      <GuideSection icon="🆘" title="막혔을 때">
        <GuideLegend
          rows={[
            { see: <GuideKey>▶ 반배정 실행</GuideKey>, mean: <>회색이면 <StepRef n={2} /> 에 미확정 학생이 남아 있습니다</> },
            { see: <GuideKey tone="amber">실행 뒤 변경 3명</GuideKey>, mean: <>실행 뒤 명단이 바뀌었습니다 — <StepRef n={4} /> 에서 다시 실행하세요</> },
            {
              see: <GuideKey tone="red">실패 1건</GuideKey>,
              mean: <>요청을 지키지 못했습니다 — <StepRef n={5} /> 에서 이름을 눌러 <StepRef n={6} /> 에서 학생을 옮기세요</>,
            },
          ]}
        />
      </GuideSection>
      <GuideSection icon="⌨️" title="알아 두면 편한 것">
        <GuideCards cols={3}>
          <GuideCard icon="🖱" title="더블클릭" tone="violet">
            행이나 카드를 더블클릭하면 학생 편집 창이 열립니다
          </GuideCard>
          <GuideCard icon="🔍" title="Ctrl + F" tone="violet">
            <StepRef n={6} /> 에서 이름 일부나 「2-13」 으로 학생을 찾습니다
          </GuideCard>
          <GuideCard icon="🗑" title="데이터 파기" tone="red">
            편성을 마친 뒤 진행 현황의 8번 카드에서 합니다
          </GuideCard>
        </GuideCards>
      </GuideSection>
    </GuideModal>
  );
}
