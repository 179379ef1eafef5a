// The composer's user guide.
import { GuideCard, GuideCards, GuideFlow, GuideModal, GuideNote, GuideSection } from '../../shell/guide';

export function ComposerGuide({ onClose }: { onClose: () => void }) {
  return (
    <GuideModal
      title="행동특성·종합의견 쓰기"
      lead="통지표·생활기록부의 「행동특성 및 종합의견」(현장에서 '행발')을 만듭니다. 영역을 고르고 → 항목을 누르고 → 세부 항목을 고르면 학생마다 다른 문장이 되고 → 고쳐 쓴 뒤 → 복사해 나이스에 넣습니다."
      onClose={onClose}
    >
      <GuideSection icon="🧭" title="쓰는 순서">
        <GuideFlow
          steps={[
            { icon: '👥', title: '명단', desc: '인원·이름 넣기 (이름은 선택)' },
            { icon: '🏷️', title: '항목', desc: '영역 탭에서 1~2개씩 누르기' },
            { icon: '🔎', title: '세부 항목', desc: '사례 · 세부 모습 고르기' },
            { icon: '📋', title: '고쳐 쓰고 복사', desc: '점검 확인 → 나이스에 입력' },
          ]}
        />
        <GuideNote tone="tip">
          항목은 자주 쓰는 것만 먼저 보입니다 — 더 필요하면 [더 보기]. 고른 항목을 한 번 더 누르면 세부 항목이 열리고, 세부 항목이 열린
          채로 한 번 더 누르면 뺍니다. 반 전체 문장은 [반 전체 보기], 엑셀은 [전체 다운로드].
        </GuideNote>
      </GuideSection>
      <GuideSection icon="✏️" title="사례 칸 — 문장이 어색해지지 않게">
        <GuideCards cols={2}>
          <GuideCard icon="📐" title="칸마다 받는 꼴이 정해져 있습니다">
            활동·과목 칸은 '과학 실험'처럼 이름으로, 누구에게 칸은 '전학 온 친구'처럼 사람으로, 언제 칸은 '친구와 다툰 뒤'처럼 때로,
            나아진 모습 칸은 '먼저 사과하는 모습'처럼 적습니다. 칸 안의 회색 글씨가 그 꼴을 알려 줍니다.
          </GuideCard>
          <GuideCard icon="🪄" title="저절로 다듬고, 맞지 않으면 넣지 않습니다" tone="green">
            붙여 쓴 조사는 떼고 끝소리에 맞는 조사를 붙입니다. 여러 개를 적으면 '수학과 과학'처럼 잇습니다. 꼴이 맞지 않는 사례는 넣지
            않고 까닭을 알려 주며, 문장은 사례 없이도 온전하게 남습니다.
          </GuideCard>
        </GuideCards>
      </GuideSection>
      <GuideSection icon="🧹" title="마지막 다듬기 — 문맥·조사">
        <GuideNote tone="tip">
          만든 문장과 고쳐 쓴 문장은 저절로 한 번 더 다듬습니다: 되풀이되는 끝말은 다른 말로 바꾸고, 사례 뒤 조사를 끝소리에 맞추고, 두 번
          붙은 조사와 '교실으로' 같은 실수를 고치고, 겹친 낱말·문장과 띄어쓰기를 바로잡습니다. 너무 긴 문장과 '~며'가 많은 문장은 고치지
          않고 알려 주기만 합니다.
        </GuideNote>
      </GuideSection>
      <GuideSection icon="🤝" title="지키는 원칙">
        <GuideCards cols={4}>
          <GuideCard icon="🙅" title="AI 가 대신 쓰지 않습니다" tone="violet">
            검토된 문장 블록만 이어 붙입니다. 기록의 바탕은 선생님이 직접 본 학생의 모습입니다.
          </GuideCard>
          <GuideCard icon="🔒" title="저장하지 않습니다" tone="green">
            쓴 내용은 이 PC 메모리에만 있고, 로그아웃하거나 프로그램을 닫으면 사라집니다.
          </GuideCard>
          <GuideCard icon="🌱" title="성장이 필요한 점은 구체적으로" tone="amber">
            언제, 어떤 상황이었는지 적어 주세요. 나아진 점과 강조 말은 사실과 맞을 때만 고릅니다.
          </GuideCard>
          <GuideCard icon="⚠️" title="점검은 경고일 뿐" tone="red">
            낱말 찾기는 놓치거나 잘못 짚을 수 있습니다. 넣을지 말지는 선생님이 정합니다.
          </GuideCard>
        </GuideCards>
      </GuideSection>
      <GuideSection icon="🔢" title="글자 수">
        <GuideNote tone="tip">
          나이스는 바이트로 셉니다 — 한글 1자 3바이트, 영문·숫자·띄어쓰기 1바이트, 줄바꿈 1바이트 (2026 초등 기재요령 150쪽). 초등은
          별도 글자 수 제한이 없고(나이스 입력 한도까지), 중·고등학교는 2026학년도부터 300자입니다.
        </GuideNote>
      </GuideSection>
    </GuideModal>
  );
}
