// The user guide of the notice page.
import { GuideCard, GuideCards, GuideFlow, GuideLegend, GuideModal, GuideNote, GuideSection, StepRef } from '../../shell/guide';

export function Step7Guide({ onClose }: { onClose: () => void }) {
  return (
    <GuideModal step={7} title="반배정 결과 통지" lead="학부모께 보낼 통지표 문구를 다듬고, 학생별 통지표를 엑셀로 뽑습니다." onClose={onClose}>
      <GuideSection icon="🧭" title="이렇게 하세요">
        <GuideFlow
          steps={[
            { icon: '✏️', title: '왼쪽 · 문구 고치기', desc: '제목 · 인사말 · 안내문' },
            { icon: '💾', title: '➡ 버튼', desc: '문구 저장 + 미리보기 반영' },
            { icon: '👀', title: '오른쪽 · 미리보기', desc: '실제 학생 한 명으로 보여 줌' },
            { icon: '🖨️', title: '⬇ 통지표 다운로드', desc: '엑셀로 저장 → 인쇄' },
          ]}
        />
      </GuideSection>
      <GuideSection icon="📄" title="통지표 한 장의 모양">
        <p className="muted small">학생 한 명이 A4 한 장입니다. 위에서부터:</p>
        <GuideLegend
          rows={[
            { see: '제목 · 인사말', mean: '고칠 수 있음' },
            { see: '제 ○학년 ○반 ○번 · 이름', mean: '자동' },
            { see: '안내문', mean: '고칠 수 있음' },
            { see: '귀댁의 자녀는 ○개반 배정 시 (가)반으로…', mean: '자동' },
            { see: '학교명', mean: '자동' },
          ]}
        />
        <p className="muted small">
          이름·반·배정 결과는 자동으로 들어가니 고칠 필요가 없습니다. CASE B 가 학급수가 다르면 배정 줄이 두 줄이 됩니다.
        </p>
      </GuideSection>
      <GuideSection icon="📗" title="내려받은 엑셀">
        <GuideCards cols={2}>
          <GuideCard icon="🗂️" title="현재 반마다 시트 1개">
            지난 학년 반별로 시트가 나뉘어 담임 선생님께 반별로 나눠 드리기 쉽습니다.
          </GuideCard>
          <GuideCard icon="🖨️" title="한 반만 인쇄" tone="green">
            그 반 시트를 고른 뒤 인쇄 창에서 [활성 시트 인쇄]를 선택하세요.
          </GuideCard>
        </GuideCards>
      </GuideSection>
      <GuideSection icon="📏" title="인쇄가 한 장에 안 맞을 때">
        <p className="muted small">
          A4, 배율 100 % 로 인쇄하세요. 한 학생이 두 장으로 넘어가면 먼저 안내문을 줄이고, 그래도 넘치면 배율을 95 %, 다음에 90 %
          로 낮추세요. 오른쪽 끝이 잘려도 95 % 로 맞춥니다.
        </p>
      </GuideSection>
      <GuideNote tone="warn">
        열 너비는 바꾸지 마세요 — 줄 높이가 그 너비에 맞춰 계산되어 있습니다. [시트를 한 페이지에 맞추기] 인쇄도 쓰지 마세요.
      </GuideNote>
      <GuideNote tone="tip">
        인쇄 미리보기에서 첫 장을 먼저 확인하세요. 문구는 반배정을 실행하기 전에도 미리 고쳐 저장할 수 있고, <StepRef n={6} /> 에서
        옮긴 것은 저장한 뒤에 받아야 통지표에 들어갑니다.
      </GuideNote>
    </GuideModal>
  );
}
