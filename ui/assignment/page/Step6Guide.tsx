// The user guide of the adjustment page.
import { GuideCard, GuideCards, GuideKey, GuideLegend, GuideModal, GuideNote, GuideSection, StepRef } from '../../shell/guide';

export function Step6Guide({ onClose }: { onClose: () => void }) {
  return (
    <GuideModal
      step={6}
      title="반배정 결과 조정"
      lead={
        <>
          자동 배정 결과에서 학생의 반을 옮기거나 맞바꿔 최종 조정합니다. 마치면 <b>조정 결과 저장</b>
        </>
      }
      onClose={onClose}
    >
      <GuideSection icon="🔀" title="반을 옮기는 방법 두 가지">
        <GuideCards cols={2}>
          <GuideCard icon="✋" title="1 끌어다 놓기">
            학생 카드를 잡고 다른 반 칸에 놓으면 끝 — 한 명만 옮겨집니다. 키보드로는 카드를 고른 뒤(Enter) 숫자 1~9 를 누르거나, 위
            [옮길 반] 에서 반을 고릅니다.
          </GuideCard>
          <GuideCard icon="✦" title="2 추천 맞바꾸기 — 균형 그대로" tone="green">
            학생을 한 번 누르면 ✦ 가 붙은 다른 반 학생은 성별·균등 속성이 같습니다. 그 카드의 [⇄ 맞바꾸기] 를 누르거나 카드 위에 놓으면
            두 학생의 반이 바뀝니다.
          </GuideCard>
        </GuideCards>
        <GuideNote tone="ok">
          반 머리의 인원은 바로 바뀝니다. 같은반·다른반 요청이나 그룹을 깨는 이동은 먼저 묻습니다. ✦ 표시는 [✦ 교환 추천] 으로 켜고 끕니다.
        </GuideNote>
      </GuideSection>
      <GuideSection icon="🖱" title="마우스로 할 수 있는 것">
        <GuideLegend
          rows={[
            { see: <GuideKey>한 번 클릭</GuideKey>, mean: '그 학생과 요청·쌍생아·그룹으로 이어진 학생에 표시가 붙습니다 (Enter 도 같습니다)' },
            { see: <GuideKey>더블클릭</GuideKey>, mean: '학생 정보를 고칩니다 (F2 도 같습니다)' },
            { see: <GuideKey>Ctrl+Z</GuideKey>, mean: '마지막으로 옮긴 것을 되돌립니다 (50번까지)' },
            { see: <GuideKey>Esc</GuideKey>, mean: '고른 학생을 놓습니다' },
          ]}
        />
      </GuideSection>
      <GuideSection icon="👤" title="전입생 추가 — 반배정 뒤에 들어온 학생">
        <p>
          명단에 확정 상태로, 비고 "전입생" 으로 들어가고 고른 반에 놓입니다. [조정 결과 저장] 을 눌러야 남습니다. <StepRef n={4} /> 을 다시
          실행하면 이 학생도 함께 배정되고, 잘못 넣은 학생은 <StepRef n={2} /> 에서 지웁니다.
        </p>
      </GuideSection>
      <GuideSection icon="🔘" title="버튼">
        <GuideLegend
          rows={[
            { see: <GuideKey tone="blue">💾 조정 결과 저장</GuideKey>, mean: '옮긴 결과를 새 이력으로 저장합니다 (Ctrl+S)' },
            { see: <GuideKey>👤＋ 전입생 추가</GuideKey>, mean: '반배정 뒤 전입한 학생을 추가해 반에 넣습니다' },
          ]}
        />
      </GuideSection>
      <GuideNote tone="warn">4단계에서 [▶ 반배정 실행] 을 다시 누르면 여기서 옮긴 내용은 새 결과로 바뀝니다.</GuideNote>
      <GuideNote tone="tip">Ctrl+F 로 학생을 찾고, 아래 표의 숫자를 누르면 그 학생들이 반 칸에 표시됩니다.</GuideNote>
    </GuideModal>
  );
}
